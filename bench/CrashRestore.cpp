// The crash scenario of a restore: two installations' archives are put in
// turn over a third installation, each round's restore killed at a random
// moment. On a folder installation the restore is the older kind's
// ("backup-file restore", its journal settled by the next look); on a server
// it is "restore" of a 7-Zip archive, all tables in one server transaction.
// A restore rewrites the tables the dictionary describes, so they are told
// apart by their rows, not by their bytes.
#include "CrashBench.h"

#include "CrashSweep.h"

#include "storage/DbError.h"
#include "storage/SqlConnection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <iterator>

namespace {

constexpr int archiveClients[2] = {3000, 300};
const char *const archiveTags[2] = {"A", "B"};
const char *const archiveNames[2] = {"source", "other"};
// Tables of both entries the second installation has one record fewer in,
// beside its other clients, so a restore left half-done shows.
const char *const trimmedTables[] = {"TbEtq", "TbGiaPai", "TbMod", "001/TbSitua"};

void trimLastRecords(const QString &root)
{
    for (const char *table : trimmedTables) {
        const QFileInfo file(root + QStringLiteral("/Tabelas/") + QLatin1String(table) + QStringLiteral(".db"));
        SqlConnection db(file.filePath());
        db.exec(QStringLiteral("DELETE FROM \"%1\" WHERE rowid = (SELECT max(rowid) FROM \"%1\")").arg(file.completeBaseName()));
    }
}

} // namespace

QStringList CrashBench::restoreCommand(int archive) const
{
    const QString dest = work(QStringLiteral("restore/data"));
    const QString name = QLatin1String(archiveNames[archive]);
    if (database_)
        return QStringList{QStringLiteral("restore"), QStringLiteral("--data-root"), dest} + cliServer()
               + QStringList{QStringLiteral("--entry"), QStringLiteral("000"), QStringLiteral("--entry"), QStringLiteral("001"),
                             work(QStringLiteral("restore/") + name + QStringLiteral(".mbk"))};
    return {QStringLiteral("backup-file"), QStringLiteral("restore"), QStringLiteral("--restore-dictionary"),
            work(QStringLiteral("restore/") + name + QStringLiteral(".bck")), dest};
}

qint64 CrashBench::restoreWhole(int archive)
{
    QElapsedTimer timer;
    timer.start();
    QString err;
    if (runCli(restoreCommand(archive), &err) != 0)
        throw DbError(QStringLiteral("a restauração falhou: ") + err);
    const qint64 elapsed = timer.elapsed();
    const CrashSweep after = sweep(work(QStringLiteral("restore/data")));
    if (!after.unopenable.isEmpty() || !after.damaged.isEmpty() || !after.leftovers.isEmpty())
        throw DbError(QStringLiteral("a restauração deixou tabelas com defeito ou sobras"));
    // A restore of the same archive puts the same rows in place each time.
    if (restoreStates_[archive].isEmpty())
        restoreStates_[archive] = after.digests;
    else if (restoreStates_[archive] != after.digests)
        throw DbError(QStringLiteral("duas restaurações do mesmo backup deixaram tabelas diferentes"));
    restoreInPlace_ = archive;
    return elapsed;
}

