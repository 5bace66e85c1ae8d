#pragma once

#include <QString>

// A private folder one backup or restore keeps its scratch files in while
// it runs ("<prefix><pid>.<n>" below base, mode 0700): the copies a restore
// takes out of the archive, the identification file a backup writes. base
// must be a folder of this user, reached through no link and open to nobody
// else (it is made so when missing), since the temporary folder is shared
// by every user of the computer. The process holds a lock on its folder for
// as long as it lives; sweep() removes the folders whose lock is free, those
// of dead processes.
class RestoreWorkFolder
{
public:
    // Creates and locks the folder below base; throws BackupError when it
    // cannot, or when base is not private to this user.
    explicit RestoreWorkFolder(const QString &base, const QString &prefix = QStringLiteral("RestTemp."));
    // Removes the folder with all it holds.
    ~RestoreWorkFolder();
    RestoreWorkFolder(const RestoreWorkFolder &) = delete;
    RestoreWorkFolder &operator=(const RestoreWorkFolder &) = delete;

    QString path() const { return path_; }

    // Removes the folders of dead processes below base (left alone when
    // base is not private to this user).
    static void sweep(const QString &base, const QString &prefix = QStringLiteral("RestTemp."));
    // Removes what earlier versions left below base under "<prefix>XXXXXX"
    // (six letters or digits, no owner named, no lock): those untouched for
    // an hour, which no run of theirs could still be using.
    static void sweepUnnamed(const QString &base, const QString &prefix);

private:
    QString path_;
    int lockFd_ = -1;
};
