// The crash scenarios on a PostgreSQL server: the writers and remetix-cli
// keep their tables on a database of the scenario's own, and after each kill
// the benchmark also waits for the killed sessions to end and counts the
// advisory locks (record locks, the services' holds) anyone else still holds.
#include "CrashBench.h"

#include "CrashChild.h"
#include "CrashSweep.h"
#include "ServerBench.h"

#include "pgstorage/PgConnection.h"
#include "pgstorage/PgEngine.h"
#include "storage/DbError.h"
#include "storage/StorageEngine.h"
#include "storage/Table.h"
#include "storage/TableFile.h"
#include "testsupport/PgCluster.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

namespace {

// The benchmark's own sessions go by this name; the writers' by the program's.
const char *const benchName = "remetix-bench";
// How long countLocksLeft keeps polling for the killed writer's sessions to leave pg_stat_activity
// before it counts the ones still open.
constexpr int sessionEndMs = 10000;

// The folder below root a schema of the benchmark's installations stands
// for ("tabelas_001" → "Tabelas/001"); empty for one of no such folder.
QString folderOf(const QString &schema, bool *known)
{
    *known = true;
    // *known starts true, so the empty string returned here means the root itself; only the last
    // branch clears it, and callers must read known to tell "public" from a schema of no folder.
    if (schema == QLatin1String("public"))
        return {};
    if (schema == QLatin1String("tabelas"))
        return QStringLiteral("Tabelas");
    // mid(8) drops the eight characters of "tabelas_", so "tabelas_001" becomes "Tabelas/001".
    if (schema.startsWith(QLatin1String("tabelas_")))
        return QStringLiteral("Tabelas/") + schema.mid(8);
    *known = false;
    return {};
}

} // namespace

const CrashBench::Scenario CrashBench::serverScenarios_[4] = {
    {"insert", &CrashBench::prepareInsert, &CrashBench::roundInsert},
    {"restructure", &CrashBench::prepareRestructure, &CrashBench::roundRestructure},
    {"restore", &CrashBench::prepareRestore, &CrashBench::roundRestore},
    {"init", &CrashBench::prepareServerInit, &CrashBench::roundServerInit},
};

