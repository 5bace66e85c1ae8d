#pragma once

#include "storage/TableDef.h"

#include <QHash>
#include <QString>
#include <QVariant>

// A table file's columns as the file spells them, for statements written by
// hand beside the cursor: a field's quoted column (matched without case) and
// a value in the form the cursor would store it. What a column would cut or
// cannot take is refused, never stored changed.
struct FileColumns
{
    QString sql; // the quoted table name, schema-qualified when one was given
    QHash<QString, FieldDef> fields; // lower-case name -> column
    QStringList keyed; // the fields whose sort key the file keeps (see SortKey)

    // Reads the file's definition (a killed writer's journal played back first).
    static FileColumns read(const QString &path, const QString &schema = {});

    bool has(const QString &name) const { return fields.contains(name.toLower()); }
    // Throw DbError when the file has no such column.
    FieldDef def(const QString &name) const;
    QString col(const QString &name) const;
    QVariant stored(const QString &name, const QVariant &value) const { return storedValue(def(name), value); }
    // The quoted key column of a field that keeps one, else empty.
    QString keyCol(const QString &name) const;

    // Throws DbError for a value column cannot take or would cut.
    static QVariant storedValue(const FieldDef &column, const QVariant &value);
};
