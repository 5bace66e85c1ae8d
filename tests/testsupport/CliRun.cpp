/*
 * Runs the remetix-cli binary as a child process with the given environment and returns its exit
 * code, standard output and standard error. On a test server, a --data-root argument also gets
 * that installation's server address added.
 */
#include "testsupport/CliRun.h"

#include "testsupport/TempInstallation.h"
#include "testsupport/TestEngine.h"

#include <QProcess>

namespace {

// On the server run a command naming an installation's data root is given
// that installation's database too, as an office's computers would be.
QStringList onThisRunsEngine(QStringList arguments)
{
    if (!TestEngine::server() || arguments.contains(QStringLiteral("--server")))
        return arguments;
    const qsizetype at = arguments.indexOf(QStringLiteral("--data-root"));
    // Example: init --data-root /x --y becomes init --data-root /x --server ADDRESS --y.
    if (at < 0 || at + 1 >= arguments.size())
        return arguments;
    const QString address = TestEngine::installationAddress(arguments.at(at + 1));
    if (!address.isEmpty())
        arguments = arguments.mid(0, at + 2) + QStringList{QStringLiteral("--server"), address} + arguments.mid(at + 2);
    return arguments;
}

} // namespace

CliRun runCli(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(binaryPath(QStringLiteral("remetix-cli")), onThisRunsEngine(arguments));
    // After 60 seconds the child is killed and reaped, and the result is exit code -1 with "timed
    // out".
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {-1, {}, QStringLiteral("timed out")};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}
