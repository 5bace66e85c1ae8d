#pragma once

#include "storage/TableDef.h"

#include <QString>
#include <QStringList>

struct sqlite3;

// The order in which people read texts: two texts compare by their key (the
// text with its accents and cedillas removed, canonical decomposition with
// the combining marks dropped, folded to upper case; blanks, digits and
// punctuation unchanged), then by the stored text itself, code point by code
// point, then by rowid. ANA < ÂNGELA < ANTÔNIA; "JOAO" < "JOÃO".
//
// A table file keeps the key of every text field that takes part in one of
// its indexes in a plain column of its own, "<field>#k" (a name no dictionary
// field can take: those are letters, digits and "_"), written by the program
// with the text. The indexes on such a field are stored on (key, text), so the
// order above is an index walk. The file holds no function, collation or
// trigger of ours: any SQLite tool reads and writes it; a row written without
// its key is still read (its key is empty) and the integrity check writes the
// key (refresh).
namespace SortKey {

QString of(const QString &text);

// The key column of field, as the file names it.
QString column(const QString &field);
// The field a key column belongs to; empty when name is no key column.
QString fieldOf(const QString &column);
// The fields of definition that keep a key: its text fields that take part
// in an index other than an order of codes.
QStringList keyedFields(const TableDef &definition);

// Makes "rx_sort_key(text)" known to one connection (never stored in a file),
// for statements that fill or check keys inside SQLite.
void registerFunction(sqlite3 *db);
constexpr const char *functionName = "rx_sort_key";

} // namespace SortKey
