#pragma once

#include "storage/TableDef.h"

class PgConnection;

// The structure of the data root's tables on the server. Each field kind has
// a type that keeps the program's value exactly:
//   Text(n)    varchar(n) COLLATE "C"   Memo      text COLLATE "C"
//   Integer    bigint                   AutoInc   bigint
//   Number     double precision         Currency  double precision
//   Date       date                     Time      time(0)
//   Timestamp  timestamp(0)             Logical   boolean
//   Blob       bytea
// Texts compare byte by byte (COLLATE "C", UTF-8: code point order), as the
// table files do, never by the server's locale. Every column carries the
// table files' declared type as its comment, so the kind reads back exactly
// (Currency and Number, AutoInc and Integer share a type).
// Each table has the hidden row identity "rowid", given by the server in
// insertion order, which the cursor's record list and the record locks use,
// and the sort key column of each keyed field (see SortKey), filled by the
// program with the text, so name order is an index walk on (key, text) as in
// the files. Index names are "<table>#<name the file gives it>", since a
// schema's indexes share one name space.
namespace PgSchema {

extern const char *const rowIdentity;

QString columnType(const FieldDef &field);

// Creates folder's schema when missing and the table with its indexes, in
// one transaction. Throws DbError, leaving nothing, when the table exists.
void create(PgConnection &db, const QString &folder, const TableDef &definition);

// The fields and sort keys of the table (indexes are not read back); throws
// DbError when there is no such table.
TableDef definition(PgConnection &db, const QString &folder, const QString &name);

} // namespace PgSchema
