#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>

struct pg_conn;
struct pg_result;

// The rows a statement gave, as the program's values (see PgValue).
class PgResult
{
public:
    explicit PgResult(pg_result *result);

    int rows() const;
    int columns() const;
    QString columnName(int column) const;
    QVariant value(int row, int column) const;
    // Rows changed by an INSERT, UPDATE, DELETE or COPY.
    qint64 affected() const;
    QList<QVariantList> all() const;
    // libpq's result itself, for readers that take the values' texts raw.
    pg_result *handle() const { return result_.get(); }

private:
    std::shared_ptr<pg_result> result_;
};

// One connection to a PostgreSQL server. The address is a libpq connection
// string or URI ("postgresql://host/base", "host=/tmp/x dbname=base",
// "service=escritorio"); everything it leaves out comes as libpq reads it
// (PGHOST..., the service file, sslmode's default "prefer"), the password
// from ~/.pgpass or the service file only: an address that carries a
// password is refused, since it would sit in a plain configuration file.
// TCP keepalives notice a dead peer within a minute. Statements take bound
// parameters only; every failure throws PgError.
class PgConnection
{
public:
    explicit PgConnection(const QString &address);
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    // One statement; $1, $2... take params in order.
    PgResult exec(const QString &sql, const QVariantList &params = {});
    // A statement kept by the server under name for the connection's life.
    void prepare(const QString &name, const QString &sql);
    PgResult execPrepared(const QString &name, const QVariantList &params = {});
    // A select whose rows come one at a time as the server makes them
    // (libpq's single-row mode): the server plans for the whole result, as
    // for psql, and the program holds one row. nextRow() gives each row as a
    // result of one row, then a result of none (which still describes the
    // columns) at the end, then nullptr; the caller clears each. The
    // connection runs nothing else until the end has been read.
    void sendRows(const QString &sql, const QVariantList &params);
    pg_result *nextRow(const QString &sql);

    // Loads rows into table's columns (both already quoted) with COPY FROM:
    // next() fills the row and returns false after the last. Returns the rows loaded.
    qint64 copyIn(const QString &table, const QStringList &columns, const std::function<bool(QVariantList &)> &next);
    // The same a piece at a time, for rows that come one by one while the
    // server takes the earlier ones: copyBegin, lines in COPY's text form
    // (PgValue::toCopy, each ending in a line break), then copyEnd (the rows
    // loaded) or copyCancel (the server drops them and the statement fails).
    // Nothing else runs on the connection in between.
    void copyBegin(const QString &table, const QStringList &columns);
    void copyPut(const QByteArray &lines);
    qint64 copyEnd();
    void copyCancel() noexcept;

    // "host:port/database" for messages and the program's information.
    QString server() const;
    pg_conn *handle() const { return conn_; }

    // A long-lived connection whose server ended it (restarted, or a cut the
    // keepalives noticed) is made again here, on the same object, so those
    // holding it keep it; only between the program's transactions, never
    // inside one (its work is lost and must fail, not go on in another
    // session). It is asked first without waiting, so a server restarted
    // while it was idle costs no failed statement. The session locks it holds (see
    // holdSessionLock) are taken again; one another computer took meanwhile
    // is given up with a PgError. A server still away leaves it broken and
    // is told as unreachable (PgError).
    void reopenIfLost();
    // Whether the server has ended it (looked at without waiting).
    bool lost();
    // The session-level advisory locks (two-int keys) this connection holds
    // for the program, so a reopened connection holds them again.
    void holdSessionLock(qint32 first, qint32 second) { sessionLocks_.insert({first, second}); }
    void dropSessionLock(qint32 first, qint32 second) { sessionLocks_.remove({first, second}); }

private:
    friend class PgTransaction;

    PgResult check(pg_result *result, const QString &sql);
    [[noreturn]] void failConnection(const QString &what) const;
    void configure();

    pg_conn *conn_ = nullptr;
    QString copy_; // the COPY statement at work, for its messages
    int transactions_ = 0; // the program's transactions open on it (PgTransaction)
    QSet<QPair<qint32, qint32>> sessionLocks_;
};

// A transaction on one connection: rolled back unless committed, so a
// failure thrown in between leaves nothing behind. Opened inside another,
// it is a savepoint of that one.
class PgTransaction
{
public:
    explicit PgTransaction(PgConnection &connection);
    ~PgTransaction();
    PgTransaction(const PgTransaction &) = delete;
    PgTransaction &operator=(const PgTransaction &) = delete;

    void commit();

private:
    PgConnection &connection_;
    bool nested_;
    bool open_ = true;
};
