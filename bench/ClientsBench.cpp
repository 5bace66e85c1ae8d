#include "ClientsBench.h"

#include "BenchSupport.h"

#include "clients/ClientRecord.h"
#include "clients/ClientStore.h"
#include "core/StructureBuilder.h"
#include "storage/DbError.h"
#include "storage/SortKey.h"
#include "storage/Table.h"
#include "storage/TableFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace ClientsBench {

namespace {

using BenchSupport::Child;
using BenchSupport::runChild;

using BenchSupport::check;
using BenchSupport::clientRow;

double elapsed(const std::function<void()> &step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return double(timer.nsecsElapsed()) / 1e6;
}

class Bench
{
public:
    Bench(const QString &dir, int rows) : dir_(dir), rows_(rows) {}

    int run()
    {
        if (!register_.create(dir_))
            return 1;
        cli_ = register_.cli;
        exeDir_ = register_.exeDir;
        dataRoot_ = register_.dataRoot;
        company_ = register_.company;
        // The register as a program from before the sort keys left it.
        withoutSortKeys(company_, QStringLiteral("TbCli"));
        line("register of %d clients built straight through SQLite: %.0f ms", rows_, elapsed([&] { register_.fill(1, rows_, false); }));

        line("");
        // A copy stays as it is, for the writes with and without keys side by side.
        const QString before = dir_ + QStringLiteral("/antes/");
        QDir().mkpath(before);
        // The client store writes TbCli2, TbSitua and TbFor beside it, copied
        // as a program from before the keys had them too.
        for (const QString &table : {QStringLiteral("TbCli"), QStringLiteral("TbCli2"), QStringLiteral("TbSitua"), QStringLiteral("TbFor")}) {
            if (!QFile::copy(TableFile::path(company_, table), TableFile::path(before, table)))
                throw DbError(QStringLiteral("não foi possível copiar %1 para %2").arg(table, before));
            if (table != QLatin1String("TbCli"))
                withoutSortKeys(before, table);
        }
        const double createIndex = elapsed([&] { sqliteExec("CREATE INDEX bench_nom ON TbCli(nom_cli)"); });
        sqliteExec("DROP INDEX bench_nom");
        // The register as the installation's dictionary describes it now, as
        // the structure update reads it.
        TableDef current = StructureBuilder::definition(QStringLiteral("TBCLI"), dataRoot_);
        current.name = QStringLiteral("TbCli");
        // The update builds the indexes whose texts take keys; SQLite alone
        // would build the same indexes on the texts.
        QByteArray plainIndexes;
        QByteArray dropPlain;
        int plainCount = 0;
        for (const IndexDef &index : current.indexes) {
            if (TableFile::storedColumns(current.name, current, index) == index.fields)
                continue;
            const QByteArray name = "bench_" + QByteArray::number(++plainCount);
            plainIndexes += "CREATE INDEX " + name + " ON TbCli (\"" + index.fields.join(QStringLiteral("\", \"")).toUtf8() + "\");";
            dropPlain += "DROP INDEX " + name + ";";
        }
        const double createIndexes = elapsed([&] { sqliteExec(plainIndexes.constData()); });
        sqliteExec(dropPlain.constData());
        // The update builds its keyed indexes anew, and CREATE INDEX fills
        // their pages to the brim, so for a long while an insert splits the
        // pages it lands on; the fill's indexes grew row by row and have room.
        // A second copy has those indexes rebuilt on the texts alone, so keys
        // and no keys are set side by side with indexes built alike.
        const QString rebuilt = dir_ + QStringLiteral("/antes-refeita/");
        QDir().mkpath(rebuilt);
        for (const QString &table : {QStringLiteral("TbCli"), QStringLiteral("TbCli2"), QStringLiteral("TbSitua"), QStringLiteral("TbFor")})
            if (!QFile::copy(TableFile::path(before, table), TableFile::path(rebuilt, table)))
                throw DbError(QStringLiteral("não foi possível copiar %1 para %2").arg(table, rebuilt));
        QByteArray reindex;
        for (const IndexDef &index : current.indexes)
            if (TableFile::storedColumns(current.name, current, index) != index.fields)
                reindex += "REINDEX \"" + TableFile::storedIndexName(current.name, index).toUtf8() + "\";";
        sqliteExec(TableFile::path(rebuilt, QStringLiteral("TbCli")), reindex.constData());
        const double update = elapsed([&] { TableFile::restructure(company_, QStringLiteral("TbCli"), current); });
        compare("sort keys update vs CREATE INDEX (nom_cli)", update, createIndex);
        compare(qPrintable(QStringLiteral("sort keys update vs the same %1 CREATE INDEX").arg(plainCount)), update, createIndexes);
        // The writes wait on the disk's syncs, which a loaded machine holds
        // up now and then: the sides take turns, round after round, and each
        // figure is the median of its rounds (the means go in the JSON).
        constexpr int rounds = 15;
        Rounds withKeys;
        Rounds withoutKeys;
        for (int round = 0; round < rounds; ++round) {
            withoutKeys << writes(rebuilt, rows_ + 1 + round * 10);
            withKeys << writes(company_, rows_ + 1 + round * 10);
        }
        compareRounds("insert + change of a client through the cursor, keys vs none", withKeys, withoutKeys);
        // The register's window saves a client through the client store.
        withKeys.clear();
        withoutKeys.clear();
        Rounds asFilled;
        for (int round = 0; round < rounds; ++round) {
            asFilled << storeWrites(before);
            withoutKeys << storeWrites(rebuilt);
            withKeys << storeWrites(company_);
        }
        compareRounds("insert + change of a client (client store), keys vs none", withKeys, withoutKeys, 1.10);
        compareRounds("the same just after the update vs the file as filled", withKeys, asFilled);

        const double reference =
            elapsed([&] { sqliteRowids(QStringLiteral("SELECT rowid FROM TbCli ORDER BY \"nom_cli#k\", nom_cli, rowid")); });
        Table t;
        t.setDirectory(company_);
        t.setTableName(QStringLiteral("TbCli"));
        t.setIndexFieldNames(QStringLiteral("nom_cli"));
        const double open = elapsed([&] {
            t.open();
            t.first();
        });
        // Opening keeps to SQLite's own ordered read (between 0.5 and 1.05 today).
        compare("window opening (open by nom_cli + first)", open, reference, 1.05);
        single("last", elapsed([&] { t.last(); }));
        const QVariantList prefix{QStringLiteral("MARIA S")};
        bool found = false;
        single("locate name prefix (partialKey)", elapsed([&] { found = t.locate(QStringLiteral("nom_cli"), prefix, {false, true}); }));
        const QVariantList typed{QStringLiteral("márìa s")};
        single("locate name prefix, accents and case aside", elapsed([&] { found = t.locate(QStringLiteral("nom_cli"), typed, {true, true}) && found; }));
        single("findNearest name prefix", elapsed([&] { t.findNearest(prefix); }));
        const double reorder = elapsed([&] {
            t.setIndexFieldNames(QStringLiteral("cid_cli"));
            t.first();
        });
        compare("order by cid_cli + first", reorder, elapsed([&] { sqliteRowids(QStringLiteral("SELECT rowid FROM TbCli ORDER BY cid_cli")); }));
        t.close();
        if (!found)
            line("(the prefix was not found)");

        const int importRows = qMin(100000, rows_);
        const QString big = csv(QStringLiteral("import-big.csv"), rows_ + 1, importRows);
        const QString small = csv(QStringLiteral("import-small.csv"), rows_ + importRows + 1, importRows / 10);
        const Child imported = import(big);
        const double straight = elapsed([&] { register_.fill(rows_ + 2 * importRows + 1, importRows, true); });
        compare(qPrintable(QStringLiteral("import-clients %1 rows (process)").arg(importRows)), imported.ms, straight, 1.5);
        const Child smaller = import(small);
        line("import-clients peak memory: %d rows %ld KB, %d rows %ld KB", importRows / 10, smaller.maxRssKb, importRows, imported.maxRssKb);
        if (imported.exitCode != 0 || smaller.exitCode != 0) {
            line("import-clients failed (exit %d, %d)", imported.exitCode, smaller.exitCode);
            return 1;
        }
        return 0;
    }

private:
    template <class... A>
    static void line(const char *format, A... args)
    {
        BenchSupport::printNote(QString::asprintf(format, args...));
    }
    // A step beside the same work straight through SQLite, with its target
    // ratio when the step has one.
    static void compare(const char *step, double ms, double reference, double ratioTarget = 0)
    {
        BenchSupport::printFigure({QString::fromUtf8(step), ms, reference, ratioTarget});
    }
    // Times of the same step in rounds.
    struct Rounds : std::vector<double>
    {
        Rounds &operator<<(double ms)
        {
            push_back(ms);
            return *this;
        }
        double median() const
        {
            std::vector<double> sorted(*this);
            std::sort(sorted.begin(), sorted.end());
            return sorted.empty() ? 0 : sorted.size() % 2 ? sorted[sorted.size() / 2] : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2;
        }
        double mean() const { return empty() ? 0 : std::accumulate(begin(), end(), 0.0) / double(size()); }
    };
    static void compareRounds(const char *step, const Rounds &rounds, const Rounds &reference, double ratioTarget = 0)
    {
        BenchSupport::printFigure({QString::fromUtf8(step), rounds.median(), reference.median(), ratioTarget, 0,
                                   {{QStringLiteral("mean_ms"), QString::number(rounds.mean(), 'f', 2)},
                                    {QStringLiteral("sqlite_mean_ms"), QString::number(reference.mean(), 'f', 2)},
                                    {QStringLiteral("rounds"), QString::number(rounds.size())}}});
    }
    static void single(const char *step, double ms)
    {
        BenchSupport::printFigure({QString::fromUtf8(step), ms});
    }

