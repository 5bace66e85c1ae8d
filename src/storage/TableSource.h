#pragma once

#include "storage/TableDef.h"

#include <QString>
#include <QVariantList>
#include <QVector>

#include <vector>

// One value of a record as the engine stored it: a number, or the place of
// its bytes (text or blob) in the buffer of the rows it came with. The cursor
// makes the program's value of it only when asked (see Table), so a walk
// pays no generic value in between.
struct StoredValue
{
    enum Kind : unsigned char { Null, Integer, Real, Text, Blob };
    Kind kind = Null;
    int size = 0;
    qsizetype offset = 0;
    qint64 integer = 0;
    double real = 0;
};

// Records read by rowid: width values a record, appended in the order the
// engine answered, with each record's rowid.
struct StoredRows
{
    std::vector<char> bytes;
    QVector<StoredValue> values;
    QVector<qint64> rowids;
};

// What the Table cursor asks of the engine holding its table. Every statement
// comes written once in SQLite's spelling (SqlText, FilterExpression: quoted
// names, "?" marks, rowid, ifnull, LIKE blind to ASCII case); the table is
// named in them by sqlName(). A source is used by the thread that opened it.
// Every failure throws DbError naming the table.
class TableSource
{
public:
    virtual ~TableSource() = default;

    // The table as messages name it (the file's path, or the server's table).
    virtual QString displayName() const = 0;
    // How statements name the table.
    virtual QString sqlName() const = 0;
    // The definition as the table was opened; indexes() reads the indexes
    // again (a restructure elsewhere may have changed them).
    virtual const TableDef &definition() const = 0;
    virtual QList<IndexDef> indexes() = 0;

    // The first column of every row (rowids in the statement's order).
    virtual QVector<qint64> rowids(const QString &sql, const QVariantList &values) = 0;
    // The first column of the first row; null without rows.
    virtual QVariant scalar(const QString &sql, const QVariantList &values) = 0;
    // Appends the records of rowids (in any order; a rowid gone is left out)
    // to rows, every field of the definition in its order.
    virtual void read(const qint64 *rowids, int count, StoredRows &rows) = 0;

    // Runs an INSERT and returns the new record's rowid. numbering: a value
    // of the statement is the table's max()+1, which no other computer may
    // be handed at the same time.
    virtual qint64 insert(const QString &sql, const QVariantList &values, bool numbering) = 0;
    // Runs an UPDATE or DELETE; the records changed.
    virtual qint64 change(const QString &sql, const QVariantList &values) = 0;

    // The lock of one record against every other cursor, of this process or
    // another computer; held until unlock or until the source (or the
    // process) ends. False when someone else holds it.
    virtual bool tryLock(qint64 rowid) = 0;
    virtual void unlock(qint64 rowid) = 0;
};
