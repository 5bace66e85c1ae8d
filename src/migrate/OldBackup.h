#pragma once

#include <QString>

#include <memory>

class RestoreWorkFolder;

// An old installation's backup file opened for migration: its tables taken
// out into a private folder (mode 0700, this process's only, removed when
// the object goes; the folders of killed runs are swept by the next one),
// laid out as a data root ("Tabelas", "Tabelas/NNN"). A 7-Zip backup (".mbk")
// goes through the same listing checks as a restore; the older kind through
// the backup reader, its stored names kept inside the folder.
class OldBackup
{
public:
    // Throws BackupError with the reason.
    OldBackup(const QString &file, const QString &exeDir);
    ~OldBackup();
    // The data root the tables came out into.
    QString root() const;
    // The room left where folder is or will be (its nearest existing parent).
    static qint64 freeBytes(const QString &folder);

private:
    void sevenZip(const QString &file, const QString &exeDir);
    void older(const QString &file);
    std::unique_ptr<RestoreWorkFolder> work_;
};
