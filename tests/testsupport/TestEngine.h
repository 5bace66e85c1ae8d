#pragma once

#include <QString>

// Which engine this run's tables live on. A test executable registered for
// both engines (remetix_test(... ENGINES)) runs a second time as
// "<folder>_server" with REMETIX_TEST_ENGINE=server: the shared main then
// starts the tests' own server (PgCluster), makes a fresh database and mounts
// it on "/", so every folder the tests make (their temporary folders) is a
// schema of that database and the tests themselves run unchanged. Child
// processes of the tests find the database's address in REMETIX_TEST_SERVER
// (mountFromEnvironment).
namespace TestEngine {

bool server();
// Called by the shared main before the first test; false with *error when
// the server cannot start.
bool setUp(QString *error);
// The address of the run's database (empty on the files engine).
QString address();
// For the tests' helper programs: mounts REMETIX_TEST_SERVER's database on
// "/" when it is set, and every installation's own database on its data root
// (see TempInstallation) as the test that started them has it.
void mountFromEnvironment();

// An installation's data root kept on a database of its own (TempInstallation
// on the server run): mounted on dataRoot in this process and, through the
// environment, in the helper programs it starts; runCli gives the address to
// remetix-cli with --server where a command names that data root.
QString mountInstallation(const QString &dataRoot);
void unmountInstallation(const QString &dataRoot);
// The database of the installation whose data root is dataRoot (empty: none).
QString installationAddress(const QString &dataRoot);

} // namespace TestEngine

// For what only the files engine has (a file on disk, its journal, a link).
#define REMETIX_FILES_ONLY(why)                                 \
    do {                                                        \
        if (TestEngine::server())                               \
            QSKIP("só no motor de arquivos: " why);              \
    } while (false)
