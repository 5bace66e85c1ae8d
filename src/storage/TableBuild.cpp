/*
 * Writes a table's columns and indexes into a SQLite file and reads them back as a TableDef. A
 * text field with a sort key gets an extra TEXT column named by SortKey::column, filled through
 * the SQL function SortKey registers. Ordinary indexes put that key column before its text, so the
 * text orders by its key. readFrom undoes this: it hides each key column that stands beside its
 * own text field, lists the field in sortKeys, and storedIndex drops key columns from an index's
 * fields and infers the code flag from where a key is missing.
 */
#include "storage/TableBuild.h"

#include "storage/DbError.h"
#include "storage/FieldCodec.h"
#include "storage/SortKey.h"
#include "storage/SqlConnection.h"
#include "storage/SqlText.h"
#include "storage/TableFile.h"

#include <QFileInfo>
#include <QSqlQuery>

#include <algorithm>

namespace {

// The stored name of a primary index: this word alone for an unnamed one, or "primary:" followed
// by the index's own name.
const QString primaryMark = QStringLiteral("primary");

} // namespace

namespace TableBuild {

QString baseName(const QString &fileName)
{
    const QString file = QFileInfo(fileName).fileName();
    // ".db" is dropped whatever its case: "Clientes.DB" gives "Clientes", while "Clientes.txt" is
    // kept whole.
    return file.endsWith(QLatin1String(".db"), Qt::CaseInsensitive) ? file.chopped(3) : file;
}

void createTable(SqlConnection &db, const QString &table, const TableDef &definition)
{
    // A table without fields cannot be created, so this is refused before any SQL runs.
    if (definition.fields.isEmpty())
        throw DbError(QStringLiteral("Definição da tabela %1 sem campos").arg(table));
    QStringList columns;
    for (const FieldDef &field : definition.fields)
        columns << SqlText::quote(field.name) + QLatin1Char(' ') + FieldCodec::declaredType(field);
    // Key columns come after all the fields, one for each field SortKey::keyedFields names for the
    // definition.
    for (const QString &field : SortKey::keyedFields(definition))
        columns << SqlText::quote(SortKey::column(field)) + QLatin1String(" TEXT");
    db.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(SqlText::quote(table), columns.join(QLatin1String(", "))));
}

void createIndex(SqlConnection &db, const QString &table, const TableDef &definition, const IndexDef &index)
{
    QStringList columns;
    for (const QString &column : TableFile::storedColumns(table, definition, index))
        columns << SqlText::quote(column);
    // Primary and unique indexes are both created UNIQUE; the stored name comes from
    // storedIndexName, so a primary index can be recognised when it is read back.
    db.exec(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                .arg(index.primary || index.unique ? QStringLiteral("UNIQUE ") : QString(),
                     SqlText::quote(TableFile::storedIndexName(table, index)), SqlText::quote(table), columns.join(QLatin1String(", "))));
}

void createIndexes(SqlConnection &db, const QString &table, const TableDef &definition)
{
    for (const IndexDef &index : definition.indexes)
        createIndex(db, table, definition, index);
}

int fillSortKeys(SqlConnection &db, const QString &table, const QStringList &keyed, KeyRows rows)
{
    if (keyed.isEmpty())
        return 0;
    // The function must be registered on this connection before the UPDATE, since the statement
    // calls it by SortKey::functionName.
    SortKey::registerFunction(db.handle());
    QStringList sets;
    QStringList stale;
    for (const QString &field : keyed) {
        const QString key = SqlText::quote(SortKey::column(field));
        const QString value = QStringLiteral("%1(%2)").arg(QLatin1String(SortKey::functionName), SqlText::quote(field));
        sets << key + QLatin1String(" = ") + value;
        stale << key + QLatin1String(" IS NOT ") + value;
    }
    // One statement covers every keyed field. With fields A and B it reads "UPDATE t SET kA =
    // f(A), kB = f(B)", and with Stale it adds "WHERE kA IS NOT f(A) OR kB IS NOT f(B)". IS NOT
    // treats NULL as a value, so a row whose key is still NULL counts as stale.
    QString sql = QStringLiteral("UPDATE %1 SET %2").arg(SqlText::quote(table), sets.join(QLatin1String(", ")));
    if (rows == KeyRows::Stale)
        sql += QLatin1String(" WHERE ") + stale.join(QLatin1String(" OR "));
    QSqlQuery update = db.prepare(sql);
    db.run(update);
    return update.numRowsAffected();
}

