#include "core/BackupMarker.h"

#include "core/FileByteLock.h"
#include "core/Messages.h"
#include "core/RestoreJournal.h"
#include "storage/DbError.h"
#include "storage/PathCase.h"
#include "storage/StorageEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sys/stat.h>
#include <ctime>
#include <unistd.h>

namespace BackupMarker {

namespace {

// The server that keeps the markers of dir, or null where they are files.
SharedServices *serverOf(const QString &dir) { return StorageEngine::of(dir).services(); }

struct Named
{
    QString dir;
    QString name;
    SharedServices *server;
};

Named named(const QString &marker)
{
    const QFileInfo info(marker);
    return {info.absolutePath(), info.fileName(), serverOf(info.absolutePath())};
}

State fromShared(SharedServices::MarkerState state)
{
    switch (state) {
    case SharedServices::MarkerState::Absent:
        return State::Absent;
    case SharedServices::MarkerState::Stale:
        return State::Stale;
    case SharedServices::MarkerState::Held:
        break;
    }
    return State::Held;
}

} // namespace

QString path(const QString &folder)
{
    // On the server there is no file whose spelling would have to be found.
    if (serverOf(folder))
        return QDir(folder).filePath(QStringLiteral("Trava.bkp"));
    return PathCase::resolve(folder, QStringLiteral("Trava.bkp"));
}

State state(const QString &marker)
{
    if (const Named m = named(marker); m.server) {
        try {
            return fromShared(m.server->markerState(m.dir, m.name));
        } catch (const DbError &) {
            return State::Held; // as a marker file that cannot be read
        }
    }
    const int fd = ::open(QFile::encodeName(marker).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        struct stat info;
        // A marker that cannot be read (a link, no permission) counts as held.
        return ::lstat(QFile::encodeName(marker).constData(), &info) != 0 && errno == ENOENT ? State::Absent : State::Held;
    }
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_len = 1;
    const bool asked = ::fcntl(fd, F_OFD_GETLK, &lock) == 0;
    ::close(fd);
    return !asked || lock.l_type != F_UNLCK ? State::Held : State::Stale;
}

bool removeStale(const QString &marker)
{
    if (const Named m = named(marker); m.server) {
        try {
            return m.server->removeStaleMarker(m.dir, m.name);
        } catch (const DbError &) {
            return false;
        }
    }
    const QByteArray name = QFile::encodeName(marker);
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // Held while it is removed: a second computer removing it at once finds
    // it held, and a new marker made meanwhile is another file, left alone.
    struct stat held, named;
    const bool removed = FileByteLock::set(fd, F_WRLCK) && ::fstat(fd, &held) == 0 && ::lstat(name.constData(), &named) == 0
                         && held.st_ino == named.st_ino && held.st_dev == named.st_dev && ::unlink(name.constData()) == 0;
    ::close(fd);
    return removed;
}

QString removedText(const QString &marker)
{
    if (named(marker).server)
        return QStringLiteral("O travamento de um backup/restauração interrompido foi removido do servidor:\r\n")
               + QDir::toNativeSeparators(marker);
    return QStringLiteral("O arquivo de travamento de um backup/restauração interrompido foi removido:\r\n")
           + QDir::toNativeSeparators(marker);
}

bool blocks(const QString &folder, const QString &root)
{
    const QString marker = path(folder);
    switch (state(marker)) {
    case State::Absent:
        return false;
    case State::Held:
        return true;
    case State::Stale:
        break;
    }
    QStringList report;
    // A restore on the server is one transaction: it leaves nothing half-done.
    const bool settled = serverOf(folder) || RestoreJournal::recoverAll(root, &report);
    if (settled && removeStale(marker))
        report << removedText(marker);
    if (!report.isEmpty())
        Messages::warning(report.join(QStringLiteral("\r\n")));
    // Another computer may have settled it meanwhile, or begun a new run.
    return state(marker) != State::Absent;
}

bool present(const QString &folder, const QString &name)
{
    if (SharedServices *server = serverOf(folder)) {
        try {
            return server->markerState(folder, name) != SharedServices::MarkerState::Absent;
        } catch (const DbError &) {
            return true;
        }
    }
    return QFileInfo::exists(PathCase::resolve(folder, name));
}

Hold::~Hold() { release(); }

namespace {

// The scratch names of claims whose process died between making the
// scratch file and removing it: nobody holds them any more.
void removeDeadScratch(const QString &marker)
{
    const QFileInfo info(marker);
    QDir folder = info.dir();
    const QStringList names = folder.entryList({info.fileName() + QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // Held while it is removed, as a stale marker is; one made a moment
        // ago may not be locked yet, so only those a while old go.
        struct stat held;
        if (::fstat(fd, &held) == 0 && held.st_mtime < ::time(nullptr) - 10 && FileByteLock::set(fd, F_WRLCK))
            ::unlink(path.constData());
        ::close(fd);
    }
}

} // namespace

Hold::Result Hold::claim(const QString &marker)
{
    release();
    if (const Named m = named(marker); m.server) {
        switch (m.server->claimMarker(m.dir, m.name, shared_)) {
        case SharedServices::Claim::Created:
            marker_ = marker;
            return Result::Created;
        case SharedServices::Claim::Exists:
            return Result::Exists;
        case SharedServices::Claim::Failed:
            break;
        }
        return Result::Failed;
    }
    removeDeadScratch(marker);
    // Where the file system has unnamed files, the marker is made locked
    // before it has any name: nothing is ever left under a scratch name.
    const int unnamed = ::open(QFile::encodeName(QFileInfo(marker).absolutePath()).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (unnamed >= 0) {
        if (!FileByteLock::set(unnamed, F_WRLCK)) {
            ::close(unnamed);
            return Result::Failed;
        }
        const QByteArray self = QByteArray("/proc/self/fd/") + QByteArray::number(unnamed);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, QFile::encodeName(marker).constData(), AT_SYMLINK_FOLLOW) == 0) {
            marker_ = marker;
            fd_ = unnamed;
            return Result::Created;
        }
        const int linkError = errno;
        ::close(unnamed);
        if (linkError == EEXIST)
            return Result::Exists;
    }
    // Made and locked under a name of its own, then linked to the marker's
    // name, which fails when it exists: nobody sees the marker unheld.
    const QString scratch = marker + QStringLiteral(".%1-%2.tmp").arg(QCoreApplication::applicationPid()).arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    const QByteArray scratchName = QFile::encodeName(scratch);
    const int fd = ::open(scratchName.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return Result::Failed;
    if (!FileByteLock::set(fd, F_WRLCK) || ::fsync(fd) != 0) {
        ::unlink(scratchName.constData());
        ::close(fd);
        return Result::Failed;
    }
    const int linked = ::link(scratchName.constData(), QFile::encodeName(marker).constData());
    const int linkError = errno;
    ::unlink(scratchName.constData());
    if (linked != 0 && linkError != EEXIST) {
        // A file system without hard links: created exclusively, then held.
        ::close(fd);
        const int own = ::open(QFile::encodeName(marker).constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (own < 0)
            return errno == EEXIST ? Result::Exists : Result::Failed;
        FileByteLock::set(own, F_WRLCK);
        marker_ = marker;
        fd_ = own;
        return Result::Created;
    }
    if (linked != 0) {
        ::close(fd);
        return Result::Exists;
    }
    marker_ = marker;
    fd_ = fd;
    return Result::Created;
}

bool Hold::release()
{
    if (shared_) {
        if (!shared_->release())
            return false;
        shared_.reset();
        marker_.clear();
        return true;
    }
    if (fd_ < 0)
        return true;
    const bool removed = ::unlink(QFile::encodeName(marker_).constData()) == 0 || errno == ENOENT;
    if (!removed)
        return false; // still held: the caller tells the operator
    ::close(fd_);
    fd_ = -1;
    marker_.clear();
    return true;
}

} // namespace BackupMarker
