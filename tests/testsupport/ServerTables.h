#pragma once

#include <QString>

// A server installation's database as the tests look at it.
namespace ServerTables {

// The tables the database at address holds outside the server's own schemas.
int count(const QString &address);
// What a start looks for on a server: the dictionary's table in the schema
// of "Tabelas", whatever folder the server is mounted on.
void makeSystemTable(const QString &address);

} // namespace ServerTables
