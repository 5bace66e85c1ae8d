#include "pgstorage/PgServices.h"

#include "pgstorage/PgConnection.h"
#include "pgstorage/PgEngine.h"
#include "pgstorage/PgNames.h"
#include "storage/DbError.h"

#include <QCoreApplication>
#include <QSysInfo>

#include <optional>

// The markers of a server installation. Each is a row of
// "remetix#servicos".marcadores (the folder's schema name, so every spelling
// of a folder finds the same marker; the name in capitals, as file names are
// found whatever their case), kept by a session advisory lock of the
// marker's key on a connection of the hold's own. The server drops the lock
// when that connection ends, with the process or the computer: the row is
// then stale. A row is only ever made or removed by whoever holds the lock,
// so a marker is never seen absent while someone holds it.

namespace {

const QString kTable = QStringLiteral("marcadores");
const QString kColumns = QStringLiteral("pasta text NOT NULL, nome text NOT NULL, feito timestamptz NOT NULL DEFAULT now(), "
                                        "quem text NOT NULL, PRIMARY KEY (pasta, nome)");

struct Marker
{
    QString folder; // the schema of the marker's folder
    QString name;   // in capitals
    qint64 key = 0;
};

Marker markerOf(PgEngine &engine, const QString &dir, const QString &name)
{
    Marker marker;
    marker.folder = PgNames::schema(engine.folderOf(dir));
    marker.name = name.trimmed().toUpper();
    marker.key = PgServices::serviceKey(QStringLiteral("marcador"), marker.folder, marker.name);
    return marker;
}

// Who made a marker, for whoever finds it on the server.
QString maker()
{
    return QStringLiteral("%1 / %2 (processo %3)")
        .arg(QSysInfo::machineHostName(), QCoreApplication::applicationName())
        .arg(QCoreApplication::applicationPid());
}

// The markers' table when it has been made: only a claim makes it, on its
// own connection, so a look never writes (nor waits for the making) inside a
// transaction the caller's connection may have open.
std::optional<QString> existingTable(PgConnection &connection)
{
    const QString qualified = QStringLiteral("\"%1\".\"%2\"").arg(PgServices::schema(), kTable);
    if (connection.exec(QStringLiteral("SELECT to_regclass($1)"), {qualified}).value(0, 0).isNull())
        return std::nullopt;
    return qualified;
}

enum class Removal { Removed, Absent, Held };

// Removes the marker's row under the transaction's hold of its lock: a
// second computer removing it at once finds it held, and a marker made anew
// meanwhile is held by its maker and stays.
Removal removeUnheld(PgConnection &connection, const Marker &marker)
{
    const std::optional<QString> table = existingTable(connection);
    if (!table)
        return Removal::Absent;
    PgTransaction transaction(connection);
    if (!connection.exec(QStringLiteral("SELECT pg_try_advisory_xact_lock($1)"), {marker.key}).value(0, 0).toBool())
        return Removal::Held;
    const qint64 removed = connection.exec(QStringLiteral("DELETE FROM %1 WHERE pasta = $1 AND nome = $2").arg(*table),
                                           {marker.folder, marker.name}).affected();
    transaction.commit();
    return removed > 0 ? Removal::Removed : Removal::Absent;
}

class PgMarkerHold final : public SharedServices::MarkerHold
{
public:
    PgMarkerHold(PgEngine &engine, std::unique_ptr<PgConnection> connection, QString table, Marker marker)
        : engine_(engine.weak_from_this()), connection_(std::move(connection)), table_(std::move(table)), marker_(std::move(marker))
    {
    }
    ~PgMarkerHold() override { release(); }

    bool release() override
    {
        if (connection_) {
            try {
                connection_->exec(QStringLiteral("DELETE FROM %1 WHERE pasta = $1 AND nome = $2").arg(table_),
                                  {marker_.folder, marker_.name});
                // Given back before the connection closes: the server ends
                // a closed session a moment later, and a claim meanwhile
                // would find the lock still taken.
                connection_->exec(QStringLiteral("SELECT pg_advisory_unlock($1)"), {marker_.key});
                connection_.reset();
                return true;
            } catch (const DbError &) {
                // The connection is lost, and the lock with it on the
                // server's side: the row is stale; removed below if it can.
                connection_.reset();
                lost_ = true;
            }
        }
        if (!lost_)
            return true;
        try {
            if (const std::shared_ptr<PgEngine> engine = engine_.lock())
                lost_ = removeUnheld(engine->connection(), marker_) == Removal::Held;
        } catch (const DbError &) {
        }
        return !lost_;
    }

private:
    std::weak_ptr<PgEngine> engine_; // it may be unmounted before a hold ends
    std::unique_ptr<PgConnection> connection_;
    QString table_;
    Marker marker_;
    bool lost_ = false; // released while the server could not be reached
};

} // namespace

SharedServices::MarkerState PgServices::markerState(const QString &dir, const QString &name)
{
    const Marker marker = markerOf(engine_, dir, name);
    PgConnection &connection = engine_.connection();
    const std::optional<QString> table = existingTable(connection);
    if (!table)
        return MarkerState::Absent;
    // A lock is looked at, never taken, so a claim at this moment is not
    // refused because of the look. A 64-bit key is the pair (classid,
    // objid) of pg_locks with objsubid 1; locks are kept per database.
    const PgResult found = connection.exec(
        QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 WHERE pasta = $1 AND nome = $2), "
                       "EXISTS (SELECT 1 FROM pg_locks WHERE locktype = 'advisory' AND granted AND objsubid = 1 "
                       "AND database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
                       "AND classid = (($3::bigint >> 32) & 4294967295)::oid AND objid = ($3::bigint & 4294967295)::oid)")
            .arg(*table),
        {marker.folder, marker.name, marker.key});
    if (!found.value(0, 0).toBool())
        return MarkerState::Absent;
    return found.value(0, 1).toBool() ? MarkerState::Held : MarkerState::Stale;
}

SharedServices::Claim PgServices::claimMarker(const QString &dir, const QString &name, std::unique_ptr<MarkerHold> &hold)
{
    hold.reset();
    try {
        const Marker marker = markerOf(engine_, dir, name);
        // A connection of the marker's own: the hold outlives this thread's
        // work and may be released on another thread.
        auto connection = std::make_unique<PgConnection>(engine_.address());
        const QString table = ensureTable(*connection, kTable, kColumns);
        if (!connection->exec(QStringLiteral("SELECT pg_try_advisory_lock($1)"), {marker.key}).value(0, 0).toBool())
            return Claim::Exists;
        // A row found while the lock is ours is a stale one: the caller asks
        // for its state and removes it first.
        const qint64 made = connection->exec(QStringLiteral("INSERT INTO %1 (pasta, nome, quem) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING").arg(table),
                                             {marker.folder, marker.name, maker()}).affected();
        if (made == 0) {
            connection->exec(QStringLiteral("SELECT pg_advisory_unlock($1)"), {marker.key});
            return Claim::Exists;
        }
        hold = std::make_unique<PgMarkerHold>(engine_, std::move(connection), table, marker);
        return Claim::Created;
    } catch (const DbError &) {
        return Claim::Failed;
    }
}

bool PgServices::removeStaleMarker(const QString &dir, const QString &name)
{
    return removeUnheld(engine_.connection(), markerOf(engine_, dir, name)) == Removal::Removed;
}
