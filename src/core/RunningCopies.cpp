/*
 * Counts and holds the running copies of a folder with open-file-description byte locks on its
 * lock file, or hands both jobs to the server when the folder's storage engine has shared
 * services. RunningCopy::take passes the gate under a read lock and takes a free slot;
 * ReplacementGate::close holds the gate for writing and counts the held slots. The mutex-guarded
 * list of own slots keeps this process's own slots out of that count.
 */
#include "core/RunningCopies.h"

#include "core/FileByteLock.h"
#include "storage/PathCase.h"
#include "storage/StorageEngine.h"

#include <QFile>
#include <QList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Byte 0 is the gate and bytes 1 to 4096 are the slots, so at most 4096 copies can hold one folder
// at a time.
constexpr off_t Gate = 0;
constexpr off_t FirstSlot = 1;
constexpr off_t Slots = 4096;

// The bytes this process holds through its own RunningCopy objects: another
// open file description conflicts with them, yet they are not other copies.
struct OwnSlot
{
    // Device and inode name the lock file itself, so different paths to the same file still match.
    dev_t device;
    ino_t inode;
    off_t slot;
};

std::mutex ownLock;
QList<OwnSlot> &ownSlots()
{
    static QList<OwnSlot> held;
    return held;
}

bool isOwn(const struct stat &file, off_t slot)
{
    std::lock_guard<std::mutex> guard(ownLock);
    for (const OwnSlot &s : std::as_const(ownSlots()))
        if (s.device == file.st_dev && s.inode == file.st_ino && s.slot == slot)
            return true;
    return false;
}

int openLockFile(const QString &folder, QString *error)
{
    const QString path = RunningCopies::lockFile(folder);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 && error)
        *error = QStringLiteral("Não foi possível abrir o arquivo de controle %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return fd;
}

QString lockError(const QString &folder)
{
    return QStringLiteral("Não foi possível travar o arquivo de controle %1: %2")
        .arg(RunningCopies::lockFile(folder), QString::fromLocal8Bit(std::strerror(errno)));
}

// Bytes of [start, start + length) held by other copies, found by halving
// the range until each held byte stands alone; -1 when the kernel cannot say.
int heldByOthers(int fd, const struct stat &file, off_t start, off_t length)
{
    // A count of zero or an error ends the search at once, and only a range with held bytes is
    // split. With 4096 slots, a lone byte is reached after 12 halvings.
    const int held = FileByteLock::held(fd, start, length);
    if (held <= 0)
        return held;
    if (length == 1)
        return isOwn(file, start) ? 0 : 1;
    const off_t half = length / 2;
    const int low = heldByOthers(fd, file, start, half);
    // An error in the low half skips the high half, and an error in either half makes the whole
    // answer -1.
    const int high = low < 0 ? -1 : heldByOthers(fd, file, start + half, length - half);
    return high < 0 ? -1 : low + high;
}

} // namespace

QString RunningCopies::lockFile(const QString &folder) { return PathCase::resolve(folder, QStringLiteral("Computadores.lck")); }

RunningCopy::~RunningCopy() { release(); }

RunningCopy::Result RunningCopy::take(const QString &folder, QString *error)
{
    // Dropping any earlier hold first means a second take never keeps two slots.
    release();
    if (SharedServices *shared = StorageEngine::of(folder).services()) {
        switch (shared->holdPresence(folder, server_, error)) {
        case SharedServices::Presence::Taken:
            return Result::Taken;
        case SharedServices::Presence::Replacing:
            return Result::Replacing;
        case SharedServices::Presence::Failed:
            break;
        }
        return Result::Failed;
    }
    const int fd = openLockFile(folder, error);
    if (fd < 0)
        return Result::Failed;
    const auto fail = [&](Result result) {
        ::close(fd);
        return result;
    };
    // The read lock is shared with other copies coming in. It fails as busy only while a restore
    // holds the gate for writing, and that is reported as Replacing.
    if (!FileByteLock::set(fd, F_RDLCK, Gate)) {
        if (FileByteLock::busy())
            return fail(Result::Replacing);
        if (error)
            *error = lockError(folder);
        return fail(Result::Failed);
    }
    off_t slot = 0;
    // Takes the lowest free slot and stops at the first success. slot stays 0, the gate's byte and
    // never a slot, when all 4096 are held. Example: with slots 1 and 2 held elsewhere, slot
    // becomes 3.
    for (off_t s = FirstSlot; s < FirstSlot + Slots && slot == 0; ++s)
        if (FileByteLock::set(fd, F_WRLCK, s))
            slot = s;
    // Out of the gate at once: a restore waits for no copy that is running.
    FileByteLock::set(fd, F_UNLCK, Gate);
    struct stat file;
    // fstat gives the identity under which the slot is recorded as this process's own.
    if (slot == 0 || ::fstat(fd, &file) != 0) {
        if (error)
            *error = lockError(folder);
        return fail(Result::Failed);
    }
    {
        std::lock_guard<std::mutex> guard(ownLock);
        ownSlots().append({file.st_dev, file.st_ino, slot});
    }
    fd_ = fd;
    slot_ = slot;
    return Result::Taken;
}

void RunningCopy::release()
{
    server_.reset();
    if (fd_ < 0)
        return;
    struct stat file;
    if (::fstat(fd_, &file) == 0) {
        std::lock_guard<std::mutex> guard(ownLock);
        // Drops the matching own-slot entry. Closing the descriptor is what frees the byte for
        // other copies.
        ownSlots().removeIf([&](const OwnSlot &s) { return s.device == file.st_dev && s.inode == file.st_ino && s.slot == slot_; });
    }
    ::close(fd_);
    fd_ = -1;
    slot_ = 0;
}

ReplacementGate::~ReplacementGate() { open(); }

int ReplacementGate::close(const QString &folder, QString *error)
{
    // Opens any gate held before, so one object never holds two.
    open();
    if (SharedServices *shared = StorageEngine::of(folder).services())
        return shared->closeGate(folder, server_, error);
    const int fd = openLockFile(folder, error);
    if (fd < 0)
        return -1;
    // A copy holds the gate only while it takes its byte: a moment.
    bool gate = false;
    // Waits about two seconds in all (200 attempts, 10 ms apart), but gives up at once on any
    // failure other than busy.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (FileByteLock::set(fd, F_WRLCK, Gate)) {
            gate = true;
            break;
        }
        if (!FileByteLock::busy()) {
            if (error)
                *error = lockError(folder);
            ::close(fd);
            return -1;
        }
        ::usleep(10000);
    }
    struct stat file;
    // The slots are counted even when the gate could not be taken.
    const int others = ::fstat(fd, &file) == 0 ? heldByOthers(fd, file, FirstSlot, Slots) : -1;
    if (others < 0) {
        if (error)
            *error = lockError(folder);
        ::close(fd);
        return -1;
    }
    if (!gate) {
        // Still held after a while: a copy coming in stands in the way.
        ::close(fd);
        // Without the gate, the descriptor is closed and at least 1 is returned, so the caller
        // sees something in the way.
        return others > 0 ? others : 1;
    }
    // Keeping the descriptor keeps the write lock on the gate until open() closes it.
    fd_ = fd;
    return others;
}

void ReplacementGate::open()
{
    server_.reset();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}
