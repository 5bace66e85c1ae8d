/*
 * Serves the server engine's folder and table calls: each turns its dir into a folder below the
 * root with folderOf, takes the calling thread's connection and passes both to PgSchema or to SQL
 * named through PgNames. Connections sit in a map keyed by thread id under connectionsLock_; a
 * thread's first call opens one, and each call reopens it if the session was lost. Removing a
 * folder drops its schema and its documents in one transaction.
 */
#include "pgstorage/PgEngine.h"

#include "pgstorage/PgConnection.h"
#include "pgstorage/PgNames.h"
#include "pgstorage/PgSchema.h"
#include "pgstorage/PgServices.h"
#include "storage/DbError.h"
#include "storage/SqlText.h"

#include <QDir>

PgEngine::PgEngine(const QString &root, const QString &address, const QString &base)
    : root_(normalized(root)), base_(base), address_(address), services_(std::make_unique<PgServices>(*this))
{
}

PgEngine::~PgEngine() = default;

// Built with an empty base, so root's own tables go to the server's top schema, "public".
std::shared_ptr<PgEngine> PgEngine::mount(const QString &root, const QString &address)
{
    auto engine = std::make_shared<PgEngine>(root, address);
    StorageEngine::mount(root, engine);
    return engine;
}

SharedServices *PgEngine::services() { return services_.get(); }

QString PgEngine::description() const
{
    return QStringLiteral("servidor %1").arg(const_cast<PgEngine *>(this)->connection().server());
}

QString PgEngine::folderOf(const QString &dir) const
{
    const QString clean = normalized(dir);
    const QString relative = QDir(root_).relativeFilePath(clean);
    // The root itself: base_, empty unless given. Example: root "/dados", dir "/dados/Tabelas/001"
    // gives "Tabelas/001", or "obra/Tabelas/001" with base "obra".
    if (relative == QLatin1String("."))
        return base_;
    // An absolute result comes from a dir that shares no path with the root, as on another drive.
    if (relative.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(relative))
        throw DbError(QStringLiteral("O diretório %1 está fora da raiz de dados %2").arg(clean, root_));
    return base_.isEmpty() ? relative : base_ + QLatin1Char('/') + relative;
}

PgConnection &PgEngine::connection()
{
    PgConnection *connection = nullptr;
    {
        QMutexLocker locker(&connectionsLock_);
        // operator[] adds an empty entry on a thread's first call; the pointer is read under the
        // lock and stays valid while that entry is kept.
        std::unique_ptr<PgConnection> &made = connections_[std::this_thread::get_id()];
        if (!made)
            made = std::make_unique<PgConnection>(address_);
        connection = made.get();
    }
    // The thread's own: a program left open while the server restarted
    // goes on with a new session instead of failing from then on.
    connection->reopenIfLost();
    return *connection;
}

bool PgEngine::exists(const QString &dir, const QString &name)
{
    return !connection()
                .exec(QStringLiteral("SELECT to_regclass($1)"), {PgNames::qualified(folderOf(dir), name)})
                .value(0, 0)
                .isNull();
}

void PgEngine::create(const QString &dir, const QString &name, const TableDef &definition)
{
    // Spelled as asked, as a file is named (see PgSchema).
    TableDef named = definition;
    named.name = name.trimmed();
    // "TbCli.DB" becomes "TbCli", as the case of ".db" is ignored.
    if (named.name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        named.name.chop(3);
    PgSchema::create(connection(), folderOf(dir), named);
}

TableDef PgEngine::readDefinition(const QString &dir, const QString &name)
{
    return PgSchema::definition(connection(), folderOf(dir), name);
}


void PgEngine::removeTables(const QString &dir)
{
    const QString schema = PgNames::schema(folderOf(dir));
    // The root's tables are the installation's own, never dropped as a folder.
    if (schema == QLatin1String("public"))
        throw DbError(QStringLiteral("As tabelas da raiz de dados não podem ser apagadas: %1").arg(dir));
    PgConnection &db = connection();
    // The drop and the documents' removal share this transaction and connection, so they commit
    // together only when both succeed.
    PgTransaction transaction(db);
    // A table another computer still reads is not waited for without end.
    db.exec(QStringLiteral("SET LOCAL lock_timeout = '5s'"));
    db.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(SqlText::quote(schema)));
    PgServices::removeFolderDocuments(db, schema);
    transaction.commit();
}
