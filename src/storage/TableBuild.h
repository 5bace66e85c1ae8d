#pragma once

#include "storage/TableDef.h"

#include <QString>
#include <QStringList>

class SqlConnection;

// How a table file's table, indexes and sort keys are written and read back
// (private to the storage library: TableFile's create, restructure and
// integrity check share them).
namespace TableBuild {

// The table's name for a file: its name without ".db".
QString baseName(const QString &fileName);

void createTable(SqlConnection &db, const QString &table, const TableDef &definition);
void createIndex(SqlConnection &db, const QString &table, const TableDef &definition, const IndexDef &index);
void createIndexes(SqlConnection &db, const QString &table, const TableDef &definition);

enum class KeyRows { Stale, Every };

// Writes the key of every keyed field whose key is missing or not the key of
// its text (a row written by another tool), or of every row when a key column
// has just been added (no key is there: the check would only make each key
// twice); the number of rows rewritten.
int fillSortKeys(SqlConnection &db, const QString &table, const QStringList &keyed, KeyRows rows);

// The definition of the table named table (as the file spells it).
TableDef readFrom(SqlConnection &db, const QString &schema, const QString &table);

} // namespace TableBuild
