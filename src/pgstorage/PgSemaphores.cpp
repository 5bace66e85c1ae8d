#include "pgstorage/PgServices.h"

#include "pgstorage/PgConnection.h"
#include "pgstorage/PgEngine.h"
#include "pgstorage/PgError.h"
#include "pgstorage/PgNames.h"

#include <QMutex>
#include <QSet>

#include <libpq-fe.h>

#include <map>
#include <tuple>

// The semaphores of a server installation. Who holds a name is a session
// advisory lock of serviceKey("semaforo", folder, name) (the folder's schema
// name, so every spelling of a folder finds the same one) on the holder's
// connection, so a killed or unplugged computer's semaphores end with its
// connection; the table "semaforos" only tells the others which operator
// that is: written when taken, 0 again when freed, and a row whose lock
// nobody holds (its program was killed) is free whatever code it shows.
// A session may take its own advisory lock again and must then give it back
// as many times; the program's semaphores are taken once and freed by one
// release, so the process keeps the names it holds and takes each lock once.

namespace {

const QString kTable = QStringLiteral("semaforos");
const QString kColumns = QStringLiteral("pasta text NOT NULL, nome text NOT NULL, operador integer NOT NULL DEFAULT 0,"
                                        " PRIMARY KEY (pasta, nome)");

// The names this process holds: by connection and key, with the server
// process that connection talked to when it took them (a connection opened
// later at the same place in memory holds none of them).
QMutex heldLock;
std::map<std::pair<const PgConnection *, qint64>, int> &held()
{
    static std::map<std::pair<const PgConnection *, qint64>, int> names;
    return names;
}

bool holds(const PgConnection &db, qint64 key)
{
    QMutexLocker locker(&heldLock);
    const auto it = held().find({&db, key});
    if (it == held().end())
        return false;
    if (it->second == PQbackendPID(db.handle()))
        return true;
    held().erase(it);
    return false;
}

// The servers (addresses) whose table is known to exist in this process.
QMutex madeLock;
QSet<QString> &made()
{
    static QSet<QString> addresses;
    return addresses;
}

// Runs sql (its %1 the table) on db, making the table on first need. A table
// that went away after it was made here (a database made anew under the same
// address) is made again when no transaction of the caller's is open.
PgResult run(PgServices &services, PgConnection &db, const QString &sql, const QVariantList &params)
{
    const QString address = services.engine().address();
    const QString table = QStringLiteral("\"%1\".\"%2\"").arg(PgServices::schema(), kTable);
    bool known;
    {
        QMutexLocker locker(&madeLock);
        known = made().contains(address);
    }
    if (!known) {
        PgServices::ensureTable(db, kTable, kColumns);
        QMutexLocker locker(&madeLock);
        made().insert(address);
    }
    try {
        return db.exec(sql.arg(table), params);
    } catch (const PgError &error) {
        const bool missing = error.sqlState() == QLatin1String("42P01") || error.sqlState() == QLatin1String("3F000");
        if (!known || !missing || PQtransactionStatus(db.handle()) != PQTRANS_IDLE)
            throw;
    }
    PgServices::ensureTable(db, kTable, kColumns);
    return db.exec(sql.arg(table), params);
}

} // namespace

SharedServices::Take PgServices::takeSemaphore(const QString &dir, const QString &name, int operatorCode, int *holder)
{
    try {
        const QString folder = PgNames::schema(engine().folderOf(dir));
        const QString upper = name.trimmed().toUpper();
        const qint64 key = serviceKey(QStringLiteral("semaforo"), folder, upper);
        PgConnection &db = engine().connection();
        if (holds(db, key))
            return Take::Taken;
        if (!db.exec(QStringLiteral("SELECT pg_try_advisory_lock($1::bigint)"), {key}).value(0, 0).toBool()) {
            if (holder) {
                const PgResult row = run(*this, db, QStringLiteral("SELECT operador FROM %1 WHERE pasta = $1 AND nome = $2"),
                                         {folder, upper});
                *holder = row.rows() > 0 ? row.value(0, 0).toInt() : 0;
            }
            return Take::Busy;
        }
        try {
            run(*this, db,
                QStringLiteral("INSERT INTO %1 (pasta, nome, operador) VALUES ($1, $2, $3)"
                               " ON CONFLICT (pasta, nome) DO UPDATE SET operador = EXCLUDED.operador"),
                {folder, upper, operatorCode});
        } catch (const DbError &) {
            // Not told who holds it, the others would be shown someone else.
            try {
                db.exec(QStringLiteral("SELECT pg_advisory_unlock($1::bigint)"), {key});
            } catch (const DbError &) {
                // The connection is gone, and the lock with it.
            }
            return Take::Failed;
        }
        QMutexLocker locker(&heldLock);
        held()[{&db, key}] = PQbackendPID(db.handle());
        return Take::Taken;
    } catch (const DbError &) {
        return Take::Failed;
    }
}

bool PgServices::releaseSemaphore(const QString &dir, const QString &name)
{
    try {
        const QString folder = PgNames::schema(engine().folderOf(dir));
        const QString upper = name.trimmed().toUpper();
        const qint64 key = serviceKey(QStringLiteral("semaforo"), folder, upper);
        PgConnection &db = engine().connection();
        if (!holds(db, key))
            return true;
        try {
            // The row is cleared before the lock ends (the unlock waits for
            // the update's rows), so the next holder's code is never lost.
            run(*this, db,
                QStringLiteral("WITH cleared AS (UPDATE %1 SET operador = 0 WHERE pasta = $1 AND nome = $2 RETURNING 1)"
                               " SELECT pg_advisory_unlock($3::bigint) FROM (SELECT count(*) FROM cleared) AS done"),
                {folder, upper, key});
        } catch (const DbError &) {
            // The lock is what matters; its row then shows a code nobody holds.
            db.exec(QStringLiteral("SELECT pg_advisory_unlock($1::bigint)"), {key});
        }
        QMutexLocker locker(&heldLock);
        held().erase({&db, key});
        return true;
    } catch (const DbError &) {
        // Still held as far as this process knows: asked again.
        return false;
    }
}
