/*
 * Runs crash scenarios: each one has a prepare method and a round method in a table, and
 * runScenario resets the tally, prepares, then for each round draws a kill delay and a seed and
 * calls the round. A round starts a child (this benchmark's own crash-child, or remetix-cli)
 * through killAfter, kills it after the delay, sweeps the data left behind with CrashSweep and
 * folds what it finds into tally_ through count and note. The methods share tally_, seenLeftovers_
 * and maxDelayMs_, plus reference values kept by prepare for later rounds (insertRows_,
 * referenceRows_). report prints one JSON line per scenario, and the process exits 0 only when
 * every scenario run came out clean.
 */
#include "CrashBench.h"

#include "CrashChild.h"
#include "CrashSweep.h"
#include "ServerBench.h"

#include "storage/DbError.h"
#include "storage/TableFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

using CrashFiles::contents;
using CrashFiles::copyTree;

namespace {

// Rows filled into TbRes; after any kill the table must still hold exactly this many, since
// restructuring neither adds nor removes rows.
constexpr int restructureRows = 3000;
// Bounds the wait for a child to start and to print "ready"; runTimeoutMs bounds a killed child's
// end and each remetix-cli run; examplesKept caps the notes kept per scenario.
constexpr int readyTimeoutMs = 30000;
constexpr int runTimeoutMs = 120000;
constexpr int examplesKept = 8;

// The last "word N" line a child printed: how far its writes got.
long long lastCount(const QString &out, const char *word)
{
    // Stays 0 when no line matches; for "added 5\nadded 12\n" with word "added" the later line
    // wins and gives 12, while "addedx 3" is skipped because the word must be followed by a space.
    long long n = 0;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.startsWith(QLatin1String(word) + QLatin1Char(' ')))
            n = line.section(QLatin1Char(' '), 1).toLongLong();
    return n;
}

int rowsOf(const CrashSweep &sweep, const QString &relative)
{
    // The path is lowered before the lookup, so "TbCli.db" is looked up as "tbcli.db"; -1 means
    // the sweep has no row count for that table, which callers take as no count at all.
    return sweep.rows.value(relative.toLower(), -1);
}

} // namespace

// run goes through this array in order, so scenarios always run in this order whatever order
// --scenario gave them.
const CrashBench::Scenario CrashBench::scenarios_[] = {
    {"insert", &CrashBench::prepareInsert, &CrashBench::roundInsert},
    {"restructure", &CrashBench::prepareRestructure, &CrashBench::roundRestructure},
    {"restore", &CrashBench::prepareRestore, &CrashBench::roundRestore},
    {"init", &CrashBench::prepareInit, &CrashBench::roundInit},
    {"backup", &CrashBench::prepareBackup, &CrashBench::roundBackup},
    {"restore-entries", &CrashBench::prepareRestoreEntries, &CrashBench::roundRestoreEntries},
};

