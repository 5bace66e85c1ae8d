/*
 * Keeps a crash journal for restores that replace several files under a data root, and settles
 * restores that were interrupted. begin writes each target, marked by whether an old file existed,
 * into a locked journal named by process id and a random tag; mark appends state lines; finish
 * removes the journal while still holding it. Each target has a staged copy (.rxpart) and a
 * set-aside old file (.rxold) carrying that tag. recoverAll takes every journal nobody holds,
 * rejects names outside the root, can close the folders' gates, and then either drops the
 * set-aside files (done) or rolls the targets back in reverse order.
 */
#include "core/RestoreJournal.h"

#include "core/FileByteLock.h"
#include "core/RunningCopies.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>
#include <memory>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A journal is named Prefix + tag + Suffix, for example "Restauracao.1234-0000abcd.rxj", and tagOf
// strips both ends to recover the tag.
const QString Prefix = QStringLiteral("Restauracao.");
const QString Suffix = QStringLiteral(".rxj");
const QByteArray Swapping = "trocando";
const QByteArray Done = "concluido";

QString journalOf(const QString &table) { return table + QStringLiteral("-journal"); }

bool present(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links, so a dangling link would otherwise count as absent and be left
    // behind.
    return info.exists() || info.isSymLink();
}

bool renamePath(const QString &from, const QString &to)
{
    // POSIX rename replaces an existing destination in one step, whereas QFile::rename refuses
    // when the destination exists.
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

RestoreJournal::Target targetOf(const QString &path, bool hadOld, const QString &tag)
{
    // For path "d/t.db" and tag "7-0a", the staged copy is "d/t.db.rxpart.7-0a" and the set-aside
    // old file is "d/t.db.rxold.7-0a".
    return {path, hadOld, path + QStringLiteral(".rxpart.") + tag, path + QStringLiteral(".rxold.") + tag};
}

QString tagOf(const QString &journalName) { return journalName.mid(Prefix.size(), journalName.size() - Prefix.size() - Suffix.size()); }

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        // Interrupted writes are retried; a zero-byte write counts as failure so the loop cannot
        // stall.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    // fsync makes each state line durable before the caller goes on to the step it records.
    return ::fsync(fd) == 0;
}

// relative names a file inside root: no absolute path, no "..", and the
// nearest folder of it that exists is inside root once links are followed.
QString insideRoot(const QString &root, const QString &relative)
{
    // Backslashes are refused as well, so a name cannot be read differently on another platform.
    if (relative.isEmpty() || QDir::isAbsolutePath(relative) || relative.contains(QLatin1Char('\\')))
        return {};
    const QStringList parts = relative.split(QLatin1Char('/'));
    for (const QString &part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return {};
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty())
        return {};
    const QString path = QDir(root).filePath(relative);
    QFileInfo folder(QFileInfo(path).absolutePath());
    // Climbs to the nearest existing folder, stopping at the root or the file-system root, because
    // the target's own folder may not exist yet.
    while (!folder.exists() && folder.absoluteFilePath() != QFileInfo(root).absoluteFilePath() && !folder.isRoot())
        folder.setFile(folder.absolutePath());
    const QString canonical = folder.canonicalFilePath();
    // The trailing '/' keeps a sibling such as "/data2" from passing as inside "/data".
    if (canonical != canonicalRoot && !canonical.startsWith(canonicalRoot + QLatin1Char('/')))
        return {};
    // The file itself may be a link only to be removed or renamed, never followed.
    return path;
}

struct Read
{
    QList<RestoreJournal::Target> targets;
    bool swapping = false;
    bool done = false;
    QString refused; // the line that names something outside the root
};

Read parse(const QString &root, const QString &tag, const QByteArray &text)
{
    Read read;
    for (const QByteArray &line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        if (line == Swapping) {
            read.swapping = true;
        } else if (line == Done) {
            read.done = true;
        } else if (line.size() >= 3 && line[1] == '\t' && (line[0] == '0' || line[0] == '1')) {
            const QString relative = QString::fromUtf8(line.mid(2));
            const QString path = insideRoot(root, relative);
            if (path.isEmpty()) {
                // Parsing stops at the first bad line, and recoverAll then leaves the whole
                // journal untouched.
                read.refused = relative;
                return read;
            }
            read.targets.append(targetOf(path, line[0] == '1', tag));
        } else {
            read.refused = QString::fromUtf8(line);
            return read;
        }
    }
    return read;
}

} // namespace

