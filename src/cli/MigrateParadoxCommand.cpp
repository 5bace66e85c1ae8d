// remetix-cli migrate-paradox --from OLD [--data-root NEW] [--company NNN]...
// [--into-existing] [--skip-damaged] [--senha-inicial TEXTO]: an old
// installation's Paradox tables (its data root, or a backup file of it) into
// a new installation, or with --into-existing into the one in NEW. The report
// goes to standard output; progress, and what stops the migration, to
// standard error. Exit 0: everything
// migrated; 1: a failure, or records or tables left out (each named); 2: no
// table the program knows in OLD.
#include "CliCommand.h"

#include "core/Installation.h"
#include "migrate/OldTables.h"
#include "migrate/ParadoxMigration.h"

#include <QDir>

namespace {

const char usage[] = "migrate-paradox --from ANTIGO [--data-root NOVO] [--company NNN]... [--into-existing] "
                     "[--skip-damaged] [--senha-inicial TEXTO]";

// Without --data-root, the data root the program's configuration names (its
// folder when the configuration names none), as the program would start on.
QString configuredRoot(const CliContext &context)
{
    Installation installation(context.programPath());
    const QString local = installation.configValue(QStringLiteral("BD"), QStringLiteral("LOCAL")).trimmed();
    return local.isEmpty() ? context.exeDir : QDir(context.exeDir).absoluteFilePath(local);
}

int migrateParadox(const CliContext &context, const QStringList &args)
{
    QStringList arguments = args;
    ParadoxMigration::Options options;
    QString from, dataRoot;
    if (!Cli::takeOption(arguments, QStringLiteral("--from"), &from) || from.trimmed().isEmpty())
        return Cli::usage(QString::fromLatin1(usage));
    const bool rootGiven = Cli::takeOption(arguments, QStringLiteral("--data-root"), &dataRoot);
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
    options.dataRoot = rootGiven ? Cli::fromWorkingFolder(dataRoot) : configuredRoot(context);
    options.exeDir = context.exeDir;
    ParadoxMigration migration(options, Cli::out, Cli::err);
    return migration.run();
}

const CliCommand::Registration registration("migrate-paradox", usage, migrateParadox);

} // namespace
