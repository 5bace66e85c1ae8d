#pragma once

#include <QString>
#include <QStringList>

// What a test does to a table behind the program's back, on the engine the
// folder is on: the file on disk on the files engine, the server's table on
// the server run. Each returns false when it could not be done.
namespace TestTables {

// The table gone, as a file deleted or a table dropped by another tool.
bool remove(const QString &dir, const QString &name);
// The table under another name in the same folder (a file renamed; a table
// renamed in its schema), and back.
bool rename(const QString &dir, const QString &from, const QString &to);
// Something that is not a table holds the table's name, so the table can
// neither be opened nor made: a folder of the file's name; on the server a
// view of the table's name in its schema.
bool occupy(const QString &dir, const QString &name);
// A statement written for both engines run on the table's own store, as
// another tool would: the table's file, or its folder's schema on the server
// (where the table's name without quotes finds it).
bool execute(const QString &dir, const QString &name, const QString &sql);
// The operator code dir's semaphores record for the table name (0: none or
// free): the record of its "Semaforo.trv", or the server's row.
int semaphoreHolder(const QString &dir, const QString &name);

// A table file as SQLite reads it, each line starting with label: its
// statements, then each row by rowid with each value's storage class, so an
// identity, an empty text beside a null, or 5 beside 5.0 never pass for one
// another.
QStringList fileRows(const QString &file, const QString &label);

} // namespace TestTables
