#pragma once

#include "backup/ArchiveCheck.h"
#include "backup/BackupEntries.h"
#include "backup/RestoreSwap.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TBackupFile;

// One backup or restore of content lines ("000 - ARQUIVOS PADRÕES",
// "NNN - name") into or out of an archive: the 7-Zip kind when the file name
// ends in ".mbk", the older kind otherwise. The backup window and the
// command line both run it. Refusals are shown as message boxes as they
// happen; a failure is told by failure().
class BackupJob
{
public:
    enum class Outcome { Done, Refused, Failed, Cancelled };
    using Progress = std::function<void(const QString &text, int percent)>;

    struct Setup
    {
        QString programDir;  // trailing separator
        QString exeDir;      // where 7z/7zz is looked for first
        int operatorCode = 0;
        QString operatorName;
        int workingCompany = 0;
        DataModules modules;
        qint64 restoreLimit = ArchiveCheck::DefaultLimit; // most a 7-Zip restore takes out
    };

    explicit BackupJob(Setup setup);
    ~BackupJob();

    void setProgress(Progress progress) { progress_ = std::move(progress); }
    // Stops at the next step; a running archive step finishes first.
    void cancel();

    static bool isSevenZip(const QString &file) { return file.endsWith(QLatin1String(".mbk")); }
    // The entry a content line names: its first three characters as a number (0 when not).
    static int entryCode(const QString &line);
    // The installation's data-dictionary version (ver_str of TbStr).
    static int dictionaryVersion(const QString &programDir);

    // lines: the selected content lines in list order.
    Outcome backup(const QStringList &lines, const QString &file, const QString &title);
    // restoreDictionary false: the dictionary tables stay as they are.
    Outcome restore(const QString &file, const QStringList &lines, bool restoreDictionary);

    // Why the last command failed ("" when it did not).
    QString failure() const { return failure_; }

    struct Description
    {
        bool read = false;
        QString title, date, time, operatorName;
        int dictionaryVersion = 0;
        QStringList lines;
        QStringList files; // the older kind's stored files
        QString error;
    };
    static Description describe(const QString &file, const QString &exeDir);

private:
    Outcome sevenZipBackup(BackupEntries &entries, const QStringList &lines, const QString &file);
    Outcome olderBackup(BackupEntries &entries, const QStringList &lines, const QString &file, const QString &title);
    Outcome sevenZipRestore(BackupEntries &entries, const QString &file, bool restoreDictionary);
    Outcome olderRestore(BackupEntries &entries, const QString &file, bool restoreDictionary);
    bool prepareAll(BackupEntries &entries, const QStringList &lines, QStringList *prepared);
    Outcome finish(BackupEntries &entries, Outcome outcome);
    // A server installation's entries as table files below root (sourceTabelas_).
    void copyFromServer(const BackupEntries &entries, const QString &root, bool sevenZip);
    void placeCopies(const QList<RestoreSwap::Item> &items, const RestoreSwap::FreeSpace &freeSpace,
                     const RestoreSwap::Progress &progress);
    void step(const QString &text, int percent);
    Outcome fail(const QString &text);

    Setup setup_;
    QString tabelas_;
    // Where a backup takes the table files from: tabelas_, or a server
    // installation's tables copied into a work folder.
    QString sourceTabelas_;
    Progress progress_;
    bool cancelled_ = false;
    TBackupFile *older_ = nullptr;
    QString failure_;
};
