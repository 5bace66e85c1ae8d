/*
 * Judges a file taken from a backup before it replaces the installed one: refusal returns an empty
 * string to accept it, or a message for the user. Links are refused first. A .db file then goes
 * through SQLite's integrity check. When the dictionary folder holds TbStrD and describes the
 * table, the file's extra content, columns and structure are compared with what StructureBuilder
 * gives. A described table whose structure differs is reshaped in place through
 * TableFile::restructure, so an accepted copy may still have been changed.
 */
#include "core/DataDictionaryRestore.h"

#include "core/StructureBuilder.h"
#include "storage/DbError.h"
#include "storage/SortKey.h"
#include "storage/TableFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

#include <algorithm>

namespace {

// Table names are letters, digits and "_"; "TbCli.estranho-….db" (a file set
// aside) is no table of the installation and is never opened as one.
bool isTableName(const QString &base)
{
    // The pattern is built once. completeBaseName keeps everything before the last dot, so
    // "TbCli.estranho-x.db" gives "TbCli.estranho-x", which fails here.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_]+$"));
    return name.match(base).hasMatch();
}

bool hasField(const TableDef &def, const QString &name)
{
    // Names match regardless of case, so "NOM_CLI" in a file meets "Nom_Cli" in the dictionary.
    return std::any_of(def.fields.cbegin(), def.fields.cend(),
                       [&](const FieldDef &f) { return f.name.compare(name, Qt::CaseInsensitive) == 0; });
}

QStringList indexKeys(const TableDef &def)
{
    // One string per index, made from its primary and unique flags and its fields lowercased and
    // joined by ";". The list is sorted so two files with the same indexes in another order
    // compare equal.
    QStringList keys;
    for (const IndexDef &index : def.indexes)
        keys << QStringLiteral("%1%2 %3").arg(index.primary).arg(index.unique).arg(index.fields.join(QLatin1Char(';')).toLower());
    keys.sort();
    return keys;
}

bool sameStructure(const TableDef &found, const TableDef &wanted)
{
    // Fields must match in count and order, with names compared regardless of case. Size counts
    // only for text fields.
    if (found.fields.size() != wanted.fields.size())
        return false;
    for (int i = 0; i < found.fields.size(); ++i) {
        const FieldDef &a = found.fields.at(i);
        const FieldDef &b = wanted.fields.at(i);
        if (a.name.compare(b.name, Qt::CaseInsensitive) != 0 || a.kind != b.kind
            || (a.kind == FieldKind::Text && a.size != b.size))
            return false;
    }
    // A file from before the sort keys takes them as the structure check gives them.
    QStringList keys = found.sortKeys;
    // Sort keys are compared as a set of names, ignoring order and case.
    QStringList keyed = SortKey::keyedFields(wanted);
    keys.sort(Qt::CaseInsensitive);
    keyed.sort(Qt::CaseInsensitive);
    return indexKeys(found) == indexKeys(wanted) && keys.join(QLatin1Char(';')).compare(keyed.join(QLatin1Char(';')), Qt::CaseInsensitive) == 0;
}

QString notTheTable(const QString &entry, const QString &base, const QString &why)
{
    return QStringLiteral("Arquivo do backup não é a tabela %1: %2\r\n%3").arg(base, entry, why);
}

} // namespace

bool RestoredFile::isLink(const QString &path)
{
    // lstat looks at the name itself, not at what it points to. When it fails, as for a missing
    // file, the name is not taken as a link.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_nlink > 1);
}

QString RestoredFile::dictionaryFolder(const QString &restoredTabelas, const QString &installedTabelas)
{
    return TableFile::exists(restoredTabelas, QStringLiteral("TbStrD")) ? restoredTabelas : installedTabelas;
}

QString RestoredFile::refusal(const QString &copy, const QString &entry, const QString &dictionaryFolder)
{
    if (isLink(copy))
        return QStringLiteral("Arquivo do backup é um atalho para outro arquivo: ") + entry;
    // A file that is not .db is accepted once it is not a link; no content check applies.
    if (!copy.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        return {};
    if (!TableFile::integrityCheck(copy).isEmpty())
        return QStringLiteral("Tabela danificada no backup: ") + entry;
    const QFileInfo info(copy);
    const QString base = info.completeBaseName();
    if (!isTableName(base))
        return {};
    try {
        const QStringList foreign = TableFile::foreignContent(copy);
        const auto refused = [&](const QStringList &reasons) {
            return notTheTable(entry, base, QStringLiteral("O arquivo ") + reasons.join(QLatin1String("; ")) + QLatin1Char('.'));
        };
        // A base ending in "_X" is judged against the table without that suffix: "TbCli_X" is
        // looked up as "TbCli", and its definition is then turned into the deleted-records copy.
        const bool deletedCopy = base.right(2).compare(QLatin1String("_X"), Qt::CaseInsensitive) == 0;
        std::optional<TableDef> wanted;
        if (TableFile::exists(dictionaryFolder, QStringLiteral("TbStrD")))
            wanted = StructureBuilder::describedIn(deletedCopy ? base.chopped(2) : base, dictionaryFolder);
        if (!wanted) {
            // A file the dictionary does not describe (a sibling program's
            // table) is not judged by its name or columns, and no reader
            // takes it for another table; but nothing in it may act on its
            // own or stand in for a table.
            QStringList acting;
            // Only reasons whose text names a trigger, a view, a virtual table or a link refuse an
            // undescribed file; other extra content passes.
            for (const QString &reason : foreign)
                if (reason.contains(QLatin1String("gatilho")) || reason.contains(QLatin1String("visão"))
                    || reason.contains(QLatin1String("virtual")) || reason.contains(QLatin1String("atalho")))
                    acting << reason;
            return acting.isEmpty() ? QString() : refused(acting);
        }
        // A described table is refused for any extra content reported.
        if (!foreign.isEmpty())
            return refused(foreign);
        if (deletedCopy)
            wanted = StructureBuilder::deletedCopyOf(*wanted);
        // The definition takes the file's own name, so the reshaping works on "TbCli_X" rather
        // than "TbCli".
        wanted->name = base;
        const TableDef found = TableFile::readDefinition(copy);
        QStringList unknown;
        // A column the dictionary lacks refuses the file. Columns that are missing or differ are
        // left to the reshaping below.
        for (const FieldDef &field : found.fields)
            if (!hasField(*wanted, field.name))
                unknown << field.name;
        if (!unknown.isEmpty())
            return notTheTable(entry, base, QStringLiteral("Campos que o dicionário de dados não tem: ") + unknown.join(QLatin1String(", ")));
        if (!sameStructure(found, *wanted))
            TableFile::restructure(info.absolutePath(), base, *wanted);
    } catch (const DbError &e) {
        // Any DbError from reading, checking or reshaping becomes a refusal naming the entry, with
        // the error text on its own line.
        return QStringLiteral("Tabela do backup não pôde ser conferida: ") + entry + QStringLiteral("\r\n") + e.message();
    }
    return {};
}
