#pragma once

#include "core/RunningCopies.h"
#include "core/SingleCopyGuard.h"
#include "core/UserFiles.h"

#include <QString>

#include <memory>

class PgEngine;

// Where the program finds its files, and the start-up that runs before
// anything else: date format, data root from the configuration file, the
// server of a server installation mounted on it (before any table opens),
// the engine's private directory, the single-copy guard, and this copy's hold on
// the global tables' folder (which a restore of them counts).
class Installation
{
public:
    // executablePath: the running program (the command line passes the
    // program's path beside it, so both read the same configuration).
    explicit Installation(const QString &executablePath);
    ~Installation();

    QString exeDir() const { return exeDir_; }            // trailing separator
    QString baseName() const { return baseName_; }        // executable name without extension
    const UserFiles &files() const { return files_; }     // where this user's files lie
    QString configFile() const;                           // the user's "<base>.ini" (ExeDir beside the program)
    QString tempDir() const;                              // temporary folder (ExeDir + "Temp/" beside the program)
    QString privateDir() const;                           // tempDir() + private name + "/"
    QString programDir() const { return programDir_; }    // data root; empty until start() found it
    QString tabelasDir() const;                           // ProgramDir + "Tabelas/", as found on disk

    // Takes dir as the data root instead of the configuration file's (the
    // command line's --data-root).
    void setDataRoot(const QString &dir) { dataRootOverride_ = dir; }
    // Takes address (a libpq connection string or URI) as the server of the
    // tables instead of the configuration file's (the command line's
    // --server). Without setDataRoot the folder for what is not on the
    // server yet is the user's own for that address (UserFiles::serverDataDir).
    void setServer(const QString &address) { serverOverride_ = address; }
    // The server that holds the tables: the command line's, else, when the
    // command line named no data root either, [BD] SERVIDOR of the
    // configuration; empty for a folder installation.
    QString serverAddress() const;
    // The data root a server named only on the command line uses; empty
    // with the reason when that folder is refused.
    QString ownServerRoot(const QString &address, QString *error) const { return files_.serverDataDir(address, error); }
    // Mounts the server engine at address on root for this process, once it
    // answered: everything below root is then on the server. false with the
    // reason (Portuguese; an address carrying a password is refused) in error.
    static bool mountServer(const QString &root, const QString &address, std::shared_ptr<PgEngine> *engine, QString *error);

    // A tool that runs beside the program on the same computer (the command
    // line): it reads the program's configuration but keeps to a private
    // directory of its own name and takes no single-copy guard, so it never
    // stands in the way of the program nor of another run of itself.
    void setCompanion(const QString &privateName)
    {
        privateName_ = privateName;
        singleCopy_ = false;
    }

    // Whether the configuration (the computer's defaults under the user's)
    // names a data root holding "Tabelas", without telling anybody: false
    // sends the windowed program to its first start. An unreadable
    // configuration counts as found, so that start() reports it, and so does
    // a configuration naming a server (start() tells what the server lacks).
    bool dataRootFound() const;
    // root holds the system tables: a "Tabelas" folder (any letter case)
    // with the data dictionary in it.
    static bool holdsSystemTables(const QString &root);
    // Writes root as the data root into the user's configuration, making its
    // folder, and server as [BD] SERVIDOR when given; the other keys are
    // kept. false with the reason in error.
    bool writeDataRoot(const QString &root, QString *error, const QString &server = {}) const;

    // The start-up steps in their order. false: the program must end (the
    // user has been told why through the message service).
    bool start();
    // End of process: releases the guard and clears the session values.
    void finish();

    // [CONFIG] TRAVAMENTO is "ATIVO" (compared case-sensitively).
    bool lockingActive() const;
    // A key of the configuration: the user's file, else the computer's.
    QString configValue(const QString &section, const QString &key, const QString &def = {}) const;
    // privateDir() + RX<operator code "000">.tmp, creating the directory.
    QString temporaryFileName(int operatorCode) const;

private:
    // The data root as configured, trailing separator; blank: the user's
    // file names none (told at start). false: the user's file cannot be read.
    bool configuredRoot(QString *root, bool *blank, QString *error) const;
    bool findProgramDir();
    bool startEngine();
    bool holdTables();
    bool findServerTables(const QString &root, const QString &address);
    void unmountServer();

    QString exeDir_;
    QString baseName_;
    UserFiles files_;
    QString programDir_;
    QString dataRootOverride_;
    QString serverOverride_;
    std::shared_ptr<PgEngine> server_;
    QString privateName_;
    bool singleCopy_ = true;
    SingleCopyGuard guard_;
    RunningCopy running_;
};
