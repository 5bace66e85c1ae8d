#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QStringList>

#include <functional>
#include <memory>

struct CrashSweep;
namespace ServerBench {
struct ScratchDatabase;
}

// remetix-bench crash: kills a writer at random moments, many times, and after
// each kill looks at the data as the next process would. Prints one JSON line
// per scenario; exit 0 when no table was unopenable or damaged, nothing was
// lost or left behind, and every follow-up operation succeeded.
class CrashBench
{
public:
    struct Options
    {
        int rounds = 200;
        QStringList scenarios;  // empty: all
        QString dir;
        quint32 seed = 1;
        int maxDelayMs = 0;     // 0: measured from one whole run of the operation
        QString cli;            // remetix-cli
        QString self;           // this program, for the child writers
        bool server = false;    // --server [URL]: the scenarios on a server
        QString serverAddress;  // where databases may be made (empty: a throwaway server)
    };
    static int main(const QStringList &args);

    explicit CrashBench(const Options &options);
    ~CrashBench();
    int run();

private:
    struct Tally
    {
        int rounds = 0;
        int finishedFirst = 0;
        int tables = 0;
        int unopenable = 0;
        int damaged = 0;
        int lostRows = 0;
        int leftovers = 0;
        int setAside = 0;
        int followupFailures = 0;
        int mixed = 0; // settled restores with tables from two states
        int locksLeft = 0; // server: advisory locks (or sessions) outliving a killed writer
        QStringList examples;
        bool clean() const { return unopenable + damaged + lostRows + leftovers + followupFailures + mixed + locksLeft == 0; }
    };
    struct Scenario
    {
        const char *name;
        void (CrashBench::*prepare)();
        void (CrashBench::*round)(int round, int delayMs, quint32 seed);
    };
    static const Scenario scenarios_[];
    static const Scenario serverScenarios_[4]; // insert, restructure, restore, init

    bool runScenario(const Scenario &scenario);

    void prepareInsert();
    void roundInsert(int round, int delayMs, quint32 seed);
    void prepareRestructure();
    void roundRestructure(int round, int delayMs, quint32 seed);
    // restore (CrashRestore.cpp): two installations' archives put in turn
    // over one installation, of the folder engine or on a server.
    void prepareRestore();
    void roundRestore(int round, int delayMs, quint32 seed);
    QStringList restoreCommand(int archive) const;
    // Restores archive to its end; its time. Throws DbError.
    qint64 restoreWhole(int archive);
    // Tables of the installation restored over that are neither the state
    // before the round nor the archive's (names), and how many are the archive's.
    QStringList unlikeEither(const CrashSweep &now, int archive, int *restored, QStringList *old) const;
    // The markers' rows the server still keeps for the installation's folders.
    int markersLeft() const;
    void prepareInit();
    void roundInit(int round, int delayMs, quint32 seed);
    void prepareBackup();
    void roundBackup(int round, int delayMs, quint32 seed);
    void prepareRestoreEntries();
    void roundRestoreEntries(int round, int delayMs, quint32 seed);

    // On a server (CrashServer.cpp): each scenario on a database of its own,
    // mounted on the scenario's data folder.
    int runOnServer();
    void prepareServerInit();
    void roundServerInit(int round, int delayMs, quint32 seed);
    // A database made anew (the old one dropped) and mounted on root.
    void freshDatabase(const QString &suffix, const QString &root);
    void dropDatabase();
    // The tables of root's folders on the server, as CrashSweep reads files,
    // with the files' leftovers of root (and extraScratch) beside them.
    CrashSweep serverSweep(const QString &root, const QStringList &extraScratch = {}) const;
    // Once the killed writer's sessions have ended: the advisory locks any
    // other session than the benchmark's own still holds.
    void countLocksLeft(int round);
    // The sweep of root on the engine at work; a table made anew.
    CrashSweep sweep(const QString &root, const QStringList &extraScratch = {}) const;
    void remakeTable(const QString &dir, const QString &name, bool withNote);
    // The arguments telling a child writer or remetix-cli where the server is.
    QStringList childServer() const;
    QStringList cliServer() const;

    // A demo installation with clients (tagged apart) in company 001.
    void makeSource(const QString &root, int clients = 20000, const char *tag = "A");
    // The quickest of three whole runs of the cli (before runs ahead of
    // each), stretched a tenth: a busy moment does not push the delays past the end.
    int timedQuickest(const QStringList &args, const std::function<void()> &before = {});
    QStringList restoreArgs() const;
    // Counts a backup's markers, journals and identification folders left in root.
    void checkRunFiles(int round, const QString &root);

    // Starts program, lets it run delayMs (counted from its "ready" line when
    // waitReady), then kills it with SIGKILL. Returns its standard output.
    QString killAfter(const QString &program, const QStringList &args, int delayMs, bool waitReady);
    // Runs the cli to its end; exit code (-1 when it did not end in time).
    int runCli(const QStringList &args, QString *err = nullptr) const;
    // Adds what a sweep found to the tally; the seen leftovers are counted once.
    void count(int round, const CrashSweep &sweep, bool leftoversToo);
    void note(int round, const QString &what);
    void report(const char *name, double seconds) const;
    QString work(const QString &relative) const;

    Options options_;
    Tally tally_;
    QStringList seenLeftovers_;
    int maxDelayMs_ = 0;
    // Scenario state.
    int insertRows_ = 0;
    int restructureRows_ = 0;
    QMap<QString, int> referenceRows_;  // a whole installation, by relative table path
    QMap<QString, QByteArray> restoredTables_, pristineTables_;
    QMap<QString, QByteArray> restoreStates_[2];       // the tables' digests once each archive is restored
    int restoreInPlace_ = 0;                            // the archive whose tables are in place
    // On a server.
    QString admin_;                                     // where the databases are made
    std::unique_ptr<ServerBench::ScratchDatabase> database_;
    QString address_;                                   // the benchmark's own sessions
    QString mounted_;                                   // the root the database is mounted on
};
