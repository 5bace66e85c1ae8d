/*
 * Writes a job to a scratch file beside the target using POSIX calls. Bytes are collected in
 * pending_ and written out each time the buffer reaches kBlock. finishJob drains the rest, syncs,
 * closes and renames the scratch file over the target. Every failure goes through fail, which
 * discards the scratch file (closing and unlinking it) and sets the error string. start must come
 * before any put or write; close and the destructor discard a job that was never finished.
 */
#include "printing/AsideFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Converts to the local 8-bit file-name encoding the system calls expect.
QByteArray native(const QString &path) { return QFile::encodeName(path); }

// Every byte, through short writes and interruptions; false with errno set.
bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 is reported as ENOSPC, so the caller still gets a cause it can
        // name.
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

AsideFile::AsideFile(const QString &target, QObject *parent) : PrinterJobDevice(parent), target_(target)
{
    const QFileInfo info(target);
    // The pid in the name keeps two processes writing the same target from sharing a scratch file.
    // Keeping the file in the same folder lets rename replace the target within one file system.
    scratch_ = info.dir().filePath(QStringLiteral(".%1.%2.tmp").arg(info.fileName()).arg(QCoreApplication::applicationPid()));
}

AsideFile::~AsideFile() { discard(); }

QString AsideFile::cause(int errnum)
{
    switch (errnum) {
    case ENOSPC: return QStringLiteral("disco cheio");
    case EDQUOT: return QStringLiteral("cota de disco esgotada");
    case EFBIG: return QStringLiteral("arquivo maior que o limite permitido");
    case EACCES:
    case EPERM: return QStringLiteral("acesso negado");
    case EROFS: return QStringLiteral("disco protegido contra gravação");
    case ENOENT: return QStringLiteral("pasta não encontrada");
    case EIO: return QStringLiteral("erro de leitura ou gravação no disco");
    case EISDIR: return QStringLiteral("o nome é de uma pasta");
    default: return QStringLiteral("erro do sistema %1 (%2)").arg(errnum).arg(QString::fromLocal8Bit(std::strerror(errnum)));
    }
}

// The scratch file is discarded before the error is set. fail always returns false, so callers can
// write "return fail(...)".
bool AsideFile::fail(const QString &what, const QString &file, int errnum)
{
    discard();
    setErrorString(QStringLiteral("%1 %2: %3").arg(what, file, cause(errnum)));
    return false;
}

void AsideFile::discard()
{
    pending_.clear();
    // The unlink happens only while the descriptor is open. After finishJob sets fd_ to -1, the
    // renamed file is never removed by discard.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(native(scratch_).constData());
    }
}

bool AsideFile::start(bool append)
{
    // Any earlier unfinished scratch file is dropped first.
    close();
    struct stat info;
    const bool exists = ::stat(native(target_).constData(), &info) == 0;
    // The scratch file takes the target's permission bits, so the renamed file keeps them. A new
    // target gets 0666, reduced by the umask.
    fd_ = ::open(native(scratch_).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, exists ? (info.st_mode & 07777) : 0666);
    if (fd_ < 0)
        return fail(QStringLiteral("Não foi possível criar"), scratch_, errno);
    if (append && exists) {
        const int in = ::open(native(target_).constData(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
            return fail(QStringLiteral("Não foi possível ler"), target_, errno);
        QByteArray block(kBlock, Qt::Uninitialized);
        for (;;) {
            const ssize_t n = ::read(in, block.data(), size_t(block.size()));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 || (n > 0 && !writeAll(fd_, block.constData(), n))) {
                // errno is saved before ::close, which may change it.
                const int error = errno;
                ::close(in);
                return n < 0 ? fail(QStringLiteral("Não foi possível ler"), target_, error)
                             : fail(QStringLiteral("Não foi possível gravar"), target_, error);
            }
            if (n == 0)
                break;
        }
        ::close(in);
    }
    // Unbuffered makes QIODevice hand each write straight to writeData, and so to put's own
    // buffering.
    return open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 AsideFile::writeData(const char *data, qint64 size)
{
    return put(data, qsizetype(size)) ? size : -1;
}

bool AsideFile::drain()
{
    // On failure, fail closes the descriptor, so every later put returns false at once.
    if (!writeAll(fd_, pending_.data(), qsizetype(pending_.size())))
        return fail(QStringLiteral("Não foi possível gravar"), target_, errno);
    pending_.clear();
    return true;
}

// Returns false when start never succeeded or an earlier failure already discarded the scratch
// file.
bool AsideFile::finishJob()
{
    if (fd_ < 0)
        return false;
    if (!drain())
        return false;
    // Syncing before the rename means the target's name never points at bytes still only in
    // memory.
    if (::fsync(fd_) != 0)
        return fail(QStringLiteral("Não foi possível gravar"), target_, errno);
    if (::close(fd_) != 0) {
        // The descriptor is gone even when close fails. Since discard unlinks only while fd_ is
        // open, the scratch file is removed here by hand.
        fd_ = -1;
        const int error = errno;
        ::unlink(native(scratch_).constData());
        return fail(QStringLiteral("Não foi possível gravar"), target_, error);
    }
    fd_ = -1;
    if (std::rename(native(scratch_).constData(), native(target_).constData()) != 0) {
        const int error = errno;
        ::unlink(native(scratch_).constData());
        return fail(QStringLiteral("Não foi possível substituir"), target_, error);
    }
    // fd_ is already -1, so only the device's open state is cleared.
    QIODevice::close();
    return true;
}

void AsideFile::close()
{
    discard();
    if (isOpen())
        QIODevice::close();
}
