// Writing the older backup file: gathering the files, compressing them into
// one file or into volumes of MaxSize bytes, and the identification file.
#include "backup/Backup.h"

#include "backup/BackupError.h"
#include "backup/BackupIdFile.h"
#include "backup/BackupSources.h"
#include "backup/BackupText.h"
#include "backup/DosDateTime.h"
#include "backup/Lzrw1kh.h"
#include "backup/StoredPath.h"
#include "core/Clock.h"
#include "core/DataDictionaryRestore.h"
#include "core/Messages.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QtEndian>

namespace {

const QByteArray ChunkMark("ECS\0", 4);
// A floppy volume needs more than this many free bytes.
constexpr qint64 MinFreeBytes = 100000;
// Room beyond the data for a volume's change record, continuation chunk
// header and identification file.
constexpr qint64 VolumeSlack = 4096;
// A volume stops taking blocks this many bytes before MaxSize.
constexpr qint64 VolumeMargin = 100;

QString normalised(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

QString folderOf(const QString &file)
{
    const QString folder = QFileInfo(file).absolutePath();
    return folder.isEmpty() ? QStringLiteral(".") : folder;
}

QByteArray littleEndian(qint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QString diskDialogText(const QString &start, QChar drive)
{
    return start + drive + QStringLiteral(":") + QStringLiteral("\r\n")
        + QStringLiteral("O disco pode estar protegido contra gravação ou danificado.") + QStringLiteral("\r\n")
        + QStringLiteral("Substitua o disco e escolha Ok para continuar!");
}

} // namespace

struct TBackupFile::Writing
{
    QString backupFile;
    int dictionaryVersion = 0;
    QStringList contents;
    QString operatorName;
    QDateTime made;
    QFile volume;
    QFileDevice::Permissions permissions; // those of the files it holds (BackupSources)
    qint64 volumeSize = 0;
    // The most the rest of the backup can take: blocks that do not shrink
    // are stored one byte longer than their input.
    qint64 pending = 0;

    void write(const QByteArray &bytes)
    {
        if (volume.write(bytes) != bytes.size())
            throw BackupError::writeFailed();
        volumeSize += bytes.size();
    }
    void writeInt(qint32 value) { write(littleEndian(value)); }
    void close()
    {
        if (!volume.flush())
            throw BackupError::writeFailed();
        volume.close();
    }
};

QStringList TBackupFile::gatherFiles(const QStringList &filesAndMasks, QStringList *links) const
{
    QStringList files;
    for (const QString &entry : filesAndMasks) {
        const QFileInfo info(normalised(entry.trimmed()));
        const QString pattern = info.fileName();
        QStringList names;
        if (pattern.contains(QLatin1Char('*')) || pattern.contains(QLatin1Char('?'))) {
            // Windows matched masks without regard to case ("*.db" finds "TBCLI.DB").
            names = QDir(info.absolutePath())
                        .entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
        } else if (info.isFile()) {
            names << pattern;
        }
        for (const QString &name : names) {
            if (StoredPath::isExcludedName(name))
                continue;
            // No file system here keeps an archive attribute: every file counts
            // as changed, so an incremental backup takes them all.
            const QString path = QDir(info.absolutePath()).filePath(name).trimmed();
            if (RestoredFile::isLink(path)) {
                if (links && !links->contains(path))
                    *links << path;
                continue;
            }
            if (!files.contains(path))
                files << path;
        }
    }
    return files;
}

bool TBackupFile::writeIdFile(Writing &w, int volume)
{
    const QString path = BackupIdFile::volumeName(w.backupFile, volume);
    const QChar drive = floppyDrive(path);
    for (;;) {
        BackupIdFile id(path);
        id.load();
        id.setHeader(volume, w.made, w.operatorName, w.dictionaryVersion);
        id.setLines(w.contents);
        if (id.save())
            return true;
        if (drive.isNull())
            throw BackupError::writeFailed();
        const QString text = diskDialogText(QStringLiteral("Não foi possível gravar informações do backup no disco de "), drive);
        if (Messages::show(MsgIcon::Warning, MsgButtons::OkCancel, text) != MsgAnswer::Ok)
            return false;
    }
}

// A floppy must have a disk's worth of room; any other place the room this
// volume can take at most.
bool TBackupFile::waitForFreeSpace(const QString &volumePath, qint64 needed)
{
    const QString folder = folderOf(volumePath);
    const QChar drive = floppyDrive(volumePath);
    for (;;) {
        const qint64 free = freeSpace(folder);
        if (drive.isNull()) {
            if (free < needed)
                throw BackupError::writeFailed();
            return true;
        }
        if (free > MinFreeBytes)
            return true;
        const QString text = QStringLiteral("O disco inserido contém apenas ") + QString::number(free / 1024)
            + QStringLiteral(" kbytes livres.") + QStringLiteral("\r\n")
            + QStringLiteral("Para continuar o backup você precisará de um disco com no mínimo 100 kbytes livres.")
            + QStringLiteral("\r\n") + QStringLiteral("Insira um novo disco e escolha Ok para continuar!");
        if (Messages::show(MsgIcon::Warning, MsgButtons::OkCancel, text) != MsgAnswer::Ok)
            return false;
    }
}

bool TBackupFile::createVolume(Writing &w)
{
    const QString path = volumeName(w.backupFile, volume_);
    const QChar drive = floppyDrive(path);
    qint64 needed = w.pending + VolumeSlack;
    if (maxSize_ > 0)
        needed = qMin(needed, maxSize_ + Lzrw1kh::MaxInput + VolumeSlack);
    // On a floppy the caller checked the first disk; the others are checked here.
    if ((drive.isNull() || volume_ > 1) && !waitForFreeSpace(path, needed))
        return false;
    for (;;) {
        w.volume.setFileName(path);
        if (w.volume.open(QIODevice::WriteOnly | QIODevice::Truncate, w.permissions)) {
            // An existing file keeps its mode through open: narrowed here, before a byte is written.
            if (!w.volume.setPermissions(w.permissions))
                throw BackupError::writeFailed();
            w.volumeSize = 0;
            return true;
        }
        if (drive.isNull())
            throw BackupError::writeFailed();
        const QString text = diskDialogText(QStringLiteral("Não foi possível gravar arquivo no disco de "), drive);
        if (Messages::show(MsgIcon::Warning, MsgButtons::OkCancel, text) != MsgAnswer::Ok)
            return false;
    }
}

bool TBackupFile::writeChunk(Writing &w, QFile &source, bool continuation)
{
    w.write(ChunkMark);
    const qint64 lengthAt = w.volume.pos();
    w.writeInt(0);
    qint64 length = 0;
    bool wroteBlock = false;
    // A continuation volume takes at least one block, so a MaxSize at or
    // below the margin still makes progress.
    while (!source.atEnd() && continue_
           && (maxSize_ == 0 || w.volumeSize < maxSize_ - VolumeMargin || (continuation && !wroteBlock))) {
        const QByteArray plain = source.read(Lzrw1kh::MaxInput);
        if (plain.isEmpty()) {
            if (source.error() != QFileDevice::NoError)
                throw BackupError::readFailed().inFile(source.fileName());
            break;
        }
        const QByteArray block = Lzrw1kh::compress(plain);
        w.writeInt(qint32(block.size()));
        w.write(block);
        length += block.size() + 4;
        w.pending -= plain.size() + 5;
        wroteBlock = true;
        doneKiB_ += plain.size() / 1024;
        letWindowEventsRun();
        progress(currentFile_, percentDone(), amCompress);
    }
    if (source.error() != QFileDevice::NoError)
        throw BackupError::readFailed().inFile(source.fileName());
    const qint64 end = w.volume.pos();
    if (!w.volume.seek(lengthAt) || w.volume.write(littleEndian(qint32(length))) != 4 || !w.volume.seek(end))
        throw BackupError::writeFailed();
    return !source.atEnd();
}

bool TBackupFile::changeVolume(Writing &w)
{
    w.writeInt(12);
    w.write(QByteArrayLiteral("NEXT:DISK") + threeDigits(volume_ + 1).toLatin1());
    w.close();
    ++volume_;
    const QString next = volumeName(w.backupFile, volume_);
    // The event hears of every volume; without it disks are asked for only
    // where volumes go onto removable disks.
    if ((OnNeedDisk || !floppyDrive(next).isNull()) && !askForDisk(next, volume_, false))
        return false;
    if (!createVolume(w))
        return false;
    return !saveFileId_ || writeIdFile(w, volume_);
}

bool TBackupFile::Backup(const QStringList &filesAndMasks, const QString &backupFile, int dictionaryVersion,
                         const QStringList &contents, const QString &operatorName)
{
    busy_ = true;
    const auto notBusy = qScopeGuard([this] { busy_ = false; });
    QStringList links;
    QStringList files = matchingFiles(filesAndMasks, backupFile, &links);
    BackupSources::tellSkippedLinks(links);
    continue_ = true;
    progress(QString(), 0, amStart);
    totalKiB_ = 0;
    doneKiB_ = 0;
    fileCount_ = 0;
    const QByteArray title = BackupText::encode(title_);
    qint64 pending = 4 + title.size() + 8 + 4;
    for (const QString &file : files) {
        const QFileInfo info(file);
        if (info.exists()) {
            totalKiB_ += info.size() / 1024;
            ++fileCount_;
            const qint64 blocks = (info.size() + Lzrw1kh::MaxInput - 1) / Lzrw1kh::MaxInput;
            pending += 4 + BackupText::encode(file).size() + 4 + 8 + info.size() + 5 * blocks;
        }
    }

    Writing w;
    w.backupFile = backupFile;
    w.dictionaryVersion = dictionaryVersion;
    w.contents = contents;
    w.operatorName = operatorName;
    w.made = Clocks::current().now();
    w.pending = pending;
    w.permissions = BackupSources::archivePermissions(files);
    volume_ = 1;
    if (saveFileId_ && !writeIdFile(w, 1))
        return false;
    if (!createVolume(w))
        return false;
    w.writeInt(qint32(title.size()));
    w.write(title);
    w.writeInt(qint32(totalKiB_));
    w.writeInt(fileCount_);

    for (const QString &file : files) {
        if (!continue_)
            break;
        if (!QFileInfo::exists(file))
            continue;
        QFile source(file);
        if (!source.open(QIODevice::ReadOnly))
            throw BackupError::readFailed().inFile(file);
        currentFile_ = file;
        const QByteArray name = BackupText::encode(file);
        w.writeInt(qint32(name.size()));
        w.write(name);
        w.writeInt(qint32(DosDateTime::pack(QFileInfo(source).lastModified())));
        w.pending -= 4 + name.size() + 4 + 8;
        bool continuation = false;
        while (writeChunk(w, source, continuation) && continue_) {
            if (!changeVolume(w))
                return false;
            continuation = true;
        }
    }
    if (!continue_) {
        w.close();
        return false;
    }
    w.writeInt(0);
    w.close();
    progress(QString(), 100, amFinish);
    return true;
}

QStringList TBackupFile::matchingFiles(const QStringList &filesAndMasks, const QString &backupFile, QStringList *links) const
{
    QStringList files = gatherFiles(filesAndMasks, links);
    // A mask over the backup's own folder must not take the file being written.
    for (const QString &own : {backupFile, BackupIdFile::volumeName(backupFile, 1)})
        files.removeAll(QFileInfo(normalised(own)).absoluteFilePath());
    return files;
}
