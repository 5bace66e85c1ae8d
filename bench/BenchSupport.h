#pragma once

#include <QString>
#include <QStringList>

// What the benchmarks share: their common options and a child process whose
// own time and peak memory are measured.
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

} // namespace BenchSupport
