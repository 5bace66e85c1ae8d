#include "backup/BackupScratch.h"

#include "backup/BackupError.h"
#include "core/FileByteLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <csignal>
#include <unistd.h>

namespace {

const QString LockSuffix = QStringLiteral(".lck");

constexpr QDir::Filters Entries = QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

// The files and folders of folder that belong to the run stem ("<prefix><pid>").
QStringList filesOf(const QDir &folder, const QString &stemName)
{
    QStringList files;
    for (const QString &name : folder.entryList({stemName + QLatin1Char('*')}, Entries))
        if (name.size() > stemName.size() && name[stemName.size()] == QLatin1Char('.'))
            files << name;
    return files;
}

// A scratch file, or a scratch folder with what it holds; a link is removed,
// never followed.
bool removeScratch(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

} // namespace

BackupScratch::BackupScratch(const QString &folder, const QString &prefix)
    : stem_(QDir(folder).filePath(prefix + QString::number(QCoreApplication::applicationPid())))
{
    const QByteArray lock = QFile::encodeName(stem_ + LockSuffix);
    ::unlink(lock.constData());
    fd_ = ::open(lock.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0 || !FileByteLock::set(fd_, F_WRLCK)) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        throw BackupError::writeFailed().inFile(stem_ + LockSuffix);
    }
}

BackupScratch::~BackupScratch()
{
    const QDir folder = QFileInfo(stem_).dir();
    for (const QString &name : filesOf(folder, QFileInfo(stem_).fileName()))
        if (!name.endsWith(LockSuffix))
            removeScratch(folder.filePath(name));
    // The lock file goes last, while still held.
    ::unlink(QFile::encodeName(stem_ + LockSuffix).constData());
    ::close(fd_);
}

int BackupScratch::sweep(const QString &folder, const QString &prefix)
{
    const QDir dir(folder);
    QMap<qint64, bool> runs; // pid -> whether it left its lock file
    for (const QString &name : dir.entryList({prefix + QLatin1Char('*')}, Entries)) {
        bool ok = false;
        const qint64 pid = name.mid(prefix.size()).section(QLatin1Char('.'), 0, 0).toLongLong(&ok);
        if (ok && pid > 0)
            runs[pid] = runs.value(pid) || name == prefix + QString::number(pid) + LockSuffix;
    }
    int removed = 0;
    for (auto run = runs.cbegin(); run != runs.cend(); ++run) {
        if (run.key() == QCoreApplication::applicationPid())
            continue;
        const QString stemName = prefix + QString::number(run.key());
        const QByteArray lock = QFile::encodeName(dir.filePath(stemName + LockSuffix));
        int fd = -1;
        if (run.value()) {
            fd = ::open(lock.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0 || !FileByteLock::set(fd, F_WRLCK)) {
                if (fd >= 0)
                    ::close(fd);
                continue; // a live run, here or on another computer
            }
        } else if (::kill(pid_t(run.key()), 0) == 0 || errno == EPERM) {
            continue; // no lock file: only a process of this computer can tell
        }
        for (const QString &name : filesOf(dir, stemName))
            if (!name.endsWith(LockSuffix) && removeScratch(dir.filePath(name)))
                ++removed;
        if (fd >= 0) {
            ::unlink(lock.constData());
            ::close(fd);
        }
    }
    return removed;
}
