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
    if (started) {
        Cli::out(QStringLiteral("versão: ") + QStringLiteral(REMETIX_VERSION));
        Cli::out(QStringLiteral("pasta-do-programa: ") + installation.exeDir());
        Cli::out(QStringLiteral("arquivo-de-configuração: ") + installation.configFile());
        Cli::out(QStringLiteral("raiz-de-dados: ") + installation.programDir());
        Cli::out(QStringLiteral("travamento: ") + (installation.lockingActive() ? QStringLiteral("ATIVO") : QStringLiteral("INATIVO")));
    }
    installation.finish();
    return started ? 0 : 1;
}

const CliCommand::Registration registration("info", "info", info);

} // namespace