void CrashBench::prepareRestore()
{
    for (auto &state : restoreStates_)
        state.clear();
    QString err;
    // Both archives hold the global tables and company 001 of an installation
    // of their own; the clients tell them apart.
    for (int archive = 0; archive < 2; ++archive) {
        const QString root = work(QStringLiteral("restore/") + QLatin1String(archiveNames[archive]));
        makeSource(root, archiveClients[archive], archiveTags[archive]);
        if (archive == 1)
            trimLastRecords(root);
        const QString file = work(QStringLiteral("restore/") + QLatin1String(archiveNames[archive]));
        const QStringList create = database_
                                       ? QStringList{QStringLiteral("backup"), QStringLiteral("--data-root"), root, QStringLiteral("--entry"),
                                                     QStringLiteral("000"), QStringLiteral("--entry"), QStringLiteral("001"), file + QStringLiteral(".mbk")}
                                       : QStringList{QStringLiteral("backup-file"), QStringLiteral("create"), QStringLiteral("--title"),
                                                     QStringLiteral("crash"), file + QStringLiteral(".bck"), root + QStringLiteral("/Tabelas/*.db"),
                                                     root + QStringLiteral("/Tabelas/001/*.db")};
        if (runCli(create, &err) != 0)
            throw DbError(QStringLiteral("o backup de %1 falhou: %2").arg(root, err));
    }
    const QString dest = work(QStringLiteral("restore/data"));
    if (runCli(QStringList{QStringLiteral("init"), QStringLiteral("--data-root"), dest} + cliServer(), &err) != 0)
        throw DbError(QStringLiteral("init do destino falhou: ") + err);
    // Each archive twice in turn: the rows each one puts in place, and the
    // quickest whole run, stretched a tenth so a busy moment does not push the
    // delays past the end.
    qint64 quickest = restoreWhole(1);
    for (int archive : {0, 1, 0})
        quickest = qMin(quickest, restoreWhole(archive));
    maxDelayMs_ = int(qMax<qint64>(20, quickest * 11 / 10));
    // The trimmed tables and both client tables of company 001 tell the archives apart.
    int apart = 0;
    for (auto it = restoreStates_[0].cbegin(); it != restoreStates_[0].cend(); ++it)
        apart += it.value() != restoreStates_[1].value(it.key());
    if (apart < int(std::size(trimmedTables)) + 2)
        throw DbError(QStringLiteral("os dois backups se distinguem em %1 tabelas apenas").arg(apart));
}

QStringList CrashBench::unlikeEither(const CrashSweep &now, int archive, int *restored, QStringList *old) const
{
    const QMap<QString, QByteArray> &theirs = restoreStates_[archive], &before = restoreStates_[1 - archive];
    QStringList tables = theirs.keys() + before.keys(), unlike;
    tables.removeDuplicates();
    for (const QString &table : std::as_const(tables)) {
        if (theirs.value(table) == before.value(table))
            continue; // the same in both: tells nothing
        const QByteArray digest = now.digests.value(table);
        if (digest == theirs.value(table))
            ++*restored;
        else if (digest == before.value(table))
            *old << table;
        else
            unlike << table;
    }
    return unlike;
}

void CrashBench::roundRestore(int round, int delayMs, quint32)
{
    const QString dest = work(QStringLiteral("restore/data"));
    const int archive = 1 - restoreInPlace_;
    killAfter(options_.cli, QStringList{QStringLiteral("--exe-dir"), work(QStringLiteral("exe"))} + restoreCommand(archive), delayMs, false);
    countLocksLeft(round);
    QString err;
    // A killed restore of a folder installation is settled by whoever looks
    // next: every other pair of rounds another computer's check does it
    // before the tables are looked at, otherwise the next restore. On a
    // server there is nothing to settle.
    const bool look = database_ || (round / 2) % 2 == 1;
    if (!database_ && look && runCli({QStringLiteral("check"), QStringLiteral("--data-root"), dest}, &err) != 0)
        note(round, QStringLiteral("check after the kill failed: ") + err);
    const CrashSweep now = sweep(dest);
    count(round, now, false);
    if (look) {
        int restored = 0;
        QStringList old;
        for (const QString &table : unlikeEither(now, archive, &restored, &old)) {
            ++tally_.damaged;
            note(round, QStringLiteral("%1 is neither the backup's nor the old one").arg(table));
        }
        if (restored > 0 && !old.isEmpty()) {
            ++tally_.mixed;
            note(round, QStringLiteral("%1 tables from the backup beside old ones: %2").arg(restored).arg(old.join(QLatin1Char(' '))));
        }
    }

    // The next restore puts the whole backup in place and leaves nothing behind.
    const bool again = runCli(restoreCommand(archive), &err) == 0;
    if (!again)
        note(round, QStringLiteral("restore again failed: ") + err);
    const CrashSweep after = sweep(dest, {work(QStringLiteral("tmp"))});
    count(round, after, true);
    checkRunFiles(round, dest);
    const bool whole = after.digests == restoreStates_[archive];
    if (again && !whole)
        note(round, QStringLiteral("restore again left tables unlike the backup"));
    if (const int markers = markersLeft()) {
        tally_.leftovers += markers;
        note(round, QStringLiteral("%1 markers left on the server after the restore ended").arg(markers));
    }
    if (!again || !whole)
        ++tally_.followupFailures;
    restoreInPlace_ = archive;
}
