#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// Writes an old-format table (".DB", and its ".MB" when it has memo fields)
// through pxlib's writing calls, as the old program's files are laid out.
struct OldField
{
    const char *name;
    char type;  // pxf… code
    int length; // bytes in the record (for memos: the part kept in the record)
};

// A row's values: QString (texts, memos; written in the table's code page),
// QByteArray (binary), QDate, QTime, QDateTime, double, qlonglong, bool;
// a null QVariant leaves the field empty.
void writeOldTable(const QString &dbPath, const QList<OldField> &fields, const QList<QVariantList> &rows,
                   int codePage = 1252);
