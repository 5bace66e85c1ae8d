// Restoring the older backup file through a temporary folder, and reading
// its title and identification file.
#include "backup/Backup.h"

#include "backup/ArchiveName.h"
#include "backup/BackupError.h"
#include "backup/BackupIdFile.h"
#include "backup/BackupReader.h"
#include "backup/DosDateTime.h"
#include "backup/RestoreSwap.h"
#include "backup/RestoreWorkFolder.h"
#include "backup/StoredPath.h"
#include "core/DataDictionaryRestore.h"
#include "core/Messages.h"
#include "storage/PathCase.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>

namespace {

// Removes the folders below root (root included) that became empty.
void removeEmptyFolders(const QString &root)
{
    QDir dir(root);
    if (!dir.exists())
        return;
    // Subfolders are handled first, so a folder holding only empty folders is itself empty by the
    // time it is checked below; hidden entries count both when descending and when testing
    // emptiness.
    for (const QString &sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        removeEmptyFolders(dir.filePath(sub));
    if (dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        QDir().rmdir(root);
}

} // namespace

// State of one Restore call; it lives on Restore's stack, so its destructor also runs when a
// BackupError leaves Restore.
struct TBackupFile::Restoring
{
    struct Copy
    {
        QString temporary;
        QString relative;
        QDateTime date;
    };

    QString backupFile;
    QStringList folders;
    QString root;
    bool dictionary = false;
    QString temporaryRoot;
    std::unique_ptr<RestoreWorkFolder> work;
    QFile volume;
    int volumeNumber = 1;

    QList<Copy> copies;
    // Maps a copy's temporary path to its index in copies, so a file stored twice keeps a single
    // entry.
    QHash<QString, qsizetype> copyIndex;
    // The file whose chunks are being read: restored into `file`, or skipped.
    bool haveFile = false;
    QString storedName;
    std::unique_ptr<QFile> file;

    // The open copy is closed and the work folder object released before the empty folders under
    // the temporary root are removed.
    ~Restoring()
    {
        file.reset();
        work.reset();
        removeEmptyFolders(temporaryRoot);
    }
};

bool TBackupFile::openRestoreVolume(Restoring &r, int volume)
{
    const QString path = volumeName(r.backupFile, volume);
    const bool removable = !floppyDrive(path).isNull();
    // On a hard disk the volumes lie side by side: the event hears of each
    // one and a missing one is asked for once; on a floppy until it is inserted.
    bool asked = false;
    // On a hard disk without OnNeedDisk, a present volume opens at once and a missing one throws
    // on the second pass. With OnNeedDisk, the event is asked once even for a present volume. On a
    // floppy, the user is asked until the file exists, and declining returns false.
    while (!QFileInfo::exists(path) || ((removable || OnNeedDisk) && !asked)) {
        if (asked && !removable)
            throw BackupError::readFailed().inFile(path);
        if ((OnNeedDisk || removable) && !askForDisk(path, volume, true))
            return false;
        asked = true;
    }
    // The same QFile serves every volume, so the previous one is closed first.
    r.volume.close();
    r.volume.setFileName(path);
    if (!r.volume.open(QIODevice::ReadOnly))
        throw BackupError::readFailed().inFile(path);
    r.volumeNumber = volume;
    return true;
}

bool TBackupFile::decideRestore(const Restoring &r, const QString &storedName, const QDateTime &storedDate) const
{
    const StoredPath stored(storedName);
    // A name that could lead out of its folder refuses the whole backup,
    // taken or not: no writer, old or new, stores one.
    if (const QString anchored = stored.anchoredName(); !ArchiveName::problem(anchored).isEmpty() && !anchored.isEmpty())
        throw BackupError(ArchiveName::refusal(anchored, storedName));
    const QString name = stored.fileName();
    if (StoredPath::isExcludedName(name) || (StoredPath::isDictionaryName(name) && !r.dictionary))
        return false;
    const QString relative = stored.relativeName();
    if (relative.isEmpty() || (!r.folders.isEmpty() && !stored.inFolders(r.folders)))
        return false;
    // A name accepted by inFolders but not by inListedFolder aborts the whole restore instead of
    // being skipped.
    if (!r.folders.isEmpty() && !stored.inListedFolder(r.folders))
        throw BackupError(QStringLiteral("Arquivo do backup fora das pastas restauradas: ") + storedName);
    // rmAll never looks at the destination.
    if (restoreMode_ == rmAll)
        return true;
    QString existing = r.root;
    for (const QString &part : relative.split(QLatin1Char('/')))
        existing = PathCase::resolve(existing, part);
    const QFileInfo target(existing);
    // A missing target counts as newer; an invalid stored date never beats an existing file, so
    // rmNewer then skips it.
    const bool newer = !target.exists() || (storedDate.isValid() && storedDate > target.lastModified());
    switch (restoreMode_) {
    case rmAll: break;
    case rmNoOverwrite: return !target.exists();
    case rmNewer: return newer;
    case rmExisting: return target.exists();
    case rmExistingNewer: return target.exists() && newer;
    }
    return true;
}

void TBackupFile::finishTemporaryCopy(Restoring &r)
{
    // No copy is open before the first file record or after a file that was not taken.
    if (!r.file)
        return;
    if (!r.file->flush())
        throw BackupError::writeFailed();
    r.file->close();
    r.file.reset();
}

bool TBackupFile::readFileChunk(Restoring &r, BackupReader &reader)
{
    // Without an open copy the chunk is read over undecoded, and reading goes on.
    if (!r.file) {
        reader.skipChunk();
        return true;
    }
    return reader.readChunk([&](const QByteArray &plain) {
        if (r.file->write(plain) != plain.size())
            throw BackupError::writeFailed();
        letWindowEventsRun();
        // Progress counts whole KiB per block: a 1500-byte block adds 1, a 900-byte block adds 0.
        doneKiB_ += plain.size() / 1024;
        progress(r.storedName, percentDone(), amDecompress);
        // A cancel during progress makes continue_ false, which stops readChunk and so ends
        // Restore's loop.
        return continue_;
    });
}

void TBackupFile::checkTables(const Restoring &r) const
{
    // The dictionary folder is chosen from the Tabelas folders of the work copy and of the
    // destination, both found whatever their letter case.
    const QString dictionary = RestoredFile::dictionaryFolder(PathCase::resolve(r.work->path(), QStringLiteral("Tabelas")),
                                                              PathCase::resolve(r.root, QStringLiteral("Tabelas")));
    // Every copy is checked before any is placed, so one refusal throws before anything is put in
    // place.
    for (const Restoring::Copy &copy : r.copies)
        if (const QString refused = RestoredFile::refusal(copy.temporary, copy.relative, dictionary); !refused.isEmpty())
            throw BackupError(refused);
}

void TBackupFile::putCopiesInPlace(Restoring &r)
{
    QList<RestoreSwap::Item> items;
    for (const Restoring::Copy &copy : r.copies) {
        // Onto the folders and files already there, whatever their letter case.
        QString target = r.root;
        for (const QString &part : copy.relative.split(QLatin1Char('/')))
            target = PathCase::resolve(target, part);
        items.append({copy.temporary, target, copy.date});
    }
    const RestoreSwap::FreeSpace room = [this](const QString &folder) { return freeSpace(folder); };
    const RestoreSwap::Progress told = [&](int step, int steps) {
        // Restore calls this only with copies, so items is never empty; the step is taken modulo
        // the item count, and step 0 of 4 shows 25 percent.
        progress(items[step % items.size()].copy, (step + 1) * 100 / steps, amCopy);
    };
    // placement_, when set, replaces RestoreSwap::run with the same arguments.
    if (placement_)
        placement_(r.root, items, room, told);
    else
        RestoreSwap::run(r.root, items, room, told);
}

int TBackupFile::Restore(const QString &backupFile, const QStringList &folders, const QString &destinationRoot,
                         bool restoreDictionary)
{
    // A missing backup file restores nothing and fires no progress.
    if (!QFileInfo::exists(backupFile))
        return 0;
    continue_ = true;
    progress(QString(), 0, amStart);
    busy_ = true;
    // busy_ is reset on every way out, thrown errors included.
    const auto notBusy = qScopeGuard([this] { busy_ = false; });

    Restoring r;
    r.backupFile = backupFile;
    r.folders = folders;
    r.root = destinationRoot;
    r.dictionary = restoreDictionary;
    r.temporaryRoot = temporaryFolder();
    // Work folders of dead restores go; their swaps are settled by RestoreSwap.
    RestoreWorkFolder::sweep(r.temporaryRoot);
    r.work = std::make_unique<RestoreWorkFolder>(r.temporaryRoot);
    // The user is told which file could not be read: the volume being read.
    try {
        r.volume.setFileName(backupFile);
        if (!r.volume.open(QIODevice::ReadOnly))
            throw BackupError::readFailed();
        BackupReader reader(&r.volume);
        // readHeader also sets the output bounds that readChunk enforces for the rest of the
        // restore, across volumes.
        const BackupReader::Header header = reader.readHeader();
        totalKiB_ = header.totalKiB;
        doneKiB_ = 0;
        fileCount_ = 0;
        volume_ = 1;

        while (continue_) {
            const BackupReader::Record record = reader.readRecord();
            if (record.kind == BackupReader::Kind::End) {
                finishTemporaryCopy(r);
                break;
            }
            if (record.kind == BackupReader::Kind::VolumeChange) {
                // A volume ends only inside a file, and the next one follows it.
                if (!r.haveFile || record.nextVolume != r.volumeNumber + 1)
                    throw BackupError::invalidType();
                // false here means the user declined the next disk.
                if (!openRestoreVolume(r, record.nextVolume))
                    break;
                volume_ = r.volumeNumber;
                // Only the device changes; the reader keeps its bounds and running totals.
                reader.setVolume(&r.volume);
                // The new volume starts with the continuation chunk of the file in progress,
                // written into the same open copy.
                if (!readFileChunk(r, reader))
                    break;
                continue;
            }
            finishTemporaryCopy(r);
            r.haveFile = true;
            r.storedName = record.name;
            currentFile_ = record.name;
            const QDateTime date = DosDateTime::unpack(record.packedDate);
            bool restore = decideRestore(r, record.name, date);
            // The event is heard only for files decideRestore took, and may still refuse them
            // through restore.
            if (restore && OnRestoreFile)
                OnRestoreFile(*this, record.name, restore);
            if (restore) {
                const QString relative = StoredPath(record.name).relativeName();
                // The copy goes under the work folder at the same relative path it will take under
                // the destination.
                const QString temporary = QDir(r.work->path()).filePath(relative);
                if (!QDir().mkpath(QFileInfo(temporary).path()))
                    throw BackupError::writeFailed();
                r.file = std::make_unique<QFile>(temporary);
                // Truncate makes a repeated stored file overwrite its earlier temporary copy.
                if (!r.file->open(QIODevice::WriteOnly | QIODevice::Truncate))
                    throw BackupError::writeFailed();
                // A file stored twice is put in place once, with its last copy.
                const auto known = r.copyIndex.constFind(temporary);
                if (known == r.copyIndex.cend()) {
                    r.copyIndex.insert(temporary, r.copies.size());
                    r.copies.append({temporary, relative, date});
                    // fileCount_ counts distinct files, so Restore's answer ignores repeats.
                    ++fileCount_;
                } else {
                    r.copies[*known].date = date;
                }
            }
            // Chunks are consumed even for files not taken, to keep the reader on the next record.
            if (!readFileChunk(r, reader))
                break;
        }
        // Also closes the copy left open when the loop broke early.
        finishTemporaryCopy(r);
        r.volume.close();
    } catch (BackupError &e) {
        if (e.reading())
            e.inFile(r.volume.fileName());
        throw;
    }
    // A stopped restore puts nothing in place and so restored nothing.
    if (!continue_)
        return 0;
    if (!r.copies.isEmpty()) {
        // Tables are checked in the work folder before anything is put in place.
        checkTables(r);
        putCopiesInPlace(r);
    }
    progress(QString(), 100, amFinish);
    return fileCount_;
}

// ---- Readers ----------------------------------------------------------------

QString TBackupFile::ReadTitle(const QString &backupFile)
{
    QFile file(backupFile);
    // A missing file answers an empty title, not an error.
    if (!file.exists())
        return {};
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw BackupError::readFailed();
        return BackupReader(&file).readTitle();
    } catch (BackupError &e) {
        throw e.inFile(backupFile);
    }
}

namespace {

// A missing or unloadable identification file is reported to the user and answered false.
bool loadIdFile(BackupIdFile &id)
{
    if (id.exists() && id.load())
        return true;
    Messages::plain(QStringLiteral("Não foi possível identificar o conteúdo do backup.\r\nArquivo não encontrado:\r\n")
                    + id.path());
    return false;
}

} // namespace

bool TBackupFile::ReadContents(const QString &backupFile, QStringList &lines)
{
    // Cleared first, so a failed read leaves lines empty.
    lines.clear();
    BackupIdFile id(BackupIdFile::volumeName(backupFile, 1));
    if (!loadIdFile(id))
        return false;
    lines = id.olderKindLines();
    return true;
}

int TBackupFile::ReadVersion(const QString &backupFile)
{
    BackupIdFile id(BackupIdFile::volumeName(backupFile, 1));
    // 0 when the identification file cannot be loaded; the message has already been shown.
    return loadIdFile(id) ? id.dictionaryVersion() : 0;
}