int CrashBench::main(const QStringList &args)
{
    Options options;
    bool ok = true;
    // Options start at index 2; an unknown option, an option missing its value or a failed number
    // conversion sets ok to false, which ends the loop and leads to the usage text.
    for (int i = 2; ok && i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--rounds") && hasValue)
            options.rounds = args.at(++i).toInt(&ok);
        else if (arg == QLatin1String("--scenario") && hasValue)
            options.scenarios << args.at(++i).split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (arg == QLatin1String("--dir") && hasValue)
            options.dir = args.at(++i);
        else if (arg == QLatin1String("--seed") && hasValue)
            options.seed = args.at(++i).toUInt(&ok);
        else if (arg == QLatin1String("--max-delay-ms") && hasValue)
            options.maxDelayMs = args.at(++i).toInt(&ok);
        else if (arg == QLatin1String("--server")) {
            // The address is optional: without it a throwaway server.
            options.server = true;
            // The next argument is taken as the address only when it does not start with "--", so
            // "--server --rounds 5" leaves serverAddress empty.
            if (hasValue && !args.at(i + 1).startsWith(QLatin1String("--")))
                options.serverAddress = args.at(++i);
        } else
            ok = false;
    }
    const auto known = [&](const Scenario *begin, const Scenario *end, const QString &name) {
        return std::any_of(begin, end, [&](const Scenario &s) { return name == QLatin1String(s.name); });
    };
    // Each name is checked against the table of the chosen engine, so a name valid in one mode can
    // be rejected in the other.
    for (const QString &name : std::as_const(options.scenarios))
        ok = ok
             && (options.server ? known(std::begin(serverScenarios_), std::end(serverScenarios_), name)
                                : known(std::begin(scenarios_), std::end(scenarios_), name));
    // --max-delay-ms 0 is accepted and means the cap measured by each scenario's prepare is used
    // (see the delay cap below).
    if (!ok || options.rounds <= 0 || options.maxDelayMs < 0) {
        std::fprintf(stderr, "usage: remetix-bench crash [--rounds N] [--scenario insert|restructure|restore|init|backup|restore-entries]... [--dir DIR] "
                             "[--seed S] [--max-delay-ms M]\n"
                             "       remetix-bench crash --server [URL] [--rounds N] [--scenario insert|restructure|restore|init]... [--dir DIR] [--seed S] "
                             "[--max-delay-ms M]\n");
        return 2;
    }
    options.self = QCoreApplication::applicationFilePath();
    options.cli = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("remetix-cli"));
    // scratch lives until main returns, so a run without --dir works in a folder that is removed
    // afterwards.
    QTemporaryDir scratch;
    if (options.dir.isEmpty())
        options.dir = scratch.path();
    return CrashBench(options).run();
}

CrashBench::CrashBench(const Options &options)
    : options_(options)
{
}

CrashBench::~CrashBench() = default;

QString CrashBench::work(const QString &relative) const
{
    return QDir(options_.dir).filePath(relative);
}

int CrashBench::run()
{
    // insert and restructure run crash-child inside this binary, so remetix-cli is needed only
    // with --server, with no scenario named, or when some other scenario is named.
    const bool cliNeeded = options_.server || options_.scenarios.isEmpty()
                           || std::any_of(options_.scenarios.cbegin(), options_.scenarios.cend(),
                                          [](const QString &name) { return name != QLatin1String("insert") && name != QLatin1String("restructure"); });
    if (cliNeeded && !QFileInfo(options_.cli).isExecutable()) {
        std::fprintf(stderr, "remetix-cli not found beside the benchmark: %s\n", qPrintable(options_.cli));
        return 2;
    }
    if (options_.server)
        return runOnServer();
    // runScenario is called before the && so a failed scenario does not stop the later ones from
    // running.
    bool clean = true;
    for (const Scenario &scenario : scenarios_)
        if (options_.scenarios.isEmpty() || options_.scenarios.contains(QLatin1String(scenario.name)))
            clean = runScenario(scenario) && clean;
    return clean ? 0 : 1;
}

bool CrashBench::runScenario(const Scenario &scenario)
{
    // Each scenario starts with a fresh tally, no remembered leftovers and an empty work folder.
    tally_ = Tally();
    seenLeftovers_.clear();
    QDir(work(QLatin1String(scenario.name))).removeRecursively();
    QDir().mkpath(work(QLatin1String(scenario.name)));
    QElapsedTimer timer;
    timer.start();
    try {
        (this->*scenario.prepare)();
        // --max-delay-ms overrides the cap that prepare measured; e.g. a restructure prepare timed
        // at 40 ms gives a cap of 120.
        const int delayCap = options_.maxDelayMs > 0 ? options_.maxDelayMs : maxDelayMs_;
        // Each scenario draws from its own sequence, so one can be rerun alone.
        QRandomGenerator random(options_.seed ^ quint32(qHash(QLatin1String(scenario.name))));
        for (int round = 1; round <= options_.rounds; ++round) {
            // bounded(cap + 1) yields 0 to cap inclusive; a delay of 0 kills the child as soon as
            // it is started (or ready).
            const int delay = int(random.bounded(quint32(delayCap + 1)));
            const quint32 seed = random.generate();
            ++tally_.rounds;
            (this->*scenario.round)(round, delay, seed);
        }
        // Stores the cap actually used, so report shows the override rather than the measured
        // value.
        maxDelayMs_ = delayCap;
    } catch (const DbError &e) {
        note(0, QStringLiteral("preparation failed: ") + e.message());
        ++tally_.followupFailures;
    }
    report(scenario.name, timer.elapsed() / 1000.0);
    return tally_.clean();
}

