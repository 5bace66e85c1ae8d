/*
 * Registers backup-file, whose three sub-verbs drive TBackupFile directly without starting an
 * installation. create writes an archive from files or masks. list prints an archive's title,
 * version and content lines. restore unpacks the chosen folders under a target root. backupFile
 * dispatches on the first word and turns a BackupError thrown by any of them into exit 1. As with
 * the other backup commands, 0 means done, 1 failed or malformed, and 2 nothing to do.
 */
#include "CliCommand.h"

#include "backup/Backup.h"
#include "backup/BackupError.h"

#include <QDir>
#include <QFileInfo>

// Inspects, writes and restores backups of the older kind from a terminal,
// for users and support recovering old backups.
namespace {

const char *const Usage =
    "backup-file create --title TITULO [--volume-size BYTES] [--version N] [--operator NOME] [--line TEXTO]... BACKUP ARQUIVO_OU_MASCARA...\n"
    "  backup-file list BACKUP\n"
    "  backup-file restore [--folder PASTA]... [--restore-dictionary] BACKUP RAIZ_DESTINO";

int usage()
{
    return Cli::usage(QString::fromUtf8(Usage));
}

// An absent option is accepted and leaves number untouched. A present one must parse as a
// non-negative integer, so "--volume-size -1" fails, while leaving the option out keeps the
// caller's 0.
bool takeNumber(QStringList &arguments, const QString &name, qint64 *number)
{
    QString text;
    if (!Cli::takeOption(arguments, name, &text))
        return true;
    bool ok = false;
    *number = text.toLongLong(&ok);
    return ok && *number >= 0;
}

int create(QStringList arguments)
{
    QString title;
    QString operatorName;
    qint64 volumeSize = 0;
    qint64 version = 0;
    // --title is required. takeOption returns false when the option is missing or has no value
    // after it, and either case is a malformed request.
    if (!Cli::takeOption(arguments, QStringLiteral("--title"), &title)
        || !takeNumber(arguments, QStringLiteral("--volume-size"), &volumeSize)
        || !takeNumber(arguments, QStringLiteral("--version"), &version))
        return usage();
    Cli::takeOption(arguments, QStringLiteral("--operator"), &operatorName);
    const QStringList lines = Cli::takeOptions(arguments, QStringLiteral("--line"));
    // After the options are removed, the first argument left is the archive and the rest, at least
    // one, are files or masks.
    if (arguments.size() < 2)
        return usage();
    const QString backupFile = arguments.takeFirst();
    TBackupFile backup;
    // If nothing matches, no archive is written and the exit code is 2.
    if (backup.matchingFiles(arguments, backupFile).isEmpty()) {
        Cli::err(QString::fromUtf8("Nenhum arquivo encontrado em %1; nenhum backup foi gravado.").arg(arguments.join(QStringLiteral(", "))));
        return 2;
    }
    backup.setBackupTitle(title);
    backup.setMaxSize(volumeSize);
    backup.setSaveFileID(true);
    if (!backup.Backup(arguments, backupFile, int(version), lines, operatorName)) {
        Cli::err(QStringLiteral("Backup cancelado ou com falha!"));
        return 1;
    }
    Cli::out(QStringLiteral("backup gravado → ") + QFileInfo(backupFile).absoluteFilePath());
    return 0;
}

int list(const QStringList &arguments)
{
    if (arguments.size() != 1)
        return usage();
    TBackupFile backup;
    const QString backupFile = arguments.first();
    if (!QFileInfo::exists(backupFile)) {
        Cli::err(QStringLiteral("Arquivo não encontrado: ") + backupFile);
        return 1;
    }
    Cli::out(QStringLiteral("título: ") + backup.ReadTitle(backupFile));
    QStringList lines;
    const bool described = backup.ReadContents(backupFile, lines);
    // The version is read only when the contents were read. Otherwise 0 is shown, and the command
    // exits 1 after printing the title.
    Cli::out(QStringLiteral("versão: ") + QString::number(described ? backup.ReadVersion(backupFile) : 0));
    for (const QString &line : lines)
        Cli::out(QStringLiteral("linha: ") + line);
    return described ? 0 : 1;
}

int restore(QStringList arguments)
{
    const QStringList folders = Cli::takeOptions(arguments, QStringLiteral("--folder"));
    const bool dictionary = Cli::takeFlag(arguments, QStringLiteral("--restore-dictionary"));
    if (arguments.size() != 2)
        return usage();
    const QString backupFile = arguments[0];
    if (!QFileInfo::exists(backupFile)) {
        Cli::err(QStringLiteral("Arquivo não encontrado: ") + backupFile);
        return 1;
    }
    // The root always ends with "/" when Restore receives it.
    const QString root = QDir(arguments[1]).absolutePath() + QLatin1Char('/');
    TBackupFile backup;
    const int restored = backup.Restore(backupFile, folders, root, dictionary);
    // Zero restored files means the archive had none from the requested folders, which is reported
    // as exit 2.
    if (restored == 0) {
        Cli::out(QStringLiteral("Nenhum arquivo restaurado: o backup não tem arquivos das pastas pedidas."));
        return 2;
    }
    Cli::out((restored == 1 ? QStringLiteral("1 arquivo restaurado → ") : QStringLiteral("%1 arquivos restaurados → ").arg(restored)) + root);
    return 0;
}

int backupFile(const CliContext &, const QStringList &arguments)
{
    QStringList rest = arguments;
    if (rest.isEmpty())
        return usage();
    const QString verb = rest.takeFirst();
    // Only BackupError is caught. An unknown verb falls through to usage.
    try {
        if (verb == QLatin1String("create"))
            return create(rest);
        if (verb == QLatin1String("list"))
            return list(rest);
        if (verb == QLatin1String("restore"))
            return restore(rest);
    } catch (const BackupError &e) {
        // The component's own words, as the program shows them, then the file.
        Cli::err(e.file().isEmpty() ? e.text() : e.text() + QStringLiteral(": ") + e.file());
        return 1;
    }
    return usage();
}

const CliCommand::Registration registration("backup-file", Usage, backupFile);

} // namespace
