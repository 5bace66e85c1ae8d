#pragma once

#include <cerrno>
#include <cstring>
#include <fcntl.h>

// Open-file-description byte locks (F_OFD_SETLK): they belong to the open
// file, so two opens conflict even inside one process, and the kernel drops
// them with the process, so a killed holder leaves nothing held.
namespace FileByteLock {

// true: taken (or released, for F_UNLCK); false with errno set otherwise.
inline bool set(int fd, short type, off_t start = 0, off_t length = 1)
{
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    int result;
    do
        result = ::fcntl(fd, F_OFD_SETLK, &lock);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// The lock could not be taken because another open file holds it.
inline bool busy() { return errno == EAGAIN || errno == EACCES; }

} // namespace FileByteLock