QString CrashBench::killAfter(const QString &program, const QStringList &args, int delayMs, bool waitReady)
{
    // The child's output goes to a file that is read back for "ready" and for the "added N"
    // counts; TMPDIR points at work/tmp so sweeps can look there for temporary files left behind.
    const QString out = work(QStringLiteral("child.out"));
    QFile::remove(out);
    QProcess child;
    child.setStandardOutputFile(out);
    child.setStandardErrorFile(work(QStringLiteral("child.err")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), work(QStringLiteral("tmp")));
    child.setProcessEnvironment(env);
    QDir().mkpath(work(QStringLiteral("tmp")));
    child.start(program, args);
    if (!child.waitForStarted(readyTimeoutMs))
        throw DbError(QStringLiteral("não foi possível iniciar ") + program);
    // With waitReady the delay is counted only from the child's "ready" line, so process start-up
    // does not eat into it; a child that exits or stays silent past readyTimeoutMs raises a
    // DbError carrying its stderr.
    if (waitReady) {
        QElapsedTimer waited;
        waited.start();
        while (!contents(out).startsWith("ready")) {
            if (child.state() == QProcess::NotRunning || waited.elapsed() > readyTimeoutMs)
                throw DbError(QStringLiteral("o processo filho não ficou pronto: ") + QString::fromLocal8Bit(contents(work(QStringLiteral("child.err")))));
            QThread::msleep(1);
        }
    }
    // A child that ends within the delay is counted as finished before the kill; otherwise it is
    // killed, and either way it is waited on before its output is read.
    if (child.waitForFinished(delayMs))
        ++tally_.finishedFirst;
    else
        child.kill();
    child.waitForFinished(runTimeoutMs);
    return QString::fromUtf8(contents(out));
}

int CrashBench::runCli(const QStringList &args, QString *err) const
{
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), work(QStringLiteral("tmp")));
    cli.setProcessEnvironment(env);
    // Every call gets --exe-dir work/exe before its own arguments, and the same TMPDIR as killed
    // children.
    cli.start(options_.cli, QStringList{QStringLiteral("--exe-dir"), work(QStringLiteral("exe"))} + args);
    // A run past runTimeoutMs is killed and reported as -1 without filling err; a crash exit also
    // gives -1.
    if (!cli.waitForFinished(runTimeoutMs)) {
        cli.kill();
        cli.waitForFinished();
        return -1;
    }
    if (err)
        *err = QString::fromLocal8Bit(cli.readAllStandardError()).trimmed();
    return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
}

void CrashBench::note(int round, const QString &what)
{
    // Only the first examplesKept notes are kept; the tally counters keep counting past that.
    if (tally_.examples.size() < examplesKept)
        tally_.examples << QStringLiteral("round %1: %2").arg(round).arg(what);
}

void CrashBench::count(int round, const CrashSweep &sweep, bool leftoversToo)
{
    // Unopenable and damaged tables count in every round, while leftovers and set-aside files go
    // through seenLeftovers_ so each path counts once per scenario.
    tally_.tables += sweep.tables;
    tally_.unopenable += int(sweep.unopenable.size());
    tally_.damaged += int(sweep.damaged.size());
    for (const QString &line : sweep.unopenable)
        note(round, QStringLiteral("unopenable ") + line);
    for (const QString &line : sweep.damaged)
        note(round, QStringLiteral("damaged ") + line);
    // Callers pass false right after a kill, when the killed run's own files are still expected to
    // be there.
    if (!leftoversToo)
        return;
    for (const QString &path : sweep.leftovers) {
        if (seenLeftovers_.contains(path))
            continue;
        seenLeftovers_ << path;
        ++tally_.leftovers;
        note(round, QStringLiteral("left behind ") + path);
    }
    for (const QString &path : sweep.setAside) {
        if (seenLeftovers_.contains(path))
            continue;
        seenLeftovers_ << path;
        ++tally_.setAside;
        note(round, QStringLiteral("set aside ") + path);
    }
}

