#include "pgstorage/PgServices.h"

#include "pgstorage/PgConnection.h"
#include "pgstorage/PgEngine.h"
#include "pgstorage/PgNames.h"

#include <libpq-fe.h>

#include <functional>

// The shared documents of a server installation: one row a document in
// "remetix#servicos".documentos, keyed by its folder's schema name and its
// name in capitals, so a folder or a name is found whatever its case, as
// its file would be. Each change is one statement, so a reader sees the old
// or the new document and two computers appending at once both land whole
// (the row is locked by the first one's statement until it commits).
//
// Documents are written on the calling thread's connection, inside the
// transaction open there (a document made with an installation's tables
// goes with them or not at all), unless that transaction has already failed:
// then on a connection of their own, so a log of the failure is kept.

namespace {

const QString kTable = QStringLiteral("documentos");
const QString kColumns = QStringLiteral("pasta text NOT NULL, nome text NOT NULL, bytes bytea NOT NULL, PRIMARY KEY (pasta, nome)");

struct Key
{
    QString folder;
    QString name;
};

Key keyOf(const PgEngine &engine, const QString &dir, const QString &name)
{
    return {PgNames::schema(engine.folderOf(dir)), name.trimmed().toUpper()};
}

// Runs work with the documents' table on a connection fit for it; the table
// is made first unless make is false, when work is not run where it is missing.
template<typename T>
T withDocuments(PgEngine &engine, bool make, T missing, const std::function<T(PgConnection &, const QString &)> &work)
{
    const auto run = [&](PgConnection &connection) -> T {
        if (make)
            return work(connection, PgServices::ensureTable(connection, kTable, kColumns));
        const QString table = QStringLiteral("\"%1\".\"%2\"").arg(PgServices::schema(), kTable);
        if (connection.exec(QStringLiteral("SELECT to_regclass($1)"), {table}).value(0, 0).isNull())
            return missing;
        return work(connection, table);
    };
    PgConnection &own = engine.connection();
    if (PQtransactionStatus(own.handle()) != PQTRANS_INERROR)
        return run(own);
    std::unique_ptr<PgConnection> spare = engine.spareConnection();
    const T result = run(*spare);
    engine.giveBack(std::move(spare));
    return result;
}

// Makes the document, or gives the one there the bytes value makes of it
// (d: the row there, EXCLUDED: the bytes given), in one statement.
void store(PgEngine &engine, const Key &key, const QByteArray &bytes, const QString &value)
{
    withDocuments<bool>(engine, true, false, [&](PgConnection &db, const QString &table) {
        db.exec(QStringLiteral("INSERT INTO %1 AS d (pasta, nome, bytes) VALUES ($1, $2, $3) "
                               "ON CONFLICT (pasta, nome) DO UPDATE SET bytes = %2")
                    .arg(table, value),
                {key.folder, key.name, bytes.isNull() ? QByteArray("") : bytes});
        return true;
    });
}

} // namespace

std::optional<QByteArray> PgServices::readDocument(const QString &dir, const QString &name)
{
    const Key key = keyOf(engine(), dir, name);
    return withDocuments<std::optional<QByteArray>>(
        engine(), false, std::nullopt, [&](PgConnection &db, const QString &table) -> std::optional<QByteArray> {
            const PgResult found = db.exec(QStringLiteral("SELECT bytes FROM %1 WHERE pasta = $1 AND nome = $2").arg(table),
                                           {key.folder, key.name});
            if (found.rows() == 0)
                return std::nullopt;
            return found.value(0, 0).toByteArray();
        });
}

void PgServices::writeDocument(const QString &dir, const QString &name, const QByteArray &bytes)
{
    store(engine(), keyOf(engine(), dir, name), bytes, QStringLiteral("EXCLUDED.bytes"));
}

void PgServices::appendDocument(const QString &dir, const QString &name, const QByteArray &bytes)
{
    store(engine(), keyOf(engine(), dir, name), bytes, QStringLiteral("d.bytes || EXCLUDED.bytes"));
}

bool PgServices::removeDocument(const QString &dir, const QString &name)
{
    const Key key = keyOf(engine(), dir, name);
    return withDocuments<bool>(engine(), false, false, [&](PgConnection &db, const QString &table) {
        return db.exec(QStringLiteral("DELETE FROM %1 WHERE pasta = $1 AND nome = $2").arg(table), {key.folder, key.name}).affected() > 0;
    });
}

void PgServices::removeFolderDocuments(PgConnection &connection, const QString &schema)
{
    const QString table = QStringLiteral("\"%1\".\"%2\"").arg(PgServices::schema(), kTable);
    if (!connection.exec(QStringLiteral("SELECT to_regclass($1)"), {table}).value(0, 0).isNull())
        connection.exec(QStringLiteral("DELETE FROM %1 WHERE pasta = $1").arg(table), {schema});
}
