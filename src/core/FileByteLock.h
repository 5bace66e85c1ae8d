#pragma once

#include <cerrno>
#include <cstring>
#include <fcntl.h>

// Open-file-description byte locks (F_OFD_SETLK): they belong to the open
// file, so two opens conflict even inside one process, and the kernel drops
// them with the process, so a killed holder leaves nothing held.
namespace FileByteLock {

namespace detail {

// One fcntl lock command on [start, start + length), retried across signals;
// `lock` comes back as the kernel left it.
inline int call(int fd, int command, struct flock &lock, short type, off_t start, off_t length)
{
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    int result;
    do
        result = ::fcntl(fd, command, &lock);
    while (result != 0 && errno == EINTR);
    return result;
}

} // namespace detail

// true: taken (or released, for F_UNLCK); false with errno set otherwise.
inline bool set(int fd, short type, off_t start = 0, off_t length = 1)
{
    struct flock lock;
    return detail::call(fd, F_OFD_SETLK, lock, type, start, length) == 0;
}

// The lock could not be taken because another open file holds it.
inline bool busy() { return errno == EAGAIN || errno == EACCES; }

// Whether another open file holds a byte of [start, start + length) that
// would stop a lock of `type` there, without taking anything: 1 held, 0 free,
// -1 with errno set when the kernel cannot say. Locks of this same open file
// never count; those of other opens in this process do.
inline int held(int fd, off_t start, off_t length, short type = F_WRLCK)
{
    struct flock lock;
    if (detail::call(fd, F_OFD_GETLK, lock, type, start, length) != 0)
        return -1;
    return lock.l_type == F_UNLCK ? 0 : 1;
}

} // namespace FileByteLock
