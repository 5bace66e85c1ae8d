/*
 * Builds table definitions from the dictionary table TbStrD in the data root's Tabelas folder,
 * then creates or restructures table files from them. describedIn reads one table's dictionary
 * rows, and definition turns an undescribed table into a DbError. apply fetches the definition,
 * relaxes it for a deleted-rows copy, names the target and runs the file operation. It turns any
 * DbError into false plus a message.
 */
#include "core/StructureBuilder.h"

#include "core/Clock.h"
#include "core/DictionaryText.h"
#include "core/Messages.h"
#include "storage/DbError.h"
#include "storage/ForeignTableFile.h"
#include "storage/PathCase.h"
#include "storage/Table.h"
#include "storage/TableFile.h"

namespace {

QString tabelas(const QString &programDir) { return PathCase::resolve(programDir, QStringLiteral("Tabelas")); }

QString targetName(const QString &dictName, const QString &fileName, bool deletedCopy)
{
    // Example: dictName " Clientes " with an empty fileName gives "Clientes", or "Clientes_X" for
    // the deleted copy. A non-blank fileName takes the dictionary name's place.
    const QString base = fileName.trimmed().isEmpty() ? dictName.trimmed() : fileName.trimmed();
    return deletedCopy ? base + QStringLiteral("_X") : base;
}

// A file under the table's name that is not that table (another table, a
// trigger or view beside it, a link) is someone else's: it is kept under a
// name that says so, and the table made anew.
void restructureOrReplace(const QString &dir, const QString &name, const TableDef &definition)
{
    QString reason;
    try {
        TableFile::restructure(dir, name, definition);
        return;
    } catch (const ForeignTableFile &e) {
        // Only the ForeignTableFile refusal leads to setting the file aside; any other exception
        // from restructure goes to the caller.
        reason = e.reason();
    }
    const QString file = TableFile::path(dir, name);
    // The aside name carries "estranho-" plus the current time as yyyyMMdd-HHmmss, so each
    // replacement is kept under its own stamp.
    const QString aside = TableFile::setAside(dir, name, QStringLiteral("estranho-") + Clocks::current().now().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    Messages::warning(QStringLiteral("O arquivo %1 %2.\r\nEle foi guardado como %3 e a tabela será criada vazia.")
                          .arg(file, reason, aside));
    TableFile::create(dir, name, definition);
}

} // namespace

TableDef StructureBuilder::definition(const QString &dictName, const QString &programDir)
{
    if (std::optional<TableDef> def = describedIn(dictName, tabelas(programDir)))
        return *def;
    throw DbError(QStringLiteral("Dicionário de dados não descreve a tabela ") + dictName.trimmed().toUpper());
}

std::optional<TableDef> StructureBuilder::describedIn(const QString &dictName, const QString &tabelasDir)
{
    // The range on the first index field, Tab_Str, limits the scan to this table's rows. The key
    // is trimmed and upper-cased, so " clientes" and "CLIENTES" read the same rows.
    const QString key = dictName.trimmed().toUpper();
    Table rows;
    rows.setDirectory(tabelasDir);
    rows.setTableName(QStringLiteral("TbStrD"));
    rows.open();
    rows.setIndexFieldNames(QStringLiteral("Tab_Str;Tip_Str;ord_str"));
    rows.setRange({key}, {key});

    TableDef def;
    def.name = dictName.trimmed();
    QList<QPair<QString, IndexDef>> indexRows;
    for (rows.first(); !rows.eof(); rows.next()) {
        const QString type = rows.asString(QStringLiteral("Tip_Str")).trimmed().toUpper();
        const QString name = rows.asString(QStringLiteral("Cam_Str")).trimmed();
        const QString kindWord = rows.asString(QStringLiteral("Tip_Cam")).trimmed();
        if (type == QLatin1String("C")) {
            FieldDef field;
            field.name = name;
            if (!FieldKinds::fromWord(kindWord, &field.kind))
                throw DbError(QStringLiteral("Dicionário de dados: tipo de campo desconhecido \"%1\" em %2.%3")
                                  .arg(kindWord, key, name));
            field.size = int(rows.asInt(QStringLiteral("Tam_Cam")));
            // Only text fields need a size of at least 1; other kinds keep whatever Tam_Cam holds.
            if (field.kind == FieldKind::Text && field.size < 1)
                throw DbError(QStringLiteral("Dicionário de dados: campo texto sem tamanho em %1.%2").arg(key, name));
            def.fields.append(field);
        } else if (type == QLatin1String("I")) {
            IndexDef index;
            index.fields = name.split(QLatin1Char(';'), Qt::SkipEmptyParts);
            IndexKinds::fromWord(kindWord, &index);
            indexRows.append({name, index});
        }
    }
    // No field rows means the table is not described, even when index rows exist.
    if (def.fields.isEmpty())
        return std::nullopt;
    // Index rows hold their field lists in upper case; the file gets the
    // fields' own names.
    for (auto &[list, index] : indexRows) {
        // Example: with fields Codigo and Nome, the index row "CODIGO;NOME" gives the index fields
        // Codigo and Nome. A name matching no field throws.
        for (QString &f : index.fields) {
            bool known = false;
            for (const FieldDef &field : def.fields)
                if (field.name.compare(f, Qt::CaseInsensitive) == 0) {
                    f = field.name;
                    known = true;
                }
            if (!known)
                throw DbError(QStringLiteral("Dicionário de dados: índice %1 de %2 sobre campo inexistente").arg(list, key));
        }
        def.indexes.append(index);
    }
    return def;
}

TableDef StructureBuilder::deletedCopyOf(const TableDef &definition)
{
    TableDef copy = definition;
    // Clearing the primary and unique flags lets the copy accept rows whose keys repeat; the
    // fields and index field lists stay as they are.
    for (IndexDef &index : copy.indexes)
        index.primary = index.unique = false;
    return copy;
}

bool StructureBuilder::create(const QString &dictName, const QString &dir, const QString &programDir,
                              const QString &fileName, bool deletedCopy, QString *error)
{
    return apply(dictName, dir, programDir, fileName, deletedCopy, error, &TableFile::create);
}

bool StructureBuilder::update(const QString &dictName, const QString &dir, const QString &programDir,
                              const QString &fileName, bool deletedCopy, QString *error)
{
    return apply(dictName, dir, programDir, fileName, deletedCopy, error, &restructureOrReplace);
}

bool StructureBuilder::apply(const QString &dictName, const QString &dir, const QString &programDir,
                             const QString &fileName, bool deletedCopy, QString *error, FileOperation operation)
{
    try {
        // The dictionary is read from programDir while the file is made in dir, so the two folders
        // may differ.
        TableDef def = definition(dictName, programDir);
        if (deletedCopy)
            def = deletedCopyOf(def);
        def.name = targetName(dictName, fileName, deletedCopy);
        operation(dir, def.name, def);
        return true;
    } catch (const DbError &e) {
        if (error)
            *error = e.message();
        return false;
    }
}