    void sqliteExec(const char *sql) { sqliteExec(TableFile::path(company_, QStringLiteral("TbCli")), sql); }
    static void sqliteExec(const QString &path, const char *sql)
    {
        sqlite3 *db = nullptr;
        check(sqlite3_open(QFile::encodeName(path).constData(), &db), db);
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        const QString error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        if (rc != SQLITE_OK)
            throw DbError(error);
    }

    // A table's sort key columns dropped and its indexes made on the texts alone.
    static void withoutSortKeys(const QString &dir, const QString &table)
    {
        const TableDef def = TableFile::readDefinition(dir, table);
        QByteArray sql = "BEGIN;";
        for (const IndexDef &index : def.indexes)
            if (!index.primary)
                sql += "DROP INDEX \"" + TableFile::storedIndexName(def.name, index).toUtf8() + "\";";
        for (const QString &field : def.sortKeys)
            sql += "ALTER TABLE \"" + def.name.toUtf8() + "\" DROP COLUMN \"" + SortKey::column(field).toUtf8() + "\";";
        for (const IndexDef &index : def.indexes)
            if (!index.primary)
                sql += "CREATE " + QByteArray(index.unique ? "UNIQUE " : "") + "INDEX \"" + TableFile::storedIndexName(def.name, index).toUtf8()
                       + "\" ON \"" + def.name.toUtf8() + "\" (\"" + index.fields.join(QStringLiteral("\", \"")).toUtf8() + "\");";
        sqliteExec(TableFile::path(dir, table), sql + "COMMIT");
    }

