// BackupJob: the steps around either kind of archive, the 7-Zip backup and
// restore, and what an archive says of itself.
#include "backup/BackupJob.h"

#include "backup/ArchiveName.h"
#include "backup/Backup.h"
#include "backup/BackupError.h"
#include "backup/BackupIdFile.h"
#include "backup/BackupJobFiles.h"
#include "backup/BackupReader.h"
#include "backup/BackupScratch.h"
#include "backup/BackupSources.h"
#include "backup/RestoreSwap.h"
#include "backup/RestoreWorkFolder.h"
#include "backup/ServerBackup.h"
#include "backup/SevenZip.h"
#include "backup/StoredPath.h"
#include "core/AppCodes.h"
#include "core/Clock.h"
#include "core/DataDictionaryRestore.h"
#include "storage/DbError.h"
#include "storage/PathCase.h"
#include "storage/Table.h"
#include "storage/TableFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStorageInfo>

#include <algorithm>
#include <memory>
#include <unistd.h>

using namespace BackupJobFiles;

namespace {

// Files that belong to a running program, never to a backup: the backup
// marker, record-lock files and rollback journals.
bool isSideFile(const QString &name)
{
    // Matching ignores case: "TRAVA.BKP", "x.LCK" and "TbCli.db-journal" are all side files.
    return name.compare(QLatin1String("Trava.bkp"), Qt::CaseInsensitive) == 0 || name.endsWith(QLatin1String(".lck"), Qt::CaseInsensitive)
           || name.endsWith(QLatin1String("-journal"), Qt::CaseInsensitive);
}

bool isLayout(const QString &name)
{
    // Report layout suffixes, compared in lower case. The 7-Zip restore keeps such files out of
    // the top-level table files it restores.
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == QLatin1String("rnf") || suffix == QLatin1String("rft") || suffix == QLatin1String("rdp");
}

// A write a killed program left behind is played back before the file is
// copied, or the copy would hold half of it.
void settle(const QString &file)
{
    // Only a ".db" file with a "-journal" beside it is recovered; every other file is copied as it
    // is.
    if (file.endsWith(QLatin1String(".db"), Qt::CaseInsensitive) && QFileInfo::exists(file + QStringLiteral("-journal")))
        TableFile::recoverJournal(file);
}

// Every file below root/folder as "folder/relative", side files left out,
// links (never followed) into links.
QStringList filesBelow(const QString &root, const QString &folder, QStringList *links)
{
    QStringList files;
    const QDir base(root);
    // Hidden and system entries are included. QDirIterator does not follow symbolic links unless
    // asked to.
    QDirIterator it(base.filePath(folder), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Links are tested before the file-type test, so a link to a file is reported instead of
        // copied.
        if (RestoredFile::isLink(path)) {
            *links << path;
            continue;
        }
        if (!it.fileInfo().isFile() || isSideFile(it.fileName()))
            continue;
        settle(path);
        // Paths are relative to root: with root "/d/Tabelas", the file "/d/Tabelas/005/TbCli.db"
        // is listed as "005/TbCli.db".
        files << base.relativeFilePath(path);
    }
    return files;
}

qint64 freeBytes(const QString &folder)
{
    QString at = folder;
    // Climbs to the nearest existing parent, so a folder still to be made reports the space of the
    // disk it will live on. The climb stops where absolutePath no longer changes.
    while (!QFileInfo::exists(at) && at != QFileInfo(at).absolutePath())
        at = QFileInfo(at).absolutePath();
    return QStorageInfo(at).bytesAvailable();
}

// The folders a backup writes its identification file in, and a
// description reads one out of an archive.
const QString IdPrefix = QStringLiteral("id.");
// What earlier versions named those folders ("id-" and six letters or digits).
const QString OldIdPrefix = QStringLiteral("id-");
// The folders a backup of a server installation copies its tables in.
const QString CopyPrefix = QStringLiteral("copia.");

QString workBase()
{
    // A default TBackupFile gives the same temporary folder the older kind uses. mkpath creates it
    // when missing.
    const QString base = TBackupFile().temporaryFolder();
    QDir().mkpath(base);
    return base;
}

// The identification file inside a 7-Zip archive: under the archive's own
// base name, or, for an archive renamed since, the one ".ID" at its top.
QString idEntry(const QString &archive, const QStringList &files)
{
    const QString own = QFileInfo(BackupIdFile::sevenZipName(archive)).fileName();
    QStringList found;
    for (const QString &f : files) {
        // Only top-level names that ArchiveName accepts are candidates.
        if (f.contains(QLatin1Char('/')) || !ArchiveName::problem(f).isEmpty())
            continue;
        // The archive's own ".ID" name wins at once, compared without case.
        if (f.compare(own, Qt::CaseInsensitive) == 0)
            return f;
        if (QFileInfo(f).suffix().compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
            found << f;
    }
    // Otherwise, exactly one ".ID" at the top is taken; none or several give an empty name.
    return found.size() == 1 ? found.first() : QString();
}

} // namespace

// sourceTabelas_ starts as the installation's Tabelas folder. copyFromServer points it at a server
// snapshot.
BackupJob::BackupJob(Setup setup)
    : setup_(std::move(setup)), tabelas_(PathCase::resolve(setup_.programDir, QStringLiteral("Tabelas")) + QLatin1Char('/')),
      sourceTabelas_(tabelas_)
{
}

BackupJob::~BackupJob() = default;

void BackupJob::cancel()
{
    // The flag is checked between steps, and a running older-kind backup is told to stop as well.
    cancelled_ = true;
    if (older_)
        older_->Cancel();
}

int BackupJob::entryCode(const QString &line)
{
    bool ok = false;
    // The code is the line's first three characters: "005 Empresa" gives 5. A line not starting
    // with a number, or one reading negative such as "-12", gives 0.
    const int code = line.left(3).toInt(&ok);
    return ok && code >= 0 ? code : 0;
}

int BackupJob::dictionaryVersion(const QString &programDir)
{
    try {
        Table str;
        str.setDirectory(PathCase::resolve(programDir, QStringLiteral("Tabelas")));
        str.setTableName(QStringLiteral("TbStr"));
        str.open();
        str.first();
        // The dictionary version is ver_str of the first TbStr row. An empty table or any database
        // error gives 0.
        return str.eof() ? 0 : int(str.asInt(QStringLiteral("ver_str")));
    } catch (const DbError &) {
        return 0;
    }
}

void BackupJob::step(const QString &text, int percent)
{
    if (progress_)
        progress_(text, percent);
}

BackupJob::Outcome BackupJob::fail(const QString &text)
{
    failure_ = text;
    return Outcome::Failed;
}

bool BackupJob::prepareAll(BackupEntries &entries, const QStringList &lines, QStringList *prepared)
{
    // The global entry first: freeing its module closes every global table.
    QStringList ordered;
    for (const QString &line : lines)
        (line.startsWith(QLatin1String("000")) ? ordered.prepend(line) : ordered.append(line));
    for (const QString &line : std::as_const(ordered)) {
        const int code = entryCode(line);
        // A line whose code read as 0 but does not start with "000" is skipped, instead of being
        // taken as the global entry.
        if (code == 0 && !line.startsWith(QLatin1String("000")))
            continue;
        // A duplicate code is prepared once; only the first line for it lands in prepared.
        if (entries.codes().contains(code))
            continue;
        // The first refused entry stops the loop. The entries already prepared are released by
        // finish.
        if (!entries.prepare(code))
            return false;
        prepared->append(line);
    }
    return true;
}

BackupJob::Outcome BackupJob::finish(BackupEntries &entries, Outcome outcome)
{
    entries.release();
    step(QString(), 0);
    // A run that was cancelled after it reached Done stays Done. Any other outcome of a cancelled
    // run becomes Cancelled.
    return cancelled_ && outcome != Outcome::Done ? Outcome::Cancelled : outcome;
}

BackupJob::Outcome BackupJob::backup(const QStringList &lines, const QString &file, const QString &title)
{
    failure_.clear();
    cancelled_ = false;
    BackupEntries entries(setup_.programDir, setup_.operatorCode, setup_.workingCompany, setup_.modules);
    QStringList prepared;
    if (!prepareAll(entries, lines, &prepared))
        return finish(entries, Outcome::Refused);
    // Reached when no line yielded an entry, for example an empty list.
    if (entries.isEmpty()) {
        failure_ = QStringLiteral("Nenhum arquivo de backup disponível para o momento!");
        return finish(entries, Outcome::Refused);
    }
    Outcome outcome;
    try {
        // Table files of the work folders stay files below a server's root too.
        const ServerBackup::FilesFolder work(workBase());
        std::unique_ptr<RestoreWorkFolder> copies;
        sourceTabelas_ = tabelas_;
        // For a server installation, earlier copy folders are swept and a new one is made. The
        // tables are then snapshotted into it, and the archive reads from that snapshot.
        if (ServerBackup::isServer(tabelas_)) {
            RestoreWorkFolder::sweep(workBase(), CopyPrefix);
            copies = std::make_unique<RestoreWorkFolder>(workBase(), CopyPrefix);
            copyFromServer(entries, copies->path(), isSevenZip(file));
        }
        // A cancel during the server copy skips writing altogether. Otherwise isSevenZip on the
        // target name picks which kind is written.
        outcome = cancelled_ ? Outcome::Cancelled
                  : isSevenZip(file) ? sevenZipBackup(entries, prepared, file)
                                     : olderBackup(entries, prepared, file, title);
    } catch (const BackupError &e) {
        // When the error names a file, that name is appended after a colon.
        outcome = fail(e.file().isEmpty() ? e.text() : e.text() + QStringLiteral(": ") + e.file());
    } catch (const DbError &e) {
        outcome = fail(e.message());
    }
    // Only a completed backup stamps the companies' backup date, and it does so before the entries
    // are released.
    if (outcome == Outcome::Done)
        entries.stampBackup();
    return finish(entries, outcome);
}

void BackupJob::copyFromServer(const BackupEntries &entries, const QString &root, bool sevenZip)
{
    // The older kind never takes the postal tables: they are not copied.
    const ServerBackup::Wanted wanted = [sevenZip](const QString &name) {
        // For the older kind, a table is skipped when StoredPath excludes its name with ".db"
        // added. The 7-Zip kind takes every table.
        return sevenZip || !StoredPath::isExcludedName(name + QStringLiteral(".db"));
    };
    ServerBackup::snapshot(tabelas_, entries.codes(), root, wanted, [&](const QString &table, int done, int count) {
        // The server copy covers 0 to 5 percent: table 3 of 6 shows 5*3/6 = 2 in integer division.
        // qMax guards a count of 0.
        step(QStringLiteral("Copiando tabela do servidor: ") + table, 5 * done / qMax(count, 1));
    });
    // Every later step reads tables from the snapshot's Tabelas folder instead of the
    // installation's.
    sourceTabelas_ = root + QStringLiteral("/Tabelas/");
}

void BackupJob::placeCopies(const QList<RestoreSwap::Item> &items, const RestoreSwap::FreeSpace &freeSpace,
                            const RestoreSwap::Progress &progress)
{
    // A restore into a server installation loads the copies through ServerBackup; otherwise
    // RestoreSwap swaps the files below the program folder.
    if (ServerBackup::isServer(tabelas_))
        ServerBackup::place(setup_.programDir, items, freeSpace, progress);
    else
        RestoreSwap::run(setup_.programDir, items, freeSpace, progress);
}

BackupJob::Outcome BackupJob::sevenZipBackup(BackupEntries &entries, const QStringList &lines, const QString &file)
{
    const QString program = SevenZip::locate(setup_.exeDir);
    if (program.isEmpty())
        return fail(QStringLiteral("Arquivo de compactação de backup não existe!"));
    SevenZip zip(program);
    const QFileInfo target(file);
    if (!QDir().mkpath(target.absolutePath()))
        return fail(QStringLiteral("Não foi possível criar diretório:\n") + target.absolutePath());

    QStringList globalFiles, folders, companyFiles, reports, expected, links;
    // The sibling with report layouts keeps them in the data root's "Reports".
    const bool withReports = InstalledApplications::load(tabelas_).contains(AppCodes::codeFor(QStringLiteral("Trade.exe")));
    for (int code : entries.codes()) {
        if (code == 0) {
            // The global entry takes only the top-level files matching TableMasks, in name order.
            // Links are collected, side files are skipped, and each file is settled before it is
            // listed.
            for (const QFileInfo &info : QDir(sourceTabelas_).entryInfoList(TableMasks, QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
                if (RestoredFile::isLink(info.absoluteFilePath())) {
                    links << info.absoluteFilePath();
                    continue;
                }
                if (isSideFile(info.fileName()))
                    continue;
                settle(info.absoluteFilePath());
                globalFiles << info.fileName();
            }
            const QString reportsDir = PathCase::resolve(setup_.programDir, QStringLiteral("Reports"));
            // Report layouts are taken only when that application is installed and the folder
            // exists. They are listed relative to the program folder, as "Reports/...".
            if (withReports && QFileInfo(reportsDir).isDir())
                reports = filesBelow(setup_.programDir, QFileInfo(reportsDir).fileName(), &links);
        } else {
            folders << code3(code);
            // Company files are listed relative to sourceTabelas_, so each begins with its
            // three-digit folder.
            companyFiles += filesBelow(sourceTabelas_, code3(code), &links);
        }
    }
    // expected collects every name the finished archive must contain; it is checked after the last
    // add.
    expected += globalFiles;
    expected += companyFiles;
    expected += reports;
    BackupSources::tellSkippedLinks(links);
    // The archive's final permissions are the intersection of what BackupSources derives for the
    // table files and for the report files.
    const QFileDevice::Permissions permissions = BackupSources::archivePermissions(sourceTabelas_, globalFiles + companyFiles)
                                                 & BackupSources::archivePermissions(setup_.programDir, reports);

    // A new archive beside the target: the target is replaced only by a
    // complete, verified archive, and never added to.
    // Scratch files of backups killed earlier (each as large as a backup) go
    // first. This run's archive grows in a folder only its owner can enter,
    // named after the run's locked stem so that a later sweep finds it.
    const QString scratchPrefix = QStringLiteral(".") + target.fileName() + QLatin1Char('.');
    BackupScratch::sweep(target.absolutePath(), scratchPrefix);
    const BackupScratch scratchLock(target.absolutePath(), scratchPrefix);
    const BackupSources::PrivateFolder scratch(target.absoluteFilePath());
    if (!scratch.isValid())
        return fail(QStringLiteral("Não foi possível gravar arquivo: ") + scratch.path());
    const QString temporary = scratch.path() + QLatin1Char('/') + target.fileName();
    // Every add or listing failure is reported with what was being added and the 7-Zip tool's own
    // error text.
    const auto failed = [&](const QString &what) { return fail(QStringLiteral("Backup cancelado ou com falha!\r\n") + what + QStringLiteral("\r\n") + zip.errorText()); };

    if (!globalFiles.isEmpty()) {
        step(QStringLiteral("Compactando arquivos padrões"), 10);
        // Each group is added to the same temporary archive in turn, so the archive grows across
        // the calls.
        if (!zip.add(temporary, sourceTabelas_, globalFiles))
            return failed(QStringLiteral("Arquivos padrões"));
    }
    for (qsizetype i = 0; i < folders.size(); ++i) {
        // A cancel between companies returns at once; the target has not yet been replaced.
        if (cancelled_)
            return Outcome::Cancelled;
        QStringList names;
        for (const QString &f : std::as_const(companyFiles))
            if (f.startsWith(folders[i] + QLatin1Char('/')))
                names << f;
        if (names.isEmpty())
            continue;
        // Companies cover 20 to 80 percent: the third of four (i = 2) shows 20 + 60*2/4 = 50.
        step(QStringLiteral("Compactando empresa ") + folders[i], 20 + int(60 * i / folders.size()));
        if (!zip.add(temporary, sourceTabelas_, names))
            return failed(QStringLiteral("Empresa ") + folders[i]);
    }
    if (!reports.isEmpty() && !zip.add(temporary, setup_.programDir, reports))
        return failed(QStringLiteral("Reports"));
    if (cancelled_)
        return Outcome::Cancelled;

    // Identification folders left by earlier runs, under both the current and the older prefix,
    // are swept before this run makes its own.
    RestoreWorkFolder::sweep(workBase(), IdPrefix);
    RestoreWorkFolder::sweepUnnamed(workBase(), OldIdPrefix);
    RestoreWorkFolder idDir(workBase(), IdPrefix);
    // The ID file takes the name sevenZipName gives for the target, so idEntry later finds it as
    // the archive's own name.
    const QString idName = QFileInfo(BackupIdFile::sevenZipName(file)).fileName();
    BackupIdFile id(QDir(idDir.path()).filePath(idName));
    id.setHeader(1, Clocks::current().now(), setup_.operatorName, dictionaryVersion(setup_.programDir));
    QList<QPair<int, QString>> keyed;
    for (const QString &line : lines)
        keyed.append({entryCode(line), line});
    id.setLines(keyed);
    if (!id.save())
        return fail(QStringLiteral("Não foi possível gravar arquivo: ") + id.path());
    step(QStringLiteral("Gravando identificação do backup"), 85);
    if (!zip.add(temporary, idDir.path(), {idName}))
        return failed(idName);
    expected << idName;

    step(QStringLiteral("Conferindo o arquivo de backup"), 90);
    QStringList stored;
    // The finished temporary archive is listed, and every expected name must appear in it. One
    // missing name fails the backup before the target is touched.
    if (!zip.list(temporary, &stored))
        return failed(QStringLiteral("Conferência do arquivo"));
    for (const QString &name : std::as_const(expected))
        if (!stored.contains(name))
            return fail(QStringLiteral("Backup cancelado ou com falha!\r\nO arquivo não contém: ") + name);
    if (cancelled_)
        return Outcome::Cancelled;
    // Permissions are set, the file is synced, then ::rename replaces the target in one step. If
    // any of the three fails, the backup fails with the target's path.
    if (!QFile::setPermissions(temporary, permissions) || !syncFile(temporary) || ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return fail(QStringLiteral("Não foi possível gravar arquivo: ") + target.absoluteFilePath());
    step(QStringLiteral("Processo concluído"), 100);
    return Outcome::Done;
}

BackupJob::Outcome BackupJob::restore(const QString &file, const QStringList &lines, bool restoreDictionary)
{
    failure_.clear();
    cancelled_ = false;
    BackupEntries entries(setup_.programDir, setup_.operatorCode, setup_.workingCompany, setup_.modules,
                          BackupEntries::Purpose::Restore);
    // A restore with no lines is refused before any entry is prepared, so finish has nothing to
    // release.
    if (lines.isEmpty()) {
        failure_ = QStringLiteral("O backup não descreve seu conteúdo: não há o que restaurar.");
        return Outcome::Refused;
    }
    QStringList prepared;
    if (!prepareAll(entries, lines, &prepared))
        return finish(entries, Outcome::Refused);
    if (entries.isEmpty()) {
        failure_ = QStringLiteral("Nenhum arquivo para restauração disponível para o momento!");
        return finish(entries, Outcome::Refused);
    }
    Outcome outcome;
    try {
        const ServerBackup::FilesFolder work(workBase());
        outcome = isSevenZip(file) ? sevenZipRestore(entries, file, restoreDictionary) : olderRestore(entries, file, restoreDictionary);
    } catch (const BackupError &e) {
        outcome = fail(QStringLiteral("Restauração cancelada ou com falhas!\r\n") + (e.file().isEmpty() ? e.text() : e.text() + QStringLiteral(": ") + e.file()));
    } catch (const DbError &e) {
        outcome = fail(QStringLiteral("Restauração cancelada ou com falhas!\r\n") + e.message());
    }
    return finish(entries, outcome);
}

BackupJob::Outcome BackupJob::sevenZipRestore(BackupEntries &entries, const QString &file, bool restoreDictionary)
{
    const QString program = SevenZip::locate(setup_.exeDir);
    if (program.isEmpty())
        return fail(QStringLiteral("Arquivo de descompactação de backup não existe!"));
    SevenZip zip(program);
    const auto failed = [&](const QString &what) {
        return fail(QStringLiteral("Restauração cancelada ou com falhas!\r\n") + what);
    };
    step(QStringLiteral("Lendo o arquivo de backup"), 5);
    QList<SevenZipListing::Entry> listed;
    if (!zip.entries(file, &listed))
        return failed(zip.errorText());
    // ArchiveCheck judges the whole listing first; any refused entry stops the restore before
    // anything is extracted.
    if (const QString refused = ArchiveCheck::entries(listed); !refused.isEmpty())
        return failed(refused);
    QStringList files;
    QHash<QString, SevenZipListing::Entry> stated;
    for (const SevenZipListing::Entry &e : std::as_const(listed))
        if (!e.folder) {
            files << e.path;
            stated.insert(e.path, e);
        }

    // What each entry takes: the global tables at the top of the archive
    // (with the report layouts of "Reports"), a company its folder.
    struct Wanted
    {
        QString entry;  // in the archive
        QString target; // where it goes
    };
    QList<Wanted> wanted;
    const QString id = idEntry(file, files);
    for (int code : entries.codes()) {
        for (const QString &f : std::as_const(files)) {
            const QString name = f.section(QLatin1Char('/'), -1);
            if (isSideFile(name))
                continue;
            if (code == 0) {
                // The global entry sends "Reports/..." (in any case) below the program folder. It
                // sends top-level files to Tabelas, leaving out the ID entry and layouts, and
                // dictionary files unless restoreDictionary is set.
                if (f.startsWith(QLatin1String("Reports/"), Qt::CaseInsensitive)) {
                    wanted.append({f, resolveBelow(setup_.programDir, f)});
                } else if (!f.contains(QLatin1Char('/')) && f != id && !isLayout(f)
                           && (restoreDictionary || !StoredPath::isDictionaryName(f))) {
                    wanted.append({f, resolveBelow(tabelas_, f)});
                }
            } else if (f.startsWith(code3(code) + QLatin1Char('/'))) {
                wanted.append({f, resolveBelow(tabelas_, f)});
            }
        }
    }
    // Even with entries prepared, an archive holding nothing for them is a failure.
    if (wanted.isEmpty())
        return failed(QStringLiteral("Nenhum arquivo para restauração disponível para o momento!"));
    if (cancelled_)
        return Outcome::Cancelled;

    // Out into a folder of this process only; the installation is touched
    // once everything that came out was checked. The sizes the archive
    // states are those its decoder writes: checked before anything comes out.
    const QString base = workBase();
    QList<SevenZipListing::Entry> taken;
    for (const Wanted &w : std::as_const(wanted))
        taken << stated.value(w.entry);
    // A server installation's tables take no room of the data root folder.
    const QStringList rooms = ServerBackup::isServer(tabelas_) ? QStringList{base} : QStringList{base, setup_.programDir};
    if (const QString refused = ArchiveCheck::sizes(taken, setup_.restoreLimit, rooms, freeBytes); !refused.isEmpty())
        return failed(refused);
    RestoreWorkFolder::sweep(base);
    RestoreWorkFolder work(base);
    // Extraction goes into "x" below this run's work folder, so the entry "005/TbCli.db" lands at
    // out + "/005/TbCli.db".
    const QString out = work.path() + QStringLiteral("/x");
    QStringList names;
    qint64 statedBytes = 0;
    for (const Wanted &w : std::as_const(wanted)) {
        names << w.entry;
        statedBytes += stated.value(w.entry).size;
    }
    step(QStringLiteral("Descompactando o arquivo de backup"), 20);
    // The stated total is passed to extract alongside the names.
    if (!zip.extract(file, out, names, statedBytes))
        return failed(zip.errorText());
    step(QStringLiteral("Conferindo as tabelas restauradas"), 60);
    QList<RestoreSwap::Item> items;
    const QString dictionary = RestoredFile::dictionaryFolder(out, tabelas_);
    for (const Wanted &w : std::as_const(wanted)) {
        const QString copy = QDir(out).filePath(w.entry);
        // Each copy must exist as a file of exactly the listed size. An entry listed at 4096 bytes
        // that came out at 4000 fails the restore before anything is placed.
        if (!QFileInfo(copy).isFile() || QFileInfo(copy).size() != stated.value(w.entry).size)
            return failed(QStringLiteral("Não foi possível ler arquivo: ") + w.entry);
        if (const QString refused = RestoredFile::refusal(copy, w.entry, dictionary); !refused.isEmpty())
            return failed(refused);
        // Each item pairs the checked copy with its target and keeps the copy's modification time.
        items.append({copy, w.target, QFileInfo(copy).lastModified()});
    }
    if (cancelled_)
        return Outcome::Cancelled;
    // Placement covers 60 to 100 percent: step 1 of 4 shows 60 + 40*2/4 = 80. The entry shown is
    // wanted[at modulo its size], so an index past the list wraps around.
    placeCopies(items, freeBytes, [&](int at, int steps) {
        step(QStringLiteral("Copiando arquivo: ...") + wanted[at % wanted.size()].entry, 60 + 40 * (at + 1) / steps);
    });
    // The restored tables start without the side files of the old ones.
    for (const RestoreSwap::Item &item : std::as_const(items)) {
        // For a server installation this cleanup is skipped entirely.
        if (ServerBackup::isServer(tabelas_))
            break;
        if (!item.target.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
            continue;
        QFile::remove(item.target + QStringLiteral("-journal"));
        // For "TbCli.db", the files removed are "TbCli.db-journal" and "TbCli.lck".
        QFile::remove(item.target.left(item.target.size() - 3) + QStringLiteral(".lck"));
    }
    step(QStringLiteral("Processo concluído"), 100);
    return Outcome::Done;
}

BackupJob::Description BackupJob::describe(const QString &file, const QString &exeDir)
{
    Description d;
    if (!QFileInfo(file).isFile()) {
        d.error = QStringLiteral("Arquivo não encontrado: ") + file;
        return d;
    }
    if (isSevenZip(file)) {
        const QString program = SevenZip::locate(exeDir);
        if (program.isEmpty()) {
            d.error = QStringLiteral("Arquivo de descompactação de backup não existe!");
            return d;
        }
        SevenZip zip(program);
        QStringList files;
        QString id;
        std::unique_ptr<RestoreWorkFolder> out;
        // A failure to make the work folder leaves out null; it is then reported with the same
        // message as a listing failure.
        try {
            // What describing an archive left when it was killed goes first, as in a backup.
            RestoreWorkFolder::sweep(workBase(), IdPrefix);
            RestoreWorkFolder::sweepUnnamed(workBase(), OldIdPrefix);
            out = std::make_unique<RestoreWorkFolder>(workBase(), IdPrefix);
        } catch (const BackupError &) {
        }
        // The chain stops at the first failure: no listing, no single identifiable ID entry, or a
        // failed extraction all give the same error.
        if (!out || !zip.list(file, &files) || (id = idEntry(file, files)).isEmpty() || !zip.extract(file, out->path(), {id})) {
            d.error = QStringLiteral("Não foi possível obter informações sobre o arquivo!");
            return d;
        }
        BackupIdFile ini(QDir(out->path()).filePath(id));
        if (!ini.load()) {
            d.error = QStringLiteral("Não foi possível obter informações sobre o arquivo!");
            return d;
        }
        d.read = true;
        d.date = ini.date();
        d.time = ini.time();
        d.title = QStringLiteral("Backup em ") + d.date + QLatin1Char(' ') + d.time;
        d.operatorName = ini.operatorName();
        d.dictionaryVersion = ini.dictionaryVersion();
        // The content lines are the non-empty values under keys "000" to "999", in key order.
        d.lines = ini.sevenZipLines();
        return d;
    }
    TBackupFile older;
    try {
        // The older kind's title, contents and version come from TBackupFile; its BackupError is
        // caught below and shown as is.
        d.title = older.ReadTitle(file);
        if (!older.ReadContents(file, d.lines)) {
            d.error = QStringLiteral("Não foi possível obter informações sobre o arquivo!");
            d.lines.clear();
            return d;
        }
        d.dictionaryVersion = older.ReadVersion(file);
        // Date, time and operator come from the ID file of volume 1. A missing or unreadable one
        // leaves them empty without failing.
        BackupIdFile ini(BackupIdFile::volumeName(file, 1));
        if (ini.load()) {
            d.date = ini.date();
            d.time = ini.time();
            d.operatorName = ini.operatorName();
        }
        QFile volume(file);
        if (volume.open(QIODevice::ReadOnly)) {
            BackupReader reader(&volume);
            reader.readHeader();
            // File names come from the records of the first volume only, stopping at the first
            // record that is not a file; each record's data chunk is skipped unread.
            for (BackupReader::Record r = reader.readRecord(); r.kind == BackupReader::Kind::File; r = reader.readRecord()) {
                d.files << r.name;
                reader.skipChunk();
            }
        }
    } catch (const BackupError &e) {
        d.error = e.text();
        return d;
    }
    d.read = true;
    return d;
}
