// remetix-cli migrate-paradox --from OLD [--data-root NEW] [--server URL]
// [--company NNN]... [--into-existing] [--skip-damaged] [--senha-inicial TEXTO]:
// an old installation's Paradox tables (its data root, or a backup file of
// it) into a new installation, or with --into-existing into the one in NEW.
// With --server the new installation is built on that server's empty
// database, as init --server builds one. The report
// goes to standard output; progress, and what stops the migration, to
// standard error. Exit 0: everything
// migrated; 1: a failure, or records or tables left out (each named); 2: no
// table the program knows in OLD.
#include "CliCommand.h"

#include "core/Installation.h"
#include "migrate/OldTables.h"
#include "migrate/ParadoxMigration.h"
#include "pgstorage/PgEngine.h"

#include <QDir>

#include <memory>

namespace {

const char usage[] = "migrate-paradox --from ANTIGO [--data-root NOVO] [--server URL] [--company NNN]... [--into-existing] "
                     "[--skip-damaged] [--senha-inicial TEXTO]";

// Without --data-root, the data root the program's configuration names (its
// folder when the configuration names none), as the program would start on.
QString configuredRoot(const CliContext &context)
{
    Installation installation(context.programPath());
    const QString local = installation.configValue(QStringLiteral("BD"), QStringLiteral("LOCAL")).trimmed();
    return local.isEmpty() ? context.exeDir : QDir(context.exeDir).absoluteFilePath(local);
}

// Where the new installation goes, as the other data commands take it: the
// given folder and server; a server alone gets a folder of the user's own for
// it; neither: the configuration's LOCAL and SERVIDOR. Empty (told) when the
// location cannot be used.
bool locate(const CliContext &context, bool rootGiven, const QString &dataRoot, bool serverGiven, QString *root, QString *server)
{
    Installation installation(context.programPath());
    if (!rootGiven && !serverGiven)
        *server = installation.configValue(QStringLiteral("BD"), QStringLiteral("SERVIDOR")).trimmed();
    if (serverGiven && server->isEmpty()) {
        Cli::err(QString::fromUtf8("Informe o endereço do servidor em --server. Nada foi migrado."));
        return false;
    }
    QString error;
    *root = rootGiven ? Cli::fromWorkingFolder(dataRoot) : serverGiven ? installation.ownServerRoot(*server, &error) : configuredRoot(context);
    if (root->isEmpty())
        Cli::err(error);
    return !root->isEmpty();
}

int migrateParadox(const CliContext &context, const QStringList &args)
{
    QStringList arguments = args;
    ParadoxMigration::Options options;
    QString from, dataRoot;
    if (!Cli::takeOption(arguments, QStringLiteral("--from"), &from) || from.trimmed().isEmpty())
        return Cli::usage(QString::fromLatin1(usage));
    QString server;
    const bool rootGiven = Cli::takeOption(arguments, QStringLiteral("--data-root"), &dataRoot);
    const bool serverGiven = Cli::takeOption(arguments, QStringLiteral("--server"), &server);
    server = server.trimmed();
    for (const QString &typed : Cli::takeOptions(arguments, QStringLiteral("--company"))) {
        const QString folder = OldTables::companyFolder(typed);
        if (folder.isEmpty()) {
            Cli::err(QString::fromUtf8("Empresa inválida: %1").arg(typed));
            return Cli::usage(QString::fromLatin1(usage));
        }
        options.companies << folder;
    }
    options.intoExisting = Cli::takeFlag(arguments, QStringLiteral("--into-existing"));
    options.skipDamaged = Cli::takeFlag(arguments, QStringLiteral("--skip-damaged"));
    Cli::takeOption(arguments, QStringLiteral("--senha-inicial"), &options.initialPassword);
    if (!arguments.isEmpty() || (rootGiven && dataRoot.trimmed().isEmpty()))
        return Cli::usage(QString::fromLatin1(usage));
    options.from = Cli::fromWorkingFolder(from);
    if (!locate(context, rootGiven, dataRoot, serverGiven, &options.dataRoot, &server))
        return 1;
    options.exeDir = context.exeDir;
    // A server installation: the builder sees the server mounted on the data
    // root and builds the tables there, refusing a database that holds any.
    std::shared_ptr<PgEngine> engine;
    if (!server.isEmpty()) {
        QString error;
        if (!Installation::mountServer(options.dataRoot, server, &engine, &error)) {
            Cli::err(error + QStringLiteral("\n") + QString::fromUtf8("Nada foi migrado."));
            return 1;
        }
    }
    const std::unique_ptr<PgEngine, void (*)(PgEngine *)> unmount(engine.get(), [](PgEngine *mounted) {
        if (mounted)
            StorageEngine::unmount(mounted->root());
    });
    ParadoxMigration migration(options, Cli::out, Cli::err);
    return migration.run();
}

const CliCommand::Registration registration("migrate-paradox", usage, migrateParadox);

} // namespace
