#pragma once

#include "storage/TableSource.h"

#include <memory>

// The Table cursor's source for a table file (see TableFile): one SQLite
// connection of its own, the records read straight through SQLite's calls by
// statements prepared once, record locks in the lock file beside the table
// (see RecordLock). Throws DbError "Tabela não encontrada" when the file is missing.
std::unique_ptr<TableSource> openSqliteTableSource(const QString &dir, const QString &name);
