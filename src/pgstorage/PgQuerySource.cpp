#include "pgstorage/PgConnection.h"
#include "pgstorage/PgCopyText.h"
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
enum : Oid { BoolType = 16, ByteaType = 17, Float4Type = 700, Float8Type = 701, DateType = 1082, TimeType = 1083, TimestampType = 1114, NumericType = 1700 };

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

// Whether the statement is a select (its first word, past blanks and
// comments), which COPY can read.
bool isSelect(const QString &sql)
{
    qsizetype at = 0;
    for (;;) {
        while (at < sql.size() && sql.at(at).isSpace())
            ++at;
        if (sql.mid(at, 2) == QLatin1String("--")) {
            at = sql.indexOf(QLatin1Char('\n'), at);
            if (at < 0)
                return false;
        } else if (sql.mid(at, 2) == QLatin1String("/*")) {
            at = sql.indexOf(QLatin1String("*/"), at);
            if (at < 0)
                return false;
            at += 2;
        } else {
            break;
        }
    }
    return sql.mid(at, 6).compare(QLatin1String("select"), Qt::CaseInsensitive) == 0
           && (at + 6 >= sql.size() || !(sql.at(at + 6).isLetterOrNumber() || sql.at(at + 6) == QLatin1Char('_')));
}

// A select of the local SQL read row by row as the server sends it, on a
// connection of its own: the server plans for the whole result (in parallel
// where it can, as for psql's COPY) and keeps sending while the program
// works on each row, and memory holds one row whatever the result. The rows
// come through "COPY (select) TO STDOUT", each a line of text that libpq
// hands over as it came (the parameters as literals the server quotes, the
// columns and the parameters' types described once beforehand); a select
// COPY cannot take as it is (a parameter's type without a literal here) is
// read in libpq's single-row mode, a result made per row, some times
// slower. The values are the same either way: COPY's text of a value is the
// type's text output, as in a result. The thread's connection stays free for
// the writes made while the rows are read (a label run logs as it goes), and
// they commit when they say so, as on the table files, where a query has its
// own connection too. An update runs on the thread's connection, so it joins
// a transaction open there.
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
    // The COPY that reads the select with params, or nothing when COPY
    // cannot take it.
    std::optional<QByteArray> copyOf(const QVariantList &params);
    // The next row's result (one row), or the end's (none); nullptr after it.
    pg_result *readRow();
    // The next line of the COPY, split into fields_; false at the end.
    bool readLine();
    // What is left of the answer let go (see readToEnd).
    void finish();
    void describe(pg_result *result);
    // A column of the current row (text nullptr for NULL) and its type.
    PgCopyText::Field at(int column) const;
    unsigned typeOf(int column) const;

    PgEngine &engine_;
    // A query open when its engine is unmounted keeps it.
    std::shared_ptr<PgEngine> keep_;
    QString sql_;
    std::unique_ptr<PgDialect> dialect_;
    std::unique_ptr<PgConnection> reader_;
    bool answering_ = false; // rows of the answer still to come
    // The statement as described for COPY, for parameters of which those
    // marked were bytes (the types the server gives them follow from that).
    std::optional<PgResult> description_;
    QList<bool> describedBytes_;
    bool copyable_ = false;
    bool copying_ = false; // the answer comes by COPY
    char *line_ = nullptr; // the current line of the COPY
    std::vector<PgCopyText::Field> fields_;
    QList<unsigned> copyTypes_; // the described columns' types
    pg_result *ahead_ = nullptr; // the first row, read by start() for the columns
    pg_result *result_ = nullptr; // the current row
    static constexpr int row_ = 0;
    QStringList columns_;
    QList<int> sources_;
    QList<std::optional<FieldKind>> kinds_;
    mutable QList<QByteArray> reals_; // utf8() made for the row: real numbers, bytes
};

