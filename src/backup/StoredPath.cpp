/*
 * Splits a stored path once, on either separator, and answers every query from those parts.
 * anchoredName looks for an anchor folder. relativeName passes that part on only when
 * ArchiveName::problem finds nothing in it. inListedFolder works from relativeName, so a path
 * refused there belongs to no listed folder, while inFolders looks only at the stored folder's
 * last three characters.
 */
#include "backup/StoredPath.h"

#include "backup/ArchiveName.h"

#include <QRegularExpression>

StoredPath::StoredPath(const QString &stored)
{
    QString path = stored;
    // Empty parts are kept, and a split always yields at least one part, so last() below always
    // has one to return.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    parts_ = path.split(QLatin1Char('/'));
}

QString StoredPath::fileName() const { return parts_.last(); }

QString StoredPath::folder() const { return parts_.mid(0, parts_.size() - 1).join(QLatin1Char('/')); }

QString StoredPath::anchoredName() const
{
    qsizetype anchor = -1;
    for (const char *name : {"Tabelas", "Reports"}) {
        // The search starts before the file name and goes backwards, so it stops at the last such
        // folder; "Reports" is only tried when no "Tabelas" was found.
        for (qsizetype i = parts_.size() - 2; i >= 0 && anchor < 0; --i)
            if (parts_[i].compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                anchor = i;
        if (anchor >= 0)
            break;
    }
    return anchor < 0 ? QString() : parts_.mid(anchor).join(QLatin1Char('/'));
}

QString StoredPath::relativeName() const
{
    const QString anchored = anchoredName();
    return ArchiveName::problem(anchored).isEmpty() ? anchored : QString();
}

bool StoredPath::inListedFolder(const QStringList &folders) const
{
    const QStringList parts = relativeName().split(QLatin1Char('/'));
    if (parts.size() < 2)
        return false;
    static const QRegularExpression companyCode(QStringLiteral("^[0-9]{3}$"));
    QString entry = parts.first();
    // A company counts only as three digits with something below it: "TABELAS/001/TBCLI.DB" gives
    // "TABELAS/001", "Tabelas/002/001/x.db" gives "Tabelas/002", "Tabelas/TBEMP.DB" gives
    // "Tabelas".
    if (entry.compare(QLatin1String("Tabelas"), Qt::CaseInsensitive) == 0 && parts.size() > 2 && companyCode.match(parts.at(1)).hasMatch())
        entry += QLatin1Char('/') + parts.at(1);
    for (QString listed : folders) {
        listed.replace(QLatin1Char('\\'), QLatin1Char('/'));
        while (listed.endsWith(QLatin1Char('/')))
            listed.chop(1);
        if (entry.compare(listed, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool StoredPath::inFolders(const QStringList &folders) const
{
    // For "C:/REMETIX/TABELAS/001" this is "001", which "Tabelas\001" matches; a shorter folder
    // matches nothing.
    const QString mine = folder().right(3);
    if (mine.size() < 3)
        return false;
    for (QString listed : folders) {
        listed.replace(QLatin1Char('\\'), QLatin1Char('/'));
        while (listed.endsWith(QLatin1Char('/')))
            listed.chop(1);
        if (listed.size() >= 3 && listed.right(3).compare(mine, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool StoredPath::isExcludedName(const QString &fileName)
{
    return fileName.startsWith(QLatin1String("CEP"), Qt::CaseInsensitive)
        || fileName.startsWith(QLatin1String("RESTTEMP"), Qt::CaseInsensitive);
}

bool StoredPath::isDictionaryName(const QString &fileName)
{
    return fileName.startsWith(QLatin1String("TbStr"), Qt::CaseInsensitive);
}
