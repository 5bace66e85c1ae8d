#pragma once

#include <QString>

struct DictionaryText;

// Brings an installation's dictionary tables (TbStr, TbStrD) up to the
// dictionary the program carries when the program's is newer, so a change
// shipped with the program (a wider column) reaches the files of offices
// installed before it: the structure check then reshapes each file once.
//
// Only adds and widens, never takes away: a table, column or index the
// program's dictionary names and the installation lacks is added; a text
// column the program's dictionary makes wider is widened. Rows the program's
// dictionary does not name (a sibling program's tables and columns) and
// columns it would make narrower or of another kind stay as they are, so no
// stored value is ever cut or dropped by the update. Every table row then
// takes the new version.
//
// The check of the installation's version and every write are one write
// transaction over both files, so two computers starting at once update
// once, and a process killed midway leaves the old dictionary whole.
namespace DataDictionaryUpdate {

// true when this call brought the files up to shipped.version, false when
// they already were at it or beyond; throws DbError when they cannot be
// read or written (nothing changed then).
bool bringUpTo(const QString &tabelasDir, const DictionaryText &shipped);

} // namespace DataDictionaryUpdate
