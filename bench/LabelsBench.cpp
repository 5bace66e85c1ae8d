/*
 * Benchmarks the label run on a demo installation grown by N clients. It runs `remetix-cli init
 * --demo`, then inserts the clients straight into the company's TbCli and TbCli2 files through
 * SQLite in one transaction. The labels command is timed for one client and for all of them,
 * against the same selection run through the SQLite C API, which reads every column as text and
 * writes as many bytes as the labels file holds. The gap in peak memory between the two label runs
 * is reported as growth. Finally, Query opens the one-city label selection and is timed against
 * the same SQL run straight through SQLite.
 */
#include "LabelsBench.h"

#include "BenchSupport.h"

#include "labels/LabelSelection.h"
#include "storage/Query.h"
#include "storage/SqlDialect.h"
#include "storage/SqlText.h"
#include "storage/TableFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace LabelsBench {

namespace {

using BenchSupport::Child;
// Output goes to /dev/null unless a file is named.
Child run(const QString &program, const QStringList &arguments, const QString &out = QStringLiteral("/dev/null"))
{
    return BenchSupport::runChild(program, arguments, out);
}

bool exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    // Prints SQLite's message and frees it; the caller only sees false.
    std::fprintf(stderr, "%s\n", error);
    sqlite3_free(error);
    return false;
}

const char *const kCities[] = {"SAO PAULO", "CURITIBA", "RECIFE", "BELEM", "GOIANIA", "NATAL", "MACEIO", "PALMAS"};

// N more clients straight into the demo company's files (codes after the demo's).
bool grow(const QString &dir, int rows)
{
    const QString cli = TableFile::path(dir, QStringLiteral("TbCli"));
    const QString cli2 = TableFile::path(dir, QStringLiteral("TbCli2"));
    // The SQL table names come from each file's definition and are quoted, so the inserts name the
    // tables as they are stored.
    const QString t1 = SqlText::quote(TableFile::readDefinition(cli).name);
    const QString t2 = SqlText::quote(TableFile::readDefinition(cli2).name);
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(cli).constData(), &db) != SQLITE_OK)
        return false;
    // TbCli2 is attached as c2 so both inserts share one transaction; synchronous=OFF skips
    // syncing while it runs.
    const QByteArray attach = "ATTACH DATABASE '" + QFile::encodeName(cli2) + "' AS c2";
    bool ok = exec(db, attach.constData()) && exec(db, "PRAGMA synchronous=OFF") && exec(db, "BEGIN");
    const QByteArray insert1 = QStringLiteral("INSERT INTO %1 (cod_cli, nom_cli, end_cli, num_cli, bai_cli, cid_cli, uf_cli, cep_cli, sit_cli) "
                                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'A')").arg(t1).toUtf8();
    const QByteArray insert2 = QStringLiteral("INSERT INTO c2.%1 (cod_cli) VALUES (?)").arg(t2).toUtf8();
    sqlite3_stmt *s1 = nullptr, *s2 = nullptr;
    ok = ok && sqlite3_prepare_v2(db, insert1.constData(), -1, &s1, nullptr) == SQLITE_OK
         && sqlite3_prepare_v2(db, insert2.constData(), -1, &s2, nullptr) == SQLITE_OK;
    // The loop stops at the first failed step.
    for (int i = 0; ok && i < rows; ++i) {
        const int code = 1000 + i;
        // Names follow a different order than codes: with rows = 10, i = 1 gives 7919 % 10 = 9, so
        // "CLIENTE 0000009 SOBRENOME".
        const QByteArray name = QStringLiteral("CLIENTE %1 SOBRENOME").arg((i * 7919) % rows, 7, 10, QLatin1Char('0')).toUtf8();
        const QByteArray street = QStringLiteral("RUA NUMERO %1").arg(i % 5000).toUtf8();
        const QByteArray number = QByteArray::number(i % 2000);
        // For i = 1234 this gives 11234 and 234, so "11234-234".
        const QByteArray cep = QStringLiteral("%1-%2").arg(10000 + i % 89999, 5, 10, QLatin1Char('0')).arg(i % 1000, 3, 10, QLatin1Char('0')).toUtf8();
        const char *city = kCities[i % 8];
        sqlite3_bind_int(s1, 1, code);
        sqlite3_bind_text(s1, 2, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s1, 3, street.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s1, 4, number.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s1, 5, "CENTRO", -1, SQLITE_STATIC);
        sqlite3_bind_text(s1, 6, city, -1, SQLITE_STATIC);
        sqlite3_bind_text(s1, 7, "SP", -1, SQLITE_STATIC);
        sqlite3_bind_text(s1, 8, cep.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(s2, 1, code);
        // Each client gets a row in both files with the same code.
        ok = sqlite3_step(s1) == SQLITE_DONE && sqlite3_step(s2) == SQLITE_DONE;
        // Reset lets the statements be bound again on the next pass.
        sqlite3_reset(s1);
        sqlite3_reset(s2);
    }
    sqlite3_finalize(s1);
    sqlite3_finalize(s2);
    // COMMIT only when every row went in; otherwise the open transaction is rolled back when the
    // connection closes.
    ok = ok && exec(db, "COMMIT");
    sqlite3_close(db);
    return ok;
}

