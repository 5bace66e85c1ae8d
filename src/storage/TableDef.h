#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The kinds of column a table file holds. Empty is always NULL, whatever the kind.
enum class FieldKind { Text, Integer, AutoInc, Number, Currency, Date, Time, Timestamp, Memo, Logical, Blob };

struct FieldDef
{
    QString name;
    FieldKind kind = FieldKind::Text;
    int size = 0; // characters, for Text only
};

struct IndexDef
{
    QString name;
    QStringList fields;
    bool primary = false;
    bool unique = false;
    // An order of codes (postal codes, document numbers, routes): stored on
    // the exact text, without sort keys, since nobody reads it as names.
    bool code = false;
};

struct TableDef
{
    QString name;
    QList<FieldDef> fields;
    QList<IndexDef> indexes;
    // Read from a file: the fields whose sort key column the file holds (see
    // SortKey); never listed among the fields.
    QStringList sortKeys;
};
