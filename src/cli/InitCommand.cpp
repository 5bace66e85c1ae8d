#include "CliCommand.h"
#include "DemoData.h"

#include "core/IniFile.h"
#include "core/Installation.h"
#include "core/InstallationBuilder.h"
#include "core/UserFiles.h"
#include "pgstorage/PgEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

const char usage[] = "init [--demo] [--write-config] --data-root DIR | --server URL [--data-root DIR]";

QString cleanRoot(const QString &dir) { return QDir::cleanPath(QDir(dir).absolutePath()); }

// The program's configuration may only be written where it names no other
// data root nor server: replacing it would move every user of this program
// folder. 1: refused (told on stderr), 0: to be written, 2: it already
// names root (and server).
int configState(const Installation &installation, const QString &root, const QString &server)
{
    IniFile config(installation.configFile());
    if (!config.exists())
        return 0;
    if (!config.load()) {
        Cli::err(QString::fromUtf8("Não foi possível ler %1; nada foi alterado.").arg(config.path()));
        return 1;
    }
    const QString named = config.value(QStringLiteral("BD"), QStringLiteral("LOCAL")).trimmed();
    const QString namedServer = config.value(QStringLiteral("BD"), QStringLiteral("SERVIDOR")).trimmed();
    if (namedServer != server) {
        Cli::err(QString::fromUtf8("%1 já existe e indica %2; nada foi alterado.")
                     .arg(config.path(), namedServer.isEmpty() ? QString::fromUtf8("uma instalação sem servidor")
                                                               : QStringLiteral("outro servidor (%1)").arg(namedServer)));
        return 1;
    }
    if (!named.isEmpty() && cleanRoot(QDir(installation.exeDir()).absoluteFilePath(named)) == cleanRoot(root))
        return 2;
    Cli::err(QString::fromUtf8("%1 já existe e indica outro diretório de dados (%2); nada foi alterado.")
                 .arg(config.path(), named.isEmpty() ? QString::fromUtf8("em branco") : named));
    return 1;
}

bool writeConfig(const Installation &installation, const QString &root, const QString &server)
{
    QString error;
    if (installation.writeDataRoot(root, &error, server))
        return true;
    Cli::err(error);
    return false;
}

// The shipped themes travel in the folder "bitmaps" beside remetix-cli (or
// the installed program's shared folder); an installation in another program
// folder gets the files it lacks. An installed program's folder takes none:
// the windows read the shared folder.
void installThemes(const QString &exeDir)
{
    const QDir from(UserFiles::shippedFolder(QStringLiteral("bitmaps")));
    const QDir to(QDir(exeDir).absoluteFilePath(QStringLiteral("bitmaps")));
    if (!from.exists() || QDir::cleanPath(from.absolutePath()) == QDir::cleanPath(to.absolutePath()) || !QDir().mkpath(to.path()))
        return;
    for (const QString &name : from.entryList(QDir::Files))
        if (!to.exists(name))
            QFile::copy(from.filePath(name), to.filePath(name));
    Cli::out(QStringLiteral("temas → ") + to.path());
}

int init(const CliContext &context, const QStringList &args)
{
    QStringList arguments = args;
    QString dataRoot, server;
    const bool withDemo = Cli::takeFlag(arguments, QStringLiteral("--demo"));
    const bool withConfig = Cli::takeFlag(arguments, QStringLiteral("--write-config"));
    const bool hasRoot = Cli::takeOption(arguments, QStringLiteral("--data-root"), &dataRoot);
    const bool hasServer = Cli::takeOption(arguments, QStringLiteral("--server"), &server);
    server = server.trimmed();
    if ((!hasRoot && !hasServer) || !arguments.isEmpty())
        return Cli::usage(QString::fromLatin1(usage));
    if (hasServer && server.isEmpty()) {
        Cli::err(QString::fromUtf8("Informe o endereço do servidor em --server. Nada foi alterado."));
        return 1;
    }
    // A blank root would install into whatever folder the command runs in.
    if (hasRoot && dataRoot.trimmed().isEmpty()) {
        Cli::err(QString::fromUtf8("Informe o diretório de dados em --data-root: um diretório em branco instalaria "
                                   "na pasta atual. Nada foi alterado."));
        return 1;
    }
    // The data root does not exist yet; the installation gives the program's
    // folder and configuration. A build running beside another (or beside
    // the program) is kept apart by the builder's own lock on the data root.
    Installation installation(context.programPath());
    Cli::runBesideTheProgram(installation);
    // A relative root is taken from the folder the command runs in, as the
    // other commands take it.
    QString error;
    const QString root = hasRoot ? Cli::fromWorkingFolder(dataRoot) : installation.ownServerRoot(server, &error);
    if (root.isEmpty()) {
        Cli::err(error);
        return 1;
    }
    const int config = withConfig ? configState(installation, root, server) : 2;
    if (config == 1)
        return 1;
    // A server installation: the tables are built on the server (the builder
    // sees it mounted on the root), only once it answered.
    std::shared_ptr<PgEngine> engine;
    if (hasServer && !Installation::mountServer(root, server, &engine, &error)) {
        Cli::err(error + QStringLiteral("\n") + QString::fromUtf8("Nada foi alterado."));
        return 1;
    }
    const std::unique_ptr<PgEngine, void (*)(PgEngine *)> unmount(engine.get(), [](PgEngine *mounted) {
        if (mounted)
            StorageEngine::unmount(mounted->root());
    });
    InstallationBuilder::Fill demo;
    if (withDemo)
        demo = [&](const QString &programDir, QString *error) {
            if (!DemoData::writeTables(programDir, error))
                return false;
            // Names the final data root: the installation is there once this run succeeds.
            if (!DemoData::writePrinterSettings(context.exeDir, root)) {
                *error = QString::fromUtf8("Não foi possível gravar %1 (a pasta do programa existe e aceita gravação?).").arg(UserFiles::forProgram(context.exeDir).printerSettingsFile());
                return false;
            }
            return true;
        };
    if (!InstallationBuilder::build(root, &error, demo)) {
        Cli::err(error);
        return 1;
    }
    if (engine)
        Cli::out(QStringLiteral("instalação criada → ") + engine->description() + QString::fromUtf8(" (pasta de dados ")
                 + QDir(root).absolutePath() + QStringLiteral(")"));
    else
        Cli::out(QStringLiteral("instalação criada → ") + QDir(root).absoluteFilePath(QStringLiteral("Tabelas")));
    if (withDemo)
        Cli::out(DemoData::summary());
    installThemes(context.exeDir);
    if (withConfig && config == 0) {
        if (!writeConfig(installation, root, server))
            return 1;
        Cli::out(QString::fromUtf8("configuração gravada → ") + installation.configFile());
    } else if (withConfig) {
        Cli::out(QString::fromUtf8("configuração já indica este diretório de dados → ") + installation.configFile());
    }
    return 0;
}

const CliCommand::Registration registration("init", usage, init);

} // namespace
