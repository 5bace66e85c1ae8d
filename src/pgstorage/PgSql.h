#pragma once

#include <QString>

// The storage layer's own SQL for the server. The cursor and the stores write
// their statements once, in SQLite's spelling: names double-quoted as the
// dictionary spells them, "?" for each value, rowid for the row identity,
// ifnull(), and "+column" in an ORDER BY (which only tells SQLite not to walk
// an index). For the server the same text becomes: "$1", "$2"... in order, every
// quoted name in small letters (the server's spelling of the tables' names,
// see PgNames), coalesce() and the plain column. Single-quoted literals are
// left as they are, and so is everything else: substr, LIKE ... ESCAPE,
// IS NULL, max(), LIMIT read alike on both.
namespace PgSql {

QString fromSqlite(const QString &sql);

} // namespace PgSql
