/*
 * Does to a table what another tool could do behind the program's back: delete it, rename it, take
 * its name, run a statement on it, or read who holds its semaphore. Each function asks
 * StorageEngine for the engine that dir is on. When the cast to PgEngine gives null, the files
 * engine is in use and the table is the file TableFile::path gives. Otherwise the work is SQL on
 * the server, in the schema PgNames derives from the folder. Server failures arrive as DbError and
 * become a warning and false. fileRows reads a SQLite file directly through its own named
 * QSqlDatabase connection.
 */
#include "testsupport/TestTables.h"

#include "pgstorage/PgConnection.h"
#include "pgstorage/PgEngine.h"
#include "pgstorage/PgNames.h"
#include "core/RecordLocking.h"
#include "storage/DbError.h"
#include "storage/SqlConnection.h"
#include "storage/TableFile.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

PgEngine *serverOf(const QString &dir) { return dynamic_cast<PgEngine *>(StorageEngine::serverOf(dir)); }

// Runs one statement; a DbError is logged and turned into false rather than thrown into the test.
bool onServer(PgEngine &server, const QString &sql)
{
    try {
        server.connection().exec(sql);
        return true;
    } catch (const DbError &e) {
        qWarning("%s", qPrintable(e.message()));
        return false;
    }
}

} // namespace

namespace TestTables {

bool remove(const QString &dir, const QString &name)
{
    PgEngine *server = serverOf(dir);
    if (!server)
        return QFile::remove(TableFile::path(dir, name));
    return onServer(*server, QStringLiteral("DROP TABLE %1").arg(PgNames::qualified(server->folderOf(dir), name)));
}

bool rename(const QString &dir, const QString &from, const QString &to)
{
    PgEngine *server = serverOf(dir);
    if (!server)
        return QFile::rename(TableFile::path(dir, from), TableFile::path(dir, to));
    return onServer(*server, QStringLiteral("ALTER TABLE %1 RENAME TO \"%2\"")
                                 .arg(PgNames::qualified(server->folderOf(dir), from), PgNames::table(to)));
}

bool occupy(const QString &dir, const QString &name)
{
    PgEngine *server = serverOf(dir);
    // A directory at the file's path keeps that name from being used as a table file.
    if (!server)
        return QDir().mkpath(TableFile::path(dir, name));
    const QString folder = server->folderOf(dir);
    // The schema is made first because the view lives in it; && stops before the view when the
    // schema statement fails.
    return onServer(*server, QStringLiteral("CREATE SCHEMA IF NOT EXISTS \"%1\"").arg(PgNames::schema(folder)))
        && onServer(*server, QStringLiteral("CREATE VIEW %1 AS SELECT 1 AS x").arg(PgNames::qualified(folder, name)));
}

bool execute(const QString &dir, const QString &name, const QString &sql)
{
    PgEngine *server = serverOf(dir);
    try {
        if (!server) {
            SqlConnection(TableFile::path(dir, name)).exec(sql);
            return true;
        }
        // set_config with true as its third argument is local to the transaction, so the search
        // path lasts only until commit and an unqualified table name in sql resolves in the
        // folder's schema.
        PgTransaction transaction(server->connection());
        server->connection().exec(QStringLiteral("SELECT set_config('search_path', $1, true)"), {PgNames::schema(server->folderOf(dir))});
        server->connection().exec(sql);
        transaction.commit();
        return true;
    } catch (const DbError &e) {
        qWarning("%s", qPrintable(e.message()));
        return false;
    }
}

int semaphoreHolder(const QString &dir, const QString &name)
{
    const QString wanted = name.trimmed().toUpper();
    if (PgEngine *server = serverOf(dir)) {
        const QString table = QStringLiteral("\"remetix#servicos\".semaforos");
        PgConnection &db = server->connection();
        // to_regclass gives null when the table does not exist yet, which counts as no holder
        // rather than as an error.
        if (db.exec(QStringLiteral("SELECT to_regclass($1)"), {table}).value(0, 0).isNull())
            return 0;
        const PgResult row = db.exec(QStringLiteral("SELECT operador FROM %1 WHERE pasta = $1 AND nome = $2").arg(table),
                                     {PgNames::schema(server->folderOf(dir)), wanted});
        return row.rows() > 0 ? row.value(0, 0).toInt() : 0;
    }
    QFile file(QDir(dir).filePath(QStringLiteral("Semaforo.trv")));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    // The file is a run of fixed-size records, each holding 'NAME=code'; a trailing partial record
    // is never read.
    for (qint64 at = 0; at + RecordLocking::recordSize <= bytes.size(); at += RecordLocking::recordSize) {
        const QByteArray text = bytes.mid(at, RecordLocking::recordSize);
        const qsizetype eq = text.indexOf('=');
        if (eq > 0 && text.left(eq) == wanted.toLatin1())
            return text.mid(eq + 1).toInt();
    }
    return 0;
}

} // namespace TestTables

QStringList TestTables::fileRows(const QString &file, const QString &label)
{
    QStringList lines;
    const QString connection = QStringLiteral("rows-") + label;
    {
        // A connection name built from label keeps this read-only connection apart from others;
        // the inner block ends db and q before removeDatabase is called.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite%' ORDER BY type, name"));
        QString table;
        while (q.next()) {
            lines << label + QLatin1Char(' ') + q.value(2).toString();
            // Rows come ordered by type, then by name, so table ends up as the last table by name,
            // and only its rows are listed.
            if (q.value(0).toString() == QLatin1String("table"))
                table = q.value(1).toString();
        }
        QStringList columns;
        q.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
        while (q.next())
            columns << QStringLiteral("typeof(\"%1\"), \"%1\"").arg(q.value(1).toString());
        q.exec(QStringLiteral("SELECT rowid, %1 FROM \"%2\" ORDER BY rowid").arg(columns.join(QLatin1String(", ")), table));
        while (q.next()) {
            QStringList row{label};
            // Index 0 is rowid, and each column adds its typeof and then its value, so two columns
            // give indexes 0 to 4. Doubles print with 17 significant digits and blobs as hex, so
            // distinct values never print alike.
            for (int i = 0; i <= columns.size() * 2; ++i) {
                const QVariant value = q.value(i);
                row << (value.typeId() == QMetaType::Double       ? QString::number(value.toDouble(), 'g', 17)
                        : value.typeId() == QMetaType::QByteArray ? QString::fromLatin1(value.toByteArray().toHex())
                                                                  : value.toString());
            }
            lines << row.join(QLatin1Char('|'));
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return lines;
}
