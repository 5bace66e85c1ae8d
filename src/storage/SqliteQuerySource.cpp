#include "storage/SqliteQuerySource.h"

#include "storage/DbError.h"
#include "storage/FieldCodec.h"
#include "storage/SortKey.h"
#include "storage/SqlConnection.h"
#include "storage/SqlDialect.h"

#include <QDate>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QTime>

#include <sqlite3.h>

namespace {

QVariant bindable(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime: return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime: return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Bool: return qlonglong(value.toBool() ? 1 : 0);
    default: return value;
    }
}

class SqliteQuerySource final : public QuerySource
{
public:
    SqliteQuerySource(const QString &dir, const QString &sql);
    ~SqliteQuerySource() override { sqlite3_finalize(statement_); }

    QString translated() const override { return dialect_.sql(); }
    void start(const Values &values) override;
    bool step() override;
    int columnCount() const override { return int(columns_.size()); }
    QString columnName(int column) const override { return columns_.at(column); }
    QVariant value(int column) const override;
    QByteArrayView utf8(int column) const override;
    int execute(const Values &values) override;
    int count(const Values &values) override;

private:
    sqlite3_stmt *compile(const QString &sql);
    void bindAll(sqlite3_stmt *statement, const Values &values);
    [[noreturn]] void failEngine() const { fail(QString::fromUtf8(sqlite3_errmsg(db_->handle())), sql_); }

    QString sql_;
    SqlDialect dialect_;
    std::unique_ptr<SqlConnection> db_;
    sqlite3_stmt *statement_ = nullptr;
    QStringList columns_;
    QList<int> sources_; // the statement's column of each of columns_
    QList<std::optional<FieldKind>> kinds_;
};

// The attachments and the connection as every query has them.
SqliteQuerySource::SqliteQuerySource(const QString &dir, const QString &sql)
    : sql_(sql), dialect_(sql, dir), db_(std::make_unique<SqlConnection>(QStringLiteral(":memory:")))
{
    // The old engine's LIKE told capitals from small letters; SQLite's does not by default.
    db_->exec(QStringLiteral("PRAGMA case_sensitive_like=ON"));
    // A large ORDER BY sorts in scratch files rather than in memory, so a
    // million-row selection keeps memory flat. SQLite removes such a file
    // from its folder the moment it opens it: a killed process leaves none.
    db_->exec(QStringLiteral("PRAGMA temp_store=FILE"));
    for (const SqlDialect::Attachment &attachment : dialect_.attachments()) {
        QSqlQuery attach(db_->database());
        attach.prepare(QStringLiteral("ATTACH DATABASE ? AS ") + attachment.schema);
        attach.bindValue(0, attachment.path);
        if (!attach.exec())
            fail(attach.lastError().databaseText() + QStringLiteral(" (arquivo ") + attachment.path + QLatin1Char(')'), sql_);
        db_->exec(QStringLiteral("PRAGMA %1.journal_mode=DELETE").arg(attachment.schema));
        db_->exec(QStringLiteral("PRAGMA %1.synchronous=FULL").arg(attachment.schema));
        // An update through local SQL writes the keys of the texts it changes.
        db_->keepSortKeys(attachment.schema);
    }
    statement_ = compile(dialect_.sql());
}

// Rows are read through SQLite's own calls: the generic SQL layer would make
// a value object of every column of every row, read or not.
sqlite3_stmt *SqliteQuerySource::compile(const QString &sql)
{
    sqlite3_stmt *statement = nullptr;
    const QByteArray text = sql.toUtf8();
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(db_->handle(), text.constData(), int(text.size()), &statement, &tail) != SQLITE_OK) {
        sqlite3_finalize(statement);
        failEngine();
    }
    // One statement a query: a second one after a ";" is refused, never
    // dropped in silence.
    for (const char *end = text.constData() + text.size(); tail && tail < end; ++tail) {
        if (*tail == ';' || QChar::isSpace(uchar(*tail)))
            continue;
        sqlite3_finalize(statement);
        fail(QStringLiteral("Mais de um comando na consulta"), sql_);
    }
    return statement;
}

