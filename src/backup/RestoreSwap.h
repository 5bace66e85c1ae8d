#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

// Puts restored files in place all or nothing. Every target is checked
// (a regular file or nothing, in a folder that can be written, room for the
// copies) before anything is touched; each copy is then written beside its
// target ("<target>.rxpart.<tag>") and synced; only then are the targets
// swapped, each by one rename, so a table is always either the old or the
// new file. The old file stays aside ("<target>.rxold.<tag>", a hard link)
// until every swap succeeded; a failed swap puts back those already made.
// The old file's rollback journal goes aside with it: played back onto the
// new file it would corrupt it.
//
// The journal of the swap lives in the data root (RestoreJournal), so that
// a restore killed half-way is completed or undone by the next restore,
// login or check on any computer sharing the root.
class RestoreSwap
{
public:
    struct Item
    {
        QString copy;   // the restored file in the work folder
        QString target; // where it goes, inside root
        QDateTime date; // its modification time, when valid
    };
    using FreeSpace = std::function<qint64(const QString &folder)>;
    // step counts 0 .. 2 * items - 1: the copies beside the targets, then the swaps.
    using Progress = std::function<void(int step, int steps)>;

    // Settles first the restores of root killed earlier. Throws BackupError
    // ("Não foi possível gravar arquivo") with every target as it was.
    static void run(const QString &root, const QList<Item> &items, const FreeSpace &freeSpace, const Progress &progress);
};
