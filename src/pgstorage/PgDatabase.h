#pragma once

#include <QString>

class PgConnection;

// What a new installation asks of the database it is built on, before it
// writes anything.
namespace PgDatabase {

// Holds, until the connection's transaction ends, the lock every build of an
// installation on this database takes: a second build waits for the first
// and then finds its tables.
void lockForBuild(PgConnection &connection);
// The tables the database holds outside the server's own schemas and the
// program's services (markers, documents: no installation of themselves);
// below folder only, when one is given (the schemas of its folders, see PgNames).
int userTables(PgConnection &connection, const QString &folder = {});

} // namespace PgDatabase
