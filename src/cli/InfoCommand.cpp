#include "CliCommand.h"

#include "core/Installation.h"

namespace {

int info(const CliContext &context, const QStringList &arguments)
{
    if (!arguments.isEmpty()) {
        return Cli::usage(QStringLiteral("info"));
    }
    Installation installation(context.programPath());
    Cli::runBesideTheProgram(installation);
    const bool started = installation.start();
    // Without a data root (a person who has not set one up yet) the files
    // the program would use are still told: they are what to look at.
    Cli::out(QStringLiteral("versão: ") + QStringLiteral(REMETIX_VERSION));
    Cli::out(QStringLiteral("pasta-do-programa: ") + installation.exeDir());
    Cli::out(QStringLiteral("arquivo-de-configuração: ") + installation.configFile());
    if (started) {
        Cli::out(QStringLiteral("raiz-de-dados: ") + installation.programDir());
        Cli::out(QStringLiteral("travamento: ") + (installation.lockingActive() ? QStringLiteral("ATIVO") : QStringLiteral("INATIVO")));
    }
    const UserFiles &files = installation.files();
    Cli::out(QStringLiteral("arquivos: ") + files.layoutName());
    Cli::out(QString::fromUtf8("configuração-do-computador: ")
             + (files.computerConfigFile().isEmpty() ? QStringLiteral("nenhuma") : files.computerConfigFile()));
    Cli::out(QStringLiteral("impressoras: ") + files.printerSettingsFile());
    Cli::out(QString::fromUtf8("pasta-temporária: ") + installation.tempDir());
    Cli::out(QString::fromUtf8("pasta-de-relatórios: ") + files.reportsDir());
    installation.finish();
    return started ? 0 : 1;
}

const CliCommand::Registration registration("info", "info", info);

} // namespace
