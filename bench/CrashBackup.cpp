// The crash scenarios of the backup window's jobs: a backup and a restore of
// the global tables and a company, killed at random moments.
#include "CrashBench.h"

#include "CrashSweep.h"

#include "storage/DbError.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

constexpr int otherClients = 300;

// Clients as an office's spreadsheet brings them; tag keeps two files apart.
void writeClients(const QString &path, int count, const char *tag)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw DbError(QStringLiteral("não foi possível gravar ") + path);
    file.write("nom_cli;end_cli;num_cli;bai_cli;cid_cli;uf_cli;cep_cli\n");
    for (int i = 1; i <= count; ++i)
        file.write(QStringLiteral("CLIENTE %1 %2;RUA DAS FLORES;%3;CENTRO;SAO PAULO;SP;01%4\n")
                       .arg(QLatin1String(tag)).arg(i).arg(i % 2000 + 1).arg(i % 1000000, 6, 10, QLatin1Char('0'))
                       .toUtf8());
}

// The table files of entries 000 and 001: relative path -> bytes.
QMap<QString, QByteArray> entryTables(const QString &root)
{
    QMap<QString, QByteArray> files;
    for (const QString &folder : {QStringLiteral("Tabelas"), QStringLiteral("Tabelas/001")}) {
        const QDir dir(QDir(root).filePath(folder));
        for (const QString &name : dir.entryList({QStringLiteral("*.db")}, QDir::Files))
            files.insert(folder + QLatin1Char('/') + name, CrashFiles::contents(dir.filePath(name)));
    }
    return files;
}

// What a backup or restore may leave in a data root only while it lives:
// its markers, its journals and its identification folders.
QStringList runFiles(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (name.compare(QLatin1String("Trava.bkp"), Qt::CaseInsensitive) == 0 || name.endsWith(QLatin1String(".rxj"))
            || name.startsWith(QLatin1String("Trava.bkp.")) || name.startsWith(QLatin1String("id.")) || name.startsWith(QLatin1String("id-")))
            found << QDir(root).relativeFilePath(it.filePath());
    }
    return found;
}

} // namespace

void CrashBench::makeSource(const QString &root, int clients, const char *tag)
{
    QDir().mkpath(work(QStringLiteral("exe")));
    QString err;
    if (runCli({QStringLiteral("init"), QStringLiteral("--demo"), QStringLiteral("--data-root"), root}, &err) != 0)
        throw DbError(QStringLiteral("init --demo falhou: ") + err);
    const QString csv = root + QStringLiteral(".csv");
    writeClients(csv, clients, tag);
    if (runCli({QStringLiteral("import-clients"), QStringLiteral("--data-root"), root, QStringLiteral("--company"), QStringLiteral("001"), csv}, &err) != 0)
        throw DbError(QStringLiteral("import-clients falhou: ") + err);
}

int CrashBench::timedQuickest(const QStringList &args, const std::function<void()> &before)
{
    qint64 quickest = 0;
    for (int run = 0; run < 3; ++run) {
        if (before)
            before();
        QElapsedTimer timer;
        timer.start();
        QString err;
        if (runCli(args, &err) != 0)
            throw DbError(args.first() + QStringLiteral(" falhou: ") + err);
        quickest = run == 0 ? timer.elapsed() : qMin(quickest, timer.elapsed());
    }
    return int(qMax<qint64>(20, quickest * 11 / 10));
}

void CrashBench::checkRunFiles(int round, const QString &root)
{
    for (const QString &left : runFiles(root)) {
        if (seenLeftovers_.contains(left))
            continue;
        seenLeftovers_ << left;
        ++tally_.leftovers;
        note(round, QStringLiteral("left behind ") + left);
    }
}

// ---- backup: entries 000 and 001 into a 7-Zip archive -----------------------

void CrashBench::prepareBackup()
{
    const QString source = work(QStringLiteral("backup/source"));
    makeSource(source);
    QDir().mkpath(work(QStringLiteral("backup/out")));
    maxDelayMs_ = timedQuickest({QStringLiteral("backup"), QStringLiteral("--data-root"), source, QStringLiteral("--entry"), QStringLiteral("000"),
                                 QStringLiteral("--entry"), QStringLiteral("001"), work(QStringLiteral("backup/out/Bkp.mbk"))});
}

void CrashBench::roundBackup(int round, int delayMs, quint32)
{
    const QString source = work(QStringLiteral("backup/source"));
    const QString out = work(QStringLiteral("backup/out"));
    const QString archive = out + QStringLiteral("/Bkp.mbk");
    const QStringList backup{QStringLiteral("backup"), QStringLiteral("--data-root"), source, QStringLiteral("--entry"), QStringLiteral("000"),
                             QStringLiteral("--entry"), QStringLiteral("001"), archive};
    killAfter(options_.cli, QStringList{QStringLiteral("--exe-dir"), work(QStringLiteral("exe"))} + backup, delayMs, false);

    // The archive in place is a whole one, the last run's or the killed run's.
    QString err;
    if (runCli({QStringLiteral("backup-info"), archive}, &err) != 0) {
        ++tally_.damaged;
        note(round, QStringLiteral("archive unreadable after the kill: ") + err);
    }
    // The next backup runs, and leaves nothing of either run but the archive.
    if (runCli(backup, &err) != 0) {
        ++tally_.followupFailures;
        note(round, QStringLiteral("backup again failed: ") + err);
    }
    const QStringList kept = QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : kept)
        if (name != QLatin1String("Bkp.mbk") && !seenLeftovers_.contains(name)) {
            seenLeftovers_ << name;
            ++tally_.leftovers;
            note(round, QStringLiteral("left beside the archive: ") + name);
        }
    checkRunFiles(round, source);
    count(round, CrashSweep::of(source, {work(QStringLiteral("tmp"))}), true);
}

