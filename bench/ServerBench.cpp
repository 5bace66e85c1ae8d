/*
 * Benchmarks an installation kept on a PostgreSQL server. A scratch database is created,
 * remetix-cli sets up company 001 on it, and fill loads N clients with COPY. Three figures follow,
 * each against psql doing the same work: opening TbCli in name order through Table, a label run of
 * every client through remetix-cli, and import-clients of new rows. remetix-cli and psql run as
 * child processes, so their times and peak memory are their own, and ScratchDatabase drops the
 * database when main returns. The exit status is 0 only when the label run, the psql references
 * and the import all succeeded.
 */
#include "ServerBench.h"

#include "BenchSupport.h"

#include "labels/LabelSelection.h"
#include "pgstorage/PgConnection.h"
#include "pgstorage/PgDialect.h"
#include "pgstorage/PgEngine.h"
#include "storage/DbError.h"
#include "storage/SortKey.h"
#include "storage/SqlText.h"
#include "storage/Table.h"
#include "testsupport/PgCluster.h"

#include <libpq-fe.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace ServerBench {

namespace {

using BenchSupport::Child;

// The address with its database replaced (keyword or URI form alike).
QString withDatabase(const QString &address, const QString &database)
{
    char *error = nullptr;
    // libpq parses either form into its full option list, which ends at an entry with a null
    // keyword.
    PQconninfoOption *options = PQconninfoParse(address.toUtf8().constData(), &error);
    if (!options) {
        // libpq's message is used when it gives one, and the buffer is freed before the throw.
        const QString message = QString::fromUtf8(error ? error : "endereço inválido");
        PQfreemem(error);
        throw DbError(message);
    }
    QStringList parts;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        const QString keyword = QString::fromUtf8(o->keyword);
        // Every option keeps its value except dbname, which takes database; options with no value
        // are left out, so libpq's defaults still apply to them.
        QString value = keyword == QLatin1String("dbname") ? database : QString::fromUtf8(o->val ? o->val : "");
        if (value.isEmpty())
            continue;
        // Backslashes and single quotes are escaped so each value can sit in single quotes: a
        // password it's becomes 'it\'s'.
        value.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
        parts << QStringLiteral("%1='%2'").arg(keyword, value);
    }
    PQconninfoFree(options);
    // The result is always keyword form, such as host='h' dbname='x', whichever form came in.
    return parts.join(QLatin1Char(' '));
}

