#pragma once

#include <QString>

// The folder one restore keeps its copies and its swap journal in while it
// runs: "RestTemp.<pid>.<n>" below the temporary folder, so two processes
// never share one. The process holds a lock on it for as long as it lives;
// a later restore takes the folders whose lock is free as those of dead
// processes, finishes or undoes the swap they were in (RestoreSwap) and
// removes them.
class RestoreWorkFolder
{
public:
    // Creates and locks the folder below base; throws BackupError when it cannot.
    explicit RestoreWorkFolder(const QString &base);
    // Removes the folder with all it holds.
    ~RestoreWorkFolder();
    RestoreWorkFolder(const RestoreWorkFolder &) = delete;
    RestoreWorkFolder &operator=(const RestoreWorkFolder &) = delete;

    QString path() const { return path_; }

    // Cleans up after the restores below base whose process is gone.
    static void sweep(const QString &base);

private:
    QString path_;
    int lockFd_ = -1;
};
