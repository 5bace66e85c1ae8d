/*
 * Finds the old tables a migration can copy. It lists .db files in the old Tabelas folder and in
 * its three-digit company folders, and keeps those whose upper-cased base name is a table in the
 * bundled dictionary. Each kept table is paired with a same-named .mb file when there is one. It
 * is then put either among the tables to copy or among those the program keeps its own of. The
 * list to copy is ordered global TBEMP first, then the other global tables, then the company
 * tables.
 */
#include "OldTables.h"

#include "core/DictionaryText.h"
#include "storage/PathCase.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// Filled by the new installation itself, or a running copy's own.
const QStringList kProgramOwn{QStringLiteral("TBSTR"), QStringLiteral("TBSTRD"), QStringLiteral("TBVERESTRU"),
                              QStringLiteral("TBMOD"), QStringLiteral("TBGIAPAI"), QStringLiteral("TBOPRLOG")};

// The dictionary's table names, upper case.
QSet<QString> knownNames()
{
    // Names are taken as the dictionary spells them; scanFolder compares them with upper-cased
    // file names.
    QSet<QString> names;
    for (const DictionaryTable &table : DictionaryText::load(QStringLiteral(":/data/dictionary.txt")).tables)
        names.insert(table.tabStr);
    return names;
}

void scanFolder(const QString &dir, const QString &company, const QSet<QString> &known, OldTables &out)
{
    // Hidden files are listed. Links are dropped by the filter and again by isSymLink(). The name
    // sort fixes the order of the tables within a folder.
    const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &info : files) {
        // The suffix test ignores case, so both "TbCli.DB" and "tbcli.db" are taken.
        if (info.suffix().compare(QLatin1String("db"), Qt::CaseInsensitive) != 0 || info.isSymLink())
            continue;
        const QString upper = info.completeBaseName().toUpper();
        if (!known.contains(upper))
            continue;
        // The memo is sought in the same listing by base name, ignoring case; if several match,
        // the last in name order wins.
        OldTable table{company, upper, info.absoluteFilePath(), QString()};
        for (const QFileInfo &side : files)
            if (side.completeBaseName().compare(info.completeBaseName(), Qt::CaseInsensitive) == 0
                && side.suffix().compare(QLatin1String("mb"), Qt::CaseInsensitive) == 0 && !side.isSymLink())
                table.memoFile = side.absoluteFilePath();
        (kProgramOwn.contains(upper) ? out.kept : out.tables) << table;
    }
}

} // namespace

QString OldTables::companyFolder(const QString &typed)
{
    bool ok = false;
    // Surrounding blanks are trimmed and leading zeros are accepted. For example, " 7 " gives
    // "007", while "0", "1000" or "7a" give an empty string.
    const int code = typed.trimmed().toInt(&ok);
    if (!ok || code < 1 || code > 999)
        return QString();
    return QStringLiteral("%1").arg(code, 3, 10, QLatin1Char('0'));
}

QString OldTables::label(const OldTable &table, const QString &spelled)
{
    // With a company the label reads, for example, "TbCli (001)"; a global table shows the name
    // alone.
    const QString name = spelled.isEmpty() ? QFileInfo(table.file).completeBaseName() : spelled;
    return table.company.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, table.company);
}

OldTables OldTables::scan(const QString &oldRoot, const QStringList &companies)
{
    OldTables out;
    // When Tabelas is missing, not a folder or a link, the result is returned empty, including its
    // tabelas field.
    const QString tabelas = PathCase::resolve(PathCase::withSeparator(oldRoot), QStringLiteral("Tabelas"));
    const QFileInfo info(tabelas);
    if (!info.isDir() || info.isSymLink())
        return out;
    out.tabelas = info.absoluteFilePath();
    const QSet<QString> known = knownNames();
    scanFolder(out.tabelas, QString(), known, out);
    // Only folder names of exactly three digits count as companies. The companies filter compares
    // them exactly as spelled, so it needs the padded form that companyFolder gives.
    static const QRegularExpression code(QStringLiteral("^[0-9]{3}$"));
    const QFileInfoList folders = QDir(out.tabelas).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &folder : folders)
        if (code.match(folder.fileName()).hasMatch() && (companies.isEmpty() || companies.contains(folder.fileName())))
            scanFolder(folder.absoluteFilePath(), folder.fileName(), known, out);
    // The companies first need their register: TbEmp before anything else.
    std::stable_sort(out.tables.begin(), out.tables.end(), [](const OldTable &a, const OldTable &b) {
        const auto rank = [](const OldTable &t) { return t.company.isEmpty() ? (t.name == QLatin1String("TBEMP") ? 0 : 1) : 2; };
        return rank(a) < rank(b);
    });
    return out;
}
