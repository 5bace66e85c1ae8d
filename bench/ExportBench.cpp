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
        const qint64 small = qMax<qint64>(1, rows_ / 10);
        QElapsedTimer timer;
        timer.start();
        register_.fill(1, int(small), false);
        const Run smaller = exportCsv();
        register_.fill(int(small) + 1, int(rows_ - small), false);
        std::printf("register of %lld clients built straight through SQLite: %.0f ms\n\n", rows_, double(timer.nsecsElapsed()) / 1e6);

        Run ours, shell;
        for (int round = 0; round < rounds; ++round) {
            keepBest(&ours, exportCsv());
            keepBest(&shell, sqliteCsv());
        }
        if (smaller.best.exitCode != 0 || ours.best.exitCode != 0 || shell.best.exitCode != 0) {
            std::fprintf(stderr, "a run failed (export-csv exit %d and %d, sqlite3 exit %d)\n", smaller.best.exitCode,
                         ours.best.exitCode, shell.best.exitCode);
            return 1;
        }
        std::printf("%-48s %10s %12s %14s\n", "export of every client, 9 columns (best of 3)", "ms", "max RSS KB", "bytes");
        std::printf("%-48s %10.0f %12ld %14lld\n", "remetix-cli export-csv", ours.best.ms, ours.best.maxRssKb, ours.bytes);
        std::printf("%-48s %10.0f %12ld %14lld\n", "sqlite3 -csv, same columns in code order", shell.best.ms, shell.best.maxRssKb,
                    shell.bytes);
        const double ratio = ours.best.ms / qMax(1.0, shell.best.ms);
        std::printf("export-csv %lld clients: %.2fx sqlite3 -csv (target <= %.1fx) %s\n", rows_, ratio, target,
                    ratio <= target ? "ok" : "OVER");
        const long growth = ours.best.maxRssKb - smaller.best.maxRssKb;
        std::printf("export-csv peak memory: %lld clients %ld KB, %lld clients %ld KB, growth %ld KB (target < 65536 KB) %s\n", small,
                    smaller.best.maxRssKb, rows_, ours.best.maxRssKb, growth, growth < 65536 ? "ok" : "OVER");
        return 0;
    }

private:
    static void keepBest(Run *best, const Run &run)
    {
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
        run.bytes = QFileInfo(out).size();
        return run;
    }

    Run sqliteCsv() const
    {
        const QString out = dir_ + QStringLiteral("/sqlite.csv");
        const QString sql = QStringLiteral("SELECT %1 FROM TbCli ORDER BY cod_cli, rowid").arg(QLatin1String(fields));
        Run run;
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
    if (!BenchSupport::parseRowsAndDir(args, "export", 1000000, 10, &options))
        return 2;
    QTemporaryDir scratch;
    return Bench(options.dir.isEmpty() ? scratch.path() : options.dir, options.rows).run();
}

} // namespace ExportBench