// Clients first..first+count-1 straight into the company's TbCli and
// TbCli2 with COPY, with the sort keys the table keeps, as
// BenchSupport::Register::fill writes the files; then VACUUM ANALYZE, as
// the server's autovacuum does after a bulk load, so the planner knows the
// table and its visibility map lets the name order walk the index alone.
void fill(PgConnection &db, const QString &schema, int first, int count)
{
    // Both names are schema-qualified, with the schema quoted.
    const QString cli = SqlText::quote(schema) + QStringLiteral(".tbcli"), cli2 = SqlText::quote(schema) + QStringLiteral(".tbcli2");
    QStringList keyed;
    // Sort-key columns are those whose names end in "#k". They come in column order, so each row
    // below lists their values in that same order.
    const PgResult keys = db.exec(QStringLiteral("SELECT attname FROM pg_attribute WHERE attrelid = to_regclass($1) AND attname LIKE '%#k' "
                                                 "AND NOT attisdropped ORDER BY attnum"),
                                  {cli});
    for (int r = 0; r < keys.rows(); ++r)
        keyed << keys.value(r, 0).toString();
    QStringList columns;
    for (const char *c : {"cod_cli", "nom_cli", "end_cli", "num_cli", "bai_cli", "cid_cli", "uf_cli", "cep_cli", "pai_cli", "edr_cli",
                          "rur_cli", "col_cli", "lcu_cli", "ven_cli", "for_cli", "sit_cli"})
        columns << QString::fromLatin1(c);
    // fields counts the 16 plain columns; the quoted key columns follow them in the COPY column
    // list.
    const int fields = int(columns.size());
    for (const QString &key : std::as_const(keyed))
        columns << SqlText::quote(key);
    int code = first;
    // copyIn calls the lambda once per row until it returns false, so code runs from first to
    // first + count - 1.
    db.copyIn(cli, columns, [&](QVariantList &row) {
        if (code >= first + count)
            return false;
        const BenchSupport::ClientRow r = BenchSupport::clientRow(quint64(code));
        const auto text = [](const QByteArray &bytes) { return QString::fromUtf8(bytes); };
        // The 16 values match the plain columns one for one; the address column joins street and
        // number with a space.
        row << code << text(r.name) << text(r.street) << text(r.number) << text(r.district) << text(r.city) << text(r.uf) << text(r.cep)
            << QStringLiteral("BRASIL") << text(r.street + ' ' + r.number) << QStringLiteral("N") << QStringLiteral("0") << 0 << 0 << 0
            << QStringLiteral("A");
        for (const QString &key : std::as_const(keyed)) {
            // A key's plain column is its name minus "#k". For example, "nom_cli#k" gives nom_cli
            // at index 1, and the value just appended there goes through SortKey::of. A key whose
            // column is not among the 16 gets a null.
            const int at = int(columns.indexOf(key.left(key.size() - 2)));
            row << (at >= 0 && at < fields ? QVariant(SortKey::of(row.at(at).toString())) : QVariant());
        }
        ++code;
        return true;
    });
    // Reset so that tbcli2 receives the same client codes, its only column.
    code = first;
    db.copyIn(cli2, {QStringLiteral("cod_cli")}, [&](QVariantList &row) {
        if (code >= first + count)
            return false;
        row << code++;
        return true;
    });
    db.exec(QStringLiteral("VACUUM ANALYZE %1").arg(cli));
    db.exec(QStringLiteral("VACUUM ANALYZE %1").arg(cli2));
}

// The installation on the server with company 001 and the demo's label
// models, printing into files/impressora.prn: the demo itself writes its
// clients through the client store, which is not on the server yet, so the
// demo is made on files beside it (its printer settings go beside the
// program) and its label models copied over.
bool install(const QString &cli, const QString &exeDir, const QString &files, const QStringList &where, const QString &dataRoot)
{
    const QStringList exe{QStringLiteral("--exe-dir"), exeDir};
    // The demo is made on files first; the second init builds the installation described by where,
    // on the server.
    if (BenchSupport::runChild(cli, exe + QStringList{QStringLiteral("init"), QStringLiteral("--demo"), QStringLiteral("--data-root"), files})
            .exitCode
        != 0
        || BenchSupport::runChild(cli, exe + QStringList{QStringLiteral("init")} + where).exitCode != 0) {
        std::fprintf(stderr, "remetix-cli init failed\n");
        return false;
    }
    // The company is added under the data root before the label models are copied and before check
    // runs.
    BenchSupport::addCompany(dataRoot + QStringLiteral("/Tabelas"));
    Table models, copies;
    models.setDirectory(files + QStringLiteral("/Tabelas"));
    models.setTableName(QStringLiteral("TbEtq"));
    models.open();
    copies.setDirectory(dataRoot + QStringLiteral("/Tabelas"));
    copies.setTableName(QStringLiteral("TbEtq"));
    copies.open();
    // Every TbEtq row of the demo is appended to the server's TbEtq field by field, by name, so
    // the copy relies on both tables sharing the demo's field names.
    for (models.first(); !models.eof(); models.next()) {
        copies.append();
        for (const FieldDef &field : models.fieldDefs())
            copies.setValue(field.name, models.value(field.name));
        copies.post();
    }
    // check on company 1 must pass for the installation to count as ready.
    if (BenchSupport::runChild(cli, exe + QStringList{QStringLiteral("check"), QStringLiteral("--company"), QStringLiteral("1")} + where).exitCode != 0) {
        std::fprintf(stderr, "remetix-cli check --company 1 failed\n");
        return false;
    }
    return true;
}