int CrashBench::runOnServer()
{
    // An explicit server address is used as given; with none, the shared throwaway cluster is
    // started and its "postgres" database becomes the admin address, and a failure to start it
    // ends the run with 1.
    admin_ = options_.serverAddress;
    if (admin_.isEmpty()) {
        QString error;
        PgCluster *cluster = PgCluster::shared(&error);
        if (!cluster) {
            std::fprintf(stderr, "remetix-bench crash: %s\n", qPrintable(error));
            return 1;
        }
        admin_ = cluster->address(QStringLiteral("postgres"));
        std::fprintf(stderr, "throwaway server in %s (fsync off, as the tests run it)\n", qPrintable(cluster->socketDir()));
    }
    bool clean = true;
    for (const Scenario &scenario : serverScenarios_) {
        // An empty scenario list runs all four; otherwise only the named ones run.
        if (!options_.scenarios.isEmpty() && !options_.scenarios.contains(QLatin1String(scenario.name)))
            continue;
        const QString name = QLatin1String(scenario.name);
        try {
            // Each scenario gets a scratch database named with the suffix "_<name>", mounted over
            // "init/root" for init and "<name>/data" for the others; a DbError here aborts the
            // whole run with 1, unlike a scenario that merely fails.
            freshDatabase(QLatin1Char('_') + name, work(name == QLatin1String("init") ? QStringLiteral("init/root") : name + QStringLiteral("/data")));
        } catch (const DbError &e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        // runScenario comes first in the expression so every chosen scenario still runs after one
        // has failed; clean only remembers that one did.
        clean = runScenario(scenario) && clean;
        // Unmounts and drops before the next scenario, so no scenario sees another's tables.
        dropDatabase();
    }
    return clean ? 0 : 1;
}

void CrashBench::freshDatabase(const QString &suffix, const QString &root)
{
    // Only one scratch database is ever mounted: the previous one goes first.
    dropDatabase();
    database_ = std::make_unique<ServerBench::ScratchDatabase>(admin_, suffix);
    // The benchmark's own connections carry application_name remetix-bench, so the session and
    // lock queries in countLocksLeft can leave them out; children are given database_->address,
    // which lacks that setting.
    address_ = database_->address + QStringLiteral(" application_name=") + QLatin1String(benchName);
    mounted_ = root;
    PgEngine::mount(root, address_);
}

void CrashBench::dropDatabase()
{
    // Also reached from freshDatabase when nothing was mounted yet, so an empty mounted_ is
    // skipped.
    if (!mounted_.isEmpty())
        StorageEngine::unmount(mounted_);
    mounted_.clear();
    database_.reset();
}

QStringList CrashBench::childServer() const
{
    // Empty when there is no scratch database, so a child's arguments gain nothing.
    return database_ ? QStringList{database_->address} : QStringList{};
}

QStringList CrashBench::cliServer() const
{
    return database_ ? QStringList{QStringLiteral("--server"), database_->address} : QStringList{};
}

CrashSweep CrashBench::sweep(const QString &root, const QStringList &extraScratch) const
{
    // With a scratch database mounted, the tables living on the server are swept too; otherwise
    // only the folder is.
    return database_ ? serverSweep(root, extraScratch) : CrashSweep::of(root, extraScratch);
}

void CrashBench::remakeTable(const QString &dir, const QString &name, bool withNote)
{
    // On the server the table is dropped from public by its lower-cased name; the folder is not
    // removed there, only made sure to exist before TableFile::create defines the table afresh
    // with CrashChild::clients' columns.
    if (database_)
        PgConnection(address_).exec(QStringLiteral("DROP TABLE IF EXISTS public.%1").arg(name.toLower()));
    else
        QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    TableFile::create(dir, name, CrashChild::clients(name, withNote));
}

CrashSweep CrashBench::serverSweep(const QString &root, const QStringList &extraScratch) const
{
    // The folder sweep still runs first, so scratch files on disk are counted as leftovers beside
    // the tables found on the server.
    CrashSweep sweep = CrashSweep::of(root, extraScratch); // what was left in the folders
    PgConnection db(address_);
    // Ordinary tables (relkind 'r') outside the system schemas and the services schema, sorted by
    // schema and name so every sweep lists them in the same order.
    const PgResult tables = db.exec(QStringLiteral("SELECT n.nspname, c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                                   "WHERE c.relkind = 'r' AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
                                                   "AND n.nspname NOT LIKE 'pg\\_%' AND n.nspname <> 'remetix#servicos' ORDER BY 1, 2"));
    for (int row = 0; row < tables.rows(); ++row) {
        const QString schema = tables.value(row, 0).toString(), name = tables.value(row, 1).toString();
        bool known = false;
        const QString folder = folderOf(schema, &known);
        const QString relative = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + name + QStringLiteral(".db");
        // A table a restructure or a replacement works on, a schema of its own.
        if (!known || name.contains(QLatin1Char('#'))) {
            sweep.leftovers << schema + QLatin1Char('.') + name;
            continue;
        }
        // A set-aside table is recorded by its relative path and is neither counted nor opened.
        if (name.contains(QLatin1String(".estranho"))) {
            sweep.setAside << relative;
            continue;
        }
        ++sweep.tables;
        // Root for public, root/Tabelas/001 for "tabelas_001"; readDefinition and walk take this
        // folder and the bare table name.
        const QString dir = folder.isEmpty() ? root : QDir(root).filePath(folder);
        try {
            // The same three steps as CrashSweep::of: definition, integrity check, walk; each
            // failure records the first line of its message and moves on to the next table.
            TableFile::readDefinition(dir, name);
        } catch (const DbError &e) {
            sweep.unopenable << relative + QStringLiteral(": ") + e.message().section(QLatin1Char('\n'), 0, 0);
            continue;
        }
        const QStringList findings = TableFile::integrityCheck(TableFile::path(dir, name));
        if (!findings.isEmpty()) {
            sweep.damaged << relative + QStringLiteral(": ") + findings.first();
            continue;
        }
        try {
            QByteArray digest;
            // Keys are lower-cased relative paths ("Tabelas/001/TbCli.db" becomes
            // "tabelas/001/tbcli.db"), the same form CrashSweep::of uses, so the two kinds of
            // sweep compare.
            sweep.rows.insert(relative.toLower(), CrashSweep::walk(dir, name, &digest));
            sweep.digests.insert(relative.toLower(), digest);
        } catch (const DbError &e) {
            sweep.unopenable << relative + QStringLiteral(": ") + e.message().section(QLatin1Char('\n'), 0, 0);
        }
    }
    return sweep;
}

void CrashBench::countLocksLeft(int round)
{
    // Nothing to count in the scenarios that keep their tables in files.
    if (!database_)
        return;
    PgConnection db(address_);
    // The server ends a killed writer's session as soon as it sees its
    // socket closed; its locks go with it.
    const QString others = QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid() "
                                          "AND application_name IS DISTINCT FROM '%1'")
                               .arg(QLatin1String(benchName));
    QElapsedTimer waited;
    waited.start();
    int sessions = 0;
    // The query runs at least once, and sessions keeps the last count; it is polled every 10 ms
    // until no other session is left or sessionEndMs has passed. IS DISTINCT FROM also counts
    // sessions whose application_name is null, which "<>" would skip.
    while ((sessions = db.exec(others).value(0, 0).toInt()) > 0 && waited.elapsed() < sessionEndMs)
        QThread::msleep(10);
    if (sessions > 0) {
        // Each session still open after the wait adds one to locksLeft.
        tally_.locksLeft += sessions;
        note(round, QStringLiteral("%1 sessions of the killed writer still open after %2 ms").arg(sessions).arg(sessionEndMs));
    }
    // Advisory locks in this database held by any process that is not a benchmark session.
    const int held = db.exec(QStringLiteral("SELECT count(*) FROM pg_locks l WHERE l.locktype = 'advisory' "
                                            "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
                                            "AND l.pid NOT IN (SELECT pid FROM pg_stat_activity WHERE application_name = '%1')")
                                 .arg(QLatin1String(benchName)))
                         .value(0, 0)
                         .toInt();
    if (held > 0) {
        tally_.locksLeft += held;
        note(round, QStringLiteral("%1 advisory locks held after the killed writer's sessions ended").arg(held));
    }
}

