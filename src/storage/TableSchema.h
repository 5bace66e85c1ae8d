#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class SqlConnection;

// What a table file holds besides its table, as the storage layer judges it
// (private to the storage library): the file's schema and why it is not
// just the table wanted with its indexes.
namespace TableSchema {

struct SchemaEntry
{
    QString type;
    QString name;
    QString table; // what an index or trigger belongs to
    QString sql;
};

QList<SchemaEntry> schemaOf(SqlConnection &db, const QString &schema);

// Why the schema is not just the table wanted with its indexes; *own gets the
// table's name as the file spells it (empty when it holds none).
QStringList foreignIn(const QList<SchemaEntry> &entries, const QString &wanted, QString *own);

// The table the file holds under its own name; throws ForeignTableFile when
// the file is anything else.
QString ownTable(SqlConnection &db, const QString &schema, const QString &wanted);

extern const QString linkReason;

} // namespace TableSchema