// The definition of the table named table (as the file spells it).
TableDef readFrom(SqlConnection &db, const QString &schema, const QString &table)
{
    TableDef definition;
    definition.name = table;
    const QString quoted = SqlText::quote(definition.name);
    // table_info gives the column name in column 1 and the declared type in column 2; schema is
    // inserted into the text as it is, without quoting.
    QSqlQuery columns = db.prepare(QStringLiteral("PRAGMA %1.table_info(%2)").arg(schema, quoted));
    db.run(columns);
    QStringList keyColumns;
    while (columns.next()) {
        const QString name = columns.value(1).toString();
        if (SortKey::fieldOf(name).isEmpty())
            definition.fields << FieldCodec::fromDeclared(name, columns.value(2).toString());
        else
            keyColumns << name;
    }
    // A key column is hidden only beside its text field; anything else that
    // looks like one is an ordinary column.
    for (const QString &column : std::as_const(keyColumns)) {
        const QString field = SortKey::fieldOf(column);
        const auto own = std::find_if(definition.fields.cbegin(), definition.fields.cend(),
                                      [&](const FieldDef &f) { return f.name == field && f.kind == FieldKind::Text; });
        if (own != definition.fields.cend()) {
            definition.sortKeys << field;
        } else {
            // A key-like column whose text field is missing, or whose field is not Text, is kept
            // as an ordinary Text field of size 0.
            definition.fields << FieldDef{column, FieldKind::Text, 0};
        }
    }
    QSqlQuery indexes = db.prepare(QStringLiteral("PRAGMA %1.index_list(%2)").arg(schema, quoted));
    db.run(indexes);
    QList<IndexDef> found;
    while (indexes.next()) {
        // index_list gives the stored index name in column 1 and the unique flag in column 2;
        // index_info gives each column's name in column 2, in index order.
        const QString stored = indexes.value(1).toString();
        QStringList columns;
        QSqlQuery info = db.prepare(QStringLiteral("PRAGMA %1.index_info(%2)").arg(schema, SqlText::quote(stored)));
        db.run(info);
        while (info.next())
            columns << info.value(2).toString();
        found.prepend(TableFile::storedIndex(definition, stored, columns, indexes.value(2).toInt() != 0)); // index_list lists the newest first
    }
    // Primary indexes are moved to the front; the others keep their order of creation.
    for (const IndexDef &index : found) {
        if (index.primary)
            definition.indexes.prepend(index);
        else
            definition.indexes.append(index);
    }
    return definition;
}

} // namespace TableBuild

// Builds the stored column list from an index's fields. Names are matched without case and written
// as the definition spells them. In an ordinary index, each keyed text is preceded by its key
// column. For an index on (Nome, Cidade) with Nome keyed, that gives key(Nome), Nome, Cidade.
// Primary, unique and code indexes store only the exact text.
QStringList TableFile::storedColumns(const QString &table, const TableDef &definition, const IndexDef &index)
{
    const QStringList keyed = SortKey::keyedFields(definition);
    QStringList columns;
    for (const QString &name : index.fields) {
        // Checked here: SQLite would take an unknown quoted name for a text constant.
        const auto field = std::find_if(definition.fields.cbegin(), definition.fields.cend(),
                                        [&](const FieldDef &f) { return f.name.compare(name, Qt::CaseInsensitive) == 0; });
        if (field == definition.fields.cend())
            throw DbError(QStringLiteral("Índice da tabela %1 usa campo inexistente: %2").arg(table, name));
        if (!index.primary && !index.unique && !index.code && keyed.contains(field->name))
            columns << SortKey::column(field->name);
        columns << field->name;
    }
    // Reached when the index lists no fields.
    if (columns.isEmpty())
        throw DbError(QStringLiteral("Índice da tabela %1 sem campos").arg(table));
    return columns;
}

// The inverse of storedColumns. stored is "primary" or "primary:X" for a primary index, whose name
// becomes empty or X.
IndexDef TableFile::storedIndex(const TableDef &definition, const QString &stored, const QStringList &columns, bool unique)
{
    IndexDef index;
    index.unique = unique;
    if (stored == primaryMark || stored.startsWith(primaryMark + QLatin1Char(':'))) {
        index.primary = true;
        index.name = stored.mid(primaryMark.size() + 1);
    } else {
        index.name = stored;
    }
    for (int i = 0; i < columns.size(); ++i) {
        const QString &column = columns.at(i);
        const QString keyOf = SortKey::fieldOf(column);
        // Key columns of fields listed in sortKeys are skipped, so only real fields appear in
        // index.fields.
        if (!keyOf.isEmpty() && definition.sortKeys.contains(keyOf, Qt::CaseInsensitive))
            continue;
        const auto field = std::find_if(definition.fields.cbegin(), definition.fields.cend(),
                                        [&](const FieldDef &f) { return f.name.compare(column, Qt::CaseInsensitive) == 0; });
        index.fields << (field != definition.fields.cend() ? field->name : column);
        // An order of codes is what leaves a text without its key: a text
        // no index keys at all, or one stored alone in an ordinary index.
        if (field == definition.fields.cend() || field->kind != FieldKind::Text)
            continue;
        // The flag is set in two cases: a text field with no key column at all, or a keyed text in
        // a non-unique index that does not come right after its own key column. A unique index
        // never stores keys, so its keyed texts leave the flag unset.
        if (!definition.sortKeys.contains(field->name, Qt::CaseInsensitive))
            index.code = true;
        else if (!index.unique && (i == 0 || columns.at(i - 1).compare(SortKey::column(field->name), Qt::CaseInsensitive) != 0))
            index.code = true;
    }
    return index;
}

QString TableFile::storedIndexName(const QString &table, const IndexDef &index)
{
    if (index.primary)
        return index.name.isEmpty() ? primaryMark : primaryMark + QLatin1Char(':') + index.name;
    // An unnamed ordinary index is named from the table and its fields joined by "_": table
    // Clientes on (Nome, Cidade) gives "Clientes_Nome_Cidade".
    return index.name.isEmpty() ? table + QLatin1Char('_') + index.fields.join(QLatin1Char('_')) : index.name;
}
