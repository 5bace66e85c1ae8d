/*
 * Opens a session over one or more table files. The first file is the SQLite connection and the
 * others are attached to it as t2, t3 and so on. The columns of all of them are read up front for
 * the TableSession base. Writes go through beginWrite(), commit() and rollback(), and a session
 * destroyed with a write still open rolls it back. Every query is prepared and run on that one
 * connection.
 */
#include "storage/FileStores.h"

#include "storage/SqlConnection.h"
#include "storage/TableFile.h"
#include "storage/TableSession.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <sqlite3.h>

namespace {

// The first table is the connection's file; each further one is attached
// as "t2", "t3"... before any transaction, its keys kept like the main one's.
QList<std::pair<QString, FileColumns>> readColumns(const QString &dir, const QStringList &tables)
{
    QList<std::pair<QString, FileColumns>> columns;
    for (qsizetype i = 0; i < tables.size(); ++i)
        columns.append({tables.at(i), FileColumns::read(TableFile::path(dir, tables.at(i)),
                                                        i == 0 ? QString() : QStringLiteral("t%1").arg(i + 1))});
    return columns;
}

class FileTableSession final : public TableSession
{
public:
    FileTableSession(const QString &dir, const QStringList &tables, bool write)
        : TableSession(readColumns(dir, tables)),
          db_(TableFile::path(dir, tables.value(0)), write ? SqlConnection::Mode::ReadWrite : SqlConnection::Mode::ReadOnly)
    {
        for (qsizetype i = 1; i < tables.size(); ++i) {
            const QString schema = QStringLiteral("t%1").arg(i + 1);
            // The schema name is written into the text and the file path is bound as the
            // parameter.
            QSqlQuery attach = db_.prepare(QStringLiteral("ATTACH DATABASE ? AS ") + schema);
            db_.run(attach, {TableFile::path(dir, tables.at(i))});
            // Called only for a writing session, once for each attached schema.
            if (write)
                db_.keepSortKeys(schema);
        }
    }
    ~FileTableSession() override
    {
        // open_ is true after beginWrite() until commit() or rollback(). rollback() is noexcept,
        // so the destructor does not throw.
        if (open_)
            rollback();
    }

    void beginWrite() override
    {
        db_.beginWrite();
        open_ = true;
    }
    void commit() override
    {
        db_.commit();
        // If db_.commit() throws, open_ stays true and the destructor rolls the write back.
        open_ = false;
    }
    void rollback() noexcept override
    {
        db_.rollback();
        open_ = false;
    }

    QList<QVariantList> rows(const QString &sql, const QVariantList &values) override
    {
        QSqlQuery q = db_.prepare(sql);
        db_.run(q, values);
        QList<QVariantList> out;
        // The column count is taken once from the result's record, and every row gets that many
        // values.
        const int count = q.record().count();
        while (q.next()) {
            QVariantList row;
            row.reserve(count);
            for (int i = 0; i < count; ++i)
                row << q.value(i);
            out << row;
        }
        return out;
    }
    QVariant scalar(const QString &sql, const QVariantList &values) override { return db_.scalar(sql, values); }
    qint64 run(const QString &sql, const QVariantList &values) override
    {
        QSqlQuery q = db_.prepare(sql);
        db_.run(q, values);
        return q.numRowsAffected();
    }
    QVector<qint64> integers(const QString &sql, const QVariantList &values) override { return db_.integers(sql, values); }
    // Read straight from the connection's handle: the rowid of its last insert, whichever attached
    // file took it.
    qint64 lastInsertId() override { return sqlite3_last_insert_rowid(db_.handle()); }

private:
    SqlConnection db_;
    bool open_ = false;
};

} // namespace

namespace FileStores {

std::unique_ptr<TableSession> openSession(const QString &dir, const QStringList &tables, bool write)
{
    return std::make_unique<FileTableSession>(dir, tables, write);
}

} // namespace FileStores