// ---- restore-entries: the archive of another installation put in place ------

void CrashBench::prepareRestoreEntries()
{
    const QString source = work(QStringLiteral("restore-entries/source"));
    makeSource(source);
    const QString archive = work(QStringLiteral("restore-entries/Bkp.mbk"));
    QString err;
    if (runCli({QStringLiteral("backup"), QStringLiteral("--data-root"), source, QStringLiteral("--entry"), QStringLiteral("000"),
                QStringLiteral("--entry"), QStringLiteral("001"), archive},
               &err)
        != 0)
        throw DbError(QStringLiteral("backup da origem falhou: ") + err);
    // The installation restored over holds other clients: each table is
    // told apart as the backup's or its own.
    const QString pristine = work(QStringLiteral("restore-entries/pristine"));
    if (runCli({QStringLiteral("init"), QStringLiteral("--demo"), QStringLiteral("--data-root"), pristine}, &err) != 0)
        throw DbError(QStringLiteral("init do destino falhou: ") + err);
    writeClients(pristine + QStringLiteral(".csv"), otherClients, "B");
    if (runCli({QStringLiteral("import-clients"), QStringLiteral("--data-root"), pristine, QStringLiteral("--company"), QStringLiteral("001"),
                pristine + QStringLiteral(".csv")},
               &err)
        != 0)
        throw DbError(QStringLiteral("import-clients do destino falhou: ") + err);
    // The tables as the archive holds them (the backup then notes its date
    // in the source's company register, so the source is not the reference).
    const QString archived = work(QStringLiteral("restore-entries/archived"));
    QProcess sevenZip;
    sevenZip.start(QStringLiteral("7zz"), {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-o") + archived + QStringLiteral("/Tabelas"), archive});
    if (!sevenZip.waitForFinished(120000) || sevenZip.exitCode() != 0)
        throw DbError(QStringLiteral("7zz não extraiu o backup da origem"));
    restoredTables_ = entryTables(archived);
    pristineTables_ = entryTables(pristine);
    const QString dest = work(QStringLiteral("restore-entries/dest"));
    const auto reset = [&] {
        QDir(dest).removeRecursively();
        CrashFiles::copyTree(pristine, dest);
    };
    maxDelayMs_ = timedQuickest(restoreArgs(), reset);
    if (entryTables(dest) != restoredTables_)
        throw DbError(QStringLiteral("a restauração não repôs as tabelas do backup"));
    reset();
}

QStringList CrashBench::restoreArgs() const
{
    return {QStringLiteral("restore"), QStringLiteral("--data-root"), work(QStringLiteral("restore-entries/dest")), QStringLiteral("--entry"),
            QStringLiteral("000"), QStringLiteral("--entry"), QStringLiteral("001"), work(QStringLiteral("restore-entries/Bkp.mbk"))};
}

void CrashBench::roundRestoreEntries(int round, int delayMs, quint32)
{
    const QString dest = work(QStringLiteral("restore-entries/dest"));
    killAfter(options_.cli, QStringList{QStringLiteral("--exe-dir"), work(QStringLiteral("exe"))} + restoreArgs(), delayMs, false);
    count(round, CrashSweep::of(dest), false);

    // Every other round, another computer's check settles what the kill left
    // before anyone restores again: then each table is the backup's or its
    // own old one, never some of each.
    QString err;
    if (round % 2 == 1) {
        runCli({QStringLiteral("check"), QStringLiteral("--data-root"), dest}, &err);
        const QMap<QString, QByteArray> now = entryTables(dest);
        int restored = 0;
        QStringList old;
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            if (restoredTables_.value(it.key()) == pristineTables_.value(it.key()))
                continue; // the same in both: tells nothing
            if (it.value() == restoredTables_.value(it.key()))
                ++restored;
            else if (it.value() == pristineTables_.value(it.key()))
                old << it.key();
            else {
                ++tally_.damaged;
                note(round, QStringLiteral("%1 is neither the backup's nor the old one").arg(it.key()));
            }
        }
        if (restored > 0 && !old.isEmpty()) {
            ++tally_.mixed;
            note(round, QStringLiteral("%1 tables from the backup beside old ones: %2").arg(restored).arg(old.join(QLatin1Char(' '))));
        }
    }
    // The next restore puts the whole backup in place and leaves nothing behind.
    const bool restoredAgain = runCli(restoreArgs(), &err) == 0;
    if (!restoredAgain)
        note(round, QStringLiteral("restore again failed: ") + err);
    const bool whole = entryTables(dest) == restoredTables_;
    if (restoredAgain && !whole)
        note(round, QStringLiteral("restore again left tables unlike the backup"));
    checkRunFiles(round, dest);
    count(round, CrashSweep::of(dest, {work(QStringLiteral("tmp"))}), true);
    if (!restoredAgain || !whole)
        ++tally_.followupFailures;
    QDir(dest).removeRecursively();
    CrashFiles::copyTree(work(QStringLiteral("restore-entries/pristine")), dest);
}
