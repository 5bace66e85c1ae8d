#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

class PgConnection;

// The rows a write transaction appends (TableSession::append), sent to the
// server together: one statement a row costs a round trip each, and an
// import of a hundred thousand clients spent most of its time waiting for
// them. The first table to gather a few rows streams them through a COPY
// left open, so the server stores them while the program makes the next
// ones; the other tables' rows wait in COPY's text form (up to a few MB) for
// the next statement. Any statement ends the open COPY first (nothing else
// runs on a connection in COPY), and the rows of the tables it names are
// sent before it. A handful of rows between two statements (a store that
// reads between its rows) go as single INSERTs, which cost one round trip
// instead of a COPY's two.
class PgAppender
{
public:
    explicit PgAppender(PgConnection &db) : db_(db) {}
    ~PgAppender() { drop(); }
    PgAppender(const PgAppender &) = delete;
    PgAppender &operator=(const PgAppender &) = delete;

    // table: the schema-qualified name; columns quoted in SQLite's spelling,
    // values as stored, one for each.
    void add(const QString &table, const QStringList &columns, const QVariantList &values);
    // Before statement (null: before a commit, every table): the open COPY
    // ended and the rows of the tables the statement names sent. Throws
    // PgError; what was held is then dropped.
    void send(const QString &statement = {});
    // What is held dropped and an open COPY cancelled, before a rollback.
    void drop() noexcept;

private:
    struct Target
    {
        QString table;
        QStringList columns; // as the statements spell them
        QStringList serverColumns; // small letters, for COPY
        QList<QVariantList> few; // not yet in text form
        QByteArray lines; // in COPY's text form, not yet sent
    };
    void encodeFew(Target &t);
    void sendInsideTry(const QString &statement);

    PgConnection &db_;
    QList<Target> targets_;
    qsizetype streaming_ = -1; // the target whose COPY is open
};
