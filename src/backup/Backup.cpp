// The older backup file's component: its settings, probes and the steps
// shared by writing (BackupWrite.cpp) and restoring (BackupRestore.cpp).
#include "backup/Backup.h"

#include "core/Messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

// Zero-pads to at least three digits: 7 gives "007" and 12 gives "012". A wider number such as
// 1234 stays "1234".
QString TBackupFile::threeDigits(int n) { return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')); }

void TBackupFile::letWindowEventsRun()
{
    // Without a QCoreApplication instance there is no event queue, so nothing is processed.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

TBackupFile::TBackupFile() = default;
TBackupFile::~TBackupFile() = default;

void TBackupFile::setBackupMode(TBackupMode mode)
{
    backupMode_ = mode;
    // Incremental mode turns the archive flag on. Switching back to bmAll leaves the flag as it
    // was.
    if (mode == bmIncremental)
        setArchiveFlag_ = true;
}

QString TBackupFile::volumeName(const QString &backupFile, int volume)
{
    // Volume 1, and any number at or below it, is the backup file itself.
    if (volume <= 1)
        return backupFile;
    const QString suffix = QFileInfo(backupFile).suffix();
    // Example: "C:/bk/dados.bkp" as volume 3 has suffix "bkp" and base "C:/bk/dados", giving
    // "C:/bk/dados.003". A name without a suffix gets ".003" appended whole.
    const QString base = suffix.isEmpty() ? backupFile : backupFile.left(backupFile.size() - suffix.size() - 1);
    return base + QLatin1Char('.') + threeDigits(volume);
}

QString TBackupFile::temporaryFolder() const
{
    if (!temporaryFolder_.isEmpty())
        return temporaryFolder_;
    // The folder is named after the executable's base name, or a fixed name when there is no
    // application object. The trailing "/" lets callers append file names directly.
    const QString program = QCoreApplication::instance()
        ? QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
        : QStringLiteral("remetix");
    return QDir(QDir::tempPath()).filePath(program) + QLatin1Char('/');
}

qint64 TBackupFile::freeSpace(const QString &folder) const
{
    if (freeSpace_)
        return freeSpace_(folder);
    // A folder still to be created lies on the file system of its nearest existing parent.
    QFileInfo existing(folder);
    // Climbs to the nearest existing parent. The last test stops at the top, where absolutePath no
    // longer differs from absoluteFilePath.
    while (!existing.exists() && !existing.isRoot() && existing.absolutePath() != existing.absoluteFilePath())
        existing.setFile(existing.absolutePath());
    return QStorageInfo(existing.absoluteFilePath()).bytesAvailable();
}

QChar TBackupFile::floppyDrive(const QString &path) const
{
    if (floppy_)
        return floppy_(path);
#ifdef Q_OS_WIN
    if (path.size() >= 2 && path[1] == QLatin1Char(':')) {
        const QChar drive = path[0].toUpper();
        if (drive == QLatin1Char('A') || drive == QLatin1Char('B'))
            return drive;
    }
#endif
    return {};
}

int TBackupFile::percentDone() const
{
    if (totalKiB_ <= 0)
        return 0;
    // Example: 300 of 1200 KiB gives 25. Counts past the total are clamped to 100.
    return int(qBound(qint64(0), doneKiB_ * 100 / totalKiB_, qint64(100)));
}

void TBackupFile::progress(const QString &fileName, int percent, TActionMode action)
{
    if (!OnProgress)
        return;
    bool goOn = true;
    OnProgress(*this, fileName, percent, goOn, action);
    // A callback can only cancel here. Leaving continueRun true never revives a run that was
    // already cancelled.
    if (!goOn)
        continue_ = false;
}

bool TBackupFile::askForDisk(const QString &volumePath, int volume, bool forRestore)
{
    if (OnNeedDisk) {
        bool goOn = true;
        OnNeedDisk(*this, volume, goOn);
        if (!goOn)
            continue_ = false;
        return goOn;
    }
    // With no callback, only a path on a floppy drive asks the user; any other path goes on
    // without asking.
    if (floppyDrive(volumePath).isNull())
        return true;
    const QString text = (forRestore ? QStringLiteral("Por favor insira o disco ") : QStringLiteral("Por favor, insira o disco "))
        + QString::number(volume);
    if (Messages::show(MsgIcon::Information, MsgButtons::OkCancel, text) == MsgAnswer::Ok)
        return true;
    continue_ = false;
    return false;
}