    // Mean ms of an insert and a change of one client through the cursor
    // the register uses (each one committed and synced).
    double writes(const QString &dir, int firstCode)
    {
        constexpr int rounds = 10;
        Table t;
        t.setDirectory(dir);
        t.setTableName(QStringLiteral("TbCli"));
        t.open();
        return elapsed([&] {
                   for (int code = firstCode; code < firstCode + rounds; ++code) {
                       const BenchSupport::ClientRow r = clientRow(quint64(code));
                       t.append();
                       t.setValue(QStringLiteral("cod_cli"), code);
                       t.setValue(QStringLiteral("nom_cli"), QString::fromUtf8(r.name));
                       t.setValue(QStringLiteral("cid_cli"), QString::fromUtf8(r.city));
                       t.setValue(QStringLiteral("end_cli"), QString::fromUtf8(r.street));
                       t.post();
                       t.edit();
                       t.setValue(QStringLiteral("nom_cli"), QStringLiteral("JOSÉ ") + QString::fromUtf8(r.name));
                       t.post();
                   }
               })
            / rounds;
    }

    // Mean ms of an insert and a change of one client through the client
    // store, as the register's window saves them: each its own transaction,
    // committed and synced; the change reads the row it began from first.
    static double storeWrites(const QString &dir)
    {
        constexpr int rounds = 10;
        ClientStore store(dir);
        return elapsed([&] {
                   for (int i = 0; i < rounds; ++i) {
                       const BenchSupport::ClientRow r = clientRow(quint64(store.nextCode()));
                       ClientRecord record;
                       record.set(QStringLiteral("nom_cli"), QString::fromUtf8(r.name));
                       record.set(QStringLiteral("cid_cli"), QString::fromUtf8(r.city));
                       record.set(QStringLiteral("end_cli"), QString::fromUtf8(r.street));
                       record.normalise();
                       const ClientStore::Outcome inserted = store.insert(record, 0, {});
                       const QVariantMap loaded = store.snapshot(inserted.code);
                       record.set(QStringLiteral("nom_cli"), QStringLiteral("JOSÉ ") + QString::fromUtf8(r.name));
                       record.normalise();
                       if (inserted.result != ClientStore::Result::Written
                           || store.change(inserted.code, record, loaded, {}).result != ClientStore::Result::Written)
                           throw DbError(QStringLiteral("o cliente %1 não foi gravado").arg(inserted.code));
                   }
               })
            / rounds;
    }