RestoreJournal::~RestoreJournal() { finish(); }

bool RestoreJournal::begin(const QString &root, const QStringList &targets, const QList<bool> &hadOld)
{
    // A second begin on the same object first drops the earlier journal.
    finish();
    // The tag is the pid plus eight hex digits of system randomness, so concurrent restores never
    // share file names.
    const QString tag = QStringLiteral("%1-%2").arg(QCoreApplication::applicationPid()).arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    const QDir dir(root);
    QByteArray text;
    QList<Target> list;
    // hadOld is indexed in step with targets and must be at least as long.
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const QString relative = dir.relativeFilePath(targets[i]);
        // Any target outside the root aborts before any file is created.
        if (insideRoot(root, relative).isEmpty())
            return false;
        text += (hadOld[i] ? "1\t" : "0\t") + relative.toUtf8() + '\n';
        list.append(targetOf(targets[i], hadOld[i], tag));
    }
    // Written and locked under a scratch name, then renamed: nobody ever
    // sees the journal unheld while this restore lives.
    const QString path = dir.filePath(Prefix + tag + Suffix);
    const QString scratch = path + QStringLiteral(".tmp");
    // O_EXCL and O_NOFOLLOW keep it from reusing an existing file or following a planted link.
    const int fd = ::open(QFile::encodeName(scratch).constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return false;
    // Lock, write, fsync and rename must happen in this order; on any failure the scratch file is
    // unlinked and no journal exists.
    if (!FileByteLock::set(fd, F_WRLCK) || !writeAll(fd, text) || !renamePath(scratch, path)) {
        ::unlink(QFile::encodeName(scratch).constData());
        ::close(fd);
        return false;
    }
    fd_ = fd;
    path_ = path;
    targets_ = list;
    return true;
}

// False when no journal is open. The line is appended because the descriptor already sits at the
// end after begin's write.
bool RestoreJournal::mark(const char *state) { return fd_ >= 0 && writeAll(fd_, QByteArray(state) + '\n'); }

void RestoreJournal::finish()
{
    if (fd_ < 0)
        return;
    // Removed while still held, so nobody takes it for a dead restore's.
    ::unlink(QFile::encodeName(path_).constData());
    ::close(fd_);
    fd_ = -1;
    path_.clear();
    targets_.clear();
}

void RestoreJournal::rollBack(const Target &t, bool swapping)
{
    // Whether a staged copy existed is noted before it is deleted, since the branch below depends
    // on it.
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
    // A -journal companion set aside with the old file is moved back beside the target.
    if (present(journalOf(t.aside)))
        renamePath(journalOf(t.aside), journalOf(t.target));
}

void RestoreJournal::discardOld(const Target &t)
{
    // Once a restore is done, leftover staged copies, the old files and their -journal companions
    // are dropped.
    QFile::remove(t.part);
    QFile::remove(t.aside);
    QFile::remove(journalOf(t.aside));
}

QStringList RestoreJournal::journals(const QString &root)
{
    QStringList found;
    // System and Hidden are included so special files and dangling links that match the pattern
    // are still found.
    for (const QString &name : QDir(root).entryList({Prefix + QLatin1Char('*') + Suffix}, QDir::Files | QDir::System | QDir::Hidden))
        found << QDir(root).filePath(name);
    return found;
}

namespace {

// Closes the gate of every existing folder the targets stand in; empty when
// all are closed with no other copy inside, else why not (the gates then
// open again).
QString closeGates(const QList<RestoreJournal::Target> &targets, std::vector<std::unique_ptr<ReplacementGate>> &closed)
{
    QStringList folders;
    for (const RestoreJournal::Target &t : targets) {
        const QString folder = QFileInfo(t.target).absolutePath();
        if (!folders.contains(folder) && QFileInfo(folder).isDir())
            folders << folder;
    }
    for (const QString &folder : folders) {
        auto gate = std::make_unique<ReplacementGate>();
        QString error;
        // close returns how many others have the folder open, or a negative number with error
        // filled in.
        const int others = gate->close(folder, &error);
        if (others != 0) {
            // Destroying the gates already closed reopens them, so a refusal leaves no folder
            // shut.
            closed.clear();
            if (others < 0)
                return error;
            const QString who = others == 1 ? QStringLiteral("há 1 computador") : QStringLiteral("há %1 computadores").arg(others);
            return QStringLiteral("%1 com a pasta %2 aberta").arg(who, QDir::toNativeSeparators(folder));
        }
        closed.push_back(std::move(gate));
    }
    return QString();
}

} // namespace

