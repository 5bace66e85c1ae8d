#include "pgstorage/PgAppender.h"
#include "pgstorage/PgConnection.h"
#include "pgstorage/PgEngine.h"
#include "pgstorage/PgError.h"
#include "pgstorage/PgNames.h"
#include "pgstorage/PgSchema.h"
#include "pgstorage/PgSql.h"
#include "pgstorage/PgValue.h"
#include "storage/SortKey.h"
#include "storage/SqlText.h"
#include "storage/TableSession.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <optional>

namespace {

// As long as the files engine waits for a busy file (busy timeout and retries).
const QString kLockTimeout = QStringLiteral("SET LOCAL lock_timeout = '30s'");
const QString kLockNotAvailable = QStringLiteral("55P03");

FileColumns columnsOf(PgConnection &db, const QString &folder, const QString &name)
{
    const TableDef def = PgSchema::definition(db, folder, name);
    FileColumns columns;
    columns.sql = PgNames::qualified(folder, name);
    for (const FieldDef &f : def.fields)
        columns.fields.insert(f.name.toLower(), f);
    columns.keyed = def.sortKeys;
    return columns;
}

QList<std::pair<QString, FileColumns>> readColumns(PgConnection &db, const QString &folder, const QStringList &tables)
{
    QList<std::pair<QString, FileColumns>> columns;
    for (const QString &table : tables)
        columns.append({table, columnsOf(db, folder, table)});
    return columns;
}

// The session's statements on the calling thread's connection. The write
// transaction locks its tables against every other writer (see TableSession).
class PgTableSession final : public TableSession
{
public:
    PgTableSession(PgConnection &db, const QString &folder, const QStringList &tables, bool write)
        : TableSession(readColumns(db, folder, tables)), db_(db), write_(write)
    {
        for (const QString &table : tables)
            locked_ << columns(table).sql;
        std::sort(locked_.begin(), locked_.end());
        locked_.removeDuplicates();
    }

    void beginWrite() override
    {
        if (!write_)
            throw DbError(QStringLiteral("Sessão de leitura: %1").arg(columns().sql));
        appender_.drop();
        transaction_.emplace(db_);
        try {
            db_.exec(kLockTimeout);
            db_.exec(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(locked_.join(QLatin1String(", "))));
        } catch (const PgError &e) {
            transaction_.reset();
            if (e.sqlState() == kLockNotAvailable)
                throw DbError(QStringLiteral("A tabela %1 continua ocupada por outro computador; tente de novo.").arg(locked_.join(QLatin1String(", "))));
            throw;
        }
    }
    void commit() override
    {
        if (!transaction_)
            throw DbError(QStringLiteral("Nenhuma transação aberta em %1").arg(columns().sql));
        appender_.send();
        transaction_->commit();
        transaction_.reset();
    }
    void rollback() noexcept override
    {
        appender_.drop();
        transaction_.reset();
    }

    QList<QVariantList> rows(const QString &sql, const QVariantList &values) override { return exec(sql, values).all(); }
    QVariant scalar(const QString &sql, const QVariantList &values) override
    {
        const PgResult result = exec(sql, values);
        return result.rows() > 0 && result.columns() > 0 ? result.value(0, 0) : QVariant();
    }
    qint64 run(const QString &sql, const QVariantList &values) override { return exec(sql, values).affected(); }
    QVector<qint64> integers(const QString &sql, const QVariantList &values) override
    {
        const PgResult result = exec(sql, values);
        QVector<qint64> out;
        out.reserve(result.rows());
        for (int row = 0; row < result.rows(); ++row)
            out << result.value(row, 0).toLongLong();
        return out;
    }
    // The identity the last insert of this connection drew.
    qint64 lastInsertId() override
    {
        appender_.send();
        return db_.exec(QStringLiteral("SELECT lastval()")).value(0, 0).toLongLong();
    }

    void append(const QString &table, const QStringList &names, const QVariantList &values) override
    {
        if (!transaction_)
            throw DbError(QStringLiteral("Nenhuma transação aberta em %1").arg(columns().sql));
        appender_.add(columns(table).sql, names, values);
    }

private:
    PgResult exec(const QString &sql, const QVariantList &values)
    {
        appender_.send(sql);
        return db_.exec(PgSql::fromSqlite(sql), values);
    }

