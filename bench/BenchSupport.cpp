#include "BenchSupport.h"

#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace BenchSupport {

bool parseRowsAndDir(const QStringList &args, const char *command, qint64 defaultRows, qint64 minimum,
                     RowsAndDir *out)
{
    out->rows = defaultRows;
    out->dir.clear();
    bool ok = true;
    for (int i = 2; ok && i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--rows") && i + 1 < args.size())
            out->rows = args.at(++i).toLongLong(&ok);
        else if (args.at(i) == QLatin1String("--dir") && i + 1 < args.size())
            out->dir = args.at(++i);
        else
            ok = false;
    }
    if (ok && out->rows >= minimum)
        return true;
    std::fprintf(stderr, "usage: remetix-bench %s [--rows N] [--dir DIR]\n", command);
    return false;
}

Child runChild(const QString &program, const QStringList &arguments, const QString &out)
{
    std::vector<QByteArray> bytes{QFile::encodeName(program)};
    for (const QString &a : arguments)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray outName = QFile::encodeName(out);
    posix_spawn_file_actions_addopen(&actions, 1, outName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Child child;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage usage;
    if (spawned && wait4(pid, &status, 0, &usage) == pid) {
        child.ms = double(timer.nsecsElapsed()) / 1e6;
        child.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        child.maxRssKb = usage.ru_maxrss;
    }
    return child;
}

} // namespace BenchSupport
