/*
 * Reads an old table in a forked child process that streams framed data back through a pipe, so a
 * crash or oversized allocation in the table library ends only the child. The parent polls the
 * pipe under a silence timeout and feeds the bytes to Frames. Frames checks the frame order (one
 * header, no more records than it declares, then an empty end) and hands the header and records to
 * the sink. read() returns an empty string on success, or else the first reason found in this
 * order: a stream error, a failure frame, the child's exit status, an incomplete stream.
 */
#include "ParadoxChild.h"
#include "ParadoxFile.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace RecordStream;

// The child, killed and reaped when the reading stops early for any reason.
class Child
{
public:
    // Owns the child's pid and the read end of the pipe from the fork until read() returns.
    explicit Child(pid_t pid, int fd) : pid_(pid), fd_(fd) {}
    ~Child()
    {
        // If read() returns before wait() (timeout, stream error), the destructor closes the pipe
        // and kills and reaps the child, so no zombie is left. After wait() pid_ is -1 and only
        // the pipe is closed.
        if (fd_ >= 0)
            ::close(fd_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    int fd() const { return fd_; }
    int wait()
    {
        int status = 0;
        // waitpid is retried when a signal interrupts it, so the status is not lost.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_;
    int fd_;
};

void limitChild()
{
    // What the library or the C library say on their way down (a warning, a
    // stack guard's abort, which would go to the terminal itself) is not the
    // user's to read: the reason comes back through the pipe or the status.
    ::setenv("LIBC_FATAL_STDERR_", "1", 1);
    // Only the child's stderr goes to /dev/null; the parent's is untouched.
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
    // A crashing child leaves no core file behind.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
#if !defined(__SANITIZE_ADDRESS__) && !(defined(__has_feature) && __has_feature(address_sanitizer))
    // A damaged header can state any size; the library would try to allocate it.
    const rlimit memory{rlim_t(2) << 30, rlim_t(2) << 30};
    ::setrlimit(RLIMIT_AS, &memory);
#endif
}

QString endedBadly(int status)
{
    // A child stopped by a signal is reported with its number and the system's name for it;
    // otherwise the exit code is given.
    if (WIFSIGNALED(status))
        return QString::fromUtf8("a leitura da tabela parou (sinal %1: %2)")
            .arg(WTERMSIG(status))
            .arg(QString::fromLocal8Bit(::strsignal(WTERMSIG(status))));
    return QString::fromUtf8("a leitura da tabela terminou com o código %1").arg(WEXITSTATUS(status));
}

} // namespace

QString ParadoxChild::read(const QString &dbPath, const QString &mbPath, const Sink &sink, int silenceSeconds)
{
    const QByteArray db = QFile::encodeName(dbPath);
    const QByteArray mb = QFile::encodeName(mbPath);
    int fds[2];
    // O_CLOEXEC keeps the pipe ends from leaking into any program the parent starts later.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return QString::fromUtf8("não foi possível criar o processo de leitura");
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return QString::fromUtf8("não foi possível criar o processo de leitura");
    }
    // The child closes the read end, limits itself and exits with the stream's result as its
    // status. _exit skips the atexit handlers and stdio buffers inherited from the parent.
    if (pid == 0) {
        ::close(fds[0]);
        limitChild();
        ::_exit(ParadoxFile::stream(db.constData(), mb.isEmpty() ? nullptr : mb.constData(), fds[1]));
    }
    ::close(fds[1]);
    // From here Child owns the pid and the read end, so each return below cleans up the child.
    Child child(pid, fds[0]);

    Frames frames(sink);
    char buffer[1 << 16];
    try {
        for (;;) {
            pollfd p{child.fd(), POLLIN, 0};
            // The timeout counts silence, not total time: each block restarts it, so a slow but
            // steady read is not stopped.
            const int ready = ::poll(&p, 1, silenceSeconds * 1000);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0)
                return QString::fromUtf8("a leitura não respondeu em %1 s").arg(silenceSeconds);
            const ssize_t n = ::read(child.fd(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            // End of file (the child closed its end) or a read error ends the loop; the status and
            // Frames then decide the result.
            if (n <= 0)
                break;
            frames.feed(buffer, n);
        }
    } catch (const StreamError &e) {
        // A StreamError from Frames or from the sink's callbacks returns its reason at once, and
        // the Child destructor kills the child.
        return e.reason;
    }
    const int status = child.wait();
    // A failure frame from the child is checked before the exit status because it carries the
    // reason in words.
    if (!frames.failure().isEmpty())
        return frames.failure();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return endedBadly(status);
    // outcome() is empty only when the end frame arrived and no bytes were left over.
    return frames.outcome();
}

void ParadoxChild::Frames::feed(const char *data, qsizetype size)
{
    reader_.feed(data, size);
    Kind kind;
    QByteArray payload;
    // next() is called until it returns false. outcome() checks any bytes left in reader_.
    while (reader_.next(&kind, &payload)) {
        // Any frame after the end frame or a failure frame is a protocol error.
        if (ended_ || !failure_.isEmpty())
            throw StreamError{QStringLiteral("dados após o fim")};
        if (kind == Failure) {
            // Only the first 300 bytes of the child's reason are kept.
            failure_ = QString::fromUtf8(payload.left(300));
        } else if (kind == Header) {
            if (haveHeader_)
                throw StreamError{QStringLiteral("cabeçalho repetido")};
            header_ = parseHeader(payload);
            haveHeader_ = true;
            sink_.header(header_);
        } else if (!haveHeader_) {
            throw StreamError{QStringLiteral("registro antes do cabeçalho")};
        } else if (kind == Record) {
            // The record count is checked against the header before parsing, so a child cannot
            // send more rows than it declared.
            if (++records_ > header_.records)
                throw StreamError{QStringLiteral("mais registros do que o cabeçalho declara")};
            parseRecord(payload, int(header_.fields.size()), values_);
            sink_.record(values_);
        } else {
            // The end frame must be empty and come exactly after the declared count. With 5
            // records declared, an end after 4 is refused.
            if (payload.size() != 0 || records_ != header_.records)
                throw StreamError{QStringLiteral("fim antes do último registro")};
            ended_ = true;
        }
    }
}

QString ParadoxChild::Frames::outcome() const
{
    if (!failure_.isEmpty())
        return failure_;
    // Without an end frame, or with bytes left that never formed a frame, the read counts as
    // incomplete.
    if (!ended_ || !reader_.empty())
        return QString::fromUtf8("leitura incompleta");
    return QString();
}