void CrashBench::report(const char *name, double seconds) const
{
    // One JSON object per scenario on stdout; the engine and locks_left fields appear only with
    // --server, and the examples go to stderr so stdout keeps one line per scenario.
    std::printf("{\"scenario\":\"%s\",\"rounds\":%d,\"seed\":%u,\"max_delay_ms\":%d,\"finished_before_kill\":%d,\"tables_checked\":%d,"
                "\"unopenable\":%d,\"damaged\":%d,\"lost_rows\":%d,\"leftovers\":%d,\"set_aside\":%d,\"followup_failures\":%d,"
                "\"mixed\":%d,%s\"seconds\":%.1f}\n",
                name, tally_.rounds, options_.seed, maxDelayMs_, tally_.finishedFirst, tally_.tables, tally_.unopenable, tally_.damaged,
                tally_.lostRows, tally_.leftovers, tally_.setAside, tally_.followupFailures, tally_.mixed,
                options_.server ? qPrintable(QStringLiteral("\"engine\":\"server\",\"locks_left\":%1,").arg(tally_.locksLeft)) : "", seconds);
    std::fflush(stdout);
    for (const QString &example : tally_.examples)
        std::fprintf(stderr, "%s: %s\n", name, qPrintable(example));
}

// ---- insert: a storm of appends, edits and batches ---------------------------

void CrashBench::prepareInsert()
{
    remakeTable(work(QStringLiteral("insert/data")), QStringLiteral("TbCli"), false);
    // The table was just remade, so no rows are owed yet.
    insertRows_ = 0;
    maxDelayMs_ = 250;
}

void CrashBench::roundInsert(int round, int delayMs, quint32 seed)
{
    const QString dir = work(QStringLiteral("insert/data"));
    const QString out = killAfter(options_.self, QStringList{QStringLiteral("crash-child"), QStringLiteral("insert"), dir, QString::number(seed)} + childServer(),
                                  delayMs, true);
    countLocksLeft(round);
    const CrashSweep sweep = this->sweep(dir);
    count(round, sweep, true);
    const int rows = rowsOf(sweep, QStringLiteral("TbCli.db"));
    // Rows known before the round plus the last count the child printed; e.g. 1000 before and
    // "added 40" expect 1040, so finding 1030 adds 10 lost rows.
    const long long expected = insertRows_ + lastCount(out, "added");
    // More rows than expected is not a fault: the child may have written rows after its last
    // report.
    if (rows >= 0 && rows < expected) {
        tally_.lostRows += int(expected - rows);
        note(round, QStringLiteral("%1 records after %2 were reported written").arg(rows).arg(expected));
    }
    // A table without a row count or with damage is rebuilt; otherwise its count carries over as
    // the next round's baseline.
    if (rows < 0 || !sweep.damaged.isEmpty())
        prepareInsert(); // the next round starts from a sound table
    else
        insertRows_ = rows;
}

// ---- restructure: back and forth between two definitions ------------------

void CrashBench::prepareRestructure()
{
    const QString dir = work(QStringLiteral("restructure/data"));
    remakeTable(dir, QStringLiteral("TbRes"), false);
    CrashChild::fill(dir, QStringLiteral("TbRes"), 1, restructureRows);
    QElapsedTimer timer;
    timer.start();
    // One timed restructure to the definition with the extra field; the cap is three times that
    // time, at least 20 ms.
    TableFile::restructure(dir, QStringLiteral("TbRes"), CrashChild::clients(QStringLiteral("TbRes"), true));
    // A kill lands anywhere in the first two or three restructures.
    maxDelayMs_ = int(qMax<qint64>(20, timer.elapsed() * 3));
}

