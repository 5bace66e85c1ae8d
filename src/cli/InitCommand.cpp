#include "CliCommand.h"
#include "DemoData.h"

#include "core/Installation.h"
#include "core/InstallationBuilder.h"

#include <QDir>

namespace {

int init(const CliContext &context, const QStringList &args)
{
    QStringList arguments = args;
    QString dataRoot;
    const bool withDemo = Cli::takeFlag(arguments, QStringLiteral("--demo"));
    if (!Cli::takeOption(arguments, QStringLiteral("--data-root"), &dataRoot) || !arguments.isEmpty()) {
        return Cli::usage(QStringLiteral("init [--demo] --data-root DIR"));
    }
    // A blank root would install into whatever folder the command runs in.
    if (dataRoot.trimmed().isEmpty()) {
        Cli::err(QString::fromUtf8("Informe o diretório de dados em --data-root: um diretório em branco instalaria "
                                   "na pasta atual. Nada foi alterado."));
        return 1;
    }
    // The private directory and single-copy guard, as at any start; the data
    // root itself does not exist yet.
    Installation installation(context.programPath());
    QDir().mkpath(installation.privateDir());
    SingleCopyGuard guard;
    QString blocked;
    if (!guard.acquire(installation.privateDir(), &blocked)) {
        Cli::err(QString::fromUtf8("Outra cópia da aplicação está em uso neste computador: ") + blocked);
        return 1;
    }
    // A relative root is taken from the program's folder, as the other
    // commands take it.
    const QString root = QDir(installation.exeDir()).absoluteFilePath(dataRoot);
    InstallationBuilder::Fill demo;
    if (withDemo)
        demo = [&](const QString &programDir, QString *error) {
            if (!DemoData::writeTables(programDir, error))
                return false;
            // Names the final data root: the installation is there once this run succeeds.
            if (!DemoData::writePrinterSettings(context.exeDir, root)) {
                *error = QString::fromUtf8("Não foi possível gravar Impressoras.ini.");
                return false;
            }
            return true;
        };
    QString error;
    if (!InstallationBuilder::build(root, &error, demo)) {
        Cli::err(error);
        return 1;
    }
    Cli::out(QStringLiteral("instalação criada → ") + QDir(root).absoluteFilePath(QStringLiteral("Tabelas")));
    if (withDemo)
        Cli::out(DemoData::summary());
    return 0;
}

const CliCommand::Registration registration("init", "init [--demo] --data-root DIR", init);

} // namespace
