#pragma once

#include "OldTables.h"

#include <QString>
#include <QStringList>

#include <functional>

// Brings an old installation's tables (Paradox files, or a backup of them)
// into a new installation of this program: every table the dictionary knows,
// each read in a child process (ParadoxChild) and written through the
// program's stored forms (TableCopy). The new installation is built aside and
// put in place whole (InstallationBuilder), or, into an existing one, its
// tables are replaced all in one step (RestoreSwap). The old folder is only
// read. The report goes to out; progress and what stops the migration to err.
class ParadoxMigration
{
public:
    struct Options
    {
        QString from;         // the old data root, or a backup file of it
        QString dataRoot;     // the new installation's data root
        QStringList companies; // "NNN" folders to take; empty: all
        bool intoExisting = false;
        bool skipDamaged = false;
        QString initialPassword; // every migrated operator's
        QString exeDir;          // where 7-Zip is looked for first
        int silenceSeconds = 60; // a reader quiet this long is stopped
    };
    using Lines = std::function<void(const QString &)>;

    ParadoxMigration(Options options, Lines out, Lines err);
    // 0: everything migrated; 1: a failure, or records or tables left out
    // (each named); 2: the old folder holds no table the program knows.
    int run();

private:
    struct Totals
    {
        qint64 migrated = 0;
        qint64 refused = 0;
        int tables = 0;
        int operators = 0;
        QStringList damaged;   // labels
        QStringList copied;    // "NNN/File.db" below Tabelas, of each table written whole
    };
    int migrateFrom(const QString &oldRoot);
    bool fill(const QString &programDir, QString *error);
    // fill() for the builder: a table that cannot be read is a failure, never an exception through it.
    std::function<bool(const QString &, QString *)> guardedFill();
    // false (error set) when the copy could not be written at all.
    bool copyTable(const OldTable &table, const QString &dir, QString *error);
    int intoExisting(const QString &root);
    QString label(const OldTable &table, const QString &dir) const;

    Options options_;
    Lines out_;
    Lines err_;
    OldTables old_;
    Totals totals_;
};
