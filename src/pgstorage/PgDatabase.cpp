#include "pgstorage/PgDatabase.h"

#include "pgstorage/PgConnection.h"
#include "pgstorage/PgNames.h"
#include "pgstorage/PgServices.h"

namespace {

// An advisory lock key of the program's own ("RXinit" in ASCII), so it never
// meets a key another application of the same database chose.
constexpr qint64 kBuildLock = 0x525869'6e6974;

} // namespace

void PgDatabase::lockForBuild(PgConnection &connection)
{
    connection.exec(QStringLiteral("SELECT pg_advisory_xact_lock($1)"), {kBuildLock});
}

int PgDatabase::userTables(PgConnection &connection, const QString &folder)
{
    // A folder's schema is its name, and those of the folders below it start
    // with that name and "_".
    const QString schema = folder.isEmpty() ? QStringLiteral("") : PgNames::schema(folder);
    return connection
        .exec(QStringLiteral("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                             "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') "
                             "AND n.nspname NOT IN ('pg_catalog', 'information_schema', $2) AND n.nspname NOT LIKE 'pg\\_%' "
                             "AND ($1 = '' OR n.nspname = $1 OR left(n.nspname, length($1) + 1) = $1 || '_')"),
              {schema, PgServices::schema()})
        .value(0, 0)
        .toInt();
}
