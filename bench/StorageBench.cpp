/*
 * Fills the client tables TbCli and TbCli2 with generated rows straight through SQLite, then times
 * the Table cursor and the Query class against the same statements run through SQLite on the same
 * files. run calls build first, keeps one Table open across the ordered open, prefix locate, full
 * walk and city filter steps, and closes it before the label query. Each timed step goes out
 * through report as one figure, with its SQLite time from reference beside it and the row count
 * attached. Fixed random seeds make the data and the probes the same for a given row count.
 */
#include "StorageBench.h"

#include "BenchSupport.h"

#include "storage/DbError.h"
#include "storage/Query.h"
#include "storage/SortKey.h"
#include "storage/Table.h"
#include "storage/TableFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <sqlite3.h>

#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

// Each client gets one of these cities at random, so the MARINGA filter and label steps select
// about one client in twenty.
const char *const cities[] = {"CURITIBA", "SAO PAULO", "RIO DE JANEIRO", "BELO HORIZONTE", "PORTO ALEGRE", "SALVADOR", "RECIFE",
                              "FORTALEZA", "MANAUS", "BELEM", "GOIANIA", "CAMPINAS", "LONDRINA", "MARINGA", "JOINVILLE",
                              "FLORIANOPOLIS", "BLUMENAU", "CASCAVEL", "PONTA GROSSA", "SANTOS"};
const char *const syllables[] = {"SIL", "VA", "SAN", "TOS", "OLI", "VEI", "RA", "SOU", "ZA", "PER", "EI", "LI", "MA", "CO",
                                 "STA", "AL", "MEI", "DA", "RO", "DRI", "GUES", "FER", "NAN", "DES", "GO", "MES", "BAR", "BO"};

// Builds words of two to four syllables, each followed by a space, until the text reaches 60
// characters. It then cuts to 60 and trims, so a name never exceeds the width of nom_cli and ends
// without a space.
QString randomName(QRandomGenerator &random)
{
    QString name;
    while (name.size() < 60) {
        const int parts = 2 + random.bounded(3);
        for (int i = 0; i < parts; ++i)
            name += QLatin1String(syllables[random.bounded(int(std::size(syllables)))]);
        name += QLatin1Char(' ');
    }
    return name.left(60).trimmed();
}

// Returns the process's resident memory in kB as the kernel reports it. A status line "VmRSS:
// 123456 kB" yields 123456. It gives 0 when the file cannot be read or has no such line, so memory
// growth then reads as 0.
qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

// User plus system processor time of the whole process, in milliseconds. For example, 2 s and
// 500000 µs give 2000 + 500 = 2500.
double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// SQLITE_DONE and SQLITE_ROW pass too, so the same check can wrap sqlite3_step. Any other code is
// thrown as DbError with SQLite's message, which main prints before exiting with 1.
void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
}

// The label selection as written, with the named parameter :Cidade. Query translates it before it
// runs. Only one client in ten has a TbCli2 row, so the RIGHT JOIN leaves d1's columns null for
// the rest.
const char *const labelSql = "Select D.cod_cli, D.nom_cli, D.end_cli,\n"
                             "       D.num_cli, D.com_cli, D.cid_cli,\n"
                             "       D.Uf_cli,  D.cep_cli, d.con_cli,\n"
                             "       D.bai_cli, d1.* \n"
                             "From \"TbCli2.db\" d1 RIGHT JOIN \"TbCli.db\" D\n"
                             "     ON d1.Cod_cli = d.Cod_cli\n"
                             "Where ( d.cod_cli > 0 ) \n"
                             "and d.cid_cli= :Cidade\n"
                             "Order by d.nom_cli";

// Every field of every record, as the reference steps every column: the
// values that are not null, and the characters of the names.
Q_NEVER_INLINE qint64 walkAll(Table &table, qint64 *chars)
{
    // The field names are gathered once, so each record costs one lookup per field by name, as the
    // reference reads every column.
    QStringList names;
    for (const FieldDef &field : table.fieldDefs())
        names << field.name;
    qint64 values = 0;
    // Returns the count of non-null values; the name lengths come back through chars, so the
    // caller can report both.
    for (table.first(); !table.eof(); table.next()) {
        *chars += table.asString(QStringLiteral("nom_cli")).size();
        for (const QString &name : names)
            values += table.value(name).isNull() ? 0 : 1;
    }
    return values;
}

} // namespace

StorageBench::StorageBench(const QString &dir, int rows)
    : dir_(dir), rows_(rows)
{
}

