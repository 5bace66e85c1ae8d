#pragma once

#include "storage/TableSession.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>

#include <memory>

class RecordLock;
class TableSource;

// One table changed in one write transaction (see TableSession), for the
// checks and writes of an operation that must happen together: nothing is
// visible to other computers until commit, no other writer comes in between,
// and anything short of it leaves the table as it was. Values are stored as
// the table cursor stores them, and records another cursor holds in edit are
// told by the same record locks.
class FileTransaction
{
public:
    // Throws DbError when the table cannot be opened or stays busy.
    FileTransaction(const QString &dir, const QString &tableName);
    ~FileTransaction();
    FileTransaction(const FileTransaction &) = delete;
    FileTransaction &operator=(const FileTransaction &) = delete;

    // The table's quoted name and a field's quoted column, for statements.
    QString table() const { return session_->columns().sql; }
    QString col(const QString &field) const { return session_->columns().col(field); }
    bool has(const QString &field) const { return session_->columns().has(field); }
    // value in the column's stored form (throws DbError when it cannot be taken).
    QVariant stored(const QString &field, const QVariant &value) const { return session_->columns().stored(field, value); }

    QList<QVariantList> rows(const QString &sql, const QVariantList &values = {}) { return session_->rows(sql, values); }
    QVariant scalar(const QString &sql, const QVariantList &values = {}) { return session_->scalar(sql, values); }
    void run(const QString &sql, const QVariantList &values = {}) { session_->run(sql, values); }
    // Appends a record of (field, value) pairs, its sort keys with it.
    void insert(const TableSession::Values &values) { session_->insert(tableName_, values); }
    // Sets fields of the record rowid the same way.
    void update(qint64 rowid, const TableSession::Values &values) { session_->update(tableName_, values, rowid); }

    // Holds the record as a cursor's edit would; false when another cursor
    // holds it. Held until this object goes.
    bool holdRecord(qint64 rowid);

    void commit();

private:
    QString dir_;
    QString lockPath_;
    QString tableName_;
    std::unique_ptr<TableSession> session_;
    std::unique_ptr<RecordLock> lock_;
    // On the server the cursors' record locks are the engine's own.
    std::unique_ptr<TableSource> records_;
    QList<qint64> held_;
    bool done_ = false;
};
