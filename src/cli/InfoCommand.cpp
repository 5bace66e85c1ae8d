/*
 * Prints where the installation and its files are: the version, program folder, configuration file
 * and server, if one is named. Only when the session started does it add the data root, locking
 * state and storage engine. The user files' layout and paths follow either way, and the exit code
 * is 0 or 1 by whether it started.
 */
#include "CliCommand.h"

#include "CliSession.h"

#include "core/Installation.h"
#include "storage/StorageEngine.h"

namespace {

const char usage[] = "info [--data-root DIR] [--server URL]";

int info(const CliContext &context, const QStringList &args)
{
    QStringList arguments = args;
    CliSession cli(context);
    cli.takeDataRoot(arguments);
    // Anything left after takeDataRoot took its options is refused with the usage text.
    if (!arguments.isEmpty()) {
        return Cli::usage(QString::fromLatin1(usage));
    }
    Installation &installation = cli.installation();
    // The result is kept, not returned at once, so the listing goes on without a data root.
    const bool started = cli.start();
    // Without a data root (a person who has not set one up yet) the files
    // the program would use are still told: they are what to look at.
    Cli::out(QStringLiteral("versão: ") + QStringLiteral(REMETIX_VERSION));
    Cli::out(QStringLiteral("pasta-do-programa: ") + installation.exeDir());
    Cli::out(QStringLiteral("arquivo-de-configuração: ") + installation.configFile());
    const QString server = installation.serverAddress();
    if (!server.isEmpty())
        Cli::out(QStringLiteral("servidor: ") + server);
    // These three need programDir, which is only known after a successful start.
    if (started) {
        Cli::out(QStringLiteral("raiz-de-dados: ") + installation.programDir());
        Cli::out(QStringLiteral("travamento: ") + (installation.lockingActive() ? QStringLiteral("ATIVO") : QStringLiteral("INATIVO")));
        Cli::out(QStringLiteral("motor: ") + StorageEngine::of(installation.programDir()).description());
    }
    const UserFiles &files = installation.files();
    Cli::out(QStringLiteral("arquivos: ") + files.layoutName());
    // Prints "nenhuma" when no per-computer configuration file is in use.
    Cli::out(QString::fromUtf8("configuração-do-computador: ")
             + (files.computerConfigFile().isEmpty() ? QStringLiteral("nenhuma") : files.computerConfigFile()));
    Cli::out(QStringLiteral("impressoras: ") + files.printerSettingsFile());
    Cli::out(QString::fromUtf8("pasta-temporária: ") + installation.tempDir());
    Cli::out(QString::fromUtf8("pasta-de-relatórios: ") + files.reportsDir());
    return started ? 0 : 1;
}

const CliCommand::Registration registration("info", usage, info);

} // namespace
