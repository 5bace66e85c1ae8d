/*
 * Keeps a per-process scratch folder under a shared base. The constructor secures the base,
 * creates a 0700 folder named by prefix, pid and a counter, and holds an exclusive flock on a lock
 * file inside it until the destructor removes the folder. sweep removes sibling folders whose lock
 * can be taken, or that have no lock file and name a pid that is gone. sweepUnnamed removes
 * hour-old folders with six-character names. Both sweeps first require the base to be this user's
 * own folder, no link, closed to group and others.
 */
#include "backup/RestoreWorkFolder.h"

#include "backup/BackupError.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString LockName = QStringLiteral(".trava");

int openLock(const QString &folder, int flags)
{
    // O_NOFOLLOW refuses a lock file that is a link; O_CLOEXEC keeps the descriptor, and with it
    // the lock, out of programs this process starts.
    return ::open(QFile::encodeName(QDir(folder).filePath(LockName)).constData(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// A folder without its lock file yet: its owner is alive while its pid is.
bool ownerAlive(const QString &name, const QString &prefix)
{
    bool ok = false;
    // The pid is the text between prefix and the first dot, e.g. "RestTemp.4021.3" gives 4021.
    const qint64 pid = name.mid(prefix.size()).section(QLatin1Char('.'), 0, 0).toLongLong(&ok);
    if (!ok || pid <= 0)
        return false;
    // Signal 0 only checks; EPERM means the process exists but is another user's, so it counts as
    // alive.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// path is a folder of this user, no link, closed to the others.
bool privateFolder(const QString &path)
{
    struct stat info;
    // lstat, so a link to a folder fails S_ISDIR; 077 masks every group and other permission bit.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
           && (info.st_mode & 077) == 0;
}

// Makes base when missing (0700) and closes one of this user's to the
// others; false when base is a link, not a folder, or another user's.
bool securedBase(const QString &base)
{
    const QString path = QDir::cleanPath(QFileInfo(base).absoluteFilePath());
    const QByteArray name = QFile::encodeName(path);
    // Parents of base get default permissions; only base itself is made 0700.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // EEXIST lets an existing base on to the checks below.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info;
    if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    // An own folder open to others is closed to 0700 rather than refused.
    if ((info.st_mode & 077) != 0 && ::chmod(name.constData(), 0700) != 0)
        return false;
    return privateFolder(path);
}

} // namespace

RestoreWorkFolder::RestoreWorkFolder(const QString &base, const QString &prefix)
{
    if (!securedBase(base))
        throw BackupError(QStringLiteral("Pasta temporária insegura (de outro usuário, aberta a outros ou um atalho)"))
            .inFile(QDir::toNativeSeparators(base));
    // Tells apart several folders of one process: pid 4021 gives "RestTemp.4021.1", then
    // "RestTemp.4021.2".
    static std::atomic<int> counter{0};
    const QString name = prefix + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('.') + QString::number(++counter);
    path_ = QDir(base).filePath(name);
    // Clears a leftover of the same name, from an earlier process that had the same pid.
    QDir(path_).removeRecursively();
    if (::mkdir(QFile::encodeName(path_).constData(), 0700) != 0 || !privateFolder(path_))
        throw BackupError::writeFailed();
    // The lock file must be new, and the lock is taken without waiting.
    lockFd_ = openLock(path_, O_RDWR | O_CREAT | O_EXCL);
    if (lockFd_ < 0 || ::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        if (lockFd_ >= 0)
            ::close(lockFd_);
        QDir(path_).removeRecursively();
        throw BackupError::writeFailed();
    }
}

RestoreWorkFolder::~RestoreWorkFolder()
{
    // Removed while the lock is still held, so the folder never looks ownerless to a sweep before
    // it is gone.
    QDir(path_).removeRecursively();
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

void RestoreWorkFolder::sweep(const QString &base, const QString &prefix)
{
    if (!privateFolder(QDir::cleanPath(QFileInfo(base).absoluteFilePath())))
        return;
    const QDir dir(base);
    for (const QString &name : dir.entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString folder = dir.filePath(name);
        // Links are skipped, so removal never follows one out of base.
        if (QFileInfo(folder).isSymLink())
            continue;
        const int fd = openLock(folder, O_RDWR);
        // No lock file: the owner may be between mkdir and creating it, so its pid decides.
        if (fd < 0) {
            if (ownerAlive(name, prefix))
                continue;
        } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        // Removed while this process holds the lock, so no other sweep removes it at the same
        // time.
        QDir(folder).removeRecursively();
        if (fd >= 0)
            ::close(fd);
    }
}

void RestoreWorkFolder::sweepUnnamed(const QString &base, const QString &prefix)
{
    if (!privateFolder(QDir::cleanPath(QFileInfo(base).absoluteFilePath())))
        return;
    const QDir dir(base);
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (const QString &name : dir.entryList({prefix + QStringLiteral("??????")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString tail = name.mid(prefix.size());
        if (!std::all_of(tail.cbegin(), tail.cend(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 0x80; }))
            continue;
        const QFileInfo folder(dir.filePath(name));
        // Only folders unmodified for an hour go, compared in UTC.
        if (folder.isSymLink() || !folder.isDir() || folder.lastModified().toUTC() > before)
            continue;
        QDir(folder.filePath()).removeRecursively();
    }
}