PgQuerySource::PgQuerySource(PgEngine &engine, const QString &dir, const QString &sql)
    : engine_(engine), keep_(engine.weak_from_this().lock()), sql_(sql)
{
    const QString folder = run([&] { return engine.folderOf(dir); });
    dialect_ = std::make_unique<PgDialect>(sql, engine.root(), folder, engine.connection(), engine.base());
    if (dialect_->severalStatements())
        fail(QStringLiteral("Mais de um comando na consulta"), sql_);
    copyable_ = isSelect(dialect_->sql());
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

bool PgQuerySource::readLine()
{
    PQfreemem(line_);
    line_ = nullptr;
    int length = 0;
    try {
        line_ = reader_->copyLine(&length, dialect_->sql());
    } catch (const DbError &error) {
        answering_ = false;
        // A COPY cut off leaves its connection of no further use.
        if (PQtransactionStatus(reader_->handle()) != PQTRANS_IDLE)
            reader_.reset();
        fail(withoutStatement(error.message()), sql_);
    }
    answering_ = line_ != nullptr;
    if (line_ && !PgCopyText::split(line_, length, fields_))
        fail(QStringLiteral("Linha ilegível na resposta do servidor"), sql_);
    return line_ != nullptr;
}

void PgQuerySource::finish()
{
    PQclear(result_);
    PQclear(ahead_);
    result_ = ahead_ = nullptr;
    PQfreemem(line_);
    line_ = nullptr;
    fields_.clear();
    if (!answering_)
        return;
    answering_ = false;
    pg_conn *const connection = reader_->handle();
    // The next row of the rest (a line of a COPY); false at its end.
    const auto row = [&] {
        if (copying_) {
            char *line = nullptr;
            const int n = PQgetCopyData(connection, &line, 0);
            PQfreemem(line);
            return n > 0;
        }
        pg_result *rest = PQgetResult(connection);
        const bool more = rest && PQresultStatus(rest) == PGRES_SINGLE_TUPLE;
        PQclear(rest);
        return more;
    };
    // The results after the rows, up to the answer's end.
    const auto ended = [&] {
        while (pg_result *rest = PQgetResult(connection)) {
            const bool copy = PQresultStatus(rest) == PGRES_COPY_OUT;
            PQclear(rest);
            if (copy)
                return false;
        }
        return true;
    };
    int n = 0;
    while (n < readToEnd && row())
        ++n;
    if (n < readToEnd && ended())
        return;
    // A cancel that comes late could stop the connection's next statement,
    // so the connection goes with the answer.
    if (PGcancel *cancel = PQgetCancel(connection)) {
        char error[256];
        PQcancel(cancel, error, sizeof error);
        PQfreeCancel(cancel);
    }
    while (row()) {
    }
    ended();
    reader_.reset();
}

std::optional<QByteArray> PgQuerySource::copyOf(const QVariantList &params)
{
    if (!copyable_)
        return std::nullopt;
    QList<bool> bytes;
    for (const QVariant &param : params)
        bytes << (param.typeId() == QMetaType::QByteArray);
    if (!description_ || bytes != describedBytes_) {
        description_ = reader_->describe(dialect_->sql(), params);
        describedBytes_ = bytes;
    }
    pg_result *const description = description_->handle();
    if (PQnfields(description) == 0 || PQnparams(description) != params.size()) {
        copyable_ = false;
        return std::nullopt;
    }
    QList<QByteArray> literals;
    for (int i = 0; i < params.size(); ++i) {
        literals << reader_->literal(params.at(i), PQparamtype(description, i));
        if (literals.last().isEmpty())
            return std::nullopt;
    }
    const std::optional<QByteArray> select = PgCopyText::withLiterals(dialect_->sql().toUtf8(), literals);
    if (!select)
        return std::nullopt;
    return QByteArrayLiteral("COPY (") + *select + QByteArrayLiteral(") TO STDOUT");
}

void PgQuerySource::start(const Values &values)
{
    const QVariantList params = valuesOf(dialect_->parameters(), values, sql_);
    finish();
    copying_ = false;
    run([&] {
        if (!reader_)
            reader_ = engine_.spareConnection();
        if (const std::optional<QByteArray> copy = copyOf(params)) {
            reader_->copyOutBegin(*copy, dialect_->sql());
            copying_ = true;
        } else {
            reader_->sendRows(dialect_->sql(), params);
        }
    });
    answering_ = true;
    if (copying_) {
        pg_result *const description = description_->handle();
        describe(description);
        copyTypes_.resize(PQnfields(description));
        fields_.resize(copyTypes_.size());
        for (int i = 0; i < copyTypes_.size(); ++i)
            copyTypes_[i] = PQftype(description, i);
    } else {
        ahead_ = readRow();
        describe(ahead_);
    }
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
    if (copying_)
        return answering_ && readLine();
    PQclear(result_);
    result_ = nullptr;
    if (ahead_)
        std::swap(result_, ahead_);
    else if (answering_)
        result_ = readRow();
    return result_ && PQntuples(result_) > 0;
}

PgCopyText::Field PgQuerySource::at(int column) const
{
    if (copying_)
        return line_ ? fields_.at(column) : PgCopyText::Field();
    if (!result_ || PQgetisnull(result_, row_, column))
        return {};
    return {PQgetvalue(result_, row_, column), PQgetlength(result_, row_, column)};
}

unsigned PgQuerySource::typeOf(int column) const
{
    return copying_ ? copyTypes_.at(column) : PQftype(result_, column);
}

QVariant PgQuerySource::value(int field) const
{
    const int column = sources_.at(field);
    const std::optional<FieldKind> kind = kinds_.at(field);
    const auto [text, length] = at(column);
    if (!text)
        return kind ? QVariant() : QVariant(QMetaType::fromType<QString>());
    const Oid type = typeOf(column);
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
    const auto [text, length] = at(column);
    if (!text)
        return {};
    const Oid type = typeOf(column);
    switch (type) {
    case BoolType: return *text == 't' ? QByteArrayView("1") : QByteArrayView("0");
    case Float4Type:
    case Float8Type:
    case NumericType: {
        const bool numeric = type == NumericType;
        // A whole numeric (a sum of whole numbers) is whole on the files too.
        if (numeric && !QByteArrayView(text, length).contains('.'))
            return QByteArrayView(text, length);
        const double value = QByteArray::fromRawData(text, length).toDouble();
        QByteArray &real = reals_[field];
        // A number field's file column keeps reals (a currency field's, and
        // an expression, a whole one as an integer).
        const bool whole = !numeric && storedWhole(value) && kinds_.at(field) != FieldKind::Number;
        real = whole ? QByteArray::number(qlonglong(value)) : sqliteReal(value);
        return real;
    }
    case ByteaType: {
        // The bytes themselves, as the files give a blob's, not their text.
        QByteArray &bytes = reals_[field];
        bytes = PgValue::fromResult(type, text, length).toByteArray();
        return bytes;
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
