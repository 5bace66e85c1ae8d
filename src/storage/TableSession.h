#pragma once

#include "storage/FileColumns.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <memory>
#include <utility>

// The tables of one folder as the stores use them beside the cursor: their
// statements, written once in SQLite's spelling (quoted names from columns(),
// "?" for each value, rowid, ifnull), run on whichever engine holds the
// folder, and the checks and writes of one operation happen inside one write
// transaction.
//
// beginWrite makes the session the only writer of its tables until commit or
// rollback: on the files a BEGIN IMMEDIATE of the connection (the tables
// after the first attached to it), retried a few times while another
// computer's long write holds a file; on the server a transaction that takes
// LOCK TABLE ... IN SHARE ROW EXCLUSIVE MODE on each table, in name order:
// every other writer (a store or a cursor) waits, readers do not, and each
// statement after it sees what the writers before it committed, which is
// what a check such as "no code taken twice" needs between two computers.
// A session destroyed without commit rolls back.
//
// Sort keys (see SortKey): insert() and update() write the key of every keyed
// field they write, on both engines. A hand-written statement that writes a
// keyed text writes its key too (keyCol, SortKey::of): the files' connection
// would mend a missing one through its temporary trigger, the server keeps
// none.
class TableSession
{
public:
    enum class Access { Read, Write };

    // tables: names in dir, all of which must exist; the first is the main
    // one. Read sessions take no write transaction. Throws DbError.
    static std::unique_ptr<TableSession> open(const QString &dir, const QStringList &tables, Access access = Access::Write);

    virtual ~TableSession();
    TableSession(const TableSession &) = delete;
    TableSession &operator=(const TableSession &) = delete;

    // A table's quoted name (schema-qualified where the engine needs it) and
    // columns; the name as given to open, matched without case.
    const FileColumns &columns(const QString &table) const;
    // The main table's.
    const FileColumns &columns() const { return columns_.first().second; }

    virtual void beginWrite() = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;

    virtual QList<QVariantList> rows(const QString &sql, const QVariantList &values = {}) = 0;
    // The first column of the first row (null without rows).
    virtual QVariant scalar(const QString &sql, const QVariantList &values = {}) = 0;
    // Runs a statement; the rows it changed.
    virtual qint64 run(const QString &sql, const QVariantList &values = {}) = 0;
    // The first column of every row as integers.
    virtual QVector<qint64> integers(const QString &sql, const QVariantList &values = {}) = 0;
    // The rowid of the row the last INSERT of this session added.
    virtual qint64 lastInsertId() = 0;

    using Values = QList<std::pair<QString, QVariant>>;
    // Appends a row of (field, value) pairs to table, values stored as the
    // cursor stores them, with their keys; returns its rowid.
    qint64 insert(const QString &table, const Values &values);
    // Sets fields of the row rowid the same way; false when there is none.
    bool update(const QString &table, const Values &values, qint64 rowid);
    // Appends a row of values already as stored (keys included) to the
    // columns of table (quoted, as columns(table) spells them), for a store
    // that writes many rows in one write transaction. The server holds such
    // rows and sends them together (COPY) before a statement naming the
    // table, at commit and every few thousand rows, so an engine failure may
    // show there; a rollback drops them. The files run the INSERT at once.
    virtual void append(const QString &table, const QStringList &columns, const QVariantList &values);

protected:
    // columns: one per table given to open, in that order.
    explicit TableSession(QList<std::pair<QString, FileColumns>> columns);

private:
    QList<std::pair<QString, FileColumns>> columns_;
};

// A table built anew beside the one in use and put in its place whole: the
// old one stays readable until finish(), and a run that fails or is killed
// leaves it as it was. One replacement of a table at a time. Each row holds
// the definition's fields in order (null for none); the sort keys are written
// from them. Destroyed without finish(), nothing changes.
class TableReplacement
{
public:
    // Throws DbError when another replacement of the table is at work.
    static std::unique_ptr<TableReplacement> start(const QString &dir, const QString &name, const TableDef &definition);

    virtual ~TableReplacement() = default;
    virtual void add(const QVariantList &row) = 0;
    virtual void finish() = 0;
    // Where the rows go meanwhile, for messages.
    virtual QString scratchName() const = 0;
};
