#include "testsupport/TestEngine.h"

#include "pgstorage/PgEngine.h"
#include "testsupport/PgCluster.h"

namespace {

const char *const engineVariable = "REMETIX_TEST_ENGINE";
const char *const serverVariable = "REMETIX_TEST_SERVER";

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
    PgEngine::mount(QStringLiteral("/"), database);
    return true;
}

void mountFromEnvironment()
{
    if (const QString address = qEnvironmentVariable(serverVariable); !address.isEmpty())
        PgEngine::mount(QStringLiteral("/"), address);
}

} // namespace TestEngine
