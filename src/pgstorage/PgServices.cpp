/*
 * Names the service tables' schema, makes a service table on first need and turns a service entry
 * into one advisory lock key. ensureTable checks for the table first and, only when it is missing,
 * makes it inside a transaction held by an advisory lock. serviceKey hashes kind, folder and name
 * into that key.
 */
#include "pgstorage/PgServices.h"

#include "pgstorage/PgConnection.h"
#include "pgstorage/PgEngine.h"

#include <QCryptographicHash>
#include <QtEndian>

namespace {

// The key of the lock taken while the service tables are made.
constexpr qint64 kMakeLock = 0x52454d5853525600; // "REMXSRV"

} // namespace

const QString &PgServices::schema()
{
    static const QString name = QStringLiteral("remetix#servicos");
    return name;
}

QString PgServices::ensureTable(PgConnection &connection, const QString &table, const QString &ddl)
{
    const QString qualified = QStringLiteral("\"%1\".\"%2\"").arg(schema(), table);
    // to_regclass gives null for a missing table, so an existing one returns at once, with no
    // transaction or lock.
    if (!connection.exec(QStringLiteral("SELECT to_regclass($1)"), {qualified}).value(0, 0).isNull())
        return qualified;
    PgTransaction transaction(connection);
    // A second maker waits here until the first commits, then the IF NOT EXISTS statements find
    // everything made.
    connection.exec(QStringLiteral("SELECT pg_advisory_xact_lock($1)"), {kMakeLock});
    connection.exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS \"%1\"").arg(schema()));
    connection.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(qualified, ddl));
    transaction.commit();
    return qualified;
}

qint64 PgServices::serviceKey(const QString &kind, const QString &folder, const QString &name)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(kind.toUtf8());
    // The zero byte between parts keeps ("ab", "c") and ("a", "bc") from giving one key.
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(folder.toUtf8());
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(name.trimmed().toUpper().toUtf8());
    // The digest's first eight bytes, read big-endian, are the signed key.
    return qFromBigEndian<qint64>(hash.result().constData());
}
