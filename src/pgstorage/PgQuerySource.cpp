#include "pgstorage/PgConnection.h"
#include "pgstorage/PgDialect.h"
#include "pgstorage/PgEngine.h"
#include "pgstorage/PgValue.h"
#include "storage/DbError.h"
#include "storage/FieldCodec.h"
#include "storage/QuerySource.h"
#include "storage/SortKey.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <libpq-fe.h>

#include <cmath>
#include <cstdio>

namespace {

// The types of pg_type whose values are read apart from the rest.
enum : Oid { BoolType = 16, Float4Type = 700, Float8Type = 701, DateType = 1082, TimeType = 1083, TimestampType = 1114, NumericType = 1700 };

// Rows of an answer left unread that are read to its end when the query
// closes, so the connection serves the next query; a longer answer is
// cancelled and its connection dropped instead.
constexpr int readToEnd = 1000;

// The server's message without the statement it ran, which the caller
// replaces with the statement as written.
QString withoutStatement(const QString &message)
{
    const qsizetype at = message.indexOf(QLatin1String("\nSQL:\n"));
    return at < 0 ? message : message.left(at);
}

// A value of a field, in the program's form for its kind whatever the
// column's type (an alias may give an expression the name of a field).
// Whether a real of a column is whole: the table files keep a whole number
// of a number field as an integer (the column's numeric affinity), which
// sums and reads back as one.
bool storedWhole(double value)
{
    return std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.2e18;
}

// A real number's text as SQLite writes it: 15 significant digits, and a
// decimal point even when whole.
QByteArray sqliteReal(double value)
{
    char text[40];
    const int n = std::snprintf(text, sizeof text, "%.15g", value);
    QByteArray out(text, n);
    if (std::isfinite(value) && !out.contains('.') && !out.contains('e'))
        out += ".0";
    return out;
}

QVariant asKind(FieldKind kind, const QVariant &v)
{
    switch (kind) {
    case FieldKind::Text:
    case FieldKind::Memo: return v.typeId() == QMetaType::QString ? v : QVariant(v.toString());
    case FieldKind::Integer:
    case FieldKind::AutoInc: return v.typeId() == QMetaType::LongLong ? v : QVariant(v.toLongLong());
    case FieldKind::Number:
    case FieldKind::Currency: return v.typeId() == QMetaType::Double ? v : QVariant(v.toDouble());
    case FieldKind::Date: return v.typeId() == QMetaType::QDate ? v : FieldCodec::fromStorage(kind, v);
    case FieldKind::Time: return v.typeId() == QMetaType::QTime ? v : FieldCodec::fromStorage(kind, v);
    case FieldKind::Timestamp: return v.typeId() == QMetaType::QDateTime ? v : FieldCodec::fromStorage(kind, v);
    case FieldKind::Logical: return v.typeId() == QMetaType::Bool ? v : QVariant(v.toLongLong() != 0);
    case FieldKind::Blob: return v.toByteArray();
    }
    return v;
}

// A select of the local SQL read row by row as the server sends it (libpq's
// single-row mode), on a connection of its own: the server plans for the
// whole result (in parallel where it can, as for psql's COPY) and keeps
// sending while the program works on each row, and memory holds one row
// whatever the result. The thread's connection stays free for the writes
// made while the rows are read (a label run logs as it goes), and they commit
// when they say so, as on the table files, where a query has its own
// connection too. An update runs on the thread's connection, so it joins a
// transaction open there.
class PgQuerySource final : public QuerySource
{
public:
    PgQuerySource(PgEngine &engine, const QString &dir, const QString &sql);
    ~PgQuerySource() override;

    QString translated() const override { return dialect_->sql(); }
    void start(const Values &values) override;
    bool step() override;
    int columnCount() const override { return int(columns_.size()); }
    QString columnName(int column) const override { return columns_.at(column); }
    QVariant value(int column) const override;
    QByteArrayView utf8(int column) const override;
    int execute(const Values &values) override;
    int count(const Values &values) override;

private:
    // Runs what on the connection, failures quoting the statement as written.
    template <class What>
    auto run(What what) -> decltype(what())
    {
        try {
            return what();
        } catch (const DbError &error) {
            fail(withoutStatement(error.message()), sql_);
        }
    }
    // The next row's result (one row), or the end's (none); nullptr after it.
    pg_result *readRow();
    // What is left of the answer let go (see readToEnd).
    void finish();
    void describe(pg_result *result);