    PgConnection &db_;
    bool write_;
    QStringList locked_;
    std::optional<PgTransaction> transaction_;
    PgAppender appender_{db_}; // after the transaction: an open COPY ends before its rollback
};

// The new table is built in a schema of its own inside one transaction and
// moved in place of the old one at its end: other computers read the old
// table until the commit, and a failure or a killed process leaves nothing.
// One replacement of a table at a time: a transaction-level advisory lock on
// the table's name, refused at once when another holds it (and, since a lock
// of the connection's own would be granted again, a list of the process's
// replacements at work).
QMutex replacingLock;
QSet<QString> replacing;

struct Claim
{
    explicit Claim(const QString &target) : target_(target)
    {
        QMutexLocker locker(&replacingLock);
        if (replacing.contains(target))
            throw DbError(QStringLiteral("A tabela %1 está sendo importada por outro usuário").arg(target));
        replacing.insert(target);
    }
    ~Claim()
    {
        QMutexLocker locker(&replacingLock);
        replacing.remove(target_);
    }
    Claim(const Claim &) = delete;
    Claim &operator=(const Claim &) = delete;

private:
    QString target_;
};

class PgTableReplacement final : public TableReplacement
{
public:
    PgTableReplacement(PgConnection &db, const QString &folder, const QString &name, const TableDef &definition)
        : db_(db), folder_(folder), target_(PgNames::qualified(folder, name)), claim_(target_), transaction_(db)
    {
        if (!db_.exec(QStringLiteral("SELECT pg_try_advisory_xact_lock(hashtextextended($1, 0))"), {QStringLiteral("substituir ") + target_})
                 .value(0, 0)
                 .toBool())
            throw DbError(QStringLiteral("A tabela %1 está sendo importada por outro usuário").arg(target_));
        scratchFolder_ = folder.isEmpty() ? QStringLiteral("~importando") : folder + QStringLiteral("/~importando");
        const QString scratchSchema = SqlText::quote(PgNames::schema(scratchFolder_));
        db_.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(scratchSchema));
        // The table keeps the name as the program spells it ("Cep"), as one
        // made by create does: a copy into table files is named by it.
        TableDef named = definition;
        named.name = name;
        PgSchema::create(db_, scratchFolder_, named);
        scratch_ = PgNames::qualified(scratchFolder_, name);
        fieldCount_ = int(definition.fields.size());
        for (const FieldDef &f : definition.fields)
            columns_ << SqlText::quote(PgNames::column(f.name));
        for (const QString &field : SortKey::keyedFields(definition)) {
            columns_ << SqlText::quote(PgNames::column(SortKey::column(field)));
            for (int c = 0; c < fieldCount_; ++c)
                if (definition.fields.at(c).name.compare(field, Qt::CaseInsensitive) == 0)
                    keyed_ << c;
        }
    }

    QString scratchName() const override { return scratch_; }

    void add(const QVariantList &row) override
    {
        if (finished_)
            throw DbError(QStringLiteral("A gravação de %1 já terminou").arg(scratch_));
        QVariantList stored = row.mid(0, fieldCount_);
        while (stored.size() < fieldCount_)
            stored << QVariant();
        for (const int field : std::as_const(keyed_))
            stored << (stored.at(field).isNull() ? QVariant() : QVariant(SortKey::of(stored.at(field).toString())));
        pending_ << stored;
        if (pending_.size() >= kBatch)
            flush();
    }

    void finish() override
    {
        if (finished_)
            throw DbError(QStringLiteral("A gravação de %1 já terminou").arg(scratch_));
        flush();
        db_.exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(SqlText::quote(PgNames::schema(folder_))));
        takeFromReaders();
        db_.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(target_));
        db_.exec(QStringLiteral("ALTER TABLE %1 SET SCHEMA %2").arg(scratch_, SqlText::quote(PgNames::schema(folder_))));
        db_.exec(QStringLiteral("DROP SCHEMA %1").arg(SqlText::quote(PgNames::schema(scratchFolder_))));
        transaction_.commit();
        finished_ = true;
    }

private:
    static constexpr qsizetype kBatch = 10000;

    // The old table is taken only once nobody reads it. A request that
    // waited would hold every reader coming after it back (the server queues
    // them behind it), so the lookup would stop for as long as one long
    // reading lasts: each attempt waits a moment and steps back, for as long
    // as a busy table is waited for elsewhere.
    void takeFromReaders()
    {
        if (db_.exec(QStringLiteral("SELECT to_regclass($1)"), {target_}).value(0, 0).isNull())
            return;
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            try {
                PgTransaction attempt(db_);
                db_.exec(QStringLiteral("SET LOCAL lock_timeout = '100ms'"));
                db_.exec(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(target_));
                attempt.commit();
                db_.exec(kLockTimeout);
                return;
            } catch (const PgError &e) {
                if (e.sqlState() != kLockNotAvailable)
                    throw;
                if (waited.elapsed() > 30000)
                    throw DbError(QStringLiteral("A tabela %1 continua ocupada por outro computador; tente de novo.").arg(target_));
            }
            QThread::msleep(100);
        }
    }

    // One COPY per batch keeps the memory flat.
    void flush()
    {
        if (pending_.isEmpty())
            return;
        qsizetype next = 0;
        db_.copyIn(scratch_, columns_, [&](QVariantList &row) {
            if (next >= pending_.size())
                return false;
            row = pending_.at(next++);
            return true;
        });
        pending_.clear();
    }

    PgConnection &db_;
    QString folder_;
    QString target_;
    QString scratchFolder_;
    QString scratch_;
    Claim claim_;
    PgTransaction transaction_;
    int fieldCount_ = 0;
    QStringList columns_;
    QList<int> keyed_;
    QList<QVariantList> pending_;
    bool finished_ = false;
};

} // namespace

std::unique_ptr<TableSession> PgEngine::openSession(const QString &dir, const QStringList &tables, bool write)
{
    return std::make_unique<PgTableSession>(connection(), folderOf(dir), tables, write);
}

std::unique_ptr<TableReplacement> PgEngine::replaceTable(const QString &dir, const QString &name, const TableDef &definition)
{
    return std::make_unique<PgTableReplacement>(connection(), folderOf(dir), name, definition);
}