// The statement as the engine runs it, straight through SQLite: the same
// attachments, the values bound by position. Rows read, every column as text.
qint64 straight(const LabelSelection &selection, const QString &dir, double *ms, qint64 bytesToWrite = 0, const QString &file = {})
{
    // SqlDialect translates the selection's statement for the company folder and says which files
    // to attach and which named parameters the SQL uses.
    const LabelSelection::Statement st = selection.statement();
    QElapsedTimer timer;
    timer.start();
    const SqlDialect dialect(st.lines.join(QLatin1Char('\n')), dir);
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    for (const SqlDialect::Attachment &a : dialect.attachments())
        exec(db, ("ATTACH DATABASE '" + QFile::encodeName(a.path) + "' AS " + a.schema.toUtf8()).constData());
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, dialect.sql().toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return -1;
    }
    // Each positional parameter is bound to the statement value with the same name, compared
    // without case; a parameter with no such value stays unbound, which SQLite reads as NULL.
    for (int i = 0; i < dialect.parameters().size(); ++i) {
        for (auto it = st.values.cbegin(); it != st.values.cend(); ++it)
            if (it.key().compare(dialect.parameters().at(i), Qt::CaseInsensitive) == 0) {
                const QByteArray v = it.value().toString().toUtf8();
                sqlite3_bind_text(stmt, i + 1, v.constData(), -1, SQLITE_TRANSIENT);
            }
    }
    QFile out(file);
    if (!file.isEmpty())
        out.open(QIODevice::WriteOnly);
    QByteArray buffer;
    qint64 rows = 0, written = 0;
    const int columns = sqlite3_column_count(stmt);
    // Every column is fetched as text so that conversion is part of the cost; without a file the
    // buffer is emptied after each row.
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < columns; ++c)
            buffer.append(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)), sqlite3_column_bytes(stmt, c));
        // Written out in chunks of at least 64 KB.
        if (!file.isEmpty() && buffer.size() >= 65536) {
            out.write(buffer);
            written += buffer.size();
            buffer.clear();
        }
        if (file.isEmpty())
            buffer.clear();
    }
    // As many bytes as the labels took: the rows' own, then padding.
    if (!file.isEmpty()) {
        out.write(buffer);
        written += buffer.size();
        if (written < bytesToWrite)
            out.write(QByteArray(int(bytesToWrite - written), ' '));
        out.close();
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    *ms = double(timer.nsecsElapsed()) / 1e6;
    return rows;
}

} // namespace

