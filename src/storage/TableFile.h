#pragma once

#include "storage/TableDef.h"

#include <QStringList>

// A table file on disk: "<dir>/<Name>.db", one SQLite database holding one
// table named after the file, with its indexes, and nothing else (the
// table's hidden sort key columns are its own, see SortKey). Column kinds are written as
// the declared column types (TEXT(60), CURRENCY, DATE, LOGICAL, ...), so the
// file alone tells its structure.
class TableFile
{
public:
    // The file for name (with or without ".db") in dir, matched without case;
    // the exact name asked for when no file matches.
    static QString path(const QString &dir, const QString &name);
    // A link under the name counts, so that it is set aside, never replaced.
    static bool exists(const QString &dir, const QString &name);

    // Creates the file; throws DbError when it exists or cannot be made, and
    // then leaves no file behind. The file is built under a scratch name and
    // renamed into place; scratch files of a creator that was killed are
    // removed by the next create of the same table.
    static void create(const QString &dir, const QString &fileName, const TableDef &definition);
    // Reading undoes first what a writer killed inside a transaction left
    // (see recoverJournal). Throws ForeignTableFile for a file that is not its
    // table (see foreignContent): no reader takes another table for it.
    static TableDef readDefinition(const QString &dir, const QString &name);
    static TableDef readDefinition(const QString &filePath);

    // A writer killed inside a transaction leaves the file half-written and
    // its rollback journal ("<file>-journal") beside it; the journal is played
    // back by the first connection that may write. true when such a write was
    // undone now; throws DbError (naming the file) when it cannot be, e.g.
    // where the file or its folder may not be written.
    static bool recoverJournal(const QString &filePath);

    // Gives the file definition's structure keeping every record: fields are
    // matched by name without case, new ones start empty, dropped ones go,
    // values are converted to the new kind where they fit (else left empty).
    // The table is rebuilt inside its file in one transaction (a new table
    // under a scratch name takes the records with their rowids, the old one is
    // dropped, the new one renamed and its indexes made), so computers that
    // have the file open go on working on the new structure, and a failure or
    // a kill leaves the old structure whole. When only sort keys are added
    // (same fields), the key columns are added and filled where they stand
    // and only the indexes that differ are made again, in the same one
    // transaction. Throws ForeignTableFile, changing nothing, when the file is
    // not its table (see foreignContent).
    static void restructure(const QString &dir, const QString &name, const TableDef &definition);

    // Renames the file (and its journal, if any) to "<Name>.<label>.db" in the
    // same folder, or "<Name>.<label>-2.db" and so on when that is taken;
    // returns the new path.
    static QString setAside(const QString &dir, const QString &name, const QString &label);

    // Findings of SQLite's integrity check, one per line, each naming the file;
    // empty when the file is sound. A write that cannot be undone, or a file
    // without any table, is a finding. Whether the file is its table is
    // foreignContent's question.
    static QStringList integrityCheck(const QString &filePath);

    // Writes the sort key (see SortKey) of every row whose key is missing or
    // is not its text's (written by another tool), in one transaction; the
    // number of rows rewritten.
    static int refreshSortKeys(const QString &filePath);

    // Why the file is not the table its name says, each reason completing
    // "O arquivo <path> ...": a link to another file, no table named after the
    // file (letter case aside), or anything beside that table and its indexes
    // (another table, a view, a trigger). SQLite's own tables (sqlite_sequence,
    // sqlite_stat*) belong to any file. Empty when the file is its table;
    // throws DbError when it cannot be read.
    static QStringList foreignContent(const QString &filePath);

    // The columns an index is stored on: a keyed text field (see SortKey) as
    // (key, text), so the readers' order is an index walk; a primary or
    // unique index stays on its exact texts, whose uniqueness guards the
    // data, and an order of codes on its texts. Throws DbError for an index
    // on a field the definition lacks.
    static QStringList storedColumns(const QString &table, const TableDef &definition, const IndexDef &index);
    // How an index is named inside the file (a primary index carries a mark).
    static QString storedIndexName(const QString &table, const IndexDef &index);
    // The index stored under that name on those columns (matched without
    // case) as a definition reads it back: the fields of definition (which
    // holds the fields and sort keys) without their key columns; an order of
    // codes where a text of it is stored without its key (a unique index on
    // a text another index keys reads as an ordinary one: stored alike).
    static IndexDef storedIndex(const TableDef &definition, const QString &stored, const QStringList &columns, bool unique);
    // Whether restructuring old to definition keeps the fields as they are
    // (names as spelled, kinds, sizes) and only adds sort keys: then the
    // table is reshaped where it stands instead of copied.
    static bool reshapesInPlace(const TableDef &old, const TableDef &definition);
};
