#pragma once

#include "storage/QuerySource.h"

#include <memory>

// A statement of the local dialect over the table files of a folder: the
// files are attached to a connection of the statement's own and the rows are
// read through SQLite's own calls, a value made only when asked for.
std::unique_ptr<QuerySource> makeSqliteQuerySource(const QString &dir, const QString &sql);
