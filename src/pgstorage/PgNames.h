#pragma once

#include <QString>

// Where a table of the data root lives on the server. Each folder of the
// data root is a schema: its path below the root, accents removed, in small
// letters, with "_" for every separator and for anything but a letter, digit
// or "_" ("Tabelas" -> tabelas, "Tabelas/001" -> tabelas_001; the root
// itself -> public). Tables and columns keep their dictionary names in small
// letters, which is what the server makes of a name written without quotes,
// so the program's statements find them however they spell them
// ("TbCli.db", TBCLI, tbcli -> tbcli). A sort key column keeps the name the
// table files give it, in small letters ("nom_cli#k").
namespace PgNames {

// Throws DbError for a path that climbs out of the root or a name the server
// would cut (more than 63 bytes).
QString schema(const QString &folder);
// A table reference as the program writes it, with or without ".db".
QString table(const QString &name);
QString column(const QString &field);
// "schema"."table", quoted.
QString qualified(const QString &folder, const QString &name);

} // namespace PgNames
