/*
 * Holds the column layout of each table a session was opened with and builds the session's INSERT
 * and UPDATE statements from (field, value) pairs. Values are converted as the table stores them,
 * and each keyed text is followed by its sort key. The statements go to run, rows and
 * lastInsertId, which the engine's subclass supplies. open and TableReplacement::start choose that
 * engine from the folder through StorageEngine::of.
 */
#include "storage/TableSession.h"

#include "storage/DbError.h"
#include "storage/SortKey.h"
#include "storage/StorageEngine.h"

TableSession::TableSession(QList<std::pair<QString, FileColumns>> columns) : columns_(std::move(columns))
{
    // Refusing an empty list keeps columns_.first() valid for the main table.
    if (columns_.isEmpty())
        throw DbError(QStringLiteral("Nenhuma tabela pedida"));
}

TableSession::~TableSession() = default;

std::unique_ptr<TableSession> TableSession::open(const QString &dir, const QStringList &tables, Access access)
{
    return StorageEngine::of(dir).openSession(dir, tables, access == Access::Write);
}

// The search is linear, and the first table whose name matches without regard to case wins.
const FileColumns &TableSession::columns(const QString &table) const
{
    for (const auto &[name, columns] : columns_)
        if (name.compare(table, Qt::CaseInsensitive) == 0)
            return columns;
    throw DbError(QStringLiteral("Tabela %1 fora da transação").arg(table));
}

namespace {

// The columns and values of pairs as table stores them, each keyed text
// followed by its key.
void storedPairs(const FileColumns &table, const TableSession::Values &pairs, QStringList *columns, QVariantList *values)
{
    // Each keyed field adds two columns, its own and then its key's. A null stored value gets a
    // null key, and any other value gets SortKey::of of its text.
    for (const auto &[field, value] : pairs) {
        const QVariant stored = table.stored(field, value);
        *columns << table.col(field);
        *values << stored;
        if (const QString key = table.keyCol(field); !key.isEmpty()) {
            *columns << key;
            *values << (stored.isNull() ? QVariant() : QVariant(SortKey::of(stored.toString())));
        }
    }
}

} // namespace

qint64 TableSession::insert(const QString &table, const Values &values)
{
    const FileColumns &file = columns(table);
    QStringList names;
    QVariantList stored;
    storedPairs(file, values, &names, &stored);
    // With no pairs there is no column list to write, so the row takes every column's default.
    if (names.isEmpty())
        run(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(file.sql));
    else
        run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(file.sql, names.join(QLatin1String(", ")), QStringList(names.size(), QStringLiteral("?")).join(QLatin1String(", "))),
        stored);
    return lastInsertId();
}

bool TableSession::update(const QString &table, const Values &values, qint64 rowid)
{
    const FileColumns &file = columns(table);
    QStringList names;
    QVariantList stored;
    storedPairs(file, values, &names, &stored);
    // With nothing to set, the result only says whether the row exists.
    if (names.isEmpty())
        return !rows(QStringLiteral("SELECT 1 FROM %1 WHERE rowid = ?").arg(file.sql), {rowid}).isEmpty();
    for (QString &name : names)
        name += QStringLiteral(" = ?");
    // rowid goes last, matching the ? of the WHERE that follows the SET marks.
    stored << rowid;
    return run(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(file.sql, names.join(QLatin1String(", "))), stored) > 0;
}

// The values go in exactly as given: no conversion is done here and no keys are added.
void TableSession::append(const QString &table, const QStringList &names, const QVariantList &values)
{
    run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(columns(table).sql, names.join(QLatin1String(", ")), QStringList(names.size(), QStringLiteral("?")).join(QLatin1String(", "))),
        values);
}

std::unique_ptr<TableReplacement> TableReplacement::start(const QString &dir, const QString &name, const TableDef &definition)
{
    return StorageEngine::of(dir).replaceTable(dir, name, definition);
}
