// BackupJob for the older kind of archive: the whole run handed to the
// older component, with its progress passed on.
#include "backup/BackupJob.h"

#include "backup/Backup.h"
#include "backup/BackupIdFile.h"
#include "backup/BackupJobFiles.h"
#include "backup/BackupScratch.h"
#include "core/Clock.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>

#include <memory>
#include <unistd.h>

using namespace BackupJobFiles;

// Builds the file masks for the chosen entries and hands them to TBackupFile, which writes to a
// temporary name beside the target. Both the archive and its identification file are then synced
// and renamed onto the target's names. older_ points at the local component only while this call
// runs, and the guard clears it on every return.
BackupJob::Outcome BackupJob::olderBackup(BackupEntries &entries, const QStringList &lines, const QString &file, const QString &title)
{
    // As the 7-Zip kind: the folder named for the backup is made when missing.
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("Não foi possível criar diretório:\n") + folder);
    QStringList masks;
    for (int code : entries.codes()) {
        const QString dir = code == 0 ? sourceTabelas_ : resolveBelow(sourceTabelas_, code3(code)) + QLatin1Char('/');
        for (const QString &mask : TableMasks)
            masks << dir + mask;
    }
    TBackupFile older;
    older_ = &older;
    const auto forget = qScopeGuard([this] { older_ = nullptr; });
    // An empty title becomes "Backup " followed by the current time in the locale's short format.
    older.setBackupTitle(title.isEmpty() ? QStringLiteral("Backup ") + QLocale().toString(Clocks::current().now(), QLocale::ShortFormat) : title);
    older.setMaxSize(0);
    older.setBackupMode(bmAll);
    older.setSaveFileID(true);
    // For the compress through copy actions, the shown name starts at "/Tabelas" (matched without
    // case) when present, or is the whole name otherwise. Setting go false after a cancel makes
    // the component stop.
    older.OnProgress = [this](TBackupFile &, const QString &name, int percent, bool &go, TActionMode action) {
        static const char *const texts[] = {"Iniciando processo", "Compactando arquivo: ...", "Descompactanto arquivo: ...",
                                            "Copiando arquivo: ...", "Processo concluído"};
        QString text = QString::fromUtf8(texts[action]);
        if (action >= amCompress && action <= amCopy) {
            const qsizetype at = name.indexOf(QLatin1String("/Tabelas"), 0, Qt::CaseInsensitive);
            text += at >= 0 ? name.mid(at) : name;
        }
        step(text, percent);
        go = !cancelled_;
    };
    // Written under a name of its own beside the target, with its
    // identification file: a stopped or failed run leaves no half backup and
    // keeps the previous one; a finished one takes the target's names.
    const QFileInfo target(file);
    // The hidden scratch name comes from the target's base name and this process's id. For
    // example, "/b/dados.bkp" written by process 1234 gives the prefix ".dados-" and the temporary
    // file "/b/.dados-1234.tmp".
    const QString scratchPrefix = QStringLiteral(".") + target.completeBaseName() + QLatin1Char('-');
    std::unique_ptr<BackupScratch> scratch;
    // Only the folder and prefix are passed to sweep and to the scratch object. The folder check
    // guards this step, though mkpath above has already made the folder.
    if (QFileInfo(target.absolutePath()).isDir()) {
        BackupScratch::sweep(target.absolutePath(), scratchPrefix);
        scratch = std::make_unique<BackupScratch>(target.absolutePath(), scratchPrefix);
    }
    const QString temporary = target.absolutePath() + QLatin1Char('/') + scratchPrefix + QString::number(::getpid()) + QStringLiteral(".tmp");
    const QString temporaryId = BackupIdFile::volumeName(temporary, 1);
    // Runs on every return. After a successful rename the old names no longer exist, so the
    // removals find nothing.
    const auto dropTemporary = qScopeGuard([&] {
        QFile::remove(temporary);
        QFile::remove(temporaryId);
    });
    // Clears files left under this same process-id name before writing starts.
    QFile::remove(temporary);
    QFile::remove(temporaryId);
    if (!older.Backup(masks, temporary, dictionaryVersion(setup_.programDir), lines, setup_.operatorName))
        return cancelled_ ? Outcome::Cancelled : fail(QStringLiteral("Backup cancelado ou com falha!"));
    // A cancel that arrives after the component finished still drops the written archive instead
    // of moving it into place.
    if (cancelled_)
        return Outcome::Cancelled;
    const auto moved = [](const QString &from, const QString &to) {
        // Syncing before the rename puts the data on disk before the file takes the target's name,
        // which the rename replaces.
        return syncFile(from) && ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    };
    // The archive is renamed first, so a failing identification-file rename leaves the new archive
    // already under the target name.
    if (!moved(temporary, target.absoluteFilePath()) || !moved(temporaryId, BackupIdFile::volumeName(file, 1)))
        return fail(QStringLiteral("Não foi possível gravar arquivo: ") + target.absoluteFilePath());
    return Outcome::Done;
}

BackupJob::Outcome BackupJob::olderRestore(BackupEntries &entries, const QString &file, bool restoreDictionary)
{
    // Folders are relative to the program directory: code 0 adds "Tabelas" and "Reports", and code
    // 7 adds "Tabelas/007".
    QStringList folders;
    for (int code : entries.codes())
        folders += code == 0 ? QStringList{QStringLiteral("Tabelas"), QStringLiteral("Reports")} : QStringList{QStringLiteral("Tabelas/") + code3(code)};
    TBackupFile older;
    older_ = &older;
    const auto forget = qScopeGuard([this] { older_ = nullptr; });
    older.setRestoreMode(rmAll);
    older.OnProgress = [this](TBackupFile &, const QString &name, int percent, bool &go, TActionMode action) {
        static const char *const texts[] = {"Iniciando processo", "Compactando arquivo: ...", "Descompactanto arquivo: ...",
                                            "Copiando arquivo: ...", "Processo concluído"};
        QString text = QString::fromUtf8(texts[action]);
        // Unlike the backup handler, this shows the full stored name.
        if (action >= amCompress && action <= amCopy)
            text += name;
        step(text, percent);
        go = !cancelled_;
    };
    // Every stored file is accepted here, so the folders list alone limits what is restored.
    older.OnRestoreFile = [](TBackupFile &, const QString &, bool &doRestore) { doRestore = true; };
    older.setPlacement([this](const QString &, const QList<RestoreSwap::Item> &items, const RestoreSwap::FreeSpace &freeSpace,
                              const RestoreSwap::Progress &progress) { placeCopies(items, freeSpace, progress); });
    const int restored = older.Restore(file, folders, setup_.programDir, restoreDictionary);
    // A count of zero counts as a failure even when nothing was cancelled.
    if (restored <= 0)
        return cancelled_ ? Outcome::Cancelled : fail(QStringLiteral("Restauração cancelada ou com falhas!"));
    return Outcome::Done;
}
