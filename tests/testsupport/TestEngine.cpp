/*
 * Chooses the storage engine from REMETIX_TEST_ENGINE and, on the server run, shares its mounts
 * with child processes through the environment. setUp() mounts a fresh database on "/" and records
 * its address in REMETIX_TEST_SERVER. mountInstallation() and unmountInstallation() keep
 * REMETIX_TEST_INSTALLATIONS in step with this process's mounts. mountFromEnvironment() replays
 * both variables in a helper program. Every function does nothing on the files engine.
 */
#include "testsupport/TestEngine.h"

#include "pgstorage/PgEngine.h"
#include "testsupport/PgCluster.h"

#include <QStringList>

namespace {

const char *const engineVariable = "REMETIX_TEST_ENGINE";
const char *const serverVariable = "REMETIX_TEST_SERVER";
// One line per installation: "<data root>\t<address>".
const char *const installationsVariable = "REMETIX_TEST_INSTALLATIONS";

QStringList installationLines()
{
    // An unset or empty variable gives no lines.
    return qEnvironmentVariable(installationsVariable).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void setInstallationLines(const QStringList &lines)
{
    qputenv(installationsVariable, lines.join(QLatin1Char('\n')).toUtf8());
}

// The part before the first tab; a line with no tab is all root.
QString lineRoot(const QString &line) { return line.section(QLatin1Char('\t'), 0, 0); }

} // namespace

namespace TestEngine {

bool server()
{
    return qEnvironmentVariable(engineVariable) == QLatin1String("server");
}

QString address()
{
    return server() ? qEnvironmentVariable(serverVariable) : QString();
}

bool setUp(QString *error)
{
    if (!server())
        return true;
    PgCluster *cluster = PgCluster::shared(error);
    if (!cluster)
        return false;
    const QString database = cluster->freshDatabase();
    qputenv(serverVariable, database.toUtf8());
    // Drops an installation list inherited from a parent, whose databases belong to another run.
    qunsetenv(installationsVariable);
    PgEngine::mount(QStringLiteral("/"), database);
    return true;
}

void mountFromEnvironment()
{
    if (const QString address = qEnvironmentVariable(serverVariable); !address.isEmpty())
        PgEngine::mount(QStringLiteral("/"), address);
    for (const QString &line : installationLines())
        PgEngine::mount(lineRoot(line), line.section(QLatin1Char('\t'), 1));
}

QString mountInstallation(const QString &dataRoot)
{
    if (!server())
        return {};
    QString error;
    PgCluster *cluster = PgCluster::shared(&error);
    if (!cluster)
        qFatal("test server not started: %s", qPrintable(error));
    const QString database = cluster->freshDatabase();
    // Stored normalized so unmountInstallation and installationAddress match the same text
    // whatever form the caller passes.
    const QString root = StorageEngine::normalized(dataRoot);
    PgEngine::mount(root, database);
    QStringList lines = installationLines();
    lines << root + QLatin1Char('\t') + database;
    setInstallationLines(lines);
    return database;
}

void unmountInstallation(const QString &dataRoot)
{
    if (!server())
        return;
    const QString root = StorageEngine::normalized(dataRoot);
    StorageEngine::unmount(root);
    QStringList lines = installationLines();
    // Removes every line with this root, duplicates included.
    lines.removeIf([&](const QString &line) { return lineRoot(line) == root; });
    setInstallationLines(lines);
}

QString installationAddress(const QString &dataRoot)
{
    if (!server())
        return {};
    const QString root = StorageEngine::normalized(dataRoot);
    for (const QString &line : installationLines())
        if (lineRoot(line) == root)
            return line.section(QLatin1Char('\t'), 1);
    return {};
}

} // namespace TestEngine
