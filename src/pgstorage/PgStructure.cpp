// The server engine's structure work: restructure, verify, refresh the sort
// keys, set a table aside. Each runs in one transaction of the calling
// thread's connection, so a failure, or a program killed or cut off half
// way, leaves the table as it was (the server drops what the transaction did).

#include "pgstorage/PgEngine.h"

#include "pgstorage/PgConnection.h"
#include "pgstorage/PgNames.h"
#include "pgstorage/PgSchema.h"
#include "storage/DbError.h"
#include "storage/FieldCodec.h"
#include "storage/SortKey.h"
#include "storage/SqlConnection.h"
#include "storage/SqlText.h"
#include "storage/TableFile.h"

#include <QDir>

#include <functional>

#include <algorithm>

namespace {

// Rows read per round: the rows of a large table are never all in memory.
constexpr int batchRows = 5000;

QString quotedColumn(const QString &field)
{
    return SqlText::quote(PgNames::column(field));
}

QVariant keyOf(const QVariant &text)
{
    return text.isNull() ? QVariant() : QVariant(SortKey::of(text.toString()));
}

// Walks the rows select gives, batchRows at a time, through a cursor of the
// open transaction.
void eachBatch(PgConnection &db, const QString &select, const std::function<void(const PgResult &)> &batch)
{
    db.exec(QStringLiteral("DECLARE rx_rows NO SCROLL CURSOR FOR ") + select);
    for (;;) {
        const PgResult rows = db.exec(QStringLiteral("FETCH %1 FROM rx_rows").arg(batchRows));
        if (rows.rows() == 0)
            break;
        batch(rows);
    }
    db.exec(QStringLiteral("CLOSE rx_rows"));
}

enum class KeyRows { Stale, Every };

// The rows of table whose key of a keyed field is missing or is not its
// text's (every row when asked), their keys rewritten when write: the
// number of such rows. The keys are the program's (SortKey), so they are
// made here and go back in one UPDATE from a scratch table of the
// transaction.
qint64 sortKeys(PgConnection &db, const QString &table, const QStringList &keyed, KeyRows which, bool write)
{
    if (keyed.isEmpty())
        return 0;
    QStringList read{SqlText::quote(QLatin1String(PgSchema::rowIdentity))};
    QStringList scratch{QStringLiteral("rowid bigint")};
    QStringList sets;
    for (int i = 0; i < keyed.size(); ++i) {
        const QString key = quotedColumn(SortKey::column(keyed.at(i)));
        read << quotedColumn(keyed.at(i)) << key;
        scratch << QStringLiteral("k%1 text").arg(i);
        sets << QStringLiteral("%1 = s.k%2").arg(key).arg(i);
    }
    if (write)
        db.exec(QStringLiteral("CREATE TEMP TABLE rx_keys (%1) ON COMMIT DROP").arg(scratch.join(QLatin1String(", "))));
    QStringList scratchColumns;
    for (const QString &column : std::as_const(scratch))
        scratchColumns << column.section(QLatin1Char(' '), 0, 0);
    qint64 count = 0;
    eachBatch(db, QStringLiteral("SELECT %1 FROM %2").arg(read.join(QLatin1String(", ")), table), [&](const PgResult &rows) {
        QList<QVariantList> changed;
        for (int r = 0; r < rows.rows(); ++r) {
            QVariantList row{rows.value(r, 0)};
            bool stale = which == KeyRows::Every;
            for (int i = 0; i < keyed.size(); ++i) {
                const QVariant key = keyOf(rows.value(r, 1 + 2 * i));
                stale = stale || key != rows.value(r, 2 + 2 * i);
                row << key;
            }
            if (stale)
                changed << row;
        }
        count += changed.size();
        if (write && !changed.isEmpty()) {
            qsizetype next = 0;
            db.copyIn(QStringLiteral("rx_keys"), scratchColumns, [&](QVariantList &row) {
                if (next == changed.size())
                    return false;
                row = changed.at(next++);
                return true;
            });
        }
    });
    if (write) {
        if (count > 0)
            db.exec(QStringLiteral("UPDATE %1 t SET %2 FROM rx_keys s WHERE t.rowid = s.rowid").arg(table, sets.join(QLatin1String(", "))));
        db.exec(QStringLiteral("DROP TABLE rx_keys"));
    }
    return count;
}

// Copies every row of old into the table to (same rowids), field by field
// by name without case, each value converted to its new kind as a file's
// restructure converts it (else empty), with the keys of the keyed fields.
void copyRows(PgConnection &db, const QString &from, const TableDef &old, const QString &to, const TableDef &definition)
{
    QStringList read{SqlText::quote(QLatin1String(PgSchema::rowIdentity))};
    QStringList written = read;
    QList<std::pair<FieldKind, FieldDef>> conversions;
    for (const FieldDef &field : definition.fields)
        for (const FieldDef &was : old.fields)
            if (was.name.compare(field.name, Qt::CaseInsensitive) == 0) {
                read << quotedColumn(was.name);
                written << quotedColumn(field.name);
                conversions.append({was.kind, field});
            }
    const QStringList keyed = SortKey::keyedFields(definition);
    QList<int> keyedValues;
    for (int i = 0; i < conversions.size(); ++i)
        if (keyed.contains(conversions.at(i).second.name)) {
            written << quotedColumn(SortKey::column(conversions.at(i).second.name));
            keyedValues << i + 1;
        }
    eachBatch(db, QStringLiteral("SELECT %1 FROM %2").arg(read.join(QLatin1String(", ")), from), [&](const PgResult &rows) {
        int r = 0;
        db.copyIn(to, written, [&](QVariantList &row) {
            if (r == rows.rows())
                return false;
            row << rows.value(r, 0);
            for (int i = 0; i < conversions.size(); ++i) {
                const FieldDef &field = conversions.at(i).second;
                const std::optional<QVariant> stored = FieldCodec::toStorage(field, rows.value(r, i + 1));
                row << (stored ? FieldCodec::fromStorage(field.kind, *stored) : QVariant());
            }
            for (const int i : std::as_const(keyedValues))
                row << keyOf(row.at(i));
            ++r;
            return true;
        });
    });
}

struct Index
{
    QString stored;
    QStringList columns;
    bool unique = false;

