#include "pgstorage/PgServices.h"

#include "pgstorage/PgConnection.h"
#include "pgstorage/PgEngine.h"
#include "pgstorage/PgNames.h"
#include "storage/DbError.h"

#include <QMutex>
#include <QThread>

#include <libpq-fe.h>

#include <map>

// The running copies of a folder on the server, as the lock file's bytes
// are on a folder installation: two session advisory locks per folder. Every
// copy holds the folder's presence lock shared while it has the folder open;
// it takes it only while it holds the gate lock shared, for a moment. A
// replacement holds the gate exclusive, so no copy comes in, and counts the
// presence holders of other connections in pg_locks. The server drops a
// connection's locks with it, so a killed or unplugged copy counts no more
// once the server has noticed (TCP keepalives).

namespace {

// The process's copy holds on one server stand on one connection of their
// own: a process's presence and its gate never count or block each other,
// as with the file's locks, and a hold outlives the thread that took it.
struct HoldConnection
{
    QMutex lock;
    std::unique_ptr<PgConnection> db;
};

std::shared_ptr<HoldConnection> holdConnection(const QString &address)
{
    static QMutex mapLock;
    static std::map<QString, std::weak_ptr<HoldConnection>> open;
    QMutexLocker locker(&mapLock);
    std::shared_ptr<HoldConnection> connection = open[address].lock();
    // A connection the server lost holds nothing any more: the new holds go
    // on a new one.
    if (connection && PQstatus(connection->db->handle()) == CONNECTION_OK)
        return connection;
    connection = std::make_shared<HoldConnection>();
    connection->db = std::make_unique<PgConnection>(address);
    open[address] = connection;
    return connection;
}

class PgCopyHold final : public SharedServices::CopyHold
{
public:
    PgCopyHold(std::shared_ptr<HoldConnection> connection, qint64 key, bool shared)
        : connection_(std::move(connection)), key_(key), shared_(shared)
    {
    }
    ~PgCopyHold() override
    {
        QMutexLocker locker(&connection_->lock);
        try {
            connection_->db->exec(shared_ ? QStringLiteral("SELECT pg_advisory_unlock_shared($1)")
                                          : QStringLiteral("SELECT pg_advisory_unlock($1)"),
                                  {key_});
        } catch (const DbError &) {
            // The connection is gone, and the lock with it.
        }
    }

private:
    std::shared_ptr<HoldConnection> connection_;
    qint64 key_;
    bool shared_;
};

qint64 presenceKey(const PgEngine &engine, const QString &dir)
{
    return PgServices::serviceKey(QStringLiteral("copias"), PgNames::schema(engine.folderOf(dir)), QString());
}

qint64 gateKey(const PgEngine &engine, const QString &dir)
{
    return PgServices::serviceKey(QStringLiteral("copias-entrada"), PgNames::schema(engine.folderOf(dir)), QString());
}

// The sessions of other processes holding key shared, in this database.
int othersIn(PgConnection &db, qint64 key)
{
    return db
        .exec(QStringLiteral("SELECT count(DISTINCT pid) FROM pg_locks WHERE locktype = 'advisory' AND objsubid = 1 "
                             "AND classid = $1::oid AND objid = $2::oid AND mode = 'ShareLock' AND granted "
                             "AND pid <> pg_backend_pid() "
                             "AND database = (SELECT oid FROM pg_database WHERE datname = current_database())"),
              {qlonglong(quint32(quint64(key) >> 32)), qlonglong(quint32(quint64(key)))})
        .value(0, 0)
        .toInt();
}

QString failure(const DbError &e)
{
    return QString::fromUtf8("Não foi possível consultar no servidor os computadores com o sistema aberto: ") + e.message();
}

} // namespace

SharedServices::Presence PgServices::holdPresence(const QString &dir, std::unique_ptr<CopyHold> &hold, QString *error)
{
    hold.reset();
    try {
        const qint64 gate = gateKey(engine(), dir);
        const qint64 presence = presenceKey(engine(), dir);
        std::shared_ptr<HoldConnection> connection = holdConnection(engine().address());
        QMutexLocker locker(&connection->lock);
        PgConnection &db = *connection->db;
        if (!db.exec(QStringLiteral("SELECT pg_try_advisory_lock_shared($1)"), {gate}).value(0, 0).toBool())
            return Presence::Replacing;
        // Out of the gate at once: a replacement waits for no copy that is running.
        db.exec(QStringLiteral("SELECT pg_advisory_lock_shared($1), pg_advisory_unlock_shared($2)"), {presence, gate});
        hold = std::make_unique<PgCopyHold>(connection, presence, true);
        return Presence::Taken;
    } catch (const DbError &e) {
        if (error)
            *error = failure(e);
        return Presence::Failed;
    }
}

int PgServices::closeGate(const QString &dir, std::unique_ptr<CopyHold> &hold, QString *error)
{
    hold.reset();
    try {
        const qint64 gate = gateKey(engine(), dir);
        const qint64 presence = presenceKey(engine(), dir);
        std::shared_ptr<HoldConnection> connection = holdConnection(engine().address());
        // A copy holds the gate only while it takes its presence: a moment.
        bool closed = false;
        for (int attempt = 0; attempt < 200 && !closed; ++attempt) {
            {
                QMutexLocker locker(&connection->lock);
                closed = connection->db->exec(QStringLiteral("SELECT pg_try_advisory_lock($1)"), {gate}).value(0, 0).toBool();
            }
            if (!closed)
                QThread::msleep(10);
        }
        QMutexLocker locker(&connection->lock);
        const int others = othersIn(*connection->db, presence);
        if (!closed) // still held after a while: another replacement, or a copy coming in
            return others > 0 ? others : 1;
        hold = std::make_unique<PgCopyHold>(connection, gate, false);
        return others;
    } catch (const DbError &e) {
        if (error)
            *error = failure(e);
        return -1;
    }
}
