#pragma once

#include <QString>

#include <functional>

class DictionaryText;

// Builds a new installation's global tables directory from the data the
// program carries: the dictionary tables, the modules, the countries and the
// list of applications; then every global table through the structure check.
class InstallationBuilder
{
public:
    // Adds to a new installation before it is moved into place; programDir
    // is the temporary data root it is built in.
    using Fill = std::function<bool(const QString &programDir, QString *error)>;

    // dataRoot gets "Tabelas". It is built in dataRoot/.Tabelas.init-<pid>/
    // and moved into place with one rename, so a build that dies half-way
    // leaves nothing in the way of the next one (which removes the folders
    // of builds no longer running). Refuses a blank data root and one that
    // already holds a "Tabelas" with anything in it. false with the reason
    // in error. On a data root a server is mounted on, the tables are built
    // on that server in one transaction (committed only by a whole build),
    // a database that holds anything is refused, and nothing is made in the
    // data root's folder.
    static bool build(const QString &dataRoot, QString *error, const Fill &fill = {});

    // Writes TbStr and TbStrD for dictionary into tabelasDir (throws DbError).
    static void writeDictionaryTables(const QString &tabelasDir, const DictionaryText &dictionary);
};
