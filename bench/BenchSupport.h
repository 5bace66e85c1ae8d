#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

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

} // namespace BenchSupport
