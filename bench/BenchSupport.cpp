/*
 * Provides the plumbing the benchmark subcommands share: option parsing, timing a child process
 * and its peak memory through time(1), deterministic client rows, and a register built by
 * remetix-cli and filled straight through SQLite. Figures print either as aligned text or, once
 * takeJsonOption has seen --json, as one JSON object per line with notes suppressed. That switch
 * is one file-level flag, so takeJsonOption has to run before anything is printed.
 * Register::create has to succeed before fill, which writes into the company folder create sets
 * up.
 */
#include "BenchSupport.h"

#include "storage/DbError.h"
#include "storage/SortKey.h"
#include "storage/Table.h"
#include "storage/TableFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

// The process environment, handed unchanged to each spawned child.
extern char **environ;

namespace BenchSupport {

bool parseRowsAndDir(const QStringList &args, const char *command, qint64 defaultRows, qint64 minimum,
                     RowsAndDir *out)
{
    out->rows = defaultRows;
    out->dir.clear();
    bool ok = true;
    // Index 0 is the program and 1 the command, so options start at 2; a failed number conversion
    // clears ok and ends the loop.
    for (int i = 2; ok && i < args.size(); ++i) {
        // An option without a following value, or any unknown word, falls to the last branch and
        // fails the parse; e.g. --rows 3 with minimum 4 also prints the usage.
        if (args.at(i) == QLatin1String("--rows") && i + 1 < args.size())
            out->rows = args.at(++i).toLongLong(&ok);
        else if (args.at(i) == QLatin1String("--dir") && i + 1 < args.size())
            out->dir = args.at(++i);
        else
            ok = false;
    }
    // A folder named on the command line is made when missing, as every
    // benchmark's own scratch folder is.
    if (ok && out->rows >= minimum && (out->dir.isEmpty() || QDir().mkpath(out->dir)))
        return true;
    std::fprintf(stderr, "usage: remetix-bench %s [--rows N] [--dir DIR]\n", command);
    return false;
}

// A child's peak memory as the kernel keeps it starts from what its parent
// held when it was made (a 200 MB benchmark would count in every child's
// figure), so the child is started through time(1): a small process of its
// own whose child's peak is the command's alone.
Child runChild(const QString &program, const QStringList &arguments, const QString &out)
{
    // The file time(1) writes the peak into; open() is what gives it a name to pass on.
    QTemporaryFile peak;
    peak.open();
    // argv[0] is a full path because posix_spawn, unlike posix_spawnp, does not search PATH; -f %M
    // makes time print only the maximum resident set size in kilobytes, and -o sends it to the
    // file instead of stderr.
    std::vector<QByteArray> bytes{QByteArrayLiteral("/usr/bin/time"), QByteArrayLiteral("-f"), QByteArrayLiteral("%M"),
                                  QByteArrayLiteral("-o"), QFile::encodeName(peak.fileName()), QFile::encodeName(program)};
    for (const QString &a : arguments)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    // The pointers point into bytes, which has to outlive posix_spawn; both live to the end of the
    // function.
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray outName = QFile::encodeName(out);
    // Descriptor 1 in the child becomes out, created or truncated; 2 goes to /dev/null, so time's
    // own messages are dropped too.
    posix_spawn_file_actions_addopen(&actions, 1, outName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Child child;
    QElapsedTimer timer;
    // Timed from before the spawn to the reap, so the figure includes time(1)'s own start-up.
    timer.start();
    pid_t pid = 0;
    const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage usage;
    if (spawned && wait4(pid, &status, 0, &usage) == pid) {
        child.ms = double(timer.nsecsElapsed()) / 1e6;
        // A child ended by a signal gets -1, as does one that could not be spawned or reaped,
        // whose Child keeps its defaults (ms 0, maxRssKb 0).
        child.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // The last line: time(1) puts a line about a failed command first.
        const QList<QByteArray> lines = peak.readAll().trimmed().split('\n');
        // A last line that is not a number reads as 0.
        child.maxRssKb = lines.last().trimmed().toLong();
    }
    return child;
}

namespace {

// Name parts and cities the rows are built from; pick reduces indexes modulo their sizes, 18, 17
// and 14.
const char *const kFirst[] = {"ANA", "JOAO", "MARIA", "JOSE", "ANTONIO", "FRANCISCA", "CARLOS", "PAULO", "LUCIA", "PEDRO",
                              "LUIZ", "MARCIA", "SEBASTIAO", "RAIMUNDA", "FERNANDO", "JULIANA", "CLAUDIO", "PATRICIA"};
const char *const kLast[] = {"SILVA", "SANTOS", "OLIVEIRA", "SOUZA", "RODRIGUES", "FERREIRA", "ALVES", "PEREIRA", "LIMA",
                             "GOMES", "RIBEIRO", "CARVALHO", "ARAUJO", "MELO", "BARBOSA", "QUEIROZ", "FALCAO"};
const char *const kCities[] = {"SAO PAULO", "RIO DE JANEIRO", "BELO HORIZONTE", "PORTO ALEGRE", "CURITIBA", "SALVADOR",
                               "RECIFE", "FORTALEZA", "GOIANIA", "FLORIANOPOLIS", "BELEM", "VITORIA", "CAMPINAS", "SANTOS"};

template <std::size_t N>
const char *pick(const char *const (&list)[N], quint64 i)
{
    // N is deduced from the array, so the index stays in range for any i.
    return list[i % N];
}

} // namespace

ClientRow clientRow(quint64 i)
{
    // The different shifts below take different bits of this product for each part; the
    // multiplication wraps modulo 2^64 for large i, which only changes the picks.
    const quint64 h = i * 2654435761u;
    ClientRow r;
    // The trailing number is i itself, which keeps names distinct. Example: i = 0 gives h = 0, so
    // every pick is the first entry: "ANA SILVA SILVA 0", street "RUA SILVA", number "1", city
    // "SAO PAULO", cep "10000-100".
    r.name = QByteArray(pick(kFirst, h >> 3)) + ' ' + pick(kLast, h >> 9) + ' ' + pick(kLast, h >> 15) + ' ' + QByteArray::number(i);
    r.street = QByteArray("RUA ") + pick(kLast, h >> 5);
    // Numbers run 1 to 1999; the cep's parts run 10000 to 99998 and 100 to 998.
    r.number = QByteArray::number(1 + h % 1999);
    r.district = "CENTRO";
    r.city = pick(kCities, h >> 7);
    r.uf = "SP";
    r.cep = QByteArray::number(10000 + h % 89999) + "-" + QByteArray::number(100 + h % 899);
    return r;
}

void check(int rc, sqlite3 *db)
{
    // DONE and ROW are what sqlite3_step reports on success, so one check serves opens, execs and
    // steps alike.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
}

void addCompany(const QString &tables)
{
    Table companies;
    companies.setDirectory(tables);
    companies.setTableName(QStringLiteral("TbEmp"));
    companies.open();
    companies.append();
    companies.setValue(QStringLiteral("cod_emp"), 1);
    companies.setValue(QStringLiteral("nom_emp"), QStringLiteral("EMPRESA BENCH"));
    // The company numbers its clients: the import's files carry no codes.
    companies.setValue(QStringLiteral("cfg_emp"), QStringLiteral("S").leftJustified(87, QLatin1Char('N')));
    // post() writes the appended row; the configuration text set above is "S" followed by 86 "N",
    // 87 characters in all.
    companies.post();
}

bool Register::create(const QString &dir)
{
    // remetix-cli is looked for beside this benchmark's own executable.
    cli = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("remetix-cli"));
    exeDir = dir + QStringLiteral("/bin/");
    dataRoot = dir + QStringLiteral("/dados/");
    // The folder of company 001, whose TbCli and TbCli2 files fill writes into.
    company = dataRoot + QStringLiteral("Tabelas/001/");
    QDir().mkpath(exeDir);
    const QStringList exe{QStringLiteral("--exe-dir"), exeDir};
    // Order matters: init makes the installation, the company row then goes into its TbEmp, and
    // only then does check --company 1 make that company's own tables.
    if (runChild(cli, exe + QStringList{QStringLiteral("init"), QStringLiteral("--data-root"), dataRoot}).exitCode != 0) {
        std::fprintf(stderr, "remetix-cli init failed\n");
        return false;
    }
    addCompany(dataRoot + QStringLiteral("Tabelas"));
    if (runChild(cli, exe + QStringList{QStringLiteral("check"), QStringLiteral("--data-root"), dataRoot, QStringLiteral("--company"),
                                         QStringLiteral("1")})
            .exitCode
        != 0) {
        std::fprintf(stderr, "remetix-cli check --company 1 failed\n");
        return false;
    }
    return true;
}

void Register::fill(int first, int count, bool complement) const
{
    sqlite3 *db = nullptr;
    // Opens the TbCli file directly rather than through Table; check throws DbError on any
    // failure.
    check(sqlite3_open(QFile::encodeName(TableFile::path(company, QStringLiteral("TbCli"))).constData(), &db), db);
    const auto exec = [&](const char *sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db); };
    // A rollback journal and a full sync at commit are set on this connection, so the straight
    // writes pay for durability too.
    exec("PRAGMA journal_mode=DELETE");
    exec("PRAGMA synchronous=FULL");
    // TbCli2 is a separate file, attached so one transaction covers both tables.
    const QByteArray attach = "ATTACH DATABASE '" + QFile::encodeName(TableFile::path(company, QStringLiteral("TbCli2"))) + "' AS cli2";
    exec(attach.constData());
    // IMMEDIATE takes the write lock at once, so a lock conflict shows here rather than at the
    // first insert.
    exec("BEGIN IMMEDIATE");
    // The same rows as the program stores them: when the file keeps sort
    // keys, the straight insert writes them too, so a comparison with the
    // program's own writes is like for like.
    sqlite3_stmt *probe = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT 1 FROM pragma_table_info('TbCli') WHERE name = 'nom_cli#k'", -1, &probe, nullptr), db);
    // Whether TbCli has the nom_cli#k column decides which insert is prepared and whether
    // parameters 10 to 12 are bound.
    const bool keys = sqlite3_step(probe) == SQLITE_ROW;
    sqlite3_finalize(probe);
    sqlite3_stmt *insert = nullptr;
    check(sqlite3_prepare_v2(db,
                             keys ? "INSERT INTO TbCli (cod_cli, nom_cli, end_cli, num_cli, bai_cli, cid_cli, uf_cli, cep_cli, pai_cli, edr_cli, "
                                    "rur_cli, col_cli, lcu_cli, ven_cli, for_cli, \"nom_cli#k\", \"bai_cli#k\", \"cid_cli#k\") "
                                    "VALUES (?,?,?,?,?,?,?,?,'BRASIL',?,'N','0',0,0,0,?,?,?)"
                                  : "INSERT INTO TbCli (cod_cli, nom_cli, end_cli, num_cli, bai_cli, cid_cli, uf_cli, cep_cli, pai_cli, edr_cli, "
                                    "rur_cli, col_cli, lcu_cli, ven_cli, for_cli) VALUES (?,?,?,?,?,?,?,?,'BRASIL',?,'N','0',0,0,0)",
                             -1, &insert, nullptr),
          db);
    sqlite3_stmt *extra = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO cli2.TbCli2 (Cod_cli) VALUES (?)", -1, &extra, nullptr), db);
    // first + count is computed in int, so the whole range has to fit in int.
    for (int code = first; code < first + count; ++code) {
        const ClientRow r = clientRow(quint64(code));
        const QByteArray edr = r.street + ' ' + r.number;
        sqlite3_bind_int64(insert, 1, code);
        // Parameter 1 is the code and 2 to 9 the eight texts in column order, edr (e.g. "RUA SILVA
        // 1" for client 0) being 9 after the literal 'BRASIL'; 10 to 12 are the keys.
        int i = 2;
        for (const QByteArray *v : {&r.name, &r.street, &r.number, &r.district, &r.city, &r.uf, &r.cep, &edr})
            sqlite3_bind_text(insert, i++, v->constData(), int(v->size()), SQLITE_TRANSIENT);
        if (keys)
            for (const QByteArray *v : {&r.name, &r.district, &r.city}) {
                // Keys come from SortKey for name, district and city in that order, matching the
                // three # columns of the insert.
                const QByteArray key = SortKey::of(QString::fromUtf8(*v)).toUtf8();
                sqlite3_bind_text(insert, i++, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            }
        check(sqlite3_step(insert), db);
        // Reset lets the prepared statement run again; every parameter is rebound on the next row,
        // so nothing carries over.
        sqlite3_reset(insert);
        // With complement each client also gets a TbCli2 row holding only its code.
        if (complement) {
            sqlite3_bind_int64(extra, 1, code);
            check(sqlite3_step(extra), db);
            sqlite3_reset(extra);
        }
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(extra);
    // All rows land in this one commit, so the measured cost includes one sync rather than one per
    // row.
    exec("COMMIT");
    sqlite3_close(db);
}

namespace {

// Set by takeJsonOption and never cleared; it switches printFigure and printNote for the rest of
// the process.
bool json = false;

QString number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

} // namespace

std::optional<bool> Figure::met() const
{
    // A ratio target wins over a millisecond limit when both are set. Example: ms 150 against
    // referenceMs 100 gives ratio 1.5, met for ratioTarget 1.5 but not for 1.2.
    if (referenceMs > 0 && ratioTarget > 0)
        return ratio() <= ratioTarget;
    if (msLimit > 0)
        return ms <= msLimit;
    // Neither a usable ratio target nor a limit: no verdict, printed as null in JSON and left out
    // of the text line.
    return std::nullopt;
}

QStringList takeJsonOption(const QStringList &args)
{
    // The program name and command stay as they are; every --json after them is dropped, however
    // many there are.
    QStringList rest = args.mid(0, 2);
    for (int i = 2; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--json"))
            json = true;
        else
            rest << args.at(i);
    }
    return rest;
}

bool jsonOutput()
{
    return json;
}

void printFigure(const Figure &figure)
{
    const std::optional<bool> met = figure.met();
    QString line;
    if (json) {
        // Names are the program's own (letters, digits, "_", "-", blanks), so they need no escapes.
        line = QStringLiteral("{\"name\":\"%1\",\"ms\":%2").arg(figure.name, number(figure.ms, 3));
        // The default reference is left out of the JSON line; only another, such as psql, is
        // named.
        if (figure.reference != QLatin1String("SQLite"))
            line += QStringLiteral(",\"reference\":\"%1\"").arg(figure.reference);
        // Without a reference both fields are null, which AllBench's parser treats as not
        // measured.
        line += figure.referenceMs > 0 ? QStringLiteral(",\"reference_ms\":%1,\"ratio\":%2").arg(number(figure.referenceMs, 3), number(figure.ratio(), 3))
                                       : QStringLiteral(",\"reference_ms\":null,\"ratio\":null");
        if (figure.referenceMs > 0 && figure.ratioTarget > 0)
            line += QStringLiteral(",\"target\":\"ratio <= %1\"").arg(number(figure.ratioTarget, 2));
        else if (figure.msLimit > 0)
            line += QStringLiteral(",\"target\":\"ms <= %1\"").arg(number(figure.msLimit, 0));
        else
            line += QStringLiteral(",\"target\":null");
        line += QStringLiteral(",\"met\":%1").arg(met ? (*met ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null"));
        // Values are appended verbatim, so each must already be valid JSON: a number or a quoted
        // text.
        for (const auto &[name, value] : figure.extra)
            line += QStringLiteral(",\"%1\":%2").arg(name, value);
        line += QLatin1Char('}');
    } else {
        // The name is left-aligned in 46 columns and ms right-aligned in 10, matching AllBench's
        // heading.
        line = QStringLiteral("%1 %2 ms").arg(figure.name, -46).arg(number(figure.ms, 1), 10);
        if (figure.referenceMs > 0)
            line += QStringLiteral("  %1 %2 ms  %3x").arg(figure.reference).arg(number(figure.referenceMs, 1), 10).arg(number(figure.ratio(), 2), 6);
        if (figure.referenceMs > 0 && figure.ratioTarget > 0)
            line += QStringLiteral("  target <= %1x").arg(number(figure.ratioTarget, 2));
        else if (figure.msLimit > 0)
            line += QStringLiteral("  target <= %1 ms").arg(number(figure.msLimit, 0));
        else
            line += QStringLiteral("  no target");
        if (met)
            line += *met ? QStringLiteral("  ok") : QStringLiteral("  OVER");
        QStringList extras;
        for (const auto &[name, value] : figure.extra)
            extras << name + QLatin1Char(' ') + QString(value).remove(QLatin1Char('"'));
        if (!extras.isEmpty())
            line += QStringLiteral("  (%1)").arg(extras.join(QLatin1String(", ")));
    }
    std::printf("%s\n", line.toUtf8().constData());
    // Flushed at once so each line reaches a pipe or log in order with stderr messages.
    std::fflush(stdout);
}

void printNote(const QString &text)
{
    // With --json only figures reach stdout, so every line a parent reads there is a JSON object.
    if (json)
        return;
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace BenchSupport