// The statement with its $n replaced by the values as literals: psql -c
// takes no parameters.
QString inlined(QString sql, const QVariantList &values)
{
    // Numbers are replaced from the highest down, and (?!\d) keeps $1 from matching the start of
    // $10. Each value becomes a quoted literal with quotes doubled: $1 = O'NEIL gives 'O''NEIL'. A
    // null value gives ''.
    for (int i = int(values.size()); i >= 1; --i) {
        QString text = values.at(i - 1).toString();
        text.replace(QLatin1Char('\''), QLatin1String("''"));
        sql.replace(QRegularExpression(QStringLiteral("\\$%1(?!\\d)").arg(i)), QLatin1Char('\'') + text + QLatin1Char('\''));
    }
    return sql;
}

Child psql(const QString &address, const QString &sql, const QString &out = QStringLiteral("/dev/null"))
{
    // -X skips psqlrc and -A -t print bare rows. ON_ERROR_STOP=1 makes a failing statement give a
    // non-zero exit code. Output goes to out, which is /dev/null unless given.
    return BenchSupport::runChild(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                                                            QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"),
                                                            address, QStringLiteral("-c"), sql},
                                  out);
}

// import-clients of count new clients (codes after the register's) beside
// psql's COPY of the same rows into the same tables: the rows the import
// wrote are copied out (every column but the row identity, sort keys
// included), deleted and vacuumed away, and copied back in one transaction,
// so the reference writes exactly the values the import wrote into tables
// of the same size and indexes.
BenchSupport::Figure importLine(const QString &cli, const QStringList &exe, const QStringList &where, const QString &address, const QString &dir,
                                const QString &schema, int first, int count)
{
    // The CSV has a header row, semicolon separators and CRLF line ends, with one line per new
    // client code.
    const QString csv = dir + QStringLiteral("/importar.csv");
    {
        QFile file(csv);
        if (!file.open(QIODevice::WriteOnly))
            throw DbError(QStringLiteral("não foi possível escrever %1").arg(csv));
        file.write("nom_cli;end_cli;num_cli;bai_cli;cid_cli;uf_cli;cep_cli\r\n");
        for (int code = first; code < first + count; ++code) {
            const BenchSupport::ClientRow r = BenchSupport::clientRow(quint64(code));
            file.write(r.name + ';' + r.street + ';' + r.number + ';' + r.district + ';' + r.city + ';' + r.uf + ';' + r.cep + "\r\n");
        }
    }
    // The import, timed as a child of remetix-cli, goes into company 1.
    const Child imported = BenchSupport::runChild(
        cli, exe + QStringList{QStringLiteral("import-clients")} + where + QStringList{QStringLiteral("--company"), QStringLiteral("1"), csv});
    PgConnection db(address);
    // Rows below first existed before the import; subtracting them from the final count gives how
    // many rows the copy put back.
    const qlonglong before = db.exec(QStringLiteral("SELECT count(*) FROM %1.tbcli WHERE cod_cli < $1").arg(SqlText::quote(schema)), {first})
                                 .value(0, 0)
                                 .toLongLong();
    QStringList copyIn{QStringLiteral("-1")}, copyOut;
    for (const QString &table : {QStringLiteral("tbcli"), QStringLiteral("tbcli2")}) {
        const QString qualified = SqlText::quote(schema) + QLatin1Char('.') + table;
        // Columns come in table order, each passed through quote_ident, and rowid is left out so
        // the copy back does not write row identities.
        const PgResult names = db.exec(QStringLiteral("SELECT quote_ident(attname) FROM pg_attribute WHERE attrelid = to_regclass($1) "
                                                      "AND attnum > 0 AND NOT attisdropped AND attname <> 'rowid' ORDER BY attnum"),
                                       {qualified});
        QStringList columns;
        for (int r = 0; r < names.rows(); ++r)
            columns << names.value(r, 0).toString();
        const QString list = columns.join(QLatin1String(", ")), file = dir + QLatin1Char('/') + table + QStringLiteral(".copy");
        // Each table gets a \copy of the imported rows out to its own file and a \copy back from
        // it. The leading "-1" makes psql run all copy-in commands as one transaction.
        copyOut << QStringLiteral("-c") << QStringLiteral("\\copy (SELECT %1 FROM %2 WHERE cod_cli >= %3) TO '%4'").arg(list, qualified).arg(first).arg(file);
        copyIn << QStringLiteral("-c") << QStringLiteral("\\copy %1 (%2) FROM '%3'").arg(qualified, list, file);
    }
    const QStringList psqlBase{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"), address};
    // The copy out is not part of the reference; only copied.ms is.
    const Child out = BenchSupport::runChild(QStringLiteral("psql"), psqlBase + copyOut);
    for (const char *table : {"tbcli", "tbcli2"}) {
        // Deleting and vacuuming before the copy back makes the reference insert into tables of
        // the same size and state the import met.
        db.exec(QStringLiteral("DELETE FROM %1.%2 WHERE cod_cli >= $1").arg(SqlText::quote(schema), QString::fromLatin1(table)), {first});
        db.exec(QStringLiteral("VACUUM ANALYZE %1.%2").arg(SqlText::quote(schema), QString::fromLatin1(table)));
    }
    const Child copied = BenchSupport::runChild(QStringLiteral("psql"), psqlBase + copyIn);
    const qlonglong after = db.exec(QStringLiteral("SELECT count(*) FROM %1.tbcli").arg(SqlText::quote(schema))).value(0, 0).toLongLong();
    // The extras' order matters: main reads exit, psql_exit and rows_copied by position 0 to 2.
    // psql_exit shows the copy-out's code when that failed, otherwise the copy-in's.
    BenchSupport::Figure figure(QStringLiteral("import-clients %1 rows (server)").arg(count), imported.ms, qMax(1.0, copied.ms), 2.0, 0,
                                {{QStringLiteral("exit"), QString::number(imported.exitCode)},
                                 {QStringLiteral("psql_exit"), QString::number(out.exitCode == 0 ? copied.exitCode : out.exitCode)},
                                 {QStringLiteral("rows_copied"), QString::number(after - before)},
                                 {QStringLiteral("max_rss_kb"), QString::number(imported.maxRssKb)}});
    figure.reference = QStringLiteral("psql");
    return figure;
}

} // namespace

