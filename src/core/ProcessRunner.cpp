/*
 * Routes the Processes free functions to the runner that Seam<ProcessRunner>::get() returns, and
 * implements the system runner on QProcess. A waited run goes through runWatched with no keepGoing
 * check. That check polls every 50 ms and pumps pending events when an application object exists.
 * A detached run only reports whether the start succeeded.
 */
#include "core/ProcessRunner.h"

#include <QCoreApplication>
#include <QProcess>

template <>
ProcessRunner &Seam<ProcessRunner>::fallback()
{
    // The fallback is one function-local SystemProcessRunner, built on first use and shared by
    // every caller that reaches it.
    static SystemProcessRunner runner;
    return runner;
}

ProcessResult Processes::run(const QString &program, const QStringList &arguments,
                             const QString &workingDir, bool wait)
{
    return Seam<ProcessRunner>::get().run(program, arguments, workingDir, wait);
}

ProcessResult Processes::runWatched(const QString &program, const QStringList &arguments, const QString &workingDir,
                                    const std::function<bool()> &keepGoing)
{
    return Seam<ProcessRunner>::get().runWatched(program, arguments, workingDir, keepGoing);
}

ProcessResult SystemProcessRunner::run(const QString &program, const QStringList &arguments,
                                       const QString &workingDir, bool wait)
{
    // The empty std::function makes the keepGoing test in runWatched false, so a plain waited run
    // is never killed.
    if (wait)
        return runWatched(program, arguments, workingDir, {});
    ProcessResult result;
    // When detached, finished stays false, exitCode stays -1 and both outputs stay empty.
    result.started = QProcess::startDetached(program, arguments, workingDir);
    if (!result.started)
        result.errorText = QStringLiteral("não foi possível executar ") + program;
    return result;
}

ProcessResult SystemProcessRunner::runWatched(const QString &program, const QStringList &arguments, const QString &workingDir,
                                              const std::function<bool()> &keepGoing)
{
    ProcessResult result;
    QProcess process;
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        result.errorText = process.errorString();
        return result;
    }
    result.started = true;
    // Poll so that a window that waits for the program keeps repainting.
    while (!process.waitForFinished(50)) {
        // waitForFinished also returns false on errors, not just on timeout, so a process that is
        // no longer running ends the loop instead of spinning.
        if (process.state() == QProcess::NotRunning)
            break;
        if (keepGoing && !keepGoing()) {
            process.kill();
            // Reaps the killed process before returning; finished stays false.
            process.waitForFinished(-1);
            result.exitCode = -1;
            result.errorText = QStringLiteral("interrompido");
            return result;
        }
        // Guarded so the runner also works with no QCoreApplication, for example in tests.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
    // A crash gives finished false and an error text, yet the exit code and outputs are still
    // read.
    result.finished = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.output = process.readAllStandardOutput();
    result.errorOutput = process.readAllStandardError();
    if (!result.finished)
        result.errorText = process.errorString();
    return result;
}
