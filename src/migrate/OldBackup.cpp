/*
 * Opens an old installation's backup for migration by unpacking only its table files into a new
 * work folder under the backup temporary folder. The constructor first sweeps earlier work folders
 * with the same prefix and creates its own. It then takes one of two routes by archive kind. A
 * 7-Zip archive is listed, vetted and extracted in one call. The older format is walked record by
 * record through BackupReader. Both routes place the tables under root() + "Tabelas", and every
 * failure is raised as BackupError.
 */
#include "OldBackup.h"

#include "backup/ArchiveCheck.h"
#include "backup/Backup.h"
#include "backup/BackupError.h"
#include "backup/BackupJob.h"
#include "backup/BackupReader.h"
#include "backup/RestoreWorkFolder.h"
#include "backup/SevenZip.h"
#include "backup/StoredPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

// The sweep and the new work folder use the same prefix, so a later run's sweep finds the folders
// this one made.
const QString kPrefix = QStringLiteral("Migrar.");

} // namespace

qint64 OldBackup::freeBytes(const QString &folder)
{
    QString at = folder;
    // Climbs parent by parent until a path exists. The second test stops at the filesystem root,
    // where absolutePath() returns the path itself. For example, /mnt/x/Tabelas/001 with only /mnt
    // present ends at /mnt.
    while (!QFileInfo::exists(at) && at != QFileInfo(at).absolutePath())
        at = QFileInfo(at).absolutePath();
    return QStorageInfo(at).bytesAvailable();
}

OldBackup::OldBackup(const QString &file, const QString &exeDir)
{
    const QString base = TBackupFile().temporaryFolder();
    QDir().mkpath(base);
    // The sweep runs before this run's folder is created, so it cannot take the new folder for a
    // leftover.
    RestoreWorkFolder::sweep(base, kPrefix);
    work_ = std::make_unique<RestoreWorkFolder>(base, kPrefix);
    if (BackupJob::isSevenZip(file))
        sevenZip(file, exeDir);
    else
        older(file);
}

OldBackup::~OldBackup() = default;

QString OldBackup::root() const { return work_->path() + QLatin1Char('/'); }

void OldBackup::sevenZip(const QString &file, const QString &exeDir)
{
    SevenZip zip(SevenZip::locate(exeDir));
    QList<SevenZipListing::Entry> entries;
    // The listing is read and vetted before anything is written, so a refused archive extracts
    // nothing.
    if (!zip.entries(file, &entries))
        throw BackupError(zip.errorText());
    if (const QString refused = ArchiveCheck::entries(entries); !refused.isEmpty())
        throw BackupError(refused);
    // The tables only: the global ones at the top, a company's in its folder.
    QList<SevenZipListing::Entry> taken;
    QStringList names;
    qint64 stated = 0;
    for (const SevenZipListing::Entry &entry : std::as_const(entries)) {
        // Folders and anything under Reports/ (any case) are skipped. Every other file counts as a
        // table, and its stated size is added to the total used by the size check and the
        // extraction.
        if (entry.folder || entry.path.startsWith(QLatin1String("Reports/"), Qt::CaseInsensitive))
            continue;
        taken << entry;
        names << entry.path;
        stated += entry.size;
    }
    const QString out = root() + QStringLiteral("Tabelas");
    // Limits and free room are judged from the listing's stated sizes. freeBytes resolves the not
    // yet created Tabelas folder to its nearest existing parent.
    if (const QString refused = ArchiveCheck::sizes(taken, ArchiveCheck::DefaultLimit, {out}, freeBytes); !refused.isEmpty())
        throw BackupError(refused);
    // An archive holding only folders and reports extracts nothing and still succeeds, leaving an
    // empty root.
    if (!names.isEmpty() && !zip.extract(file, out, names, stated))
        throw BackupError(zip.errorText());
}

void OldBackup::older(const QString &file)
{
    QFile volume(file);
    if (!volume.open(QIODevice::ReadOnly))
        throw BackupError(QStringLiteral("Não foi possível ler arquivo: ") + file, true);
    BackupReader reader(&volume);
    reader.readHeader();
    for (;;) {
        const BackupReader::Record record = reader.readRecord();
        if (record.kind == BackupReader::Kind::End)
            return;
        // A backup split over volumes is refused outright rather than read in part.
        if (record.kind == BackupReader::Kind::VolumeChange)
            throw BackupError(QString::fromUtf8("O backup continua em outro volume; junte os volumes num só arquivo ou "
                                                "restaure-o na instalação antiga e migre a pasta."));
        // relativeName() keeps the name inside "Tabelas" (or "Reports").
        const QString relative = StoredPath(record.name).relativeName();
        // Records stored outside Tabelas/ have their data consumed with skipChunk() so the reader
        // can move on to the next record.
        if (!relative.startsWith(QLatin1String("Tabelas/"), Qt::CaseInsensitive)) {
            reader.skipChunk();
            continue;
        }
        const QString target = root() + relative;
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile out(target);
        // NewOnly makes a name stored twice fail instead of overwriting the first copy.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw BackupError(QString::fromUtf8("Não foi possível gravar arquivo: ") + relative);
        // Blocks are written as they arrive; any short write aborts the whole open with
        // BackupError.
        reader.readChunk([&](const QByteArray &block) {
            if (out.write(block) != block.size())
                throw BackupError(QString::fromUtf8("Não foi possível gravar arquivo: ") + relative);
            return true;
        });
    }
}
