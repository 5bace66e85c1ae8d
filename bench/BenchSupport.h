#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

struct sqlite3;

// What the benchmarks share: their common options, a child process whose
// own time and peak memory are measured, and a client register of generated
// clients.
namespace BenchSupport {

struct RowsAndDir
{
    qint64 rows = 0;
    QString dir; // empty: a scratch folder
};

// Reads "[--rows N] [--dir DIR]" after the command name; false (the usage
// printed) when anything else is given or rows is below minimum.
bool parseRowsAndDir(const QStringList &args, const char *command, qint64 defaultRows, qint64 minimum,
                     RowsAndDir *out);

struct Child
{
    int exitCode = -1;
    double ms = 0;
    long maxRssKb = 0;
};

// Runs program with its standard output into out (/dev/null by default) and
// its errors discarded; its peak memory comes from wait4.
Child runChild(const QString &program, const QStringList &arguments, const QString &out = QStringLiteral("/dev/null"));

// Throws a DbError with SQLite's message unless rc is OK, DONE or ROW.
void check(int rc, sqlite3 *db);

// Client i of the generated registers: distinct names, spread over the alphabet.
struct ClientRow
{
    QByteArray name, street, number, district, city, uf, cep;
};
ClientRow clientRow(quint64 i);

// Company 001 "EMPRESA BENCH", which numbers its clients, in the TbEmp of
// the installation's tables folder (its own tables come with check --company 1).
void addCompany(const QString &tables);

// A new installation under dir (bin/ and dados/, by remetix-cli beside the
// benchmark) with company 001, which numbers its clients.
struct Register
{
    QString cli, exeDir, dataRoot, company;
    // False, the cause printed, when remetix-cli cannot make it.
    bool create(const QString &dir);
    // Clients first..first+count-1 straight into TbCli (and TbCli2 when
    // asked) in one transaction.
    void fill(int first, int count, bool complement) const;
};

// One measured figure: its time, beside the same work done straight through
// SQLite (referenceMs > 0, ratio = ms / referenceMs, met when at most
// ratioTarget) or against a limit of its own (met when ms is at most msLimit).
// A figure without either has no target. extra holds further fields as
// names and JSON values (numbers or quoted texts).
struct Figure
{
    Figure(const QString &name, double ms, double referenceMs = 0, double ratioTarget = 0, double msLimit = 0,
           const QList<std::pair<QString, QString>> &extra = {})
        : name(name), ms(ms), referenceMs(referenceMs), ratioTarget(ratioTarget), msLimit(msLimit), extra(extra)
    {
    }

    QString name;
    double ms = 0;
    double referenceMs = 0;
    double ratioTarget = 0;
    double msLimit = 0;
    QList<std::pair<QString, QString>> extra;
    // What did the reference work ("psql" beside the server).
    QString reference = QStringLiteral("SQLite");

    double ratio() const { return referenceMs > 0 ? ms / referenceMs : 0; }
    // Empty without a target.
    std::optional<bool> met() const;
};

// "--json" taken out of args (anywhere after the command): figures print as
// one JSON object a line from then on.
QStringList takeJsonOption(const QStringList &args);
bool jsonOutput();
// The figure on one line: ms, reference, ratio, target and whether it is met
// (a JSON object with --json: name, ms, reference_ms, ratio, target, met and
// the extra fields).
void printFigure(const Figure &figure);
// A line of text that is not a figure; left out with --json, so scripts read
// figures only.
void printNote(const QString &text);

} // namespace BenchSupport