bool RestoreJournal::recoverAll(const QString &root, QStringList *report, Gates gates)
{
    bool settled = true;
    const auto say = [&](const QString &line) {
        if (report)
            *report << line;
    };
    // A journal killed before it was complete named nothing yet swapped.
    for (const QString &name : QDir(root).entryList({Prefix + QLatin1Char('*') + Suffix + QStringLiteral(".tmp")}, QDir::Files | QDir::Hidden)) {
        const QByteArray scratch = QFile::encodeName(QDir(root).filePath(name));
        const int fd = ::open(scratch.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        // The lock is granted only when the scratch file's writer is gone, so a begin still in
        // progress keeps its file.
        if (fd >= 0 && FileByteLock::set(fd, F_WRLCK))
            ::unlink(scratch.constData());
        if (fd >= 0)
            ::close(fd);
    }
    for (const QString &path : journals(root)) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            // Another process removed it between listing and opening; nothing to settle.
            if (errno == ENOENT)
                continue;
            settled = false;
            say(QStringLiteral("Restauração interrompida: não foi possível abrir %1").arg(QDir::toNativeSeparators(path)));
            continue;
        }
        struct stat held, named;
        // A refused lock means a live process holds the journal; a non-regular file is reported
        // the same way and left alone.
        if (!FileByteLock::set(fd, F_WRLCK) || ::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            settled = false;
            say(QStringLiteral("Restauração em andamento em outro processo: %1").arg(QDir::toNativeSeparators(path)));
            continue;
        }
        // Another computer may have settled and removed it meanwhile.
        if (::lstat(QFile::encodeName(path).constData(), &named) != 0 || named.st_ino != held.st_ino || named.st_dev != held.st_dev) {
            ::close(fd);
            // The name now points elsewhere, or nowhere, so this descriptor's journal is no longer
            // the one to settle.
            continue;
        }
        QFile file;
        QByteArray text;
        // DontCloseHandle keeps the descriptor, and its lock, open after the QFile is closed.
        if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            text = file.readAll();
        file.close();
        const Read read = parse(root, tagOf(QFileInfo(path).fileName()), text);
        if (!read.refused.isEmpty()) {
            ::close(fd);
            settled = false;
            say(QStringLiteral("Diário de restauração recusado (nomeia arquivo fora da pasta de dados: %1): %2")
                    .arg(read.refused, QDir::toNativeSeparators(path)));
            continue;
        }
        // Nobody may be working in the files while they are swapped.
        std::vector<std::unique_ptr<ReplacementGate>> closed;
        // With Gates::Close, a folder still open elsewhere postpones this journal and leaves every
        // file as it is.
        if (gates == Gates::Close) {
            if (const QString open = closeGates(read.targets, closed); !open.isEmpty()) {
                ::close(fd);
                settled = false;
                say(QStringLiteral("Restauração interrompida aguarda: %1. %2").arg(open, QDir::toNativeSeparators(path)));
                continue;
            }
        }
        if (read.done) {
            for (const Target &t : read.targets)
                discardOld(t);
            say(QStringLiteral("Restauração interrompida foi concluída: %1").arg(QDir::toNativeSeparators(path)));
        } else {
            // Reverse order undoes the most recently listed target first.
            for (auto t = read.targets.crbegin(); t != read.targets.crend(); ++t)
                rollBack(*t, read.swapping);
            say(QStringLiteral("Restauração interrompida foi desfeita: %1").arg(QDir::toNativeSeparators(path)));
        }
        ::unlink(QFile::encodeName(path).constData());
        ::close(fd);
    }
    // False when any journal was left unsettled; the report lines say why.
    return settled;
}
