/*
 * Keeps the process-wide list of registered verbs, along with the output and argument helpers
 * every command uses. Registration objects append to the list as they are constructed. find
 * returns the first entry with a given name, so a name registered twice only ever reaches the
 * earlier entry. The take helpers remove what they consume from the argument list, leaving the
 * leftovers for each command to reject.
 */
#include "CliCommand.h"

#include "core/Installation.h"

#include <QDir>

#include <cstdio>

namespace {
// A function-local static, so registrations made by static objects in other files find it built
// whatever order those files are initialised in.
QList<CliCommand::Entry> &registry()
{
    static QList<CliCommand::Entry> entries;
    return entries;
}
} // namespace

QString CliContext::programPath() const { return QDir(exeDir).filePath(QStringLiteral("remetix")); }

CliCommand::Registration::Registration(const char *name, const char *usage, Handler handler, Needs needs)
{
    registry().append(Entry{QString::fromUtf8(name), QString::fromUtf8(usage), std::move(handler), needs});
}

const QList<CliCommand::Entry> &CliCommand::all() { return registry(); }

const CliCommand::Entry *CliCommand::find(const QString &name)
{
    for (const Entry &entry : registry())
        if (entry.name == name)
            return &entry;
    return nullptr;
}

namespace Cli {

void out(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void err(const QString &line)
{
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

// Only the first occurrence is taken. An option given as the last argument has no value: it
// returns false and stays in the list.
bool takeOption(QStringList &arguments, const QString &name, QString *value)
{
    const qsizetype at = arguments.indexOf(name);
    if (at < 0 || at + 1 >= arguments.size())
        return false;
    *value = arguments.at(at + 1);
    arguments.remove(at, 2);
    return true;
}

QStringList takeOptions(QStringList &arguments, const QString &name)
{
    QStringList values;
    QString value;
    while (takeOption(arguments, name, &value))
        values << value;
    return values;
}

bool takeFlag(QStringList &arguments, const QString &name)
{
    return arguments.removeAll(name) > 0;
}

QString fromWorkingFolder(const QString &path)
{
    if (path.trimmed().isEmpty())
        return path;
    return QDir::current().absoluteFilePath(path);
}

void runBesideTheProgram(Installation &installation) { installation.setCompanion(QStringLiteral("remetix-cli")); }

int usage(const QString &text)
{
    err(QStringLiteral("uso: remetix-cli ") + text);
    return 1;
}

} // namespace Cli
