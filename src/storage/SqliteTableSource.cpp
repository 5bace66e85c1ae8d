// The files engine's table source. A page of records is read by one
// statement prepared for the cursor's whole life, with a mark for each rowid
// of a page, and the values are kept as SQLite hands them over (numbers, and
// the bytes of texts in one buffer): walking a large table reads every record
// this way.

#include "storage/SqliteTableSource.h"

#include "storage/DbError.h"
#include "storage/RecordLock.h"
#include "storage/SqlConnection.h"
#include "storage/SqlText.h"
#include "storage/TableFile.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

namespace {

// The rowids one page statement takes; a shorter list repeats its last.
constexpr int marks = 256;

struct StatementDeleter
{
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

void keep(sqlite3_stmt *statement, int column, std::vector<char> &bytes, StoredValue &value)
{
    // One call into the statement a column; the value's own calls are cheaper.
    sqlite3_value *stored = sqlite3_column_value(statement, column);
    switch (sqlite3_value_type(stored)) {
    case SQLITE_INTEGER:
        value.kind = StoredValue::Integer;
        value.integer = sqlite3_value_int64(stored);
        break;
    case SQLITE_FLOAT:
        value.kind = StoredValue::Real;
        value.real = sqlite3_value_double(stored);
        break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const bool text = sqlite3_value_type(stored) == SQLITE_TEXT;
        value.kind = text ? StoredValue::Text : StoredValue::Blob;
        const void *data = text ? static_cast<const void *>(sqlite3_value_text(stored)) : sqlite3_value_blob(stored);
        value.size = sqlite3_value_bytes(stored);
        value.offset = qsizetype(bytes.size());
        const auto *from = static_cast<const char *>(data);
        bytes.insert(bytes.end(), from, from + value.size);
        break;
    }
    default: value.kind = StoredValue::Null; break;
    }
}

class SqliteTableSource final : public TableSource
{
public:
    SqliteTableSource(const QString &path, const TableDef &definition)
        : path_(path), definition_(definition), sqlName_(SqlText::quote(definition.name)),
          // The cursor writes the keys with their texts itself.
          db_(path, SqlConnection::Mode::Maintenance)
    {
        QStringList selected{QStringLiteral("rowid")};
        for (const FieldDef &field : definition_.fields)
            selected << SqlText::quote(field.name);
        const QString columns = selected.join(QLatin1String(", "));
        QStringList list;
        for (int i = 0; i < marks; ++i)
            list << QStringLiteral("?");
        page_ = prepare(QStringLiteral("SELECT %1 FROM %2 WHERE rowid IN (%3)").arg(columns, sqlName_, list.join(QLatin1Char(','))));
        row_ = prepare(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(columns, sqlName_));
    }

    QString displayName() const override { return path_; }
    QString sqlName() const override { return sqlName_; }
    const TableDef &definition() const override { return definition_; }
    QList<IndexDef> indexes() override { return TableFile::readDefinition(path_).indexes; }

    QVector<qint64> rowids(const QString &sql, const QVariantList &values) override { return db_.integers(sql, values); }
    QVariant scalar(const QString &sql, const QVariantList &values) override { return db_.scalar(sql, values); }

    void read(const qint64 *rowids, int count, StoredRows &rows) override
    {
        for (int start = 0; start < count; start += marks) {
            const int n = qMin(marks, count - start);
            sqlite3_stmt *statement = n == 1 ? row_.get() : page_.get();
            if (n == 1) {
                sqlite3_bind_int64(statement, 1, rowids[start]);
            } else {
                for (int i = 0; i < marks; ++i)
                    sqlite3_bind_int64(statement, i + 1, rowids[start + qMin(i, n - 1)]);
            }
            step(statement, rows);
        }
    }

    qint64 insert(const QString &sql, const QVariantList &values, bool) override
    {
        // SQLite's write lock covers the max()+1 of the statement itself.
        QSqlQuery query = db_.prepare(sql);
        db_.run(query, values);
        return query.lastInsertId().toLongLong();
    }

    qint64 change(const QString &sql, const QVariantList &values) override
    {
        QSqlQuery query = db_.prepare(sql);
        db_.run(query, values);
        return query.numRowsAffected();
    }

    bool tryLock(qint64 rowid) override
    {
        if (!lock_) {
            const QFileInfo file(path_);
            lock_ = std::make_unique<RecordLock>(file.dir().filePath(file.completeBaseName() + QLatin1String(".lck")));
        }
        return lock_->tryLock(rowid);
    }

    void unlock(qint64 rowid) override
    {
        if (lock_)
            lock_->unlock(rowid);
    }

private:
    Statement prepare(const QString &sql)
    {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v3(db_.handle(), text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr)
            != SQLITE_OK) {
            Statement failed(statement);
            failure(sql);
        }
        return Statement(statement);
    }

    [[noreturn]] void failure(const QString &sql) const
    {
        throw DbError(QStringLiteral("%1 (arquivo %2)\nSQL: %3").arg(QString::fromUtf8(sqlite3_errmsg(db_.handle())), path_, sql));
    }

    // Steps statement (bound already) over its rows, appending each; the
    // statement is reset in every case, so no read of the file stays open
    // between calls.
    void step(sqlite3_stmt *statement, StoredRows &rows)
    {
        struct Reset
        {
            sqlite3_stmt *statement;
            ~Reset() { sqlite3_reset(statement); }
        } reset{statement};
        const int width = int(definition_.fields.size());
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            const qsizetype at = rows.values.size();
            rows.values.resize(at + width);
            for (int i = 0; i < width; ++i)
                keep(statement, i + 1, rows.bytes, rows.values[at + i]);
            rows.rowids.append(sqlite3_column_int64(statement, 0));
        }
        if (rc != SQLITE_DONE)
            failure(QString::fromUtf8(sqlite3_sql(statement)));
    }

    QString path_;
    TableDef definition_;
    QString sqlName_;
    SqlConnection db_;
    Statement page_;
    Statement row_;
    std::unique_ptr<RecordLock> lock_;
};

} // namespace

std::unique_ptr<TableSource> openSqliteTableSource(const QString &dir, const QString &name)
{
    const QString path = TableFile::path(dir, name);
    if (!QFileInfo(path).isFile())
        throw DbError(QStringLiteral("Tabela não encontrada: %1").arg(path));
    return std::make_unique<SqliteTableSource>(path, TableFile::readDefinition(path));
}
