#include "backup/RestoreSwap.h"

#include "backup/BackupError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <unistd.h>

namespace {

const QString JournalName = QStringLiteral("troca.txt");
// Written once every copy stands beside its target: from then on a target
// without an old file and without its staged copy is one this run placed.
const QString SwappingMark = QStringLiteral("trocando");
// Written once every target was swapped: the restore is then complete.
const QString DoneMark = QStringLiteral("concluido");

struct Target
{
    QString target;
    bool hadOld = false;
    QString part;
    QString aside;
};

QString journalOf(const QString &table) { return table + QStringLiteral("-journal"); }

bool present(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool renamePath(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

QList<Target> targetsOf(const QString &workFolder, const QStringList &paths, const QList<bool> &hadOld)
{
    const QString tag = QFileInfo(workFolder).fileName();
    QList<Target> targets;
    for (qsizetype i = 0; i < paths.size(); ++i)
        targets.append({paths[i], hadOld[i], paths[i] + QStringLiteral(".rxpart.") + tag, paths[i] + QStringLiteral(".rxold.") + tag});
    return targets;
}

void writeSynced(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw BackupError::writeFailed();
}

void writeJournal(const QString &workFolder, const QList<Target> &targets)
{
    QByteArray text;
    for (const Target &t : targets)
        text += (t.hadOld ? "1\t" : "0\t") + t.target.toUtf8() + '\n';
    writeSynced(QDir(workFolder).filePath(JournalName), text);
}

QList<Target> readJournal(const QString &workFolder)
{
    QFile file(QDir(workFolder).filePath(JournalName));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList paths;
    QList<bool> hadOld;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.size() < 3 || line[1] != '\t')
            continue;
        hadOld << (line[0] == '1');
        paths << QString::fromUtf8(line.mid(2));
    }
    return targetsOf(workFolder, paths, hadOld);
}

// Back to the old file (or to no file), whatever step the swap had reached.
void rollBack(const Target &t, bool swapping)
{
    const bool staged = present(t.part);
    QFile::remove(t.part);
    if (present(t.aside)) {
        // A hard link to the target that was never swapped makes this rename
        // a no-op; the link is then removed.
        renamePath(t.aside, t.target);
        QFile::remove(t.aside);
    } else if (!t.hadOld && swapping && !staged) {
        QFile::remove(t.target);
    }
    if (present(journalOf(t.aside)))
        renamePath(journalOf(t.aside), journalOf(t.target));
}

void discardOld(const Target &t)
{
    QFile::remove(t.part);
    QFile::remove(t.aside);
    QFile::remove(journalOf(t.aside));
}

void removeMarks(const QString &workFolder)
{
    const QDir dir(workFolder);
    for (const QString &name : {DoneMark, SwappingMark, JournalName})
        QFile::remove(dir.filePath(name));
}

// Nothing in the way of writing target: no folder or other kind of file in
// its place, its nearest existing folder writable.
bool usable(const QString &target)
{
    const QFileInfo info(target);
    if (present(target) && (!info.isFile() || !info.isWritable()))
        return false;
    QFileInfo folder(info.absolutePath());
    while (!present(folder.absoluteFilePath()) && !folder.isRoot())
        folder.setFile(folder.absolutePath());
    return folder.isDir() && ::access(QFile::encodeName(folder.absoluteFilePath()).constData(), W_OK | X_OK) == 0;
}

void makeFolders(const QString &folder, QStringList &created)
{
    QStringList missing;
    for (QFileInfo at(folder); !present(at.absoluteFilePath()) && !at.isRoot(); at.setFile(at.absolutePath()))
        missing.prepend(at.absoluteFilePath());
    for (const QString &path : missing) {
        if (!QDir().mkdir(path))
            throw BackupError::writeFailed();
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
        const QByteArray piece = in.read(1 << 20);
        if (piece.isEmpty()) {
            if (in.error() != QFileDevice::NoError)
                throw BackupError::writeFailed();
            break;
        }
        if (out.write(piece) != piece.size())
            throw BackupError::writeFailed();
    }
    if (!out.flush() || ::fsync(out.handle()) != 0)
        throw BackupError::writeFailed();
    if (date.isValid())
        out.setFileTime(date, QFileDevice::FileModificationTime);
    out.close();
}

void swap(const Target &t)
{
    if (t.hadOld) {
        QFile::remove(t.aside);
        if (::link(QFile::encodeName(t.target).constData(), QFile::encodeName(t.aside).constData()) != 0
            && !QFile::copy(t.target, t.aside))
            throw BackupError::writeFailed();
    }
    if (present(journalOf(t.target)) && !renamePath(journalOf(t.target), journalOf(t.aside)))
        throw BackupError::writeFailed();
    if (!renamePath(t.part, t.target))
        throw BackupError::writeFailed();
}

} // namespace

void RestoreSwap::run(const QString &workFolder, const QString &root, const QList<Item> &items,
                      const FreeSpace &freeSpace, const Progress &progress)
{
    QStringList paths;
    QList<bool> hadOld;
    qint64 needed = 0;
    for (const Item &item : items) {
        if (!usable(item.target))
            throw BackupError::writeFailed();
        paths << item.target;
        hadOld << present(item.target);
        needed += QFileInfo(item.copy).size();
    }
    if (freeSpace(root) < needed)
        throw BackupError::writeFailed();

    const QList<Target> targets = targetsOf(workFolder, paths, hadOld);
    const int steps = int(targets.size()) * 2;
    QStringList created;
    bool swapping = false;
    try {
        writeJournal(workFolder, targets);
        for (qsizetype i = 0; i < targets.size(); ++i) {
            progress(int(i), steps);
            makeFolders(QFileInfo(targets[i].target).absolutePath(), created);
            stage(items[i].copy, targets[i].part, items[i].date);
        }
        writeSynced(QDir(workFolder).filePath(SwappingMark), {});
        swapping = true;
        for (qsizetype i = 0; i < targets.size(); ++i) {
            progress(int(targets.size() + i), steps);
            swap(targets[i]);
        }
        writeSynced(QDir(workFolder).filePath(DoneMark), {});
    } catch (...) {
        for (auto t = targets.crbegin(); t != targets.crend(); ++t)
            rollBack(*t, swapping);
        for (const QString &folder : std::as_const(created))
            QDir().rmdir(folder);
        removeMarks(workFolder);
        throw;
    }
    for (const Target &t : targets)
        discardOld(t);
    removeMarks(workFolder);
}

void RestoreSwap::recover(const QString &workFolder)
{
    const QList<Target> targets = readJournal(workFolder);
    const QDir dir(workFolder);
    if (QFile::exists(dir.filePath(DoneMark))) {
        for (const Target &t : targets)
            discardOld(t);
    } else {
        const bool swapping = QFile::exists(dir.filePath(SwappingMark));
        for (auto t = targets.crbegin(); t != targets.crend(); ++t)
            rollBack(*t, swapping);
    }
    removeMarks(workFolder);
}