    bool operator==(const Index &other) const { return stored == other.stored && columns == other.columns && unique == other.unique; }
};

// The fields are already the definition's: the key columns it lacks are
// added and filled, and only the indexes that differ are made again (one
// made otherwise by an older version, empty values last, is made again too).
void reshapeInPlace(PgConnection &db, const QString &folder, const QString &bare, const TableDef &old, const TableDef &definition)
{
    const QString table = PgNames::qualified(folder, bare);
    const QString schema = SqlText::quote(PgNames::schema(folder));
    QList<Index> wanted;
    for (const IndexDef &index : definition.indexes) {
        QStringList columns;
        for (const QString &column : TableFile::storedColumns(definition.name, definition, index))
            columns << PgNames::column(column);
        wanted.append({TableFile::storedIndexName(definition.name, index), columns, index.primary || index.unique});
    }
    QList<Index> kept;
    for (const PgSchema::StoredIndex &index : PgSchema::indexes(db, folder, bare)) {
        const Index stored{index.stored, index.columns, index.unique};
        if (index.current && wanted.contains(stored))
            kept << stored;
        else
            db.exec(QStringLiteral("DROP INDEX %1.%2").arg(schema, SqlText::quote(index.relation)));
    }
    const QStringList keyed = SortKey::keyedFields(definition);
    bool added = false;
    for (const QString &field : keyed)
        if (!old.sortKeys.contains(field)) {
            db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 text COLLATE \"C\"").arg(table, quotedColumn(SortKey::column(field))));
            added = true;
        }
    sortKeys(db, table, keyed, added ? KeyRows::Every : KeyRows::Stale, true);
    for (int i = 0; i < wanted.size(); ++i)
        if (!kept.contains(wanted.at(i)))
            PgSchema::createIndex(db, folder, bare, definition, definition.indexes.at(i));
}

// The table's rows under the new structure: a new table beside the old one
// takes them with their rowids, and goes under the old one's name.
void rebuild(PgConnection &db, const QString &folder, const QString &bare, const TableDef &old, const TableDef &definition)
{
    const QString table = PgNames::qualified(folder, bare);
    const QString building = bare + QStringLiteral("#reestruturando"); // "#" is in no table's name
    const QString scratch = PgNames::qualified(folder, building);
    PgSchema::createTable(db, folder, building, definition);
    copyRows(db, table, old, scratch, definition);
    // Rows added later get new rowids, never one the old table gave.
    db.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence($1, 'rowid'), greatest((SELECT max(rowid) FROM %1), "
                           "pg_sequence_last_value(pg_get_serial_sequence($2, 'rowid')::regclass), 1))")
                .arg(scratch),
            {scratch, table});
    db.exec(QStringLiteral("DROP TABLE %1").arg(table));
    db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(scratch, SqlText::quote(bare)));
    for (const IndexDef &index : definition.indexes)
        PgSchema::createIndex(db, folder, bare, definition, index);
}

// Takes the table in mode for the open transaction, waiting for the others
// no longer than a table file's writer waits for its file, then failing.
void lock(PgConnection &db, const QString &table, const char *mode)
{
    db.exec(QStringLiteral("SET LOCAL lock_timeout = %1").arg(SqlConnection::busyTimeoutMs));
    db.exec(QStringLiteral("LOCK TABLE %1 IN %2 MODE").arg(table, QLatin1String(mode)));
}

// Holds the table for the open transaction alone; throws DbError when there is none.
void lockAlone(PgConnection &db, const QString &table, const QString &dir, const QString &name)
{
    if (db.exec(QStringLiteral("SELECT to_regclass($1)"), {table}).value(0, 0).isNull())
        throw DbError(QStringLiteral("Tabela não encontrada: %1").arg(TableFile::path(dir, name)));
    lock(db, table, "ACCESS EXCLUSIVE");
}

} // namespace