int CrashBench::markersLeft() const
{
    if (!database_)
        return 0;
    PgConnection db(address_);
    // to_regclass yields NULL instead of an error when the markers table was never made, which
    // counts as none left.
    if (db.exec(QStringLiteral("SELECT to_regclass('\"remetix#servicos\".marcadores') IS NULL")).value(0, 0).toBool())
        return 0;
    return db.exec(QStringLiteral("SELECT count(*) FROM \"remetix#servicos\".marcadores")).value(0, 0).toInt();
}

// ---- init on the server: one transaction, refused on a database in use ----

void CrashBench::prepareServerInit()
{
    // Init runs three times, each on a fresh database and an empty root, and only the quickest
    // wall time is kept.
    const QString root = work(QStringLiteral("init/root"));
    qint64 quickest = 0;
    for (int run = 0; run < 3; ++run) {
        freshDatabase(QStringLiteral("_init"), root);
        QDir(root).removeRecursively();
        QElapsedTimer timer;
        timer.start();
        QString err;
        if (runCli(QStringList{QStringLiteral("init"), QStringLiteral("--data-root"), root} + cliServer(), &err) != 0)
            throw DbError(QStringLiteral("init falhou: ") + err);
        quickest = run == 0 ? timer.elapsed() : qMin(quickest, timer.elapsed());
    }
    // 10% over the quickest run, but never under 20 ms: 400 ms gives 440, and 15 ms gives 16,
    // which is raised to 20.
    maxDelayMs_ = int(qMax<qint64>(20, quickest * 11 / 10));
    const CrashSweep sweep = serverSweep(root);
    // The last run's installation must be whole: nothing unopenable, damaged or left over, and at
    // least one table. Its row counts become the reference every round is held to.
    if (!sweep.unopenable.isEmpty() || !sweep.damaged.isEmpty() || !sweep.leftovers.isEmpty() || sweep.rows.isEmpty())
        throw DbError(QStringLiteral("init deixou uma instalação com defeito"));
    referenceRows_ = sweep.rows;
}

void CrashBench::roundServerInit(int round, int delayMs, quint32)
{
    const QString root = work(QStringLiteral("init/root"));
    freshDatabase(QStringLiteral("_init"), root);
    QDir(root).removeRecursively();
    const QStringList init = QStringList{QStringLiteral("init"), QStringLiteral("--data-root"), root} + cliServer();
    // The init is killed after delayMs; then the locks are counted, and the state it left is
    // counted as the first look (false).
    killAfter(options_.cli, QStringList{QStringLiteral("--exe-dir"), work(QStringLiteral("exe"))} + init, delayMs, false);
    countLocksLeft(round);
    count(round, serverSweep(root), false);

    // Either init runs again, or the installation it refuses to touch is whole.
    QString err;
    // The second init may refuse a half-made installation; the round fails only when the row
    // counts afterwards differ from the reference, whatever the exit code.
    const int again = runCli(init, &err);
    const CrashSweep after = serverSweep(root);
    count(round, after, true);
    // A QMap compares keys and counts, so a missing or extra table fails just like a different
    // record count.
    if (after.rows != referenceRows_) {
        ++tally_.followupFailures;
        note(round, QStringLiteral("init again exit %1 (%2), installation incomplete").arg(again).arg(err));
    }
}
