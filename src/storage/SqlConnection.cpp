/*
 * Wraps one Qt SQLite connection under a unique name, sets it up per Mode in the constructor, and
 * turns each failure into a DbError naming the file through fail. keepSortKeys reads every table's
 * columns, finds the fields that have a "<field>#k" companion, and installs temporary insert and
 * update triggers that rewrite the key with rx_sort_key, the function the constructor registers on
 * each connection; leaveInsertKeysToCaller drops the insert trigger again. Statements run through
 * QSqlQuery (exec, prepare, run, scalar) or, in integers, straight on the sqlite3 handle.
 * Transactions start with BEGIN IMMEDIATE, which beginWrite retries with growing pauses.
 */
#include "storage/SqlConnection.h"

#include "storage/DbError.h"
#include "storage/SortKey.h"
#include "storage/SqlText.h"

#include <QAtomicInteger>
#include <QSqlDriver>
#include <QSqlError>
#include <QMap>
#include <QThread>

#include <sqlite3.h>

namespace {
// Gives each connection a distinct name in QSqlDatabase's registry across threads; a relaxed
// increment suffices, as only uniqueness matters.
QAtomicInteger<quint64> connectionCounter;
}

SqlConnection::SqlConnection(const QString &path, Mode mode)
    : path_(path), name_(QStringLiteral("remetix-storage-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db_.setDatabaseName(path);
    // The QSQLITE driver reads its options from one string joined by ";".
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs);
    if (mode == Mode::ReadOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db_.setConnectOptions(options);
    try {
        // An empty sql keeps the "SQL:" part out of the message.
        if (!db_.open())
            fail(db_.lastError(), QString());
        // Sorts and checks work in memory: a process killed while SQLite
        // holds a scratch file in the system's temporary folder would leave
        // it there.
        exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
        // Known to every connection (never stored in a file): filters compare keys through it.
        SortKey::registerFunction(handle());
        // Maintenance gets the journal and sync settings but no triggers; ReadOnly gets neither.
        if (mode != Mode::ReadOnly) {
            exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
            exec(QStringLiteral("PRAGMA synchronous=FULL"));
        }
        if (mode == Mode::ReadWrite)
            keepSortKeys(QStringLiteral("main"));
    } catch (...) {
        // Without release, a failed setup would leave the name registered in QSqlDatabase.
        release();
        throw;
    }
}

SqlConnection::~SqlConnection()
{
    release();
}

void SqlConnection::release() noexcept
{
    db_.close();
    // db_ is emptied before removeDatabase so this object holds no copy of the connection while
    // its name is removed.
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

void SqlConnection::exec(const QString &sql)
{
    QSqlQuery query(db_);
    if (!query.exec(sql))
        fail(query.lastError(), sql);
}

void SqlConnection::keepSortKeys(const QString &schema)
{
    QSqlQuery columns = prepare(QStringLiteral("SELECT m.name, c.name, c.type FROM %1.sqlite_master m, pragma_table_info(m.name, ?) c "
                                               "WHERE m.type = 'table' ORDER BY m.name, c.cid")
                                    .arg(SqlText::quote(schema)));
    run(columns, {schema});
    QMap<QString, QStringList> textColumns;
    while (columns.next())
        textColumns[columns.value(0).toString()] << columns.value(1).toString();
    columns.finish();
    const QString function = QLatin1String(SortKey::functionName);
    for (auto table = textColumns.cbegin(); table != textColumns.cend(); ++table) {
        QStringList keyed;
        for (const QString &column : table.value())
            if (const QString field = SortKey::fieldOf(column); !field.isEmpty() && table.value().contains(field))
                keyed << field;
        if (keyed.isEmpty())
            continue;
        QStringList sets;
        QStringList stale;
        QStringList watched;
        for (const QString &field : std::as_const(keyed)) {
            const QString key = SqlText::quote(SortKey::column(field));
            const QString value = QStringLiteral("%1(new.%2)").arg(function, SqlText::quote(field));
            sets << key + QLatin1String(" = ") + value;
            // IS NOT treats null as a value, so a null key beside a text, or a key that no longer
            // matches its text, makes the trigger fire.
            stale << QStringLiteral("new.%1 IS NOT %2").arg(key, value);
            watched << SqlText::quote(field);
        }
        const QString target = SqlText::quote(schema) + QLatin1Char('.') + SqlText::quote(table.key());
        // The body sets only key columns, which are not among the watched fields, so it never
        // fires the update trigger itself.
        const QString body = QStringLiteral("WHEN %1 BEGIN UPDATE %2 SET %3 WHERE rowid = new.rowid; END")
                                 .arg(stale.join(QLatin1String(" OR ")), SqlText::quote(table.key()), sets.join(QLatin1String(", ")));
        // For table TbCli in main this gives rx_sort_keys_main_TbCli, then _i and _u; schema and
        // table in the name give each attached file its own triggers.
        const QString name = QStringLiteral("rx_sort_keys_%1_%2").arg(schema, table.key());
        // IF NOT EXISTS makes a second call for the same schema harmless.
        exec(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER INSERT ON %2 %3").arg(SqlText::quote(name + QLatin1String("_i")), target, body));
        exec(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF %2 ON %3 %4")
                 .arg(SqlText::quote(name + QLatin1String("_u")), watched.join(QLatin1String(", ")), target, body));
    }
}

void SqlConnection::leaveInsertKeysToCaller(const QString &schema, const QString &table)
{
    // The check costs more than the insert it follows (a key made again per
    // keyed text, and a statement journal per row as the trigger may write).
    const QString name = QStringLiteral("rx_sort_keys_%1_%2_i").arg(schema, table);
    // Matched without case, as SQLite names are, so a table name given in another case still finds
    // the trigger.
    QSqlQuery triggers = prepare(QStringLiteral("SELECT name FROM sqlite_temp_master WHERE type = 'trigger' AND name = ? COLLATE NOCASE"));
    run(triggers, {name});
    QStringList found;
    while (triggers.next())
        found << triggers.value(0).toString();
    triggers.finish();
    for (const QString &trigger : std::as_const(found))
        exec(QStringLiteral("DROP TRIGGER temp.") + SqlText::quote(trigger));
}

QSqlQuery SqlConnection::prepare(const QString &sql)
{
    QSqlQuery query(db_);
    if (!query.prepare(sql))
        fail(query.lastError(), sql);
    return query;
}

void SqlConnection::run(QSqlQuery &query, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    if (!query.exec())
        fail(query.lastError(), query.lastQuery());
}

sqlite3 *SqlConnection::handle() const
{
    const QVariant handle = db_.driver()->handle();
    // The driver hands the handle over as a QVariant of type "sqlite3*"; an invalid variant or any
    // other type means no SQLite connection stands behind it.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw DbError(QStringLiteral("Conexão SQLite indisponível (arquivo %1)").arg(path_));
    return *static_cast<sqlite3 *const *>(handle.constData());
}

QVector<qint64> SqlConnection::integers(const QString &sql, const QVariantList &values)
{
    sqlite3 *db = handle();
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *statement = nullptr;
    // The message is read before finalizing; finalizing the null statement of a failed prepare
    // does nothing.
    const auto engineFailure = [&] {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(statement);
        throw DbError(QStringLiteral("%1 (arquivo %2)\nSQL: %3").arg(message, path_, sql));
    };
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK)
        engineFailure();
    // SQLite numbers parameters from 1; SQLITE_TRANSIENT makes it copy the bytes, since bytes and
    // utf8 end with their branch.
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &v = values.at(i);
        int rc = SQLITE_OK;
        if (v.isNull()) {
            rc = sqlite3_bind_null(statement, i + 1);
        } else if (v.typeId() == QMetaType::Double) {
            rc = sqlite3_bind_double(statement, i + 1, v.toDouble());
        } else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::Bool) {
            rc = sqlite3_bind_int64(statement, i + 1, v.toLongLong());
        } else if (v.typeId() == QMetaType::QByteArray) {
            const QByteArray bytes = v.toByteArray();
            rc = sqlite3_bind_blob(statement, i + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        } else {
            // Any other type is bound as the text toString gives.
            const QByteArray utf8 = v.toString().toUtf8();
            rc = sqlite3_bind_text(statement, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            engineFailure();
    }
    QVector<qint64> result;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        result.append(sqlite3_column_int64(statement, 0));
    if (rc != SQLITE_DONE)
        engineFailure();
    sqlite3_finalize(statement);
    return result;
}

QVariant SqlConnection::scalar(const QString &sql, const QVariantList &values)
{
    QSqlQuery query = prepare(sql);
    run(query, values);
    return query.next() ? query.value(0) : QVariant();
}

void SqlConnection::begin()
{
    // IMMEDIATE takes the write lock at once, so a busy file fails here, after the busy timeout,
    // and not midway through the first write.
    exec(QStringLiteral("BEGIN IMMEDIATE"));
}

void SqlConnection::beginWrite()
{
    // Five attempts with pauses of 200, 400, 600 and 800 ms between them, about 2 s beyond each
    // begin's own busy timeout; any DbError from begin counts as a failed turn.
    for (int attempt = 1;; ++attempt) {
        try {
            begin();
            return;
        } catch (const DbError &) {
            if (attempt >= 5)
                throw;
            QThread::msleep(200 * attempt);
        }
    }
}

void SqlConnection::commit()
{
    exec(QStringLiteral("COMMIT"));
}

void SqlConnection::rollback() noexcept
{
    QSqlQuery query(db_);
    // The result is ignored: a rollback with no open transaction fails quietly, which lets cleanup
    // paths call it.
    query.exec(QStringLiteral("ROLLBACK"));
}

void SqlConnection::fail(const QSqlError &error, const QString &sql) const
{
    // SQLite's own message when the driver passes one on, else Qt's; the file path and, when
    // given, the statement follow it.
    QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    text += QStringLiteral(" (arquivo ") + path_ + QLatin1Char(')');
    if (!sql.isEmpty())
        text += QStringLiteral("\nSQL: ") + sql;
    throw DbError(text);
}
