/*
 * Times `remetix-cli export-csv` of a generated client register against the sqlite3 shell writing
 * the same nine columns, and measures whether the export's peak memory grows with the register.
 * Bench::run builds the register in two fills: it exports once at a tenth of the rows, then
 * completes the register and runs both programs alternately, keeping each one's best run. The
 * tenth-size peak set against the full-size peak gives the growth that is reported beside the
 * timing figure. Both outputs are written into the working folder, one file per program, each
 * round overwriting the last.
 */
#include "ExportBench.h"

#include "BenchSupport.h"

#include "storage/TableFile.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace ExportBench {

namespace {

using BenchSupport::Child;

// The columns the register is filled with, in the order written.
const char fields[] = "cod_cli,nom_cli,end_cli,num_cli,bai_cli,cid_cli,uf_cli,cep_cli,edr_cli";
// The last number handed to printFigure with the two times.
constexpr double target = 1.2;
constexpr int rounds = 3; // the best of each, run in turns: other work on the machine comes and goes

struct Run
{
    Child best;
    qint64 bytes = 0;
};

class Bench
{
public:
    Bench(const QString &dir, qint64 rows) : dir_(dir), rows_(rows) {}

    int run()
    {
        sqlite_ = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (sqlite_.isEmpty()) {
            std::fprintf(stderr, "the sqlite3 shell is not on the path\n");
            return 1;
        }
        if (!register_.create(dir_))
            return 1;
        // A tenth of the rows, at least one: 1000000 gives 100000, and 5 gives 1. The second fill
        // carries on from code small+1 for the remaining rows_ - small clients.
        const qint64 small = qMax<qint64>(1, rows_ / 10);
        QElapsedTimer timer;
        timer.start();
        register_.fill(1, int(small), false);
        const Run smaller = exportCsv();
        register_.fill(int(small) + 1, int(rows_ - small), false);
        BenchSupport::printNote(QStringLiteral("register of %1 clients built straight through SQLite: %2 ms\n")
                                    .arg(rows_)
                                    .arg(double(timer.nsecsElapsed()) / 1e6, 0, 'f', 0));

        Run ours, shell;
        for (int round = 0; round < rounds; ++round) {
            // Both programs run once per round, one after the other, so each one's best comes from
            // the same stretch of time.
            keepBest(&ours, exportCsv());
            keepBest(&shell, sqliteCsv());
        }
        // Exit codes are checked only for the kept runs, after every round.
        if (smaller.best.exitCode != 0 || ours.best.exitCode != 0 || shell.best.exitCode != 0) {
            std::fprintf(stderr, "a run failed (export-csv exit %d and %d, sqlite3 exit %d)\n", smaller.best.exitCode,
                         ours.best.exitCode, shell.best.exitCode);
            return 1;
        }
        BenchSupport::printNote(QStringLiteral("%1 %2 %3 %4").arg(QStringLiteral("export of every client, 9 columns (best of 3)"), -48)
                                    .arg(QStringLiteral("ms"), 10).arg(QStringLiteral("max RSS KB"), 12).arg(QStringLiteral("bytes"), 14));
        BenchSupport::printNote(QStringLiteral("%1 %2 %3 %4").arg(QStringLiteral("remetix-cli export-csv"), -48)
                                    .arg(ours.best.ms, 10, 'f', 0).arg(ours.best.maxRssKb, 12).arg(ours.bytes, 14));
        BenchSupport::printNote(QStringLiteral("%1 %2 %3 %4").arg(QStringLiteral("sqlite3 -csv, same columns in code order"), -48)
                                    .arg(shell.best.ms, 10, 'f', 0).arg(shell.best.maxRssKb, 12).arg(shell.bytes, 14));
        // The full-size peak minus the tenth-size peak; under 65536 KB (64 MB) counts as met.
        const long growth = ours.best.maxRssKb - smaller.best.maxRssKb;
        // qMax(1.0, …) keeps the shell's time from being zero.
        BenchSupport::printFigure({QStringLiteral("export-csv %1 clients").arg(rows_), ours.best.ms, qMax(1.0, shell.best.ms), target, 0,
                                   {{QStringLiteral("max_rss_kb"), QString::number(ours.best.maxRssKb)},
                                    {QStringLiteral("peak_growth_kb"), QString::number(growth)},
                                    {QStringLiteral("peak_growth_met"), growth < 65536 ? QStringLiteral("true") : QStringLiteral("false")}}});
        BenchSupport::printNote(QStringLiteral("export-csv peak memory: %1 clients %2 KB, %3 clients %4 KB, growth %5 KB (target < 65536 KB) %6")
                                    .arg(small)
                                    .arg(smaller.best.maxRssKb)
                                    .arg(rows_)
                                    .arg(ours.best.maxRssKb)
                                    .arg(growth)
                                    .arg(growth < 65536 ? QStringLiteral("ok") : QStringLiteral("OVER")));
        return 0;
    }

private:
    static void keepBest(Run *best, const Run &run)
    {
        // A failed run always replaces the kept one, so a failure in the last round reaches the
        // exit-code check; otherwise the faster run wins, and the first run fills the empty slot
        // (ms 0).
        if (best->best.ms == 0 || run.best.exitCode != 0 || run.best.ms < best->best.ms)
            *best = run;
    }

    Run exportCsv() const
    {
        const QString out = dir_ + QStringLiteral("/clientes.csv");
        Run run;
        run.best = BenchSupport::runChild(register_.cli, {QStringLiteral("--exe-dir"), register_.exeDir, QStringLiteral("export-csv"),
                                                          QStringLiteral("--data-root"), register_.dataRoot, QStringLiteral("--company"),
                                                          QStringLiteral("1"), QStringLiteral("--fields"), QLatin1String(fields), out});
        // Read from the file after the child exits; a file that was never written counts as 0
        // bytes.
        run.bytes = QFileInfo(out).size();
        return run;
    }

    Run sqliteCsv() const
    {
        const QString out = dir_ + QStringLiteral("/sqlite.csv");
        // Ordering by cod_cli and then rowid gives clients sharing a code a fixed order.
        const QString sql = QStringLiteral("SELECT %1 FROM TbCli ORDER BY cod_cli, rowid").arg(QLatin1String(fields));
        Run run;
        // The shell opens the company's TbCli file read-only, and runChild sends its standard
        // output to sqlite.csv.
        run.best = BenchSupport::runChild(sqlite_, {QStringLiteral("-readonly"), QStringLiteral("-csv"),
                                                    TableFile::path(register_.company, QStringLiteral("TbCli")), sql},
                                          out);
        run.bytes = QFileInfo(out).size();
        return run;
    }

    QString dir_;
    qint64 rows_;
    QString sqlite_;
    BenchSupport::Register register_;
};

} // namespace

int main(const QStringList &args)
{
    BenchSupport::RowsAndDir options;
    // Bad arguments return 2, kept apart from the 1 of a failed run.
    if (!BenchSupport::parseRowsAndDir(args, "export", 1000000, 10, &options))
        return 2;
    QTemporaryDir scratch;
    // Without --dir a temporary folder is used, and it is removed when main returns.
    return Bench(options.dir.isEmpty() ? scratch.path() : options.dir, options.rows).run();
}

} // namespace ExportBench
