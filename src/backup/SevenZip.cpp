/*
 * Drives the 7zz program through ProcessRunner. Each public call builds an argument list ending in
 * "--" and the archive's absolute path, and run starts the process, stores a message for the user
 * in error_ on failure and hands back standard output. entries parses a technical listing with
 * SevenZipListing, and list splits it into files and folders. extract can give run a callback
 * whose false answer stops 7-Zip once the output folder holds more than a byte limit. run clears
 * error_ first, so errorText speaks of the last call only.
 */
#include "backup/SevenZip.h"

#include "core/ProcessRunner.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>

QString SevenZip::locate(const QString &exeDir)
{
    // A copy shipped beside the executable wins over one on the path.
    const QFileInfo beside(QDir(exeDir).filePath(QStringLiteral("7z/7zz")));
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    return QStandardPaths::findExecutable(QStringLiteral("7zz"));
}

bool SevenZip::run(const QStringList &arguments, const QString &workingDir, QByteArray *output, const std::function<bool()> &keepGoing)
{
    error_.clear();
    // With keepGoing the run is watched through the callback; without it the plain run is used.
    const ProcessResult result = keepGoing ? Processes::runWatched(program_, arguments, workingDir, keepGoing)
                                           : Processes::run(program_, arguments, workingDir, true);
    if (!result.started) {
        error_ = QStringLiteral("Não foi possível executar o 7-Zip: ") + result.errorText;
        return false;
    }
    if (!result.finished || result.exitCode != 0) {
        // 1 is a warning (a file it could not read), 2 a fatal error: either
        // way the archive is not the one asked for.
        error_ = QStringLiteral("O 7-Zip terminou com erro (código %1).").arg(result.exitCode);
        // 7-Zip's standard error is added on a new line, cut to 400 characters.
        const QString detail = QString::fromLocal8Bit(result.errorOutput).trimmed();
        if (!detail.isEmpty())
            error_ += QStringLiteral("\r\n") + detail.left(400);
        return false;
    }
    if (output)
        *output = result.output;
    return true;
}

bool SevenZip::add(const QString &archive, const QString &folder, const QStringList &names)
{
    // -spd turns off wildcard matching so names are taken literally, "--" keeps a name beginning
    // with "-" from being read as a switch, -y answers every prompt yes and -bd hides the progress
    // indicator.
    QStringList arguments{QStringLiteral("a"), QStringLiteral("-t7z"), QStringLiteral("-bd"), QStringLiteral("-y"), QStringLiteral("-spd"), QStringLiteral("--"), QFileInfo(archive).absoluteFilePath()};
    arguments += names;
    return run(arguments, folder);
}

bool SevenZip::entries(const QString &archive, QList<SevenZipListing::Entry> *entries)
{
    // Only the 7z format: other formats (gzip, for one) may state no size, or a wrong one.
    QByteArray output;
    // -slt prints one "key = value" line per property and -ba drops the headers and totals,
    // leaving only entries for the parser.
    if (!run({QStringLiteral("l"), QStringLiteral("-t7z"), QStringLiteral("-slt"), QStringLiteral("-ba"), QStringLiteral("--"),
              QFileInfo(archive).absoluteFilePath()},
             {}, &output))
        return false;
    SevenZipListing::Listing listing = SevenZipListing::parse(output);
    // A listing with any line the parser cannot place is refused whole, not used in part.
    if (!listing.whole) {
        error_ = QStringLiteral("A lista de conteúdo do 7-Zip não pôde ser lida.");
        return false;
    }
    *entries = std::move(listing.entries);
    return true;
}

bool SevenZip::list(const QString &archive, QStringList *files, QStringList *folders)
{
    QList<SevenZipListing::Entry> all;
    if (!entries(archive, &all))
        return false;
    // The lists are cleared only once the listing succeeded, so a failure leaves them as they
    // were.
    files->clear();
    if (folders)
        folders->clear();
    for (const SevenZipListing::Entry &e : std::as_const(all)) {
        if (!e.folder)
            files->append(e.path);
        else if (folders)
            folders->append(e.path);
    }
    return true;
}

namespace {

qint64 bytesUnder(const QString &folder)
{
    qint64 total = 0;
    // Hidden and system files in every subfolder count too, so nothing written escapes the sum.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

} // namespace

bool SevenZip::extract(const QString &archive, const QString &folder, const QStringList &entries, qint64 limit)
{
    QStringList arguments{QStringLiteral("x"), QStringLiteral("-t7z"), QStringLiteral("-y"), QStringLiteral("-bd"), QStringLiteral("-spd"),
                          QStringLiteral("-o") + folder, QStringLiteral("--"), QFileInfo(archive).absoluteFilePath()};
    arguments += entries;
    // A negative limit means the run is not watched.
    if (limit < 0)
        return run(arguments, {});
    // The sizes were checked in the listing; an archive whose decoder writes
    // more than it states is stopped while it writes, not once the disk is full.
    bool over = false;
    const bool done = run(arguments, {}, nullptr, [&] {
        // Each call sums the whole folder again; returning false stops 7-Zip.
        over = bytesUnder(folder) > limit;
        return !over;
    });
    // Checked once more after a successful run, since the last watch may come before the final
    // writes; a limit of 1000 with 1200 bytes written fails either way.
    if (over || (done && bytesUnder(folder) > limit)) {
        error_ = QStringLiteral("O backup descompactado passa do tamanho que declara (%1 bytes). Restauração cancelada.").arg(limit);
        return false;
    }
    return done;
}