void PgEngine::restructure(const QString &dir, const QString &name, const TableDef &definition)
{
    const QString folder = folderOf(dir);
    const QString bare = PgNames::table(name);
    const QString table = PgNames::qualified(folder, bare);
    PgConnection &db = connection();
    PgTransaction transaction(db);
    // Nobody reads or writes the table until the new structure is there:
    // a reader waiting meanwhile then reads the new table under the name.
    lockAlone(db, table, dir, name);
    const TableDef old = PgSchema::definition(db, folder, bare);
    TableDef wanted = definition;
    wanted.name = old.name; // a file keeps its name, spelled as it is
    if (TableFile::reshapesInPlace(old, wanted))
        reshapeInPlace(db, folder, bare, old, wanted);
    else
        rebuild(db, folder, bare, old, wanted);
    transaction.commit();
}

QStringList PgEngine::integrityCheck(const QString &dir, const QString &name)
{
    const QString where = TableFile::path(dir, name);
    try {
        if (!exists(dir, name))
            return {QStringLiteral("%1: tabela não encontrada").arg(where)};
        const QString folder = folderOf(dir);
        const QString table = PgNames::qualified(folder, name);
        PgConnection &db = connection();
        PgTransaction transaction(db);
        const TableDef definition = PgSchema::definition(db, folder, name);
        const PgResult columns = db.exec(QStringLiteral("SELECT a.attname, format_type(a.atttypid, a.atttypmod), col_description(a.attrelid, a.attnum) "
                                                        "FROM pg_attribute a WHERE a.attrelid = to_regclass($1) AND a.attnum > 0 "
                                                        "AND NOT a.attisdropped"),
                                         {table});
        QStringList findings;
        bool identity = false;
        for (int row = 0; row < columns.rows(); ++row) {
            const QString column = columns.value(row, 0).toString();
            if (column == QLatin1String(PgSchema::rowIdentity)) {
                identity = columns.value(row, 1).toString() == QLatin1String("bigint");
                continue;
            }
            if (!SortKey::fieldOf(column).isEmpty())
                continue;
            const QString declared = columns.value(row, 2).toString();
            if (declared.isEmpty()) {
                findings << QStringLiteral("%1: a coluna %2 não tem o tipo declarado").arg(where, column);
                continue;
            }
            const FieldDef field = FieldCodec::fromDeclared(column, declared);
            if (const QString type = columns.value(row, 1).toString(); type != PgSchema::reportedType(field))
                findings << QStringLiteral("%1: a coluna %2 é %3, mas foi declarada %4").arg(where, column, type, declared);
        }
        if (!identity)
            findings << QStringLiteral("%1: a tabela não tem a identidade de registro %2").arg(where, QLatin1String(PgSchema::rowIdentity));
        else if (const qint64 stale = sortKeys(db, table, definition.sortKeys, KeyRows::Stale, false); stale > 0)
            findings << QStringLiteral("%1: %2 registro(s) com chave de ordenação que não é a do seu texto").arg(where).arg(stale);
        return findings;
    } catch (const DbError &error) {
        return {error.message().startsWith(where) ? error.message() : QStringLiteral("%1: %2").arg(where, error.message())};
    }
}

int PgEngine::refreshSortKeys(const QString &dir, const QString &name)
{
    const QString folder = folderOf(dir);
    const QString table = PgNames::qualified(folder, name);
    PgConnection &db = connection();
    PgTransaction transaction(db);
    const TableDef definition = PgSchema::definition(db, folder, name);
    if (definition.sortKeys.isEmpty())
        return 0;
    // Readers go on; writers wait, so no text changes under its new key.
    lock(db, table, "SHARE ROW EXCLUSIVE");
    const qint64 rewritten = sortKeys(db, table, definition.sortKeys, KeyRows::Stale, true);
    transaction.commit();
    return int(rewritten);
}

QString PgEngine::setAside(const QString &dir, const QString &name, const QString &label)
{
    const QString folder = folderOf(dir);
    const QString table = PgNames::qualified(folder, name);
    PgConnection &db = connection();
    PgTransaction transaction(db);
    lockAlone(db, table, dir, name);
    const QString stem = PgSchema::definition(db, folder, name).name + QLatin1Char('.') + label;
    QString aside = stem;
    for (int n = 2; !db.exec(QStringLiteral("SELECT to_regclass($1)"), {PgNames::qualified(folder, aside)}).value(0, 0).isNull(); ++n)
        aside = stem + QStringLiteral("-%1").arg(n);
    const QString bare = PgNames::table(aside);
    // The indexes go with it under its name, so the table made anew under
    // the old name can name its own.
    const QList<PgSchema::StoredIndex> indexes = PgSchema::indexes(db, folder, name);
    db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(table, SqlText::quote(bare)));
    const QString schema = SqlText::quote(PgNames::schema(folder));
    for (const PgSchema::StoredIndex &index : indexes)
        db.exec(QStringLiteral("ALTER INDEX %1.%2 RENAME TO %3")
                    .arg(schema, SqlText::quote(index.relation), SqlText::quote(PgSchema::indexName(bare, index.stored))));
    transaction.commit();
    return QDir(dir).filePath(aside + QLatin1String(".db"));
}