void StorageBench::build()
{
    TableDef cli;
    cli.name = QStringLiteral("TbCli");
    cli.fields = {{"cod_cli", FieldKind::Integer}, {"nom_cli", FieldKind::Text, 60}, {"end_cli", FieldKind::Text, 60},
                  {"num_cli", FieldKind::Text, 10}, {"com_cli", FieldKind::Text, 20}, {"bai_cli", FieldKind::Text, 30},
                  {"cid_cli", FieldKind::Text, 30}, {"Uf_cli", FieldKind::Text, 2}, {"cep_cli", FieldKind::Text, 9},
                  {"con_cli", FieldKind::Text, 40}, {"ani_cli", FieldKind::Date}, {"lim_cli", FieldKind::Currency}};
    cli.indexes = {{QString(), {"cod_cli"}, true, true}, {"ind_nome", {"nom_cli"}, false, false}};
    TableDef cli2;
    cli2.name = QStringLiteral("TbCli2");
    cli2.fields = {{"cod_cli", FieldKind::Integer}, {"C01_cli", FieldKind::Text, 20}};
    cli2.indexes = {{QString(), {"cod_cli"}, true, true}};
    // Files left by an earlier run in the same directory are removed before the tables are created
    // afresh.
    for (const char *name : {"TbCli.db", "TbCli2.db"})
        QFile::remove(dir_ + QLatin1Char('/') + QLatin1String(name));
    TableFile::create(dir_, QStringLiteral("TbCli"), cli);
    TableFile::create(dir_, QStringLiteral("TbCli2"), cli2);

    QElapsedTimer timer;
    timer.start();
    sqlite3 *db = nullptr;
    check(sqlite3_open(TableFile::path(dir_, QStringLiteral("TbCli")).toUtf8().constData(), &db), db);
    const QByteArray second = TableFile::path(dir_, QStringLiteral("TbCli2")).toUtf8();
    // TbCli2's file is attached as x, so a single transaction on one connection covers both files.
    check(sqlite3_exec(db, ("ATTACH DATABASE '" + second + "' AS x").constData(), nullptr, nullptr, nullptr), db);
    // Without this, SQLite would commit each insert on its own, and the fill would take far
    // longer.
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt *insert = nullptr;
    // Columns by name: the file also keeps the sort key of the indexed name.
    const QByteArray insertSql = QStringLiteral("INSERT INTO TbCli (cod_cli, nom_cli, end_cli, num_cli, bai_cli, cid_cli, Uf_cli, cep_cli, "
                                                "ani_cli, lim_cli, \"%1\") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)")
                                     .arg(SortKey::column(QStringLiteral("nom_cli")))
                                     .toUtf8();
    check(sqlite3_prepare_v2(db, insertSql.constData(), -1, &insert, nullptr), db);
    sqlite3_stmt *insert2 = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO x.TbCli2 VALUES (?1, ?2)", -1, &insert2, nullptr), db);
    // A fixed seed gives the same clients on every run with the same row count.
    QRandomGenerator random(2026);
    for (int i = 1; i <= rows_; ++i) {
        const QString text = randomName(random);
        const QByteArray name = text.toUtf8();
        // The sort key goes into the extra column bound at ?11 and is computed here, since nothing
        // else fills it on this direct path.
        const QByteArray key = SortKey::of(text).toUtf8();
        // "RUA " plus at most 30 characters stays within end_cli's 60.
        const QByteArray street = ("RUA " + randomName(random).left(30)).toUtf8();
        const int city = random.bounded(int(std::size(cities)));
        // Gives five digits from 10000 to 99998, a dash, and three zero-padded digits, such as
        // 12345-007: nine characters, the width of cep_cli.
        const QByteArray cep = QStringLiteral("%1-%2").arg(random.bounded(10000, 99999)).arg(random.bounded(1000), 3, 10, QLatin1Char('0')).toUtf8();
        // Years 1940 to 2009, months 01 to 12 and days 01 to 28 keep every date valid, for example
        // 1975-03-09.
        const QByteArray birth = QStringLiteral("%1-%2-%3").arg(1940 + random.bounded(70)).arg(1 + random.bounded(12), 2, 10, QLatin1Char('0'))
                                     .arg(1 + random.bounded(28), 2, 10, QLatin1Char('0')).toUtf8();
        sqlite3_bind_int64(insert, 1, i);
        // SQLITE_TRANSIENT makes SQLite copy the bytes, because these QByteArrays end with the
        // iteration.
        sqlite3_bind_text(insert, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, street.constData(), int(street.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 4, random.bounded(2000));
        // String literals live for the whole program, so SQLITE_STATIC needs no copy.
        sqlite3_bind_text(insert, 5, "CENTRO", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 6, cities[city], -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 7, "PR", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 8, cep.constData(), int(cep.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 9, birth.constData(), int(birth.size()), SQLITE_TRANSIENT);
        // Credit limits fall from 0.00 to 999.99.
        sqlite3_bind_double(insert, 10, random.bounded(100000) / 100.0);
        sqlite3_bind_text(insert, 11, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
        // Every tenth client gets a TbCli2 row, so 1000 clients give 100 VIP rows. The other
        // clients show nulls on the join's d1 side.
        if (i % 10 == 0) {
            sqlite3_bind_int64(insert2, 1, i);
            sqlite3_bind_text(insert2, 2, "VIP", -1, SQLITE_STATIC);
            check(sqlite3_step(insert2), db);
            sqlite3_reset(insert2);
        }
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(insert2);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
    // The timer started before sqlite3_open, so the figure covers the whole fill. No reference is
    // given, so there is no ratio.
    report("build", double(timer.elapsed()), 0);
}

// The statement straight through SQLite on the same files: every row stepped
// and its columns read, as the cursor has to.
double StorageBench::reference(const QString &sql, const QStringList &texts, bool attach) const
{
    sqlite3 *db = nullptr;
    QElapsedTimer timer;
    timer.start();
    // To attach, an in-memory main database takes TbCli2's file as t1 and TbCli's as t2, so a
    // statement can name the tables through those schemas.
    const QString main = attach ? QStringLiteral(":memory:") : TableFile::path(dir_, QStringLiteral("TbCli"));
    check(sqlite3_open(main.toUtf8().constData(), &db), db);
    if (attach) {
        const QByteArray t1 = TableFile::path(dir_, QStringLiteral("TbCli2")).toUtf8();
        const QByteArray t2 = TableFile::path(dir_, QStringLiteral("TbCli")).toUtf8();
        check(sqlite3_exec(db, ("ATTACH '" + t1 + "' AS t1; ATTACH '" + t2 + "' AS t2").constData(), nullptr, nullptr, nullptr), db);
    }
    sqlite3_stmt *stmt = nullptr;
    check(sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr), db);
    // The UTF-8 copies are bound as SQLITE_STATIC, so they must stay alive in keep until the
    // statement is finalized.
    std::vector<QByteArray> keep;
    for (int i = 0; i < texts.size(); ++i) {
        keep.push_back(texts.at(i).toUtf8());
        sqlite3_bind_text(stmt, i + 1, keep.back().constData(), -1, SQLITE_STATIC);
    }
    std::vector<sqlite3_int64> ids;
    qint64 bytes = 0;
    int rc;
    // Reading column 0 and the byte length of every other column makes SQLite produce each value.
    // The totals themselves are not returned, only the elapsed time.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        ids.push_back(sqlite3_column_int64(stmt, 0));
        for (int c = 1; c < sqlite3_column_count(stmt); ++c)
            bytes += sqlite3_column_bytes(stmt, c);
    }
    check(rc, db);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    // The time covers opening, attaching, preparing and stepping, in milliseconds with fractions.
    return timer.nsecsElapsed() / 1e6;
}

void StorageBench::report(const char *step, double ms, double referenceMs, double ratioTarget,
                          const QList<std::pair<QString, QString>> &extra) const
{
    // The row count always leads the extras, and the caller's pairs follow it.
    BenchSupport::Figure figure{QLatin1String(step), ms, referenceMs, ratioTarget, 0, {{QStringLiteral("rows"), QString::number(rows_)}}};
    figure.extra += extra;
    BenchSupport::printFigure(figure);
}

int StorageBench::run()
{
    build();
    QElapsedTimer timer;

    // Best of three for both, so neither pays alone for a cold file cache.
    double refOpen = 0;
    double open = 0;
    qint64 grown = 0;
    Table table;
    table.setDirectory(dir_);
    table.setTableName(QStringLiteral("TbCli"));
    table.setIndexFieldNames(QStringLiteral("nom_cli"));
    // Each round closes the table and times a fresh open. Memory growth is taken only in round 0,
    // the first open in this process.
    for (int round = 0; round < 3; ++round) {
        const double ref = reference(QStringLiteral("SELECT rowid FROM TbCli ORDER BY nom_cli, rowid"));
        refOpen = round == 0 ? ref : qMin(refOpen, ref);
        table.close();
        const qint64 before = residentKb();
        timer.start();
        table.open();
        const double ms = timer.nsecsElapsed() / 1e6;
        open = round == 0 ? ms : qMin(open, ms);
        if (round == 0)
            grown = residentKb() - before;
    }
    // Opening keeps to what SQLite's own ordered read of the rowids costs.
    report("open_ordered", open, refOpen, 1.05,
           {{QStringLiteral("records"), QString::number(table.recordCount())},
            {QStringLiteral("rss_growth_bytes_per_row"), QString::number(grown * 1024.0 / qMax(1, rows_), 'f', 1)}});

    // Prefixes of existing names, so each locate lands somewhere in the middle.
    QRandomGenerator random(11);
    QStringList prefixes;
    for (int i = 0; i < 200; ++i) {
        table.moveTo(random.bounded(table.recordCount()));
        // Prefix lengths run from 4 to 9 characters of a randomly chosen record's name.
        prefixes << table.asString(QStringLiteral("nom_cli")).left(4 + random.bounded(6));
    }
    timer.start();
    int found = 0;
    for (const QString &prefix : prefixes)
        found += table.locate(QStringLiteral("nom_cli"), {prefix}, {false, true}) ? 1 : 0;
    // The average per locate, matching the reference sum divided by the same count below.
    const double locate = timer.nsecsElapsed() / 1e6 / prefixes.size();
    double refLocate = 0;
    for (const QString &prefix : prefixes)
        refLocate += reference(QStringLiteral("SELECT rowid FROM TbCli WHERE nom_cli >= ?1 AND substr(nom_cli, 1, %1) = ?1 ORDER BY nom_cli, rowid LIMIT 1")
                                   .arg(prefix.size()),
                               {prefix});
    report("locate_prefix", locate, refLocate / prefixes.size(), 0,
           {{QStringLiteral("found"), QString::number(found)}, {QStringLiteral("of"), QString::number(prefixes.size())}});

    // Best of three, taken in turns with the reference, so a burst of load
    // on a shared machine falls on neither alone.
    double walk = 0;
    double refWalk = 0;
    qint64 chars = 0;
    qint64 values = 0;
    // The processor time of each (user and system) is given too: on a loaded
    // machine it tells the work apart from the waiting.
    double cpuWalk = 0;
    double cpuRef = 0;
    for (int round = 0; round < 3; ++round) {
        double cpu = cpuMs();
        const double ref = reference(QStringLiteral("SELECT rowid, * FROM TbCli ORDER BY nom_cli, rowid"));
        cpu = cpuMs() - cpu;
        // The comma keeps the processor time from the same round as the best wall time.
        if (round == 0 || ref < refWalk)
            refWalk = ref, cpuRef = cpu;
        table.refresh(); // a walk reads the records from the file, not from the pages kept
        // Reset each round, so the reported counts come from the last walk alone.
        chars = 0;
        cpu = cpuMs();
        timer.start();
        values = walkAll(table, &chars);
        const double ms = timer.nsecsElapsed() / 1e6;
        cpu = cpuMs() - cpu;
        if (round == 0 || ms < walk)
            walk = ms, cpuWalk = cpu;
    }
    report("walk_all", walk, refWalk, 2,
           {{QStringLiteral("cpu_ms"), QString::number(cpuWalk, 'f', 0)},
            {QStringLiteral("sqlite_cpu_ms"), QString::number(cpuRef, 'f', 0)},
            {QStringLiteral("chars"), QString::number(chars)},
            {QStringLiteral("values"), QString::number(values)}});

    const QString city = QStringLiteral("MARINGA");
    timer.start();
    // Only setting and applying the filter is timed. The reference is then run inside the report
    // call, after this time is taken.
    table.setFilter(QStringLiteral("cid_cli = '%1'").arg(city));
    table.setFiltered(true);
    const double filter = timer.nsecsElapsed() / 1e6;
    report("filter_city", filter, reference(QStringLiteral("SELECT rowid FROM TbCli WHERE cid_cli = ?1 ORDER BY nom_cli, rowid"), {city}), 0,
           {{QStringLiteral("records"), QString::number(table.recordCount())}});
    // The cursor is closed before the Query runs against the same files.
    table.close();

    Query query;
    query.setDirectory(dir_);
    query.setSql(QLatin1String(labelSql));
    query.bindValue(QStringLiteral("Cidade"), city);
    timer.start();
    query.open();
    int labels = 0;
    for (; !query.eof(); query.next())
        labels += query.value(0).isNull() ? 0 : 1;
    const double label = timer.nsecsElapsed() / 1e6;
    QString direct = query.translatedSql();
    // Each positional marker becomes ?1, so the single bound city serves every place in the
    // translated statement.
    direct.replace(QLatin1Char('?'), QStringLiteral("?1"));
    // The label selection's own target (see the labels benchmark).
    report("label_query", label, reference(direct, {city}, true), 1.3, {{QStringLiteral("labels"), QString::number(labels)}});
    return 0;
}
