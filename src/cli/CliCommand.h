#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// One verb of remetix-cli. Each command's source file registers itself with a
// static CliCommand::Registration.
struct CliContext
{
    QString exeDir;  // --exe-dir, or the directory of remetix-cli
    QString programPath() const; // the windowed program's path in exeDir
};

class Installation;

class CliCommand
{
public:
    using Handler = std::function<int(const CliContext &, const QStringList &arguments)>;

    // A command that paints (label sheets) runs on a QGuiApplication on
    // Qt's offscreen platform, so no screen is needed; the others on a
    // QCoreApplication, as they always have.
    enum class Needs { Core, Painting };

    struct Registration
    {
        Registration(const char *name, const char *usage, Handler handler, Needs needs = Needs::Core);
    };

    struct Entry
    {
        QString name;
        QString usage;
        Handler handler;
        Needs needs = Needs::Core;
    };
    static const QList<Entry> &all();
    static const Entry *find(const QString &name);
};

// Standard output and error of the command line, UTF-8.
namespace Cli {
void out(const QString &line);
void err(const QString &line);
// Pulls "--name value" out of arguments; true when present.
bool takeOption(QStringList &arguments, const QString &name, QString *value);
// Pulls every "--name value" out of arguments.
QStringList takeOptions(QStringList &arguments, const QString &name);
bool takeFlag(QStringList &arguments, const QString &name);
// A path typed on the command line, taken from the folder the command runs
// in when relative (blank stays blank). A relative LOCAL in the
// configuration file is another matter: the program's folder rules it.
QString fromWorkingFolder(const QString &path);
// "uso: remetix-cli " + text on stderr; the exit code of a malformed request (1).
int usage(const QString &text);
// The command line runs beside the program: its own private directory
// ("Temp/remetix-cli/"), no single-copy guard.
void runBesideTheProgram(Installation &installation);
} // namespace Cli
