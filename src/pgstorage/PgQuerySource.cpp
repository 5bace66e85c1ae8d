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

// Rows fetched at once: few for the first batch, so a select read for its
// first row (most of the stores' ones) costs little; then enough that the
// round trips weigh little beside the rows.
constexpr int firstBatch = 100;
constexpr int batch = 2000;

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

// A select of the local SQL read through a cursor of a read-only
// transaction, a batch of rows at a time, on a connection of its own: the
// thread's connection stays free for the writes made while the rows are
// read (a label run logs as it goes), and they commit when they say so, as
// on the table files, where a query has its own connection too. An update
// runs on the thread's connection, so it joins a transaction open there.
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
    void fetch(int rows);
    void describe();

    PgEngine &engine_;
    // A query open when its engine is unmounted keeps it.
    std::shared_ptr<PgEngine> keep_;
    QString sql_;
    std::unique_ptr<PgDialect> dialect_;
    std::unique_ptr<PgConnection> reader_;
    bool declared_ = false;
    std::optional<PgResult> rows_;
    pg_result *result_ = nullptr;
    int row_ = -1;
    bool more_ = false;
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
    rows_.reset();
    if (!reader_)
        return;
    try {
        reader_->exec(QStringLiteral("ROLLBACK"));
    } catch (const DbError &) {
        // A lost connection: giveBack drops it.
    }
    engine_.giveBack(std::move(reader_));
}

void PgQuerySource::start(const Values &values)
{
    const QVariantList params = valuesOf(dialect_->parameters(), values, sql_);
    run([&] {
        if (!reader_) {
            reader_ = engine_.spareConnection();
            reader_->exec(QStringLiteral("BEGIN READ ONLY"));
        }
        if (declared_)
            reader_->exec(QStringLiteral("CLOSE rx_rows"));
        declared_ = false;
        reader_->exec(QStringLiteral("DECLARE rx_rows NO SCROLL CURSOR FOR ") + dialect_->sql(), params);
        declared_ = true;
    });
    fetch(firstBatch);
    describe();
}

void PgQuerySource::fetch(int rows)
{
    rows_.reset();
    result_ = nullptr;
    rows_ = run([&] { return reader_->exec(QStringLiteral("FETCH %1 FROM rx_rows").arg(rows)); });
    result_ = rows_->handle();
    row_ = -1;
    more_ = rows_->rows() == rows;
}

// The columns named as the files engine names them where the server can:
// an alias as written; a field by the server's name for it, in small letters
// (the files give the name the table file declares); the sort keys and the
// row identity a "*" brings left out.
void PgQuerySource::describe()
{
    if (!columns_.isEmpty())
        return;
    const int n = PQnfields(result_);
    const QStringList written = dialect_->outputNames(true);
    const bool namesRowIdentity = dialect_->mentions(u"rowid");
    for (int i = 0; i < n; ++i) {
        QString name = QString::fromUtf8(PQfname(result_, i));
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
    if (++row_ < PQntuples(result_))
        return true;
    if (!more_)
        return false;
    fetch(batch);
    return ++row_ < PQntuples(result_);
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
    return int(run([&] {
        return reader_->exec(QStringLiteral("SELECT count(*) FROM (%1) AS rx_count").arg(dialect_->sql()), params).value(0, 0).toLongLong();
    }));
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
        if (!spare_.empty()) {
            std::unique_ptr<PgConnection> connection = std::move(spare_.back());
            spare_.pop_back();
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
