/*
 * Runs each benchmark named in sources once, as a child of this same executable with --json. Each
 * child's standard output is kept in memory and in a log file under the chosen folder. The needed
 * figures are then read out of those JSON lines by name prefix and suffix and reprinted against
 * their ratio targets through BenchSupport. The process exits 0 only when every figure was found
 * and met. The load average is sampled before and after, so a slow run can be set against a busy
 * machine.
 */
#include "AllBench.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

namespace AllBench {

namespace {

// Where a figure comes from: the benchmark that measures it, run with
// --json, and the figure's name there (starting with figure, ending with
// suffix).
struct Source
{
    // Display name of the row in the combined table; it is never looked up in a child's output.
    const char *job;
    // Subcommand the child is started with; entries may share one, as the two "clients" rows do,
    // and it then runs once.
    const char *bench;
    const char *figure;
    const char *suffix;
    double target;
};

// Each target is a ratio to the reference time: 1.5 lets the job take at most one and a half times
// what the reference took.
const Source sources[] = {
    {"import-clients", "clients", "import-clients ", "(process)", 1.5},
    {"window opening", "clients", "window opening", "", 1.05},
    {"export-csv", "export", "export-csv ", "", 1.2},
    {"label run", "labels", "label run", "", 1.1},
    {"walk (Table cursor)", "storage", "walk_all", "", 2},
};

// First three fields of /proc/loadavg (the 1, 5 and 15 minute averages), or "?" where that file
// cannot be read.
QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// "ms" and "reference_ms" of the JSON line of the figure named.
std::optional<std::pair<double, double>> jsonFigure(const QList<QByteArray> &lines, const Source &source)
{
    for (const QByteArray &line : lines) {
        const QByteArray name = "{\"name\":\"";
        if (!line.startsWith(name))
            continue;
        // The name runs up to the next quote; printFigure writes names without escapes, so no
        // quote inside a name can end it early.
        const QByteArray figure = line.mid(name.size(), line.indexOf('"', name.size()) - name.size());
        // Prefix and suffix together pick one figure out of names that carry counts or variants;
        // an empty suffix matches any ending.
        if (!figure.startsWith(source.figure) || !figure.endsWith(source.suffix))
            continue;
        auto number = [&](const QByteArray &field) -> std::optional<double> {
            const qsizetype at = line.indexOf("\"" + field + "\":");
            if (at < 0)
                return std::nullopt;
            bool ok = false;
            // Skips the two quotes and the colon around the field name: for
            // ,"ms":12.500,"reference_ms":... rest starts at 12.500, and the text before the comma
            // reads as 12.5. Searching with the leading quote keeps "ms" from matching inside
            // "reference_ms".
            const QByteArray rest = line.mid(at + field.size() + 3);
            const double value = rest.left(rest.indexOf(',')).toDouble(&ok);
            return ok ? std::optional<double>(value) : std::nullopt;
        };
        const std::optional<double> ms = number("ms"), reference = number("reference_ms");
        if (ms && reference)
            return std::pair{*ms, *reference};
    }
    return std::nullopt;
}

} // namespace

int main(const QStringList &args)
{
    BenchSupport::RowsAndDir options;
    // Default one million clients, at least ten.
    if (!BenchSupport::parseRowsAndDir(args, "all", 1000000, 10, &options))
        return 2;
    // Made even when --dir is given; it and its contents are removed when main returns.
    QTemporaryDir scratch;
    const QString dir = options.dir.isEmpty() ? scratch.path() : options.dir;
    const QString loadBefore = loadAverage();

    // Each benchmark once, its whole output kept beside its files.
    QHash<QString, QList<QByteArray>> outputs;
    for (const Source &source : sources) {
        const QString bench = QString::fromLatin1(source.bench);
        if (outputs.contains(bench))
            continue;
        const QString folder = dir + QLatin1Char('/') + bench;
        // Each benchmark gets its own subfolder so their files never collide, and --json makes
        // each of its stdout lines a figure object.
        const QStringList arguments{bench, QStringLiteral("--rows"), QString::number(options.rows), QStringLiteral("--dir"), folder,
                                    QStringLiteral("--json")};
        std::fprintf(stderr, "remetix-bench %s (load %s)...\n", qPrintable(arguments.join(QLatin1Char(' '))), qPrintable(loadAverage()));
        QProcess child;
        // Only stdout is captured; the child's stderr passes straight through to this process's
        // stderr.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), arguments);
        // -1 waits with no timeout, however long the run takes.
        child.waitForFinished(-1);
        const QByteArray output = child.readAllStandardOutput();
        QFile log(dir + QStringLiteral("/%1.log").arg(bench));
        if (log.open(QIODevice::WriteOnly))
            log.write(output);
        // A failed child is reported but not fatal: the figures it did print are still used, and
        // missing ones show as not measured below.
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            std::fprintf(stderr, "remetix-bench %s ended with exit %d\n", source.bench, child.exitCode());
        outputs.insert(bench, output.split('\n'));
    }

    const QString loadAfter = loadAverage();
    BenchSupport::printNote(QStringLiteral("%1 clients; load average %2 before, %3 after").arg(options.rows).arg(loadBefore, loadAfter));
    // Column widths match printFigure's text layout; the negative width 46 left-aligns the job
    // name, the others right-align.
    BenchSupport::printNote(QStringLiteral("%1 %2 ms  %3 ms  %4  target, met").arg(QStringLiteral("job"), -46).arg(QStringLiteral("now"), 10)
                                .arg(QStringLiteral("reference"), 17).arg(QStringLiteral("ratio"), 7));
    bool allMet = true;
    for (const Source &source : sources) {
        const QList<QByteArray> &lines = outputs.value(QString::fromLatin1(source.bench));
        const std::optional<std::pair<double, double>> times = jsonFigure(lines, source);
        // Built with zero times so an unmeasured job still prints a row; the target comes from
        // sources.
        BenchSupport::Figure figure{QString::fromLatin1(source.job), 0, 0, source.target};
        // The table's heading line says the size and load once; a script reads them on every figure.
        if (BenchSupport::jsonOutput())
            figure.extra = {{QStringLiteral("rows"), QString::number(options.rows)},
                            {QStringLiteral("load_before"), QLatin1Char('"') + loadBefore + QLatin1Char('"')},
                            {QStringLiteral("load_after"), QLatin1Char('"') + loadAfter + QLatin1Char('"')}};
        if (!times) {
            // Printed as a figure of its own so the table keeps every row.
            figure.extra << std::pair{QStringLiteral("error"), QStringLiteral("\"not measured: see %1.log\"").arg(QLatin1String(source.bench))};
            allMet = false;
        } else {
            figure.ms = times->first;
            figure.referenceMs = times->second;
            // met() is empty when no positive reference time was read; value_or(false) counts that
            // as not met.
            allMet = allMet && figure.met().value_or(false);
        }
        BenchSupport::printFigure(figure);
    }
    // 1 as soon as any job was unmeasured or over its target; 2 is left for bad options.
    return allMet ? 0 : 1;
}

} // namespace AllBench
