#include "storage/TableFile.h"

#include "storage/DbError.h"
#include "storage/FieldCodec.h"
#include "storage/ForeignTableFile.h"
#include "storage/SortKey.h"
#include "storage/SqlConnection.h"
#include "storage/SqlText.h"
#include "storage/StorageEngine.h"
#include "storage/TableBuild.h"
#include "storage/TableSchema.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

using namespace TableBuild;
using TableSchema::linkReason;
using TableSchema::ownTable;

namespace {

// The pages a statement that rewrites every row (the keys filled, the
// records copied) changes: in a cache of SQLite's default size they spill to
// the file all along, each spill waiting for the journal to reach the disk.
// The cache goes back afterwards, as its size is also that of the sorted runs
// an index build merges: larger runs are sorted slower, out of the
// processor's cache. A cache set otherwise on the connection is left as set.
class RewriteCache
{
public:
    explicit RewriteCache(SqlConnection &db) : db_(db), before_(db.scalar(QStringLiteral("PRAGMA cache_size")).toInt())
    {
        if (before_ == defaultKb)
            db_.exec(QStringLiteral("PRAGMA cache_size=%1").arg(rewriteKb));
    }
    ~RewriteCache()
    {
        try {
            db_.exec(QStringLiteral("PRAGMA cache_size=%1").arg(before_));
        } catch (const DbError &) {
            // Only slower index builds: the connection is closed soon after.
        }
    }
    RewriteCache(const RewriteCache &) = delete;
    RewriteCache &operator=(const RewriteCache &) = delete;

private:
    static constexpr int defaultKb = -2000; // SQLite's default, in KiB when negative
    static constexpr int rewriteKb = -65536;
    SqlConnection &db_;
    const int before_;
};

QStringList tablesIn(SqlConnection &db, const QString &schema)
{
    QSqlQuery query = db.prepare(QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid").arg(schema));
    db.run(query);
    QStringList names;
    while (query.next())
        names << query.value(0).toString();
    return names;
}

// Copies every record of from into to (same rowids), field by field by name,
// converting each value to its new kind; fields without a match stay empty.
void copyRows(SqlConnection &db, const TableDef &from, const QString &to, const TableDef &definition)
{
    QStringList oldColumns{QStringLiteral("rowid")};
    QStringList newColumns{QStringLiteral("rowid")};
    QList<std::pair<FieldKind, FieldDef>> conversions;
    for (const FieldDef &field : definition.fields) {
        for (const FieldDef &was : from.fields) {
            if (was.name.compare(field.name, Qt::CaseInsensitive) != 0)
                continue;
            oldColumns << SqlText::quote(was.name);
            newColumns << SqlText::quote(field.name);
            conversions.append({was.kind, field});
        }
    }
    QStringList marks;
    for (int i = 0; i < newColumns.size(); ++i)
        marks << QStringLiteral("?");
    // The keys are written with their texts, in the same pass; a keyed field
    // the old table lacks stays empty, as does its key.
    QList<int> keyedValues;
    const QStringList keyed = SortKey::keyedFields(definition);
    for (int i = 0; i < conversions.size(); ++i) {
        if (keyed.contains(conversions.at(i).second.name)) {
            newColumns << SqlText::quote(SortKey::column(conversions.at(i).second.name));
            marks << QStringLiteral("%1(?)").arg(QLatin1String(SortKey::functionName));
            keyedValues << i + 1;
        }
    }
    SortKey::registerFunction(db.handle());
    QSqlQuery insert = db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(SqlText::quote(to), newColumns.join(QLatin1String(", ")), marks.join(QLatin1String(", "))));
    QSqlQuery rows = db.prepare(QStringLiteral("SELECT %1 FROM %2").arg(oldColumns.join(QLatin1String(", ")), SqlText::quote(from.name)));
    rows.setForwardOnly(true);
    db.run(rows);
    while (rows.next()) {
        QVariantList values{rows.value(0)};
        for (int i = 0; i < conversions.size(); ++i) {
            const QVariant value = FieldCodec::fromStorage(conversions.at(i).first, rows.value(i + 1));
            values << FieldCodec::toStorage(conversions.at(i).second, value).value_or(QVariant());
        }
        for (const int i : std::as_const(keyedValues))
            values << values.at(i);
        db.run(insert, values);
    }
    if (rows.lastError().isValid())
        db.fail(rows.lastError(), rows.lastQuery());
    rows.finish(); // the old table is dropped next, which a running select forbids
}

struct StoredIndex
{
    QString name;
    QStringList columns;
    bool unique = false;
};

// The indexes made by CREATE INDEX, as the file stores them.
QList<StoredIndex> storedIndexes(SqlConnection &db, const QString &table)
{
    QSqlQuery list = db.prepare(QStringLiteral("PRAGMA main.index_list(%1)").arg(SqlText::quote(table)));
    db.run(list);
    QList<StoredIndex> indexes;
    while (list.next())
        if (list.value(3).toString() == QLatin1String("c"))
            indexes.append({list.value(1).toString(), {}, list.value(2).toInt() != 0});
    list.finish();
    for (StoredIndex &index : indexes) {
        QSqlQuery info = db.prepare(QStringLiteral("PRAGMA main.index_info(%1)").arg(SqlText::quote(index.name)));
        db.run(info);
        while (info.next())
            index.columns << info.value(2).toString();
    }
    return indexes;
}

// The fields are already the definition's: the key columns it lacks are
// added and filled where they stand and only the indexes that differ are
// made again, so a large table is not copied.
void reshapeInPlace(SqlConnection &db, const QString &table, const TableDef &old, const TableDef &definition)
{
    const QString quoted = SqlText::quote(old.name);
    const QStringList keyed = SortKey::keyedFields(definition);
    QList<StoredIndex> wanted;
    for (const IndexDef &index : definition.indexes)
        wanted.append({TableFile::storedIndexName(table, index), TableFile::storedColumns(table, definition, index), index.primary || index.unique});
    const auto same = [](const StoredIndex &a, const StoredIndex &b) {
        return a.name == b.name && a.columns == b.columns && a.unique == b.unique;
    };
    const QList<StoredIndex> stored = storedIndexes(db, old.name);
    for (const StoredIndex &index : stored)
        if (std::none_of(wanted.cbegin(), wanted.cend(), [&](const StoredIndex &w) { return same(w, index); }))
            db.exec(QStringLiteral("DROP INDEX main.%1").arg(SqlText::quote(index.name)));
    bool added = false;
    for (const QString &field : keyed) {
        if (!old.sortKeys.contains(field)) {
            db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT").arg(quoted, SqlText::quote(SortKey::column(field))));
            added = true;
        }
    }
    {
        const RewriteCache cache(db);
        fillSortKeys(db, old.name, keyed, added ? KeyRows::Every : KeyRows::Stale);
    }
    for (int i = 0; i < wanted.size(); ++i)
        if (std::none_of(stored.cbegin(), stored.cend(), [&](const StoredIndex &s) { return same(s, wanted.at(i)); }))
            createIndex(db, table, definition, definition.indexes.at(i));
}

QString unusedTableName(SqlConnection &db, const QString &wanted)
{
    const QStringList taken = tablesIn(db, QStringLiteral("main"));
    QString name = wanted;
    for (int n = 2; taken.contains(name, Qt::CaseInsensitive); ++n)
        name = wanted + QString::number(n);
    return name;
}

} // namespace

