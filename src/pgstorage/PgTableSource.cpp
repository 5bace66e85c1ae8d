#include "pgstorage/PgTableSource.h"

#include "pgstorage/PgConnection.h"
#include "pgstorage/PgEngine.h"
#include "pgstorage/PgError.h"
#include "pgstorage/PgNames.h"
#include "pgstorage/PgSchema.h"
#include "pgstorage/PgSql.h"
#include "storage/DbError.h"
#include "storage/SortKey.h"
#include "storage/SqlText.h"

#include <libpq-fe.h>

#include <QMutex>
#include <QSet>
#include <QThread>

#include <cstdlib>
#include <set>
#include <tuple>

namespace {

// pg_type oids of the columns whose text is not kept as it is.
enum : Oid { BoolType = 16, ByteaType = 17, Int8Type = 20, Int2Type = 21, Int4Type = 23, Float4Type = 700, Float8Type = 701,
             NumericType = 1700 };

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// How messages name a table of the server: as the program names it, and
// where it lives.
QString displayed(const QString &folder, const QString &name)
{
    QString bare = name;
    if (bare.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        bare.chop(3);
    return QStringLiteral("%1.db (servidor, pasta %2)").arg(bare, folder.isEmpty() ? QStringLiteral("/") : folder);
}

// One value of a result in the kind the table files store it.
void keep(Oid type, const char *text, int length, std::vector<char> &bytes, StoredValue &value)
{
    switch (type) {
    case BoolType:
        value.kind = StoredValue::Integer;
        value.integer = text[0] == 't' ? 1 : 0;
        return;
    case Int2Type:
    case Int4Type:
    case Int8Type:
        value.kind = StoredValue::Integer;
        value.integer = std::strtoll(text, nullptr, 10);
        return;
    case Float4Type:
    case Float8Type:
    case NumericType:
        value.kind = StoredValue::Real;
        value.real = std::strtod(text, nullptr);
        return;
    case ByteaType: {
        // The hex output ("\x0a1b..."), the server's default.
        value.kind = StoredValue::Blob;
        value.offset = qsizetype(bytes.size());
        value.size = length > 2 ? (length - 2) / 2 : 0;
        for (int i = 2; i + 1 < length; i += 2)
            bytes.push_back(char(hexDigit(text[i]) << 4 | hexDigit(text[i + 1])));
        return;
    }
    default:
        // Texts, and dates, times and timestamps in the ISO form (DateStyle
        // ISO, whole seconds): the very text the files keep.
        value.kind = StoredValue::Text;
        value.offset = qsizetype(bytes.size());
        value.size = length;
        bytes.insert(bytes.end(), text, text + length);
        return;
    }
}

// Every term of the last ORDER BY gets NULLS FIRST: the table files (SQLite)
// put empty values before all others, the server after them.
QString nullsFirst(const QString &sql)
{
    const qsizetype from = sql.lastIndexOf(QLatin1String(" ORDER BY "));
    if (from < 0)
        return sql;
    const qsizetype start = from + 10;
    qsizetype end = sql.indexOf(QLatin1String(" LIMIT "), start);
    if (end < 0)
        end = sql.size();
    QStringList terms;
    int depth = 0;
    qsizetype termStart = start;
    for (qsizetype i = start; i <= end; ++i) {
        const QChar c = i < end ? sql.at(i) : QLatin1Char(',');
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (c == QLatin1Char(',') && depth == 0) {
            terms << sql.mid(termStart, i - termStart).trimmed() + QLatin1String(" NULLS FIRST");
            termStart = i + 1;
        }
    }
    return sql.left(start) + terms.join(QLatin1String(", ")) + sql.mid(end);
}

// SQLite's LIKE ignores the case of ASCII letters, as ILIKE does under
// "C"; the cursor's statements hold no text literal with the word.
QString blindLike(QString sql)
{
    sql.replace(QLatin1String(" LIKE "), QLatin1String(" ILIKE "));
    return sql;
}

QString literal(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// The records the cursors of this process hold, by (server, table, rowid).
QMutex heldLock;
std::set<std::tuple<QString, qint64, qint64>> &held()
{
    static std::set<std::tuple<QString, qint64, qint64>> records;
    return records;
}

// The advisory lock keys are 32-bit: the oid as the server keeps it, the rowid
// cut to its low 32 bits (records four thousand million apart share a lock).
qint32 key32(qint64 value)
{
    return qint32(quint32(quint64(value) & 0xffffffffu));
}

class ServerTableSource final : public TableSource
{
public:
    ServerTableSource(PgEngine &engine, const QString &folder, const QString &name)
        : engine_(engine), table_(PgNames::qualified(folder, name)), definition_(PgSchema::definition(engine.connection(), folder, name)),
          folder_(folder), name_(name), display_(displayed(folder, name))
    {
        oid_ = engine_.connection().exec(QStringLiteral("SELECT to_regclass($1)::oid::bigint"), {table_}).value(0, 0).toLongLong();
        QStringList columns{QStringLiteral("\"rowid\"")};
        for (const FieldDef &field : definition_.fields)
            columns << SqlText::quote(PgNames::column(field.name));
        page_ = QStringLiteral("SELECT %1 FROM %2 WHERE \"rowid\" = ANY($1::bigint[])").arg(columns.join(QLatin1String(", ")), table_);
    }

    ~ServerTableSource() override
    {
        for (const qint64 rowid : QSet<qint64>(mine_))
            try {
                unlock(rowid);
            } catch (const DbError &) {
                // The connection is gone, and its locks with it.
            }
    }

    QString displayName() const override { return display_; }
    QString sqlName() const override { return table_; }
    const TableDef &definition() const override { return definition_; }
    QList<IndexDef> indexes() override { return PgSchema::definition(engine_.connection(), folder_, name_).indexes; }

    QVector<qint64> rowids(const QString &sql, const QVariantList &values) override
    {
        const PgResult result = run(sql, values);
        PGresult *r = result.handle();
        QVector<qint64> list;
        const int rows = PQntuples(r);
        list.reserve(rows);
        for (int row = 0; row < rows; ++row)
            list.append(std::strtoll(PQgetvalue(r, row, 0), nullptr, 10));
        return list;
    }

    QVariant scalar(const QString &sql, const QVariantList &values) override
    {
        const PgResult result = run(sql, values);
        return result.rows() > 0 && result.columns() > 0 ? result.value(0, 0) : QVariant();
    }

    void read(const qint64 *rowids, int count, StoredRows &rows) override
    {
        QByteArray list = "{";
        for (int i = 0; i < count; ++i) {
            if (i)
                list += ',';
            list += QByteArray::number(rowids[i]);
        }
        list += '}';
        const PgResult result = named([&] { return engine_.connection().exec(page_, {QString::fromLatin1(list)}); });
        PGresult *r = result.handle();
        const int width = int(definition_.fields.size());
        const int answered = PQntuples(r);
        QVector<Oid> types(width);
        for (int i = 0; i < width; ++i)
            types[i] = PQftype(r, i + 1);
        for (int row = 0; row < answered; ++row) {
            const qsizetype at = rows.values.size();
            rows.values.resize(at + width);
            for (int i = 0; i < width; ++i) {
                StoredValue &value = rows.values[at + i];
                if (PQgetisnull(r, row, i + 1))
                    value.kind = StoredValue::Null;
                else
                    keep(types.at(i), PQgetvalue(r, row, i + 1), PQgetlength(r, row, i + 1), rows.bytes, value);
            }
            rows.rowids.append(std::strtoll(PQgetvalue(r, row, 0), nullptr, 10));
        }
    }

    qint64 insert(const QString &sql, const QVariantList &values, bool numbering) override
    {
        return named([&] { return insertBare(sql, values, numbering); });
    }

    qint64 insertBare(const QString &sql, const QVariantList &values, bool numbering)
    {
        PgConnection &db = engine_.connection();
        const QString statement = PgSql::fromSqlite(sql) + QLatin1String(" RETURNING \"rowid\"");
        if (!numbering)
            return db.exec(statement, values).value(0, 0).toLongLong();
        PgTransaction transaction(db);
        db.exec(QStringLiteral("SELECT pg_advisory_xact_lock($1::bigint)"), {oid_});
        const qint64 rowid = db.exec(statement, values).value(0, 0).toLongLong();
        transaction.commit();
        return rowid;
    }

    qint64 change(const QString &sql, const QVariantList &values) override { return run(sql, values).affected(); }

    bool tryLock(qint64 rowid) override
    {
        const auto record = std::make_tuple(engine_.address(), oid_, rowid);
        {
            // Another cursor of this process (this session may take its own
            // lock again; other threads' sessions are refused by the server).
            QMutexLocker locker(&heldLock);
            if (held().count(record))
                return false;
        }
        // A holder just killed keeps its lock until the server has seen its
        // connection end, a moment later: a refusal is asked again a few
        // times within a second before it stands.
        for (int wait = 50;; wait *= 2) {
            if (named([&] {
                    return engine_.connection()
                        .exec(QStringLiteral("SELECT pg_try_advisory_lock($1::int4, $2::int4)"), {key32(oid_), key32(rowid)})
                        .value(0, 0)
                        .toBool();
                }))
                break;
            if (wait > 400)
                return false;
            QThread::msleep(wait);
        }
        engine_.connection().holdSessionLock(key32(oid_), key32(rowid));
        QMutexLocker locker(&heldLock);
        held().insert(record);
        mine_.insert(rowid);
        return true;
    }

    void unlock(qint64 rowid) override
    {
        if (!mine_.remove(rowid))
            return;
        {
            QMutexLocker locker(&heldLock);
            held().erase(std::make_tuple(engine_.address(), oid_, rowid));
        }
        PgConnection &db = engine_.connection();
        db.dropSessionLock(key32(oid_), key32(rowid));
        db.exec(QStringLiteral("SELECT pg_advisory_unlock($1::int4, $2::int4)"), {key32(oid_), key32(rowid)});
    }

private:
    // The server's failures name the table as the program knows it.
    template<typename Work>
    auto named(Work work) -> decltype(work())
    {
        try {
            return work();
        } catch (const PgError &error) {
            throw PgError(QStringLiteral("%1: %2").arg(display_, error.message()), error.sqlState());
        }
    }

    PgResult run(const QString &sql, const QVariantList &values)
    {
        return named([&] { return runBare(sql, values); });
    }

    PgResult runBare(const QString &sql, const QVariantList &values)
    {
        PgConnection &db = engine_.connection();
        QString statement = nullsFirst(blindLike(PgSql::fromSqlite(sql)));
        if (statement.contains(QLatin1String(" ILIKE ")))
            likeOnText(statement);
        if (statement.contains(QLatin1String(SortKey::functionName))) {
            PgTableSource::ensureSortKeyFunction(db);
            statement.replace(QLatin1String(SortKey::functionName) + QLatin1Char('('),
                              QLatin1String("public.") + QLatin1String(SortKey::functionName) + QLatin1Char('('));
        }
        return db.exec(statement, values);
    }

    // SQLite's LIKE reads any value as its text; the server's takes texts
    // only. A number or a date compares as its text (the same digits, but
    // for a whole double's ".0"), a logical as 0 or 1.
    void likeOnText(QString &statement) const
    {
        for (const FieldDef &field : definition_.fields) {
            if (field.kind == FieldKind::Text || field.kind == FieldKind::Memo)
                continue;
            const QString column = SqlText::quote(PgNames::column(field.name));
            const QString text = field.kind == FieldKind::Logical ? QStringLiteral("CAST(CAST(%1 AS int) AS text)").arg(column)
                                                                  : QStringLiteral("CAST(%1 AS text)").arg(column);
            statement.replace(column + QLatin1String(" ILIKE "), text + QLatin1String(" ILIKE "));
        }
    }

    PgEngine &engine_;
    QString table_;
    TableDef definition_;
    QString folder_;
    QString name_;
    QString display_;
    qint64 oid_ = 0;
    QString page_;
    QSet<qint64> mine_;
};

} // namespace

namespace PgTableSource {

void sortKeyMappings(QString *from, QString *to)
{
    for (char16_t c = 0x80; c <= 0x24f; ++c) {
        const QString one(QChar{c});
        const QString key = SortKey::of(one);
        if (key.size() == 1 && key != one) {
            *from += one;
            *to += key;
        }
    }
}

void ensureSortKeyFunction(PgConnection &db)
{
    static const QString probe = QStringLiteral("SELECT to_regprocedure('public.%1(text)') IS NOT NULL").arg(QLatin1String(SortKey::functionName));
    if (db.exec(probe).value(0, 0).toBool())
        return;
    QString from;
    QString to;
    sortKeyMappings(&from, &to);
    // ASCII letters by upper() (under "C" it touches nothing else), the
    // Latin letters beyond by the table.
    const QString create = QStringLiteral("CREATE OR REPLACE FUNCTION public.%1(text) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE "
                                          "AS $rx$ SELECT upper(translate($1, %2, %3) COLLATE \"C\") $rx$")
                               .arg(QLatin1String(SortKey::functionName), literal(from), literal(to));
    try {
        db.exec(create);
    } catch (const PgError &) {
        // Another computer creating it at the same moment wins the race.
        if (!db.exec(probe).value(0, 0).toBool())
            throw;
    }
}

} // namespace PgTableSource

std::unique_ptr<TableSource> PgEngine::table(const QString &dir, const QString &name)
{
    const QString folder = folderOf(dir);
    if (!exists(dir, name))
        throw DbError(QStringLiteral("Tabela não encontrada: %1").arg(displayed(folder, name)));
    return std::make_unique<ServerTableSource>(*this, folder, name);
}
