#pragma once

#include <QString>

// The scratch files a backup writes beside its target while it runs:
// "<prefix><pid>.tmp" and whatever the archiver adds to that name (7-Zip
// writes "<…>.tmp.tmp" while it updates; a scratch folder of that name goes
// with what it holds), as large as a whole backup. The
// run holds a byte lock on "<prefix><pid>.lck" for as long as it lives, on
// whichever computer it runs; sweep() removes the scratch files of runs
// whose lock is free: runs that were killed.
class BackupScratch
{
public:
    // Creates and holds the lock; throws BackupError when it cannot.
    BackupScratch(const QString &folder, const QString &prefix);
    // Removes this run's scratch files and lock.
    ~BackupScratch();
    BackupScratch(const BackupScratch &) = delete;
    BackupScratch &operator=(const BackupScratch &) = delete;

    // "<folder>/<prefix><pid>": the scratch files' names begin with it.
    QString stem() const { return stem_; }

    // Removes the scratch files of dead runs in folder; answers how many.
    static int sweep(const QString &folder, const QString &prefix);

private:
    QString stem_;
    int fd_ = -1;
};