bool TableFile::reshapesInPlace(const TableDef &old, const TableDef &definition)
{
    if (old.fields.size() != definition.fields.size())
        return false;
    for (int i = 0; i < old.fields.size(); ++i) {
        const FieldDef &a = old.fields.at(i);
        const FieldDef &b = definition.fields.at(i);
        if (a.name != b.name || a.kind != b.kind || (a.kind == FieldKind::Text && a.size != b.size))
            return false;
    }
    const QStringList keyed = SortKey::keyedFields(definition);
    return std::all_of(old.sortKeys.cbegin(), old.sortKeys.cend(), [&](const QString &field) { return keyed.contains(field); });
}

void TableFile::restructure(const QString &dir, const QString &name, const TableDef &definition)
{
    if (StorageEngine *server = StorageEngine::serverOf(dir))
        return server->restructure(dir, name, definition);
    const QString target = path(dir, name);
    if (QFileInfo(target).isSymLink())
        throw ForeignTableFile(target, linkReason);
    if (!QFileInfo(target).isFile())
        throw DbError(QStringLiteral("Tabela não encontrada: %1").arg(target));
    const QString table = baseName(target);
    SqlConnection db(target, SqlConnection::Mode::Maintenance);
    // The indexes are built by sorting every row. Kept in memory, as the
    // connection keeps its scratch data, SQLite sorts them all at once,
    // scattered over the heap: three times slower at a million rows than its
    // sorted runs merged through scratch files. Those files have no name
    // (removed as they are opened, or deleted by the system when the process
    // ends however it ends), so nothing of them outlives the restructure.
    db.exec(QStringLiteral("PRAGMA temp_store=FILE"));
    // Every page the old indexes leave would be zeroed and journaled first;
    // what they held stays in the table anyway. Zeroed only where that costs
    // no extra write.
    db.exec(QStringLiteral("PRAGMA secure_delete=FAST"));
    db.begin();
    try {
        const QString current = ownTable(db, QStringLiteral("main"), table);
        const TableDef old = readFrom(db, QStringLiteral("main"), current);
        if (reshapesInPlace(old, definition)) {
            reshapeInPlace(db, table, old, definition);
            db.commit();
            return;
        }
        // SQLite's table rebuild: the new table beside the old one, the
        // records across, the old one gone, the new one under its name.
        const QString building = unusedTableName(db, table + QLatin1String("_reestruturando"));
        createTable(db, building, definition);
        {
            const RewriteCache cache(db);
            copyRows(db, old, building, definition);
        }
        db.exec(QStringLiteral("DROP TABLE %1").arg(SqlText::quote(old.name)));
        db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(SqlText::quote(building), SqlText::quote(table)));
        createIndexes(db, table, definition);
        db.commit();
    } catch (...) {
        db.rollback();
        throw;
    }
}