int main(const QStringList &args)
{
    BenchSupport::RowsAndDir options;
    if (!BenchSupport::parseRowsAndDir(args, "labels", 1000000, 1, &options))
        return 2;
    const int rows = int(options.rows);
    QTemporaryDir scratch;
    const QString dir = options.dir.isEmpty() ? scratch.path() : options.dir;
    // remetix-cli is expected in the same folder as this executable.
    const QString cli = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("remetix-cli"));
    const QString exeDir = dir + QStringLiteral("/bin"), dataRoot = dir + QStringLiteral("/dados");
    QDir().mkpath(exeDir);
    if (run(cli, {QStringLiteral("--exe-dir"), exeDir, QStringLiteral("init"), QStringLiteral("--demo"), QStringLiteral("--data-root"), dataRoot}).exitCode != 0) {
        std::fprintf(stderr, "init --demo failed\n");
        return 1;
    }
    // The demo's company 001, where grow adds the clients.
    const QString company = dataRoot + QStringLiteral("/Tabelas/001/");
    QElapsedTimer timer;
    timer.start();
    if (!grow(company, rows)) {
        std::fprintf(stderr, "could not add the clients\n");
        return 1;
    }
    std::printf("%d clients added in %.0f ms\n\n", rows, double(timer.nsecsElapsed()) / 1e6);

    // The labels go to this file; its size is read after the run for every client.
    const QString labels = dataRoot + QStringLiteral("/impressora.prn");
    const QStringList common{QStringLiteral("--exe-dir"), exeDir, QStringLiteral("labels"), QStringLiteral("--data-root"), dataRoot,
                             QStringLiteral("--company"), QStringLiteral("001"), QStringLiteral("--model"),
                             QStringLiteral("ETIQUETA 3 COLUNAS"), QStringLiteral("--no-page-wait"), QStringLiteral("--no-log")};
    // The one-client run is the baseline for peak memory.
    const Child small = run(cli, common + QStringList{QStringLiteral("--clients"), QStringLiteral("1")});
    const Child all = run(cli, common);
    const qint64 bytes = QFileInfo(labels).size();
    double rawMs = 0;
    LabelSelection everyone;
    // A default selection, taken as every client; its row count titles the table.
    const qint64 read = straight(everyone, company, &rawMs, bytes, dir + QStringLiteral("/raw.out"));
    const QString title = QStringLiteral("%1 labels, 3 columns, alphabetic, to a file").arg(read);
    BenchSupport::printNote(QStringLiteral("%1 %2 %3").arg(title, -52).arg(QStringLiteral("ms"), 10).arg(QStringLiteral("max RSS KB"), 12));
    BenchSupport::printNote(QStringLiteral("%1 %2 %3  (exit %4, %5 bytes)")
                                .arg(QStringLiteral("remetix-cli labels"), -52)
                                .arg(all.ms, 10, 'f', 0)
                                .arg(all.maxRssKb, 12)
                                .arg(all.exitCode)
                                .arg(bytes));
    BenchSupport::printNote(QStringLiteral("%1 %2 %3  (%4 rows)")
                                .arg(QStringLiteral("SQLite C API: same rows read, same bytes written"), -52)
                                .arg(rawMs, 10, 'f', 0)
                                .arg(QString(), 12)
                                .arg(read));
    // The every-client peak minus the one-client peak; under 65536 KB counts as met.
    const long growth = all.maxRssKb - small.maxRssKb;
    BenchSupport::printFigure({QStringLiteral("label run"), all.ms, qMax(1.0, rawMs), 1.1, 0,
                               {{QStringLiteral("max_rss_kb"), QString::number(all.maxRssKb)},
                                {QStringLiteral("peak_growth_kb"), QString::number(growth)},
                                {QStringLiteral("peak_growth_met"), growth < 65536 ? QStringLiteral("true") : QStringLiteral("false")}}});
    BenchSupport::printNote(QStringLiteral("%1 %2 %3  (one label: %4 KB)")
                                .arg(QStringLiteral("peak memory growth over a one-label run (< 64 MB)"), -52)
                                .arg(QString(), 10)
                                .arg(growth, 12)
                                .arg(small.maxRssKb));

    LabelSelection city;
    // kCities[3] is "BELEM", one of the eight cities grow assigns in turn, so about one client in
    // eight added by grow lives there.
    city.city = QString::fromLatin1(kCities[3]);
    double straightMs = 0;
    // No file, so only the rows are read.
    const qint64 straightRows = straight(city, company, &straightMs);
    QElapsedTimer engine;
    engine.start();
    // The selection prepares the Query, which is opened and stepped to eof; the time covers the
    // opening as well as the walk.
    Query q;
    q.setDirectory(company);
    city.prepare(q);
    q.open();
    qint64 engineRows = 0;
    for (; !q.eof(); q.next())
        ++engineRows;
    const double engineMs = double(engine.nsecsElapsed()) / 1e6;
    BenchSupport::printNote(QStringLiteral("\n%1 %2 %3").arg(QStringLiteral("selection for one city"), -52).arg(QStringLiteral("ms"), 10).arg(QStringLiteral("rows"), 10));
    BenchSupport::printNote(QStringLiteral("%1 %2 %3").arg(QStringLiteral("Query (the label selection)"), -52).arg(engineMs, 10, 'f', 0).arg(engineRows, 10));
    BenchSupport::printNote(QStringLiteral("%1 %2 %3").arg(QStringLiteral("same SQL straight through SQLite"), -52).arg(straightMs, 10, 'f', 0).arg(straightRows, 10));
    BenchSupport::printFigure({QStringLiteral("label query for one city"), engineMs, qMax(1.0, straightMs), 1.3});
    return 0;
}

} // namespace LabelsBench
