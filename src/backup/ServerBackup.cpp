#include "backup/ServerBackup.h"

#include "backup/BackupJobFiles.h"
#include "core/TableTransfer.h"
#include "pgstorage/PgConnection.h"
#include "pgstorage/PgEngine.h"
#include "storage/DbError.h"
#include "storage/StorageEngine.h"
#include "storage/TableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace BackupJobFiles;

namespace {

PgEngine *serverOf(const QString &dir) { return dynamic_cast<PgEngine *>(StorageEngine::serverOf(dir)); }

// The folder of the table a restored file replaces, when its
// target below root is one: "Tabelas/<Name>.db" or "Tabelas/NNN/<Name>.db".
bool tableTarget(const QString &root, const QString &target, QString *folder)
{
    static const QRegularExpression table(QStringLiteral("^Tabelas/([0-9]{3}/)?[^/.]+\\.db$"), QRegularExpression::CaseInsensitiveOption);
    const QString relative = QDir(root).relativeFilePath(target);
    if (!table.match(relative).hasMatch())
        return false;
    *folder = QFileInfo(target).absolutePath();
    return true;
}

} // namespace

bool ServerBackup::isServer(const QString &tabelas) { return serverOf(tabelas) != nullptr; }

ServerBackup::FilesFolder::FilesFolder(const QString &root) : root_(StorageEngine::normalized(root))
{
    StorageEngine::mountFiles(root_);
}

ServerBackup::FilesFolder::~FilesFolder() { StorageEngine::unmount(root_); }

void ServerBackup::snapshot(const QString &tabelas, const QList<int> &codes, const QString &root, const Wanted &wanted,
                            const Progress &progress)
{
    PgEngine *server = serverOf(tabelas);
    if (!server)
        throw DbError(QStringLiteral("A instalação não está em um servidor."));
    const FilesFolder files(root);
    struct Copy
    {
        QString from, to, name;
    };
    QList<Copy> copies;
    PgConnection &db = server->connection();
    // One moment of the whole installation: what is written meanwhile is
    // either in every table copied or in none.
    PgTransaction transaction(db);
    db.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
    for (int code : codes) {
        const QString from = code == 0 ? tabelas : tabelas + code3(code) + QLatin1Char('/');
        const QString to = root + QStringLiteral("/Tabelas/") + (code == 0 ? QString() : code3(code) + QLatin1Char('/'));
        if (!QDir().mkpath(to))
            throw DbError(QStringLiteral("Não foi possível criar o diretório %1").arg(to));
        for (const QString &name : TableTransfer::tables(from))
            if (!wanted || wanted(name))
                copies.append({from, to, name});
    }
    for (qsizetype i = 0; i < copies.size(); ++i) {
        const Copy &c = copies.at(i);
        if (progress)
            progress(c.name, int(i), int(copies.size()));
        TableTransfer::copy(c.from, c.to, c.name);
        // The server's data is nobody else's to read from a copy.
        QFile::setPermissions(TableFile::path(c.to, c.name), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

void ServerBackup::place(const QString &root, const QList<RestoreSwap::Item> &items, const RestoreSwap::FreeSpace &freeSpace,
                         const RestoreSwap::Progress &progress)
{
    PgEngine *server = serverOf(root);
    if (!server)
        throw DbError(QStringLiteral("A instalação não está em um servidor."));
    struct Load
    {
        QString copy, folder;
    };
    QList<Load> tables;
    QList<RestoreSwap::Item> files;
    for (const RestoreSwap::Item &item : items) {
        QString folder;
        if (tableTarget(root, item.target, &folder))
            tables.append({item.copy, folder});
        else if (!item.target.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
            files.append(item);
        // else: a table set aside in the backup, which no folder of tables holds
    }
    const int steps = int(tables.size() + 2 * files.size());
    PgConnection &db = server->connection();
    // All or nothing: every table replaced in this one transaction, which a
    // failure rolls back and a killed process's ended connection too.
    PgTransaction transaction(db);
    // A table someone still reads is waited for a while, never for ever.
    db.exec(QStringLiteral("SET LOCAL lock_timeout = '30s'"));
    for (qsizetype i = 0; i < tables.size(); ++i) {
        const Load &t = tables.at(i);
        if (progress)
            progress(int(i), steps);
        // The table under the name of the file that came out of the archive.
        const QFileInfo copy(t.copy);
        TableTransfer::replace(copy.absolutePath(), t.folder, copy.completeBaseName());
    }
    if (!files.isEmpty())
        RestoreSwap::run(root, files, freeSpace, [&](int step, int) {
            if (progress)
                progress(int(tables.size()) + step, steps);
        });
    transaction.commit();
}
