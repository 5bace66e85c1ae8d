#pragma once

#include "storage/FileColumns.h"
#include "storage/SqlConnection.h"
#include "storage/TableDef.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>

#include <memory>

class RecordLock;

// One table file changed in one write transaction (BEGIN IMMEDIATE), for the
// checks and writes of an operation that must happen together: nothing is
// visible to other computers until commit, and anything short of it leaves
// the file as it was. Values are stored as the table cursor stores them, and
// records another cursor holds in edit are told by the same record locks.
class FileTransaction
{
public:
    // Throws DbError when the file cannot be opened or stays busy.
    FileTransaction(const QString &dir, const QString &tableName);
    ~FileTransaction();
    FileTransaction(const FileTransaction &) = delete;
    FileTransaction &operator=(const FileTransaction &) = delete;

    // The table's quoted name and a field's quoted column, for statements.
    QString table() const { return columns_.sql; }
    QString col(const QString &field) const { return columns_.col(field); }
    bool has(const QString &field) const { return columns_.has(field); }
    // value in the column's stored form (throws DbError when it cannot be taken).
    QVariant stored(const QString &field, const QVariant &value) const { return columns_.stored(field, value); }

    QList<QVariantList> rows(const QString &sql, const QVariantList &values = {});
    QVariant scalar(const QString &sql, const QVariantList &values = {});
    void run(const QString &sql, const QVariantList &values = {});
    // Appends a record of (field, value) pairs.
    void insert(const QList<std::pair<QString, QVariant>> &values);

    // Holds the record as a cursor's edit would; false when another cursor
    // holds it. Held until this object goes.
    bool holdRecord(qint64 rowid);

    void commit();

private:
    SqlConnection db_;
    FileColumns columns_;
    std::unique_ptr<RecordLock> lock_;
    QList<qint64> held_;
    bool done_ = false;
};
