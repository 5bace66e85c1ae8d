#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <QVector>

class QSqlError;

// One SQLite connection to one file (or to memory), set up the way every table
// file is used: rollback journal (never WAL: the files live on network shares),
// every commit synced, and a busy timeout so a brief write by another computer
// is waited for. Every failure is thrown as a DbError naming the file.
class SqlConnection
{
public:
    // ReadWrite keeps the sort keys of the file's tables (see keepSortKeys);
    // Maintenance is read-write without that, for code that writes the keys
    // itself (the cursor, the restructure, the integrity check).
    enum class Mode { ReadWrite, ReadOnly, Maintenance };
    static constexpr int busyTimeoutMs = 5000;

    explicit SqlConnection(const QString &path, Mode mode = Mode::ReadWrite);
    ~SqlConnection();
    SqlConnection(const SqlConnection &) = delete;
    SqlConnection &operator=(const SqlConnection &) = delete;

    const QString &path() const { return path_; }
    QSqlDatabase database() const { return db_; }
    // The SQLite connection itself, for reading without the generic SQL
    // layer's cost per value.
    struct sqlite3 *handle() const;

    // Every statement of this connection that writes a keyed text of a table
    // of schema (see SortKey) writes its key too: a temporary trigger of the
    // connection, never stored in the file, rewrites a key that is missing or
    // not its text's. Read-write connections do so for "main" at once; code
    // that attaches a file it writes calls it for the attached schema.
    void keepSortKeys(const QString &schema);
    // For a run of inserts that write every key of table themselves (a bulk
    // import): the check after each inserted row goes, until keepSortKeys
    // for the schema brings it back. Call both outside a transaction, as a
    // rollback would undo them.
    void leaveInsertKeysToCaller(const QString &schema, const QString &table);

    void exec(const QString &sql);
    QSqlQuery prepare(const QString &sql);
    // Binds values by position and runs the prepared query.
    void run(QSqlQuery &query, const QVariantList &values = {});
    // The first column of every row as integers, read straight from SQLite:
    // the list of a million-record cursor is read without Qt's cost per row.
    QVector<qint64> integers(const QString &sql, const QVariantList &values = {});
    // exec + the first column of the first row (null without rows).
    QVariant scalar(const QString &sql, const QVariantList &values = {});

    void begin();
    // begin() for an operation other computers may be writing at the same
    // time: a write that holds the file beyond the busy timeout (a large
    // import elsewhere) gets a few more turns before the failure is thrown.
    void beginWrite();
    void commit();
    void rollback() noexcept;

    [[noreturn]] void fail(const QSqlError &error, const QString &sql) const;

private:
    void release() noexcept;

    QString path_;
    QString name_;
    QSqlDatabase db_;
};