// The values by the dialect's positions, as the SQLite driver binds them.
void SqliteQuerySource::bindAll(sqlite3_stmt *statement, const Values &values)
{
    sqlite3_reset(statement);
    const QVariantList list = valuesOf(dialect_.parameters(), values, sql_);
    for (int i = 0; i < list.size(); ++i) {
        const QVariant value = bindable(list.at(i));
        int rc = SQLITE_OK;
        if (value.isNull()) {
            rc = sqlite3_bind_null(statement, i + 1);
        } else {
            switch (value.typeId()) {
            case QMetaType::QByteArray: {
                const QByteArray bytes = value.toByteArray();
                rc = sqlite3_bind_blob(statement, i + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
                rc = sqlite3_bind_int64(statement, i + 1, value.toLongLong());
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(statement, i + 1, value.toDouble());
                break;
            default: {
                const QString text = value.toString();
                rc = sqlite3_bind_text16(statement, i + 1, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            failEngine();
    }
}

void SqliteQuerySource::start(const Values &values)
{
    bindAll(statement_, values);
    if (!columns_.isEmpty())
        return;
    for (int i = 0; i < sqlite3_column_count(statement_); ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(statement_, i)).remove(QLatin1Char('"'));
        // A "*" brings the hidden sort key columns too; they are no field.
        if (!SortKey::fieldOf(name).isEmpty())
            continue;
        columns_ << name;
        sources_ << i;
        kinds_ << dialect_.kindOf(name);
    }
}

bool SqliteQuerySource::step()
{
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        failEngine();
    return false;
}

// The column of the current row as the SQLite driver would give it, then in
// the program's form for the field it comes from.
QVariant SqliteQuerySource::value(int field) const
{
    const int column = sources_.at(field);
    QVariant stored;
    switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER: stored = qlonglong(sqlite3_column_int64(statement_, column)); break;
    case SQLITE_FLOAT: stored = sqlite3_column_double(statement_, column); break;
    case SQLITE_NULL: stored = QVariant(QMetaType::fromType<QString>()); break;
    case SQLITE_BLOB:
        stored = QByteArray(static_cast<const char *>(sqlite3_column_blob(statement_, column)), sqlite3_column_bytes(statement_, column));
        break;
    default:
        stored = QString(reinterpret_cast<const QChar *>(sqlite3_column_text16(statement_, column)),
                         sqlite3_column_bytes16(statement_, column) / qsizetype(sizeof(QChar)));
        break;
    }
    return kinds_.at(field) ? FieldCodec::fromStorage(*kinds_.at(field), stored) : stored;
}

QByteArrayView SqliteQuerySource::utf8(int field) const
{
    const int column = sources_.at(field);
    // Text first, then its length: the length is the text's once converted.
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement_, column));
    return QByteArrayView(bytes, bytes ? sqlite3_column_bytes(statement_, column) : 0);
}

int SqliteQuerySource::execute(const Values &values)
{
    bindAll(statement_, values);
    int rc;
    while ((rc = sqlite3_step(statement_)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        failEngine();
    return sqlite3_changes(db_->handle());
}

int SqliteQuerySource::count(const Values &values)
{
    sqlite3_stmt *count = compile(QStringLiteral("SELECT count(*) FROM (%1)").arg(dialect_.sql()));
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> owned(count, sqlite3_finalize);
    bindAll(count, values);
    const int rc = sqlite3_step(count);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        failEngine();
    return rc == SQLITE_ROW ? sqlite3_column_int(count, 0) : 0;
}

} // namespace

std::unique_ptr<QuerySource> makeSqliteQuerySource(const QString &dir, const QString &sql)
{
    return std::make_unique<SqliteQuerySource>(dir, sql);
}
