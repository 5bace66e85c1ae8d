#include "storage/Query.h"

#include "storage/SortKey.h"

#include "storage/DbError.h"
#include "storage/FieldCodec.h"
#include "storage/SqlConnection.h"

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

} // namespace

Query::Query() = default;

Query::~Query()
{
    close();
}

void Query::setDirectory(const QString &dir)
{
    close();
    directory_ = dir;
}

void Query::setSql(const QString &sql)
{
    close();
    sql_ = sql;
    translated_.clear();
    values_.clear();
}

void Query::bindValue(const QString &name, const QVariant &value)
{
    QString key = name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
    values_.insert(key.toLower(), value);
}

void Query::fail(const QString &engineMessage) const
{
    throw DbError(engineMessage + QStringLiteral("\nSQL:\n") + sql_);
}

void Query::failEngine() const
{
    fail(QString::fromUtf8(sqlite3_errmsg(db_->handle())));
}

// The attachments and the connection as every query has them; the
// statement itself is compiled by open() or execSql().
void Query::prepare()
{
    close();
    dialect_ = std::make_unique<SqlDialect>(sql_, directory_);
    translated_ = dialect_->sql();
    db_ = std::make_unique<SqlConnection>(QStringLiteral(":memory:"));
    // The old engine's LIKE told capitals from small letters; SQLite's does not by default.
    db_->exec(QStringLiteral("PRAGMA case_sensitive_like=ON"));
    // A large ORDER BY sorts in scratch files rather than in memory, so a
    // million-row selection keeps memory flat. SQLite removes such a file
    // from its folder the moment it opens it: a killed process leaves none.
    db_->exec(QStringLiteral("PRAGMA temp_store=FILE"));
    for (const SqlDialect::Attachment &attachment : dialect_->attachments()) {
        QSqlQuery attach(db_->database());
        attach.prepare(QStringLiteral("ATTACH DATABASE ? AS ") + attachment.schema);
        attach.bindValue(0, attachment.path);
        if (!attach.exec())
            fail(attach.lastError().databaseText() + QStringLiteral(" (arquivo ") + attachment.path + QLatin1Char(')'));
        db_->exec(QStringLiteral("PRAGMA %1.journal_mode=DELETE").arg(attachment.schema));
        db_->exec(QStringLiteral("PRAGMA %1.synchronous=FULL").arg(attachment.schema));
        // An update through local SQL writes the keys of the texts it changes.
        db_->keepSortKeys(attachment.schema);
    }
    statement_ = compile(translated_);
}

// Rows are read through SQLite's own calls: the generic SQL layer would make
// a value object of every column of every row, read or not.
sqlite3_stmt *Query::compile(const QString &sql)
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
        fail(QStringLiteral("Mais de um comando na consulta"));
    }
    return statement;
}

// The values by the dialect's positions, as the SQLite driver binds them.
void Query::bindAll(sqlite3_stmt *statement)
{
    sqlite3_reset(statement);
    const QStringList &names = dialect_->parameters();
    for (int i = 0; i < names.size(); ++i) {
        const auto found = values_.constFind(names.at(i).toLower());
        if (found == values_.constEnd())
            fail(QStringLiteral("Parâmetro sem valor: %1").arg(names.at(i)));
        const QVariant value = bindable(*found);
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

void Query::open()
{
    prepare();
    try {
        bindAll(statement_);
        for (int i = 0; i < sqlite3_column_count(statement_); ++i) {
            const QString name = QString::fromUtf8(sqlite3_column_name(statement_, i)).remove(QLatin1Char('"'));
            // A "*" brings the hidden sort key columns too; they are no field.
            if (!SortKey::fieldOf(name).isEmpty())
                continue;
            columns_ << name;
            sources_ << i;
            kinds_ << dialect_->kindOf(columns_.last());
        }
        open_ = true;
        rowIndex_ = -1;
        readRow();
    } catch (...) {
        close();
        throw;
    }
}

void Query::finish() noexcept
{
    sqlite3_finalize(statement_);
    statement_ = nullptr;
}

void Query::close()
{
    finish();
    db_.reset();
    dialect_.reset();
    columns_.clear();
    sources_.clear();
    kinds_.clear();
    open_ = false;
    eof_ = true;
    rowIndex_ = -1;
}

int Query::execSql()
{
    prepare();
    int changed = 0;
    try {
        bindAll(statement_);
        int rc;
        while ((rc = sqlite3_step(statement_)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            failEngine();
        changed = sqlite3_changes(db_->handle());
    } catch (...) {
        close();
        throw;
    }
    close();
    return changed;
}

void Query::readRow()
{
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) {
        ++rowIndex_;
        eof_ = false;
        return;
    }
    eof_ = true;
    if (rc != SQLITE_DONE)
        failEngine();
}

void Query::first()
{
    if (!open_)
        throw DbError(QStringLiteral("A consulta não está aberta\nSQL:\n") + sql_);
    if (rowIndex_ == 0 && !eof_)
        return;
    rowIndex_ = -1;
    bindAll(statement_);
    readRow();
}

void Query::next()
{
    if (!open_)
        throw DbError(QStringLiteral("A consulta não está aberta\nSQL:\n") + sql_);
    if (!eof_)
        readRow();
}

QVariant Query::value(const QString &column) const
{
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return value(i);
    throw DbError(QStringLiteral("Campo \"%1\" não existe no resultado\nSQL:\n%2").arg(column, sql_));
}

// The column of the current row as the SQLite driver would give it, then in
// the program's form for the field it comes from.
QVariant Query::value(int column) const
{
    if (eof_ || column < 0 || column >= columns_.size())
        return QVariant();
    const int field = column;
    column = sources_.at(column);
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

QString Query::text(int column) const
{
    return QString::fromUtf8(utf8(column));
}

QByteArrayView Query::utf8(int column) const
{
    if (eof_ || column < 0 || column >= columns_.size())
        return {};
    column = sources_.at(column);
    // Text first, then its length: the length is the text's once converted.
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement_, column));
    return QByteArrayView(bytes, bytes ? sqlite3_column_bytes(statement_, column) : 0);
}

QList<QVariantList> Query::rows()
{
    QList<QVariantList> all;
    for (first(); !eof_; next()) {
        QVariantList row;
        for (int i = 0; i < columns_.size(); ++i)
            row << value(i);
        all << row;
    }
    return all;
}

int Query::recordCount()
{
    if (!open_)
        throw DbError(QStringLiteral("A consulta não está aberta\nSQL:\n") + sql_);
    sqlite3_stmt *count = compile(QStringLiteral("SELECT count(*) FROM (%1)").arg(translated_));
    try {
        bindAll(count);
        const int rc = sqlite3_step(count);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            failEngine();
        const int n = rc == SQLITE_ROW ? sqlite3_column_int(count, 0) : 0;
        sqlite3_finalize(count);
        return n;
    } catch (...) {
        sqlite3_finalize(count);
        throw;
    }
}
