/*
 * Names job files as stem.pid.job.txt and sweeps a folder's PF*.txt files whose process id is this
 * process's or belongs to no running process.
 */
#include "printing/JobFileNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace JobFileNames {

QString name(const QString &dir, const QString &stem, int job)
{
    // For example, stem PF3, process 4321 and job 7 give dir/PF3.4321.7.txt.
    return QDir(dir).filePath(QStringLiteral("%1.%2.%3.txt").arg(stem).arg(QCoreApplication::applicationPid()).arg(job));
}

int nextJob()
{
    static std::atomic<int> jobs{0};
    return ++jobs;
}

bool removable(const QString &fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^PF[^.]*\\.(\\d+)\\.\\d+\\.txt$"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    if (!match.hasMatch())
        return true;
    const qint64 pid = match.captured(1).toLongLong();
    if (pid == QCoreApplication::applicationPid())
        return true;
    // Signal 0 only probes. ESRCH means there is no such process, while other failures such as
    // EPERM keep the file.
    return pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH);
}

void sweep(const QString &dir, const QStringList &keep)
{
    const QDir folder(dir);
    for (const QString &file : folder.entryList({QStringLiteral("PF*.txt")}, QDir::Files)) {
        const QString path = folder.filePath(file);
        // keep is matched against whole paths built with QDir::filePath, the way name() builds
        // them.
        if (!keep.contains(path) && removable(file))
            QFile::remove(path);
    }
}

} // namespace JobFileNames
