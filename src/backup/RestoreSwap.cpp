/*
 * Puts restored files in place in two passes recorded by RestoreJournal. run checks every target
 * and the free space, begins the journal with each target's path and whether it existed, stages
 * each copy into the journal's part path, marks the journal swapping, then swaps target by target.
 * Any exception rolls the targets back in reverse order, removes the folders made for them and
 * rethrows. On success the old files are discarded. The journal is begun before staging and marked
 * swapping before the first rename, so a later recovery knows which half it is undoing.
 */
#include "backup/RestoreSwap.h"

#include "backup/BackupError.h"
#include "core/RestoreJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <unistd.h>

namespace {

using Target = RestoreJournal::Target;

// The rollback journal beside a table file, e.g. "a.db" gives "a.db-journal".
QString journalOf(const QString &table) { return table + QStringLiteral("-journal"); }

bool present(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links, so a dangling link reads as absent; isSymLink() still counts it.
    return info.exists() || info.isSymLink();
}

bool renamePath(const QString &from, const QString &to)
{
    // POSIX rename replaces an existing destination in one step, where QFile::rename refuses one.
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Nothing in the way of writing target: no folder or other kind of file in
// its place, its nearest existing folder writable.
bool usable(const QString &target)
{
    const QFileInfo info(target);
    if (present(target) && (!info.isFile() || !info.isWritable()))
        return false;
    QFileInfo folder(info.absolutePath());
    // Climbs to the nearest existing ancestor, e.g. for /r/a/b/t.db with only /r present it stops
    // at /r; the missing folders will be made inside that one, so it must allow writing and
    // entering.
    while (!present(folder.absoluteFilePath()) && !folder.isRoot())
        folder.setFile(folder.absolutePath());
    return folder.isDir() && ::access(QFile::encodeName(folder.absoluteFilePath()).constData(), W_OK | X_OK) == 0;
}

void makeFolders(const QString &folder, QStringList &created)
{
    QStringList missing;
    // Collects the missing folders from the deepest up, prepending so the list runs outermost
    // first and each mkdir finds its parent.
    for (QFileInfo at(folder); !present(at.absoluteFilePath()) && !at.isRoot(); at.setFile(at.absolutePath()))
        missing.prepend(at.absoluteFilePath());
    for (const QString &path : missing) {
        if (!QDir().mkdir(path))
            throw BackupError::writeFailed();
        // Prepended, so created holds the newest first and the rollback's rmdir removes children
        // before their parents.
        created.prepend(path);
    }
}

void stage(const QString &from, const QString &to, const QDateTime &date)
{
    QFile in(from);
    QFile out(to);
    QFile::remove(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw BackupError::writeFailed();
    for (;;) {
        // Copies in 1 MiB pieces; an empty read is either the end of the file or a read error,
        // told apart by error().
        const QByteArray piece = in.read(1 << 20);
        if (piece.isEmpty()) {
            if (in.error() != QFileDevice::NoError)
                throw BackupError::writeFailed();
            break;
        }
        if (out.write(piece) != piece.size())
            throw BackupError::writeFailed();
    }
    // The part's content reaches the disk before the journal is marked swapping and the part is
    // renamed over the target.
    if (!out.flush() || ::fsync(out.handle()) != 0)
        throw BackupError::writeFailed();
    // Set after the last write, which would otherwise change it again.
    if (date.isValid())
        out.setFileTime(date, QFileDevice::FileModificationTime);
    out.close();
}

void swap(const Target &t)
{
    if (t.hadOld) {
        QFile::remove(t.aside);
        // The old file is kept aside as a hard link to the same data, which the later rename over
        // target leaves intact; where linking fails it is copied instead.
        if (::link(QFile::encodeName(t.target).constData(), QFile::encodeName(t.aside).constData()) != 0
            && !QFile::copy(t.target, t.aside))
            throw BackupError::writeFailed();
    }
    // Moves the old table's rollback journal aside with it, so it is never played back onto the
    // new file.
    if (present(journalOf(t.target)) && !renamePath(journalOf(t.target), journalOf(t.aside)))
        throw BackupError::writeFailed();
    if (!renamePath(t.part, t.target))
        throw BackupError::writeFailed();
}

} // namespace

void RestoreSwap::run(const QString &root, const QList<Item> &items, const FreeSpace &freeSpace, const Progress &progress)
{
    // The restore has closed its folders' gates already.
    RestoreJournal::recoverAll(root, nullptr, RestoreJournal::Gates::HeldByCaller);
    QStringList paths;
    QList<bool> hadOld;
    qint64 needed = 0;
    for (const Item &item : items) {
        if (!usable(item.target))
            throw BackupError::writeFailed();
        paths << item.target;
        hadOld << present(item.target);
        // Room is the sum of the copies' sizes, e.g. copies of 10 MB and 20 MB need 30 MB free in
        // root, since each part file stands beside its old file until the swap.
        needed += QFileInfo(item.copy).size();
    }
    if (freeSpace(root) < needed)
        throw BackupError::writeFailed();

    // The journal lives in the root, which a restore into a new place makes.
    RestoreJournal journal;
    if (!QDir().mkpath(root) || !journal.begin(root, paths, hadOld))
        throw BackupError::writeFailed();
    const QList<Target> &targets = journal.targets();
    // Two steps per target: staging reports 0 .. n-1, swapping n .. 2n-1; 3 targets give 6 steps.
    const int steps = int(targets.size()) * 2;
    QStringList created;
    // Tells rollBack whether any rename may already have happened.
    bool swapping = false;
    try {
        for (qsizetype i = 0; i < targets.size(); ++i) {
            progress(int(i), steps);
            makeFolders(QFileInfo(targets[i].target).absolutePath(), created);
            stage(items[i].copy, targets[i].part, items[i].date);
        }
        if (!journal.markSwapping())
            throw BackupError::writeFailed();
        swapping = true;
        for (qsizetype i = 0; i < targets.size(); ++i) {
            progress(int(targets.size() + i), steps);
            swap(targets[i]);
        }
        if (!journal.markDone())
            throw BackupError::writeFailed();
    } catch (...) {
        for (auto t = targets.crbegin(); t != targets.crend(); ++t)
            RestoreJournal::rollBack(*t, swapping);
        for (const QString &folder : std::as_const(created))
            QDir().rmdir(folder);
        journal.finish();
        throw;
    }
    // Old files go only after markDone, so a process killed before it leaves them aside for
    // recovery.
    for (const Target &t : targets)
        RestoreJournal::discardOld(t);
    journal.finish();
}
