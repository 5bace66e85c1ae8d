#pragma once

#include "storage/TableSource.h"

#include <QString>

class PgConnection;
class PgEngine;

// The Table cursor's source for a table on the server (see PgEngine). The
// cursor's statements, written in SQLite's spelling, go through
// PgSql::fromSqlite with the schema-qualified table name, and every ORDER BY
// puts empty values first as the table files do. Records are read by
// "rowid = ANY($1)" and handed over in the raw kinds the files store
// (logicals 0/1, dates and times as ISO text, bytes as blobs), so the cursor
// makes the same program values on both engines.
//
// Locks, all advisory locks of the server:
// - a number handed out as max()+1 is taken under a transaction lock on the
//   table's oid (the one-key form), so two computers never get the same one;
// - a record lock is a session lock on (table oid, rowid) (the two-key form)
//   on the thread's connection: the server drops it when the connection ends,
//   killed process included. A process has one connection a thread, and a
//   session may take its own lock twice, so the process keeps a list of the
//   records its cursors hold beside it: two cursors of one process conflict.
//   A lock is released by the thread that took it.
namespace PgTableSource {

// Creates public.rx_sort_key(text) (see SortKey) on the server when missing:
// upper() with the one-character mappings of SortKey::of from U+0080 to
// U+024F, generated from it.
void ensureSortKeyFunction(PgConnection &db);
// The translation of SortKey::of the server function makes: from[i] -> to[i].
void sortKeyMappings(QString *from, QString *to);

} // namespace PgTableSource