ScratchDatabase::ScratchDatabase(const QString &server, const QString &suffix)
    : admin(server), name(QStringLiteral("remetix_bench_%1%2").arg(QCoreApplication::applicationPid()).arg(suffix))
{
    // The name carries this process's id and the suffix, such as remetix_bench_4242 for an empty
    // suffix. address is the admin address with its database switched to the new one.
    PgConnection(admin).exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(name));
    address = withDatabase(admin, name);
}

ScratchDatabase::~ScratchDatabase()
{
    try {
        // WITH (FORCE) drops the database even while sessions are still connected. A failure is
        // printed instead of thrown, since a destructor must not let an exception escape.
        PgConnection(admin).exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    } catch (const DbError &error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
}

int main(const QStringList &args)
{
    QStringList rest = args;
    // --server is looked for only after the subcommand (index above 1). It and its value are taken
    // out before parseRowsAndDir sees the rest.
    const qsizetype at = rest.indexOf(QStringLiteral("--server"));
    QString server = at > 1 && at + 1 < rest.size() ? rest.at(at + 1) : QString();
    // A --server with no value after it is a usage error, exit 2.
    if (at > 1 && server.isEmpty()) {
        std::fprintf(stderr, "remetix-bench server [--server URL]: URL is a server the benchmark may make and drop a database on\n");
        return 2;
    }
    if (at > 1)
        rest.remove(at, qMin<qsizetype>(2, rest.size() - at));
    BenchSupport::RowsAndDir options;
    if (!BenchSupport::parseRowsAndDir(rest, "server [--server URL]", 1000000, 1, &options))
        return 2;
    // Without an address, a throwaway server of the benchmark's own, as the
    // tests start one, stopped and removed when the benchmark ends.
    if (server.isEmpty()) {
        QString error;
        PgCluster *cluster = PgCluster::shared(&error);
        if (!cluster) {
            std::fprintf(stderr, "remetix-bench server: %s\n", qPrintable(error));
            return 1;
        }
        server = cluster->address(QStringLiteral("postgres"));
        BenchSupport::printNote(QStringLiteral("throwaway server in %1 (fsync off, as the tests run it)").arg(cluster->socketDir()));
    }
    const int rows = int(options.rows);
    QTemporaryDir scratch;
    const QString dir = options.dir.isEmpty() ? scratch.path() : options.dir;
    // Declared before engine, so the database is dropped only after the engine has been released.
    const ScratchDatabase database(server);
    const QString cli = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("remetix-cli"));
    const QString exeDir = dir + QStringLiteral("/bin"), dataRoot = dir + QStringLiteral("/dados");
    QDir().mkpath(exeDir);
    const QStringList where{QStringLiteral("--server"), database.address, QStringLiteral("--data-root"), dataRoot};
    // The engine is mounted before install and later renders the label selection's SQL; it is
    // unmounted before the reference COPY is timed.
    const std::shared_ptr<PgEngine> engine = PgEngine::mount(dataRoot, database.address);
    if (!install(cli, exeDir, dir + QStringLiteral("/arquivos"), where, dataRoot))
        return 1;
    const QString schema = QStringLiteral("tabelas_001");
    QElapsedTimer timer;
    timer.start();
    {
        PgConnection db(database.address);
        // Client codes start at 1000, and the import later continues right after the last of them,
        // at 1000 + rows.
        fill(db, schema, 1000, rows);
    }
    BenchSupport::printNote(QStringLiteral("%1 clients copied in %2 ms\n").arg(rows).arg(double(timer.nsecsElapsed()) / 1e6, 0, 'f', 0));

    // Opening the register in name order: the cursor's record list, and the
    // same statement (the one PgTableSource sends) through psql. Each runs
    // once before it is timed, so both read a warm cache.
    const QString names = QStringLiteral("SELECT rowid FROM %1.tbcli ORDER BY \"nom_cli#k\" NULLS FIRST, nom_cli NULLS FIRST, rowid NULLS FIRST")
                              .arg(SqlText::quote(schema));
    // Times Table opening TbCli with nom_cli as its index field, and returns the milliseconds and
    // the record count.
    const auto open = [&] {
        QElapsedTimer t;
        t.start();
        Table table;
        table.setDirectory(dataRoot + QStringLiteral("/Tabelas/001"));
        table.setTableName(QStringLiteral("TbCli"));
        table.setIndexFieldNames(QStringLiteral("nom_cli"));
        table.open();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        return std::make_pair(ms, table.recordCount());
    };
    // The first calls of open and psql are discarded; only the second of each is measured.
    open();
    const auto [openMs, opened] = open();
    psql(database.address, names);
    const Child raw = psql(database.address, names);
    BenchSupport::Figure openFigure(QStringLiteral("open %1 clients in name order (server)").arg(opened), openMs, qMax(1.0, raw.ms), 1.5, 0,
                                    {{QStringLiteral("psql_exit"), QString::number(raw.exitCode)}});
    openFigure.reference = QStringLiteral("psql");
    BenchSupport::printFigure(openFigure);

    // A label run of every client against COPY of the same SELECT, writing
    // as many bytes as the labels took.
    const QStringList labels = QStringList{QStringLiteral("--exe-dir"), exeDir, QStringLiteral("labels")} + where
                               + QStringList{QStringLiteral("--company"), QStringLiteral("001"), QStringLiteral("--model"),
                                             QStringLiteral("ETIQUETA 3 COLUNAS"), QStringLiteral("--no-page-wait"), QStringLiteral("--no-log")};
    // A one-client label run gives the baseline peak memory for the growth figure.
    const Child small = BenchSupport::runChild(cli, labels + QStringList{QStringLiteral("--clients"), QStringLiteral("1")});
    const Child all = BenchSupport::runChild(cli, labels);
    // Read after the full run, so bytes is the printer file's size as that run left it.
    const qint64 bytes = QFileInfo(dir + QStringLiteral("/arquivos/impressora.prn")).size();
    // The label selection as the server runs it (PgQuerySource's rendering).
    const LabelSelection::Statement st = LabelSelection().statement();
    const PgDialect dialect(st.lines.join(QLatin1Char('\n')), engine->root(), engine->folderOf(dataRoot + QStringLiteral("/Tabelas/001")),
                            engine->connection());
    QVariantList values;
    // Parameters are matched to the selection's values by name, ignoring case. A name with no
    // value gets a null, which inlined turns into ''.
    for (const QString &name : dialect.parameters()) {
        QVariant value;
        for (auto it = st.values.cbegin(); it != st.values.cend(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                value = it.value();
        values << value;
    }
    const QString copy = QStringLiteral("COPY (%1) TO STDOUT").arg(inlined(dialect.sql(), values));
    StorageEngine::unmount(dataRoot);
    const QString rawFile = dir + QStringLiteral("/raw.out");
    QElapsedTimer straight;
    straight.start();
    // The timer covers psql's COPY and the padding below, so the reference writes as many bytes as
    // the label run did.
    const Child copied = psql(database.address, copy, rawFile);
    {
        QFile out(rawFile);
        out.open(QIODevice::Append);
        // Padded with spaces up to the printer file's size; if COPY already wrote as much, nothing
        // is added.
        if (out.size() < bytes)
            out.write(QByteArray(int(bytes - out.size()), ' '));
    }
    const double copyMs = double(straight.nsecsElapsed()) / 1e6;
    // Both peaks are in KB, so 65536 is the 64 MB limit.
    const long growth = all.maxRssKb - small.maxRssKb;
    BenchSupport::Figure run(QStringLiteral("label run of every client (server)"), all.ms, qMax(1.0, copyMs), 1.3, 0,
                               {{QStringLiteral("exit"), QString::number(all.exitCode)},
                                {QStringLiteral("bytes"), QString::number(bytes)},
                                {QStringLiteral("psql_exit"), QString::number(copied.exitCode)},
                                {QStringLiteral("max_rss_kb"), QString::number(all.maxRssKb)},
                                {QStringLiteral("peak_growth_kb"), QString::number(growth)},
                                {QStringLiteral("peak_growth_met"), growth < 65536 ? QStringLiteral("true") : QStringLiteral("false")}});
    run.reference = QStringLiteral("psql");
    BenchSupport::printFigure(run);
    BenchSupport::printNote(QStringLiteral("peak memory growth over a one-label run: %1 KB (one label: %2 KB; < 64 MB)")
                                .arg(growth)
                                .arg(small.maxRssKb));

    // At most 100 000 rows are imported, with codes following the loaded clients.
    const int importRows = qMin(100000, rows);
    const BenchSupport::Figure import = importLine(cli, {QStringLiteral("--exe-dir"), exeDir}, where, database.address, dir, schema,
                                                   1000 + rows, importRows);
    BenchSupport::printFigure(import);
    // imported requires import-clients and psql to exit 0 and the copied row count to equal
    // importRows.
    const bool imported = import.extra.at(0).second == QLatin1String("0") && import.extra.at(1).second == QLatin1String("0")
                          && import.extra.at(2).second == QString::number(importRows);
    return all.exitCode == 0 && raw.exitCode == 0 && copied.exitCode == 0 && imported ? 0 : 1;
}

} // namespace ServerBench
