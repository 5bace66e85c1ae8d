#include "backup/RestoreWorkFolder.h"

#include "backup/BackupError.h"
#include "backup/RestoreSwap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString Prefix = QStringLiteral("RestTemp.");
const QString LockName = QStringLiteral(".trava");

int openLock(const QString &folder, int flags)
{
    return ::open(QFile::encodeName(QDir(folder).filePath(LockName)).constData(), flags | O_CLOEXEC, 0600);
}

// A folder without its lock file yet: its owner is alive while its pid is.
bool ownerAlive(const QString &name)
{
    bool ok = false;
    const qint64 pid = name.mid(Prefix.size()).section(QLatin1Char('.'), 0, 0).toLongLong(&ok);
    if (!ok || pid <= 0)
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

RestoreWorkFolder::RestoreWorkFolder(const QString &base)
{
    static std::atomic<int> counter{0};
    const QString name = Prefix + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('.')
        + QString::number(++counter);
    path_ = QDir(base).filePath(name);
    QDir(path_).removeRecursively();
    if (!QDir().mkpath(path_))
        throw BackupError::writeFailed();
    lockFd_ = openLock(path_, O_RDWR | O_CREAT);
    if (lockFd_ < 0 || ::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        if (lockFd_ >= 0)
            ::close(lockFd_);
        QDir(path_).removeRecursively();
        throw BackupError::writeFailed();
    }
}

RestoreWorkFolder::~RestoreWorkFolder()
{
    QDir(path_).removeRecursively();
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

void RestoreWorkFolder::sweep(const QString &base)
{
    const QDir dir(base);
    for (const QString &name : dir.entryList({Prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString folder = dir.filePath(name);
        const int fd = openLock(folder, O_RDWR);
        if (fd < 0) {
            if (ownerAlive(name))
                continue;
        } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        RestoreSwap::recover(folder);
        QDir(folder).removeRecursively();
        if (fd >= 0)
            ::close(fd);
    }
}