    void sqliteRowids(const QString &sql)
    {
        sqlite3 *db = nullptr;
        check(sqlite3_open_v2(QFile::encodeName(TableFile::path(company_, QStringLiteral("TbCli"))).constData(), &db, SQLITE_OPEN_READONLY,
                              nullptr),
              db);
        sqlite3_stmt *statement = nullptr;
        const QByteArray text = sql.toUtf8();
        check(sqlite3_prepare_v2(db, text.constData(), -1, &statement, nullptr), db);
        std::vector<qint64> rowids;
        while (sqlite3_step(statement) == SQLITE_ROW)
            rowids.push_back(sqlite3_column_int64(statement, 0));
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }

    QString csv(const QString &name, int first, int count)
    {
        const QString path = dir_ + QLatin1Char('/') + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw DbError(QStringLiteral("não foi possível escrever %1").arg(path));
        file.write("nom_cli;end_cli;num_cli;bai_cli;cid_cli;uf_cli;cep_cli\r\n");
        for (int code = first; code < first + count; ++code) {
            const BenchSupport::ClientRow r = clientRow(quint64(code));
            file.write(r.name + ';' + r.street + ';' + r.number + ';' + r.district + ';' + r.city + ';' + r.uf + ';' + r.cep + "\r\n");
        }
        return path;
    }

    Child import(const QString &file)
    {
        return runChild(cli_, {QStringLiteral("--exe-dir"), exeDir_, QStringLiteral("import-clients"), QStringLiteral("--data-root"), dataRoot_,
                               QStringLiteral("--company"), QStringLiteral("1"), file});
    }

    QString dir_;
    int rows_;
    BenchSupport::Register register_;
    QString cli_, exeDir_, dataRoot_, company_;
};

} // namespace

int main(const QStringList &args)
{
    BenchSupport::RowsAndDir options;
    if (!BenchSupport::parseRowsAndDir(args, "clients", 1000000, 1, &options))
        return 2;
    QTemporaryDir scratch;
    return Bench(options.dir.isEmpty() ? scratch.path() : options.dir, int(options.rows)).run();
}

} // namespace ClientsBench
