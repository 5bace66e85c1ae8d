// remetix-cli migrate --to-server URL | --to-folder DIR: a whole installation
// moved between the engines, every table of "Tabelas" and of each company's
// folder with every row, its identity and its values (see TableTransfer). The
// source is left as it was and is held meanwhile, so nobody starts on it;
// nobody may be working in it when the move begins.
#include "CliCommand.h"
#include "CliSession.h"

#include "backup/BackupEntries.h"
#include "core/AppCodes.h"
#include "core/IniFile.h"
#include "core/RunningCopies.h"
#include "core/TableTransfer.h"
#include "pgstorage/PgConnection.h"
#include "pgstorage/PgDatabase.h"
#include "pgstorage/PgEngine.h"
#include "pgstorage/PgNames.h"
#include "storage/DbError.h"
#include "storage/PathCase.h"
#include "storage/TableFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <signal.h>
#include <unistd.h>
#include <stdio.h>

namespace {

const char usage[] = "migrate --to-server URL [--write-config] [--data-root DIR] | --to-folder DIR [--server URL] [--data-root DIR]";

// The folders of an installation below its "Tabelas": the companies' ones
// ("001"), found on the engine that holds them.
QStringList companyFolders(const QString &tabelas)
{
    static const QRegularExpression code(QStringLiteral("^[0-9]{3}$"));
    QStringList found;
    if (auto *server = dynamic_cast<PgEngine *>(StorageEngine::serverOf(tabelas))) {
        // Schemas "tabelas_001": the folder's schema, "_" and the code.
        const QString prefix = PgNames::schema(server->folderOf(tabelas)) + QLatin1Char('_');
        const PgResult rows = server->connection().exec(
            QStringLiteral("SELECT substr(nspname, length($1) + 1) FROM pg_namespace WHERE left(nspname, length($1)) = $1 ORDER BY 1"),
            {prefix});
        for (int r = 0; r < rows.rows(); ++r)
            if (code.match(rows.value(r, 0).toString()).hasMatch())
                found << rows.value(r, 0).toString();
        return found;
    }
    for (const QString &name : QDir(tabelas).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (code.match(name).hasMatch())
            found << name;
    return found;
}

// Nobody may work in the source while it is copied, and nobody may start:
// the gate of every folder's running copies is closed for the whole run (a
// copy starting meanwhile is told the files are being copied), as a restore
// closes it, and whoever is logged in already is found by the presence
// records, as a backup finds them.
class SourceHold
{
public:
    // The installation's "Tabelas" and its companies' folders.
    bool take(const QString &tabelas)
    {
        companies_ = companyFolders(tabelas);
        QStringList folders{tabelas};
        for (const QString &company : std::as_const(companies_))
            folders << tabelas + company + QLatin1Char('/');
        int others = 0;
        for (const QString &folder : std::as_const(folders)) {
            if (!QFileInfo(folder).isDir())
                continue; // nobody holds a folder that is not there
            auto gate = std::make_unique<ReplacementGate>();
            QString error;
            const int count = gate->close(folder, &error);
            if (count < 0) {
                Cli::err(error + QStringLiteral("\n") + QString::fromUtf8("Nada foi migrado."));
                return false;
            }
            // Every copy holds "Tabelas", so the most any folder counts is
            // the number of copies.
            others = std::max(others, count);
            gates_.push_back(std::move(gate));
        }
        if (others > 0) {
            Cli::err((others == 1 ? QString::fromUtf8("Há 1 computador com o sistema aberto.\r\nFeche o sistema no outro computador")
                                  : QString::fromUtf8("Há %1 computadores com o sistema aberto.\r\nFeche o sistema nos outros "
                                                      "computadores")
                                        .arg(others))
                     + QString::fromUtf8(" antes de migrar a instalação. Nada foi migrado."));
            return false;
        }
        const QString atWork = BackupEntries::operatorAtWork(tabelas, 0, 0);
        if (!atWork.isEmpty()) {
            Cli::err(QString::fromUtf8("O operador %1 está usando o sistema atualmente.\r\nNão poderá ser feita a migração "
                                       "enquanto houver outros operadores no sistema. Nada foi migrado.")
                         .arg(atWork));
            return false;
        }
        return true;
    }

    const QStringList &companies() const { return companies_; }

private:
    QStringList companies_;
    std::vector<std::unique_ptr<ReplacementGate>> gates_; // opened again when the hold ends
};

struct Copied
{
    int tables = 0;
    qint64 rows = 0;
};

// Every table of the installation's "Tabelas" (and its companies' folders)
// below fromRoot into the same folders below toRoot.
Copied copyInstallation(const QString &fromTabelas, const QStringList &companies, const QString &toTabelas)
{
    Copied copied;
    QStringList folders{QString()};
    for (const QString &company : companies)
        folders << company + QLatin1Char('/');
    for (const QString &folder : std::as_const(folders))
        for (const QString &table : TableTransfer::tables(fromTabelas + folder)) {
            try {
                copied.rows += TableTransfer::copy(fromTabelas + folder, toTabelas + folder, table);
            } catch (const DbError &e) {
                throw DbError(QString::fromUtf8("Tabela %1 de %2 não foi migrada: %3\nNada foi migrado.")
                                  .arg(table, QStringLiteral("Tabelas") + (folder.isEmpty() ? QString() : QLatin1Char('/') + folder.chopped(1)),
                                       e.message()));
            }
            ++copied.tables;
        }
    // The installed applications list goes with the tables, from a file or
    // the server's document to the other (on the server inside the open
    // transaction).
    QString error;
    if (!InstalledApplications::write(toTabelas, InstalledApplications::load(fromTabelas).codes(), &error))
        throw DbError(QString::fromUtf8("A lista de aplicativos instalados não foi migrada: %1\nNada foi migrado.").arg(error));
    return copied;
}

QString summary(const Copied &copied, const QString &where)
{
    return QString::fromUtf8("%1 tabelas, %2 registros → %3").arg(copied.tables).arg(copied.rows).arg(where);
}

// The configuration may name the migrated installation's server only where
// it names no other data root or server: 1 refused (told), 0 to be written,
// 2 it names them already.
int configState(const Installation &installation, const QString &root, const QString &server)
{
    IniFile config(installation.configFile());
    if (!config.exists())
        return 0;
    if (!config.load()) {
        Cli::err(QString::fromUtf8("Não foi possível ler %1; nada foi migrado.").arg(config.path()));
        return 1;
    }
    const QString named = config.value(QStringLiteral("BD"), QStringLiteral("LOCAL")).trimmed();
    const QString namedServer = config.value(QStringLiteral("BD"), QStringLiteral("SERVIDOR")).trimmed();
    const bool sameRoot = !named.isEmpty()
                          && QDir::cleanPath(QDir(installation.exeDir()).absoluteFilePath(named)) == QDir::cleanPath(QDir(root).absolutePath());
    if (sameRoot && (namedServer.isEmpty() || namedServer == server))
        return namedServer == server ? 2 : 0;
    Cli::err(QString::fromUtf8("%1 já existe e indica %2; nada foi migrado.")
                 .arg(config.path(), sameRoot ? QStringLiteral("outro servidor (%1)").arg(namedServer)
                                              : QString::fromUtf8("outro diretório de dados (%1)")
                                                    .arg(named.isEmpty() ? QString::fromUtf8("em branco") : named)));
    return 1;
}

int toServer(CliSession &cli, const QString &address, bool withConfig)
{
    const QString root = cli.installation().programDir();
    if (StorageEngine::serverOf(root)) {
        Cli::err(QString::fromUtf8("A instalação já está em um servidor; nada foi migrado."));
        return 1;
    }
    const int config = withConfig ? configState(cli.installation(), root, address) : 2;
    if (config == 1)
        return 1;
    const QString tabelas = cli.tabelas();
    SourceHold hold;
    if (!hold.take(tabelas))
        return 1;
    const QStringList companies = hold.companies();
    // The server is mounted on a folder of this run only, never made on
    // disk: its "Tabelas" is the server's schema "tabelas".
    const QString mountRoot = QDir::tempPath() + QStringLiteral("/remetix-migrar-%1/").arg(QCoreApplication::applicationPid());
    std::shared_ptr<PgEngine> engine;
    QString error;
    if (!Installation::mountServer(mountRoot, address, &engine, &error)) {
        Cli::err(error + QStringLiteral("\n") + QString::fromUtf8("Nada foi migrado."));
        return 1;
    }
    const std::unique_ptr<PgEngine, void (*)(PgEngine *)> unmount(engine.get(), [](PgEngine *mounted) {
        StorageEngine::unmount(mounted->root());
    });
    Copied copied;
    const int code = CliSession::guarded([&] {
        PgConnection &db = engine->connection();
        // All or nothing: a failure, or a run killed half way, leaves the
        // database as it was.
        PgTransaction transaction(db);
        PgDatabase::lockForBuild(db);
        const QString where = engine->description();
        if (TableFile::exists(mountRoot + QStringLiteral("Tabelas"), QStringLiteral("TbStr")))
            throw DbError(QString::fromUtf8("Já existe uma instalação no %1; nada foi migrado.").arg(where));
        if (const int tables = PgDatabase::userTables(db))
            throw DbError(QString::fromUtf8("A base de dados do %1 não está vazia (tabelas: %2): a migração precisa de uma base "
                                            "vazia. Nada foi migrado.")
                              .arg(where)
                              .arg(tables));
        copied = copyInstallation(tabelas, companies, mountRoot + QStringLiteral("Tabelas/"));
        transaction.commit();
        Cli::out(summary(copied, where));
        return 0;
    });
    if (code != 0)
        return code;
    if (withConfig && config == 0) {
        if (!cli.installation().writeDataRoot(root, &error, address)) {
            Cli::err(error);
            return 1;
        }
        Cli::out(QString::fromUtf8("configuração gravada → ") + cli.installation().configFile());
    } else if (withConfig) {
        Cli::out(QString::fromUtf8("configuração já indica este servidor → ") + cli.installation().configFile());
    }
    return 0;
}

// A scratch folder this user made: a real folder, never a link (the parent
// may be a folder others write in, and removing through a link would empty
// the folder it points to).
bool ownScratch(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink() && info.ownerId() == ::geteuid();
}

// Scratch folders of runs that were killed: ".<name>.migrar-<pid>" of a
// process that is gone.
void removeDeadScratch(const QDir &parent, const QString &prefix)
{
    for (const QString &name : parent.entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        bool number = false;
        const qint64 pid = name.mid(prefix.size()).toLongLong(&number);
        if (number && pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH && ownScratch(parent.filePath(name)))
            QDir(parent.filePath(name)).removeRecursively();
    }
}

int toFolder(CliSession &cli, const QString &typed)
{
    const QString root = cli.installation().programDir();
    auto *server = dynamic_cast<PgEngine *>(StorageEngine::serverOf(root));
    if (!server) {
        Cli::err(QString::fromUtf8("A instalação não está em um servidor; nada foi migrado."));
        return 1;
    }
    const QString target = QDir::cleanPath(Cli::fromWorkingFolder(typed));
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() || targetInfo.isSymLink()) {
        if (!targetInfo.isDir() || targetInfo.isSymLink()
            || !QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            Cli::err(QString::fromUtf8("O diretório %1 já existe e não está vazio; nada foi migrado.").arg(target));
            return 1;
        }
    }
    // Below the data root the server's mount would take the new tables.
    if (StorageEngine::serverOf(target)) {
        Cli::err(QString::fromUtf8("O diretório %1 fica dentro do diretório de dados da instalação; nada foi migrado.").arg(target));
        return 1;
    }
    const QString tabelas = cli.tabelas();
    SourceHold hold;
    if (!hold.take(tabelas))
        return 1;
    const QStringList companies = hold.companies();
    const QDir parent = targetInfo.absoluteDir();
    if (!QDir().mkpath(parent.path())) {
        Cli::err(QString::fromUtf8("Não foi possível criar o diretório %1; nada foi migrado.").arg(parent.path()));
        return 1;
    }
    const QString prefix = QLatin1Char('.') + targetInfo.fileName() + QStringLiteral(".migrar-");
    removeDeadScratch(parent, prefix);
    // Built beside the target and renamed in whole: a run killed half way
    // leaves a hidden scratch folder, nothing that looks like an installation.
    const QString scratchName = prefix + QString::number(QCoreApplication::applicationPid());
    const QString scratch = parent.filePath(scratchName) + QLatin1Char('/');
    // Whatever holds the name is not followed: a folder of ours is emptied,
    // anything else (a link) taken away, and the folder is made anew by
    // this run alone (mkdir fails on a name taken meanwhile).
    if (ownScratch(scratch))
        QDir(scratch).removeRecursively();
    else
        QFile::remove(parent.filePath(scratchName));
    const QString newTabelas = scratch + QStringLiteral("Tabelas/");
    if (!parent.mkdir(scratchName) || !QDir().mkdir(newTabelas)) {
        Cli::err(QString::fromUtf8("Não foi possível criar o diretório %1; nada foi migrado.").arg(newTabelas));
        return 1;
    }
    const auto undo = [&](int code) {
        QDir(scratch).removeRecursively();
        return code;
    };
    Copied copied;
    const int code = CliSession::guarded([&] {
        // One snapshot of the whole installation, read only.
        PgConnection &db = server->connection();
        PgTransaction transaction(db);
        db.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
        copied = copyInstallation(tabelas, companies, newTabelas);
        return 0;
    });
    if (code != 0)
        return undo(code);
    if (::rename(QFile::encodeName(scratch).constData(), QFile::encodeName(target).constData()) != 0) {
        Cli::err(QString::fromUtf8("Não foi possível mover a instalação para %1: %2; nada foi migrado.")
                     .arg(target, QString::fromLocal8Bit(std::strerror(errno))));
        return undo(1);
    }
    Cli::out(summary(copied, QDir(target).absoluteFilePath(QStringLiteral("Tabelas"))));
    return 0;
}

int migrate(const CliContext &context, const QStringList &args)
{
    QStringList arguments = args;
    QString address, folder;
    const bool toServerGiven = Cli::takeOption(arguments, QStringLiteral("--to-server"), &address);
    const bool toFolderGiven = Cli::takeOption(arguments, QStringLiteral("--to-folder"), &folder);
    const bool withConfig = Cli::takeFlag(arguments, QStringLiteral("--write-config"));
    const CliSession::Location location = CliSession::takeLocation(arguments);
    // The source of --to-server is a folder installation: a server beside it
    // would say otherwise.
    if (toServerGiven == toFolderGiven || !arguments.isEmpty() || (toServerGiven && location.hasServer)
        || (toFolderGiven && withConfig))
        return Cli::usage(QString::fromLatin1(usage));
    address = address.trimmed();
    if (toServerGiven && address.isEmpty()) {
        Cli::err(QString::fromUtf8("Informe o endereço do servidor em --to-server. Nada foi migrado."));
        return 1;
    }
    if (toFolderGiven && folder.trimmed().isEmpty()) {
        Cli::err(QString::fromUtf8("Informe o diretório da nova instalação em --to-folder. Nada foi migrado."));
        return 1;
    }
    CliSession cli(context);
    cli.setLocation(location);
    if (!cli.start())
        return 1;
    return CliSession::guarded([&] { return toServerGiven ? toServer(cli, address, withConfig) : toFolder(cli, folder); });
}

const CliCommand::Registration registration("migrate", usage, migrate);

} // namespace
