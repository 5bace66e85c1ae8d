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
// What the catalogue cannot give back, the names as the definition spells
// them (the table's and its fields'), is the table's comment, so a
// definition reads back as the table file gives it.
namespace PgSchema {

extern const char *const rowIdentity;

QString columnType(const FieldDef &field);
// The type the server reports for the column (format_type).
QString reportedType(const FieldDef &field);

// Creates folder's schema when missing and the table with its indexes, in
// one transaction. Throws DbError, leaving nothing, when the table exists.
void create(PgConnection &db, const QString &folder, const TableDef &definition);

// The parts of create, inside the caller's transaction: the table under
// the server name bare (its columns, their comments and the spellings), and
// one index of it.
void createTable(PgConnection &db, const QString &folder, const QString &bare, const TableDef &definition);
void createIndex(PgConnection &db, const QString &folder, const QString &bare, const TableDef &definition, const IndexDef &index);

// Every index column puts empty values first, as the table files do and as
// the cursor orders (PgTableSource), and the row identity ends each index
// (a key column, or carried in a unique one), so an ordered walk of the
// cursor's record list reads the index alone instead of sorting the table.
// The server's name of an index of the table bare.
QString indexName(const QString &bare, const QString &stored);

// The table as TableFile::readDefinition gives a file: its name and fields
// as created, the sort keys, the indexes (the primary first, then in the
// order they were made). Throws DbError when there is no such table.
TableDef definition(PgConnection &db, const QString &folder, const QString &name);

struct StoredIndex
{
    QString relation;  // the server's name
    QString stored;    // the name the file gives it
    QStringList columns; // in small letters, as the server has them
    bool unique = false;
    bool current = false; // made as createIndex makes them (empty values first, the row identity last)
};
// The indexes the program made on the table (not the row identity's), in
// the order they were made.
QList<StoredIndex> indexes(PgConnection &db, const QString &folder, const QString &name);

} // namespace PgSchema
