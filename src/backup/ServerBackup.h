#pragma once

#include "backup/RestoreSwap.h"

#include <QList>
#include <QString>

#include <functional>

// A server installation's tables in and out of the same archives as a folder
// installation's: an archive holds table files, so a backup copies the
// entries' tables into table files of a work folder first (TableTransfer),
// and a restore loads the checked table files of its work folder into the
// server. A backup made on a server restores into a folder installation and
// back.
namespace ServerBackup {

// Whether the tables of tabelas (an installation's "Tabelas") are a server's.
bool isServer(const QString &tabelas);

// While it lives, the folders at and below root keep their tables as files,
// whatever engine is mounted above (the temporary folder may lie below a
// server installation's data root).
class FilesFolder
{
public:
    explicit FilesFolder(const QString &root);
    ~FilesFolder();
    FilesFolder(const FilesFolder &) = delete;
    FilesFolder &operator=(const FilesFolder &) = delete;

private:
    QString root_;
};

using Progress = std::function<void(const QString &table, int done, int count)>;
// Whether a table (by its name) goes into the backup at all.
using Wanted = std::function<bool(const QString &name)>;

// The tables of the entries (0: tabelas' own, NNN: the company folder
// tabelas/NNN) as table files in root/Tabelas and root/Tabelas/NNN, each of
// the structure the server holds, every row under its own identity, all read
// from one snapshot of the server (one read-only transaction), so the backup
// is of one moment even while others write. The files are the owner's only.
// Throws DbError.
void snapshot(const QString &tabelas, const QList<int> &codes, const QString &root, const Wanted &wanted,
              const Progress &progress);

// The server form of RestoreSwap::run: every checked table file whose target
// is a table of the installation (a "<Name>.db" below root's "Tabelas")
// replaces that table on the server, all of them in one server transaction;
// the other files (report layouts) are put in place by RestoreSwap inside
// it. A failure, or a process killed half way, leaves every table as it was.
// A table set aside ("TbCli.estranho-1.db") is no table of the folder and is
// not loaded. Throws DbError or BackupError.
void place(const QString &root, const QList<RestoreSwap::Item> &items, const RestoreSwap::FreeSpace &freeSpace,
           const RestoreSwap::Progress &progress);

} // namespace ServerBackup