void CrashBench::roundRestructure(int round, int delayMs, quint32 seed)
{
    const QString dir = work(QStringLiteral("restructure/data"));
    killAfter(options_.self, QStringList{QStringLiteral("crash-child"), QStringLiteral("restructure"), dir, QString::number(seed)} + childServer(),
              delayMs, true);
    countLocksLeft(round);
    const CrashSweep sweep = this->sweep(dir);
    count(round, sweep, true);
    const int rows = rowsOf(sweep, QStringLiteral("TbRes.db"));
    // Any difference either way counts as lost rows; e.g. 2990 or 3010 rows both add 10.
    if (rows >= 0 && rows != restructureRows) {
        tally_.lostRows += qAbs(restructureRows - rows);
        note(round, QStringLiteral("%1 records instead of %2").arg(rows).arg(restructureRows));
    }
    if (rows >= 0) {
        const int fields = int(TableFile::readDefinition(dir, QStringLiteral("TbRes")).fields.size());
        const int without = int(CrashChild::clients(QString(), false).fields.size());
        // A kill may leave either definition in place, the one without the extra field or the one
        // with it, but nothing else.
        if (fields != without && fields != without + 1) {
            ++tally_.damaged;
            note(round, QStringLiteral("%1 fields, neither definition").arg(fields));
        }
    }
    // A wrong row count or a damaged table makes the next round start from a freshly filled table.
    if (rows != restructureRows || !sweep.damaged.isEmpty())
        prepareRestructure();
}

// ---- init: a new installation ----------------------------------------------

void CrashBench::prepareInit()
{
    const QString reference = work(QStringLiteral("init/reference"));
    qint64 quickest = 0;
    // Three timed runs; the cap is the quickest plus 10%, at least 20 ms, e.g. 300 ms gives 330.
    for (int run = 0; run < 3; ++run) {
        QDir(reference).removeRecursively();
        QElapsedTimer timer;
        timer.start();
        QString err;
        if (runCli({QStringLiteral("init"), QStringLiteral("--data-root"), reference}, &err) != 0)
            throw DbError(QStringLiteral("init falhou: ") + err);
        quickest = run == 0 ? timer.elapsed() : qMin(quickest, timer.elapsed());
    }
    maxDelayMs_ = int(qMax<qint64>(20, quickest * 11 / 10));
    // The reference installation must sweep clean, and its per-table row counts become the
    // yardstick each round compares against.
    const CrashSweep sweep = CrashSweep::of(reference);
    if (!sweep.unopenable.isEmpty() || !sweep.damaged.isEmpty() || !sweep.leftovers.isEmpty())
        throw DbError(QStringLiteral("init deixou uma instalação com defeito"));
    referenceRows_ = sweep.rows;
}

void CrashBench::roundInit(int round, int delayMs, quint32)
{
    const QString root = work(QStringLiteral("init/root"));
    QDir(root).removeRecursively();
    const QStringList init{QStringLiteral("init"), QStringLiteral("--data-root"), root};
    killAfter(options_.cli, QStringList{QStringLiteral("--exe-dir"), work(QStringLiteral("exe"))} + init, delayMs, false);
    count(round, CrashSweep::of(root), false);

    // Either init runs again, or the installation it refuses to touch is whole.
    QString err;
    // The exit code alone is not judged: a round passes when the rows match the reference and
    // Aplicativos.txt exists; the code only appears in the note.
    const int again = runCli(init, &err);
    const CrashSweep after = CrashSweep::of(root);
    count(round, after, true);
    const bool whole = after.rows == referenceRows_ && QFileInfo::exists(root + QStringLiteral("/Tabelas/Aplicativos.txt"));
    if (!whole) {
        ++tally_.followupFailures;
        note(round, QStringLiteral("init again exit %1 (%2), installation incomplete").arg(again).arg(err));
    }
}