    PgEngine &engine_;
    // A query open when its engine is unmounted keeps it.
    std::shared_ptr<PgEngine> keep_;
    QString sql_;
    std::unique_ptr<PgDialect> dialect_;
    std::unique_ptr<PgConnection> reader_;
    bool answering_ = false; // rows of the answer still to come
    pg_result *ahead_ = nullptr; // the first row, read by start() for the columns
    pg_result *result_ = nullptr; // the current row
    static constexpr int row_ = 0;
    QStringList columns_;
    QList<int> sources_;
    QList<std::optional<FieldKind>> kinds_;
    mutable QList<QByteArray> reals_; // utf8() of the real numbers of the row
};

PgQuerySource::PgQuerySource(PgEngine &engine, const QString &dir, const QString &sql)
    : engine_(engine), keep_(engine.weak_from_this().lock()), sql_(sql)
{
    const QString folder = run([&] { return engine.folderOf(dir); });
    dialect_ = std::make_unique<PgDialect>(sql, engine.root(), folder, engine.connection(), engine.base());
    if (dialect_->severalStatements())
        fail(QStringLiteral("Mais de um comando na consulta"), sql_);
}

PgQuerySource::~PgQuerySource()
{
    finish();
    if (reader_)
        engine_.giveBack(std::move(reader_));
}

pg_result *PgQuerySource::readRow()
{
    try {
        pg_result *row = reader_->nextRow(dialect_->sql());
        answering_ = row && PQresultStatus(row) == PGRES_SINGLE_TUPLE;
        return row;
    } catch (const DbError &error) {
        answering_ = false;
        fail(withoutStatement(error.message()), sql_);
    }
}

void PgQuerySource::finish()
{
    PQclear(result_);
    PQclear(ahead_);
    result_ = ahead_ = nullptr;
    if (!answering_)
        return;
    answering_ = false;
    pg_conn *const connection = reader_->handle();
    for (int n = 0; n < readToEnd; ++n) {
        pg_result *rest = PQgetResult(connection);
        if (!rest)
            return;
        PQclear(rest);
    }
    // A cancel that comes late could stop the connection's next statement,
    // so the connection goes with the answer.
    if (PGcancel *cancel = PQgetCancel(connection)) {
        char error[256];
        PQcancel(cancel, error, sizeof error);
        PQfreeCancel(cancel);
    }
    while (pg_result *rest = PQgetResult(connection))
        PQclear(rest);
    reader_.reset();
}

void PgQuerySource::start(const Values &values)
{
    const QVariantList params = valuesOf(dialect_->parameters(), values, sql_);
    finish();
    run([&] {
        if (!reader_)
            reader_ = engine_.spareConnection();
        reader_->sendRows(dialect_->sql(), params);
    });
    answering_ = true;
    ahead_ = readRow();
    describe(ahead_);
}

// The columns named as the files engine names them where the server can:
// an alias as written; a field by the server's name for it, in small letters
// (the files give the name the table file declares); the sort keys and the
// row identity a "*" brings left out.
void PgQuerySource::describe(pg_result *result)
{
    if (!columns_.isEmpty() || !result)
        return;
    const int n = PQnfields(result);
    const QStringList written = dialect_->outputNames(true);
    const bool namesRowIdentity = dialect_->mentions(u"rowid");
    for (int i = 0; i < n; ++i) {
        QString name = QString::fromUtf8(PQfname(result, i));
        if (!SortKey::fieldOf(name).isEmpty() || (name == QLatin1String("rowid") && !namesRowIdentity))
            continue;
        if (written.size() == n && !written.at(i).isEmpty())
            name = written.at(i);
        columns_ << name;
        sources_ << i;
        kinds_ << dialect_->kindOf(name);
    }
    reals_.resize(columns_.size());
}

bool PgQuerySource::step()
{
    PQclear(result_);
    result_ = nullptr;
    if (ahead_)
        std::swap(result_, ahead_);
    else if (answering_)
        result_ = readRow();
    return result_ && PQntuples(result_) > 0;
}

QVariant PgQuerySource::value(int field) const
{
    const int column = sources_.at(field);
    const std::optional<FieldKind> kind = kinds_.at(field);
    if (PQgetisnull(result_, row_, column))
        return kind ? QVariant() : QVariant(QMetaType::fromType<QString>());
    const char *text = PQgetvalue(result_, row_, column);
    const int length = PQgetlength(result_, row_, column);
    const Oid type = PQftype(result_, column);
    if (kind)
        return asKind(*kind, PgValue::fromResult(type, text, length));
    // An expression's value as SQLite gives it: dates as their ISO text,
    // logicals as 1/0, a sum of whole numbers whole.
    switch (type) {
    case BoolType: return qlonglong(*text == 't' ? 1 : 0);
    case DateType:
    case TimeType:
    case TimestampType: return QString::fromLatin1(text, length);
    case NumericType: {
        bool whole = false;
        const qlonglong n = QByteArray::fromRawData(text, length).toLongLong(&whole);
        return whole ? QVariant(n) : QVariant(QByteArray::fromRawData(text, length).toDouble());
    }
    case Float4Type:
    case Float8Type: {
        const double real = QByteArray::fromRawData(text, length).toDouble();
        return storedWhole(real) ? QVariant(qlonglong(real)) : QVariant(real);
    }
    default: return PgValue::fromResult(type, text, length);
    }
}

QByteArrayView PgQuerySource::utf8(int field) const
{
    const int column = sources_.at(field);
    if (PQgetisnull(result_, row_, column))
        return {};
    const char *text = PQgetvalue(result_, row_, column);
    const int length = PQgetlength(result_, row_, column);
    switch (PQftype(result_, column)) {
    case BoolType: return *text == 't' ? QByteArrayView("1") : QByteArrayView("0");
    case Float4Type:
    case Float8Type:
    case NumericType: {
        const bool numeric = PQftype(result_, column) == NumericType;
        // A whole numeric (a sum of whole numbers) is whole on the files too.
        if (numeric && !QByteArrayView(text, length).contains('.'))
            return QByteArrayView(text, length);
        const double value = QByteArray::fromRawData(text, length).toDouble();
        QByteArray &real = reals_[field];
        real = !numeric && storedWhole(value) ? QByteArray::number(qlonglong(value)) : sqliteReal(value);
        return real;
    }
    default: return QByteArrayView(text, length);
    }
}

int PgQuerySource::execute(const Values &values)
{
    const QVariantList params = valuesOf(dialect_->parameters(), values, sql_);
    return int(run([&] { return engine_.connection().exec(dialect_->sql(), params).affected(); }));
}

int PgQuerySource::count(const Values &values)
{
    const QVariantList params = valuesOf(dialect_->parameters(), values, sql_);
    // While rows come the query's connection is busy: the count takes another.
    std::unique_ptr<PgConnection> other = answering_ || !reader_ ? run([&] { return engine_.spareConnection(); }) : nullptr;
    PgConnection &db = other ? *other : *reader_;
    const qlonglong n = run([&] {
        return db.exec(QStringLiteral("SELECT count(*) FROM (%1) AS rx_count").arg(dialect_->sql()), params).value(0, 0).toLongLong();
    });
    if (other)
        engine_.giveBack(std::move(other));
    return int(n);
}

} // namespace

std::unique_ptr<QuerySource> PgEngine::query(const QString &dir, const QString &sql)
{
    return std::make_unique<PgQuerySource>(*this, dir, sql);
}

std::unique_ptr<PgConnection> PgEngine::spareConnection()
{
    {
        QMutexLocker locker(&connectionsLock_);
        // One the server ended while it waited here (a restart) is dropped.
        while (!spare_.empty()) {
            std::unique_ptr<PgConnection> connection = std::move(spare_.back());
            spare_.pop_back();
            if (!connection->lost())
                return connection;
        }
    }
    return std::make_unique<PgConnection>(address_);
}

void PgEngine::giveBack(std::unique_ptr<PgConnection> connection)
{
    // A handful are enough for the queries open at once; the rest close.
    constexpr size_t kept = 4;
    if (PQstatus(connection->handle()) != CONNECTION_OK || PQtransactionStatus(connection->handle()) != PQTRANS_IDLE)
        return;
    QMutexLocker locker(&connectionsLock_);
    if (spare_.size() < kept)
        spare_.push_back(std::move(connection));
}
