/*
 * Registers three terminal verbs. backup and restore parse a Request, start a CliSession at the
 * requested location and hand a BackupJob the content lines the backup window would list.
 * backup-info prints a BackupJob::Description without starting any installation. parse pulls the
 * location, the optional title and the --entry codes out of the arguments and leaves exactly one
 * archive path. outcomeCode prints the job's failure text and maps its outcome to an exit code.
 * Inside the body, database errors become exit 1 through CliSession::guarded.
 */
#include "CliCommand.h"
#include "CliSession.h"

#include "backup/BackupEntries.h"
#include "backup/BackupJob.h"
#include "core/Installation.h"
#include "storage/Table.h"

#include <QDir>
#include <QFileInfo>

// Backups and restores from a terminal (a nightly cron job, support), with
// the same entries, markers, archives and checks as the backup window.
// Exit codes: 0 done, 1 failed (or a malformed request), 2 refused (an entry
// in use, another backup running, nothing to do).
namespace {

const char BackupUsage[] = "backup [--data-root DIR] [--server URL] --entry 000|NNN... [--title T] ARQUIVO";
const char RestoreUsage[] = "restore [--data-root DIR] [--server URL] --entry 000|NNN... ARQUIVO";
const char InfoUsage[] = "backup-info ARQUIVO";
// Content line for code 000. backup passes it for entry 0, and restore finds it, like any entry,
// by its three-digit prefix.
const QString GlobalLine = QStringLiteral("000 - ARQUIVOS PADRÕES");

// What parse extracts. codes keeps the order given with duplicates dropped, and file is always
// absolute.
struct Request
{
    CliSession::Location location;
    QList<int> codes;
    QString title;
    QString file;
};

// Fails on a non-number, a code outside 0..999, a text longer than three characters, no --entry at
// all, or anything other than one leftover argument not starting with "--". Example: "--entry 7
// --entry 007 x.mbk" gives codes [7], because both parse to 7, while "--entry 0007" is refused by
// its length. withTitle is false for restore, so a --title there stays among the arguments and
// breaks the count.
bool parse(QStringList arguments, bool withTitle, Request *r)
{
    r->location = CliSession::takeLocation(arguments);
    if (withTitle)
        Cli::takeOption(arguments, QStringLiteral("--title"), &r->title);
    for (const QString &entry : Cli::takeOptions(arguments, QStringLiteral("--entry"))) {
        bool ok = false;
        const int code = entry.toInt(&ok);
        if (!ok || code < 0 || code > 999 || entry.size() > 3)
            return false;
        if (!r->codes.contains(code))
            r->codes << code;
    }
    if (r->codes.isEmpty() || arguments.size() != 1 || arguments.first().startsWith(QLatin1String("--")))
        return false;
    // Resolved against the folder the command runs in, before the session starts.
    r->file = QFileInfo(arguments.first()).absoluteFilePath();
    return true;
}

// Only the two folders and a fixed operator name are filled here; the other Setup members are left
// as a default-constructed Setup has them.
BackupJob::Setup setupFor(const Installation &installation)
{
    BackupJob::Setup setup;
    setup.programDir = installation.programDir();
    setup.exeDir = installation.exeDir();
    setup.operatorName = QStringLiteral("remetix-cli");
    return setup;
}

// Progress goes to standard error so that standard output carries only the final line, and empty
// steps are skipped. Example: ("Copiando", 40) prints "Copiando (40%)".
void showProgress(const QString &text, int percent)
{
    if (!text.isEmpty())
        Cli::err(QStringLiteral("%1 (%2%)").arg(text).arg(percent));
}

// The failure text is printed whatever the outcome. Done maps to 0, Refused to 2, and every other
// outcome to 1.
int outcomeCode(BackupJob::Outcome outcome, const BackupJob &job)
{
    if (!job.failure().isEmpty())
        Cli::err(job.failure());
    switch (outcome) {
    case BackupJob::Outcome::Done:
        return 0;
    case BackupJob::Outcome::Refused:
        return 2;
    default:
        return 1;
    }
}

// Runs body on a started installation.
int withInstallation(const CliContext &context, const Request &r, const std::function<int(Installation &)> &body)
{
    // If start fails, the result is 1 and the start-up has already printed why. The session is
    // destroyed when this function returns, after body has finished, and that undoes the start.
    CliSession cli(context);
    cli.setLocation(r.location);
    if (!cli.start())
        return 1;
    return CliSession::guarded([&] { return body(cli.installation()); });
}

int backup(const CliContext &context, const QStringList &arguments)
{
    Request r;
    if (!parse(arguments, true, &r))
        return Cli::usage(QString::fromUtf8(BackupUsage));
    // The company table is opened inside the guarded body, so a DbError from it becomes exit 1.
    return withInstallation(context, r, [&](Installation &installation) {
        // The content lines as the window lists them.
        QStringList lines;
        Table companies;
        companies.setDirectory(installation.tabelasDir());
        companies.setTableName(QStringLiteral("TbEmp"));
        companies.open();
        // The lines follow the order of the entries. An unregistered company stops the command
        // with 1 before anything is copied. Example: codes [0, 12] give GlobalLine, then "012 - "
        // followed by the trimmed company name.
        for (int code : std::as_const(r.codes)) {
            if (code == 0) {
                lines << GlobalLine;
            } else if (companies.locate(QStringLiteral("cod_emp"), {code})) {
                lines << CliSession::code3(code) + QStringLiteral(" - ") + companies.asString(QStringLiteral("nom_emp")).trimmed();
            } else {
                Cli::err(QStringLiteral("Empresa %1 não cadastrada.").arg(CliSession::code3(code)));
                return 1;
            }
        }
        companies.close();
        BackupJob job(setupFor(installation));
        job.setProgress(showProgress);
        const BackupJob::Outcome outcome = job.backup(lines, r.file, r.title);
        const int code = outcomeCode(outcome, job);
        if (code == 0)
            Cli::out(QStringLiteral("Backup concluído com sucesso! → ") + r.file);
        return code;
    });
}

int restore(const CliContext &context, const QStringList &arguments)
{
    Request r;
    if (!parse(arguments, false, &r))
        return Cli::usage(QString::fromUtf8(RestoreUsage));
    return withInstallation(context, r, [&](Installation &installation) {
        // The archive is read before anything else. An unreadable one ends the command with 1 and
        // prints its error text.
        const BackupJob::Description d = BackupJob::describe(r.file, installation.exeDir());
        if (!d.read) {
            Cli::err(d.error);
            return 1;
        }
        QStringList lines;
        // Each requested code takes the first content line of the archive that starts with its
        // three digits; code 5 looks for "005". If any code is missing, the command ends with 2
        // before any restore.
        for (int code : std::as_const(r.codes)) {
            const auto found = std::find_if(d.lines.cbegin(), d.lines.cend(), [&](const QString &line) { return line.startsWith(CliSession::code3(code)); });
            if (found == d.lines.cend()) {
                Cli::err(QStringLiteral("O backup não contém a entrada %1.").arg(CliSession::code3(code)));
                return 2;
            }
            lines << *found;
        }
        // The comparison result is passed to the job as the restore's dictionary flag. The warning
        // is printed only when entry 000 was requested and the archive's version is lower than the
        // program's.
        const bool dictionary = d.dictionaryVersion >= BackupJob::dictionaryVersion(installation.programDir());
        if (r.codes.contains(0) && !dictionary)
            Cli::err(QStringLiteral("Versão do Dicionário de Dados (TbStr) no backup é menor que o esperado pelo sistema: "
                                    "esta tabela não será restaurada."));
        BackupJob job(setupFor(installation));
        job.setProgress(showProgress);
        const int code = outcomeCode(job.restore(r.file, lines, dictionary), job);
        if (code == 0)
            Cli::out(QStringLiteral("Restauração concluída com sucesso! → ") + installation.programDir());
        return code;
    });
}

int info(const CliContext &context, const QStringList &arguments)
{
    if (arguments.size() != 1)
        return Cli::usage(QString::fromUtf8(InfoUsage));
    // This verb needs no installation. The path is made absolute and read with the exe folder from
    // the context, and an unreadable archive exits with 1.
    const BackupJob::Description d = BackupJob::describe(QFileInfo(arguments.first()).absoluteFilePath(), context.exeDir);
    if (!d.read) {
        Cli::err(d.error);
        return 1;
    }
    Cli::out(QStringLiteral("título: ") + d.title);
    Cli::out(QStringLiteral("data: ") + d.date);
    Cli::out(QStringLiteral("hora: ") + d.time);
    Cli::out(QStringLiteral("operador: ") + d.operatorName);
    Cli::out(QStringLiteral("versão do dicionário: ") + QString::number(d.dictionaryVersion));
    for (const QString &line : d.lines)
        Cli::out(QStringLiteral("conteúdo: ") + line);
    for (const QString &file : d.files)
        Cli::out(QStringLiteral("arquivo: ") + file);
    return 0;
}

// These static objects add the verbs to the registry as they are constructed, before the command
// line is dispatched.
const CliCommand::Registration backupRegistration("backup", BackupUsage, backup);
const CliCommand::Registration restoreRegistration("restore", RestoreUsage, restore);
const CliCommand::Registration infoRegistration("backup-info", InfoUsage, info);

} // namespace
