#include "pgstorage/PgConnection.h"

#include "pgstorage/PgCopyText.h"
#include "pgstorage/PgError.h"
#include "pgstorage/PgValue.h"

#include <libpq-fe.h>

#include <utility>
#include <vector>

namespace {

QString fromUtf8(const char *text)
{
    return QString::fromUtf8(text ? text : "").trimmed();
}

// The parameters in libpq's arrays; the texts live as long as the object.
struct Parameters
{
    explicit Parameters(const QVariantList &params)
    {
        for (const QVariant &param : params) {
            bool binary = false;
            texts.push_back(PgValue::toParameter(param, &binary));
            types.push_back(binary ? 17 : 0); // bytea, else the server infers the type
            formats.push_back(binary ? 1 : 0);
        }
        for (const QByteArray &text : texts) {
            values.push_back(text.isNull() ? nullptr : text.constData());
            lengths.push_back(int(text.size()));
        }
    }
    int count() const { return int(texts.size()); }

    std::vector<QByteArray> texts;
    std::vector<Oid> types;
    std::vector<int> formats;
    std::vector<const char *> values;
    std::vector<int> lengths;
};

} // namespace

PgResult::PgResult(pg_result *result) : result_(result, PQclear) {}

int PgResult::rows() const { return PQntuples(result_.get()); }
int PgResult::columns() const { return PQnfields(result_.get()); }
QString PgResult::columnName(int column) const { return QString::fromUtf8(PQfname(result_.get(), column)); }

QVariant PgResult::value(int row, int column) const
{
    PGresult *r = result_.get();
    if (PQgetisnull(r, row, column))
        return {};
    return PgValue::fromResult(PQftype(r, column), PQgetvalue(r, row, column), PQgetlength(r, row, column));
}

qint64 PgResult::affected() const
{
    return QByteArray(PQcmdTuples(result_.get())).toLongLong();
}

QList<QVariantList> PgResult::all() const
{
    QList<QVariantList> out;
    for (int row = 0; row < rows(); ++row) {
        QVariantList values;
        for (int column = 0; column < columns(); ++column)
            values << value(row, column);
        out << values;
    }
    return out;
}

PgConnection::PgConnection(const QString &address)
{
    const QByteArray dsn = address.trimmed().toUtf8();
    char *parseError = nullptr;
    PQconninfoOption *options = PQconninfoParse(dsn.constData(), &parseError);
    if (!options) {
        const QString why = fromUtf8(parseError);
        PQfreemem(parseError);
        throw PgError(QStringLiteral("Endereço do servidor inválido: \"%1\"\n%2").arg(address, why), {});
    }
    bool password = false;
    for (const PQconninfoOption *option = options; option->keyword; ++option)
        password = password || (qstrcmp(option->keyword, "password") == 0 && option->val && *option->val);
    PQconninfoFree(options);
    if (password)
        throw PgError(QStringLiteral("O endereço do servidor não pode conter a senha: guarde-a no arquivo ~/.pgpass "
                                     "ou no arquivo de serviços do PostgreSQL."),
                      {});
    // Before the address, so an address may set its own; a dead peer is
    // noticed after 15 s of silence plus 6 unanswered probes 5 s apart, and
    // data left unacknowledged for 50 s ends the connection. The same asked
    // of the server's side (its session options), so that the server ends a
    // dead computer's session, and with it the locks it held, as soon.
    const char *keywords[] = {"keepalives", "keepalives_idle", "keepalives_interval", "keepalives_count", "tcp_user_timeout",
                              "options", "connect_timeout", "application_name", "dbname", "client_encoding", nullptr};
    // PGOPTIONS, which a value given here would hide, has the last word.
    const QByteArray sessionOptions =
        QByteArrayLiteral("-c tcp_keepalives_idle=15 -c tcp_keepalives_interval=5 -c tcp_keepalives_count=6 -c tcp_user_timeout=50000 ")
        + qgetenv("PGOPTIONS");
    const char *values[] = {"1", "15", "5", "6", "50000", sessionOptions.constData(), "15", "remetix", dsn.constData(), "UTF8", nullptr};
    conn_ = PQconnectdbParams(keywords, values, 1);
    if (!conn_)
        throw PgError(QStringLiteral("Sem memória para conectar ao servidor."), {});
    if (PQstatus(conn_) != CONNECTION_OK) {
        const QString why = fromUtf8(PQerrorMessage(conn_));
        const QString where = server();
        PQfinish(conn_);
        conn_ = nullptr;
        throw PgError(QStringLiteral("Não foi possível conectar ao servidor %1:\n%2").arg(where, why), {});
    }
    // The server's notices ("already exists, skipping") are no failures and
    // would only clutter the output.
    PQsetNoticeProcessor(conn_, [](void *, const char *) {}, nullptr);
    configure();
}

// What the values' text forms rely on, whatever the server's defaults.
void PgConnection::configure()
{
    check(PQexec(conn_, "SET DateStyle = ISO; SET extra_float_digits = 3; SET standard_conforming_strings = on"),
          QStringLiteral("SET"));
}

bool PgConnection::lost()
{
    // Reading what has come without waiting: a server that ended the
    // session sent its farewell and closed, which libpq takes as the end.
    // Its farewell may come in one read and the end in the next.
    for (int read = 0; read < 2 && PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE && !PQisBusy(conn_);
         ++read)
        PQconsumeInput(conn_);
    return PQstatus(conn_) != CONNECTION_OK;
}

void PgConnection::reopenIfLost()
{
    // Inside a transaction its failure is the caller's; a connection busy
    // with a statement or a COPY is no idle one.
    if (transactions_ > 0 || !copy_.isEmpty())
        return;
    if (!lost())
        return;
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK)
        throw PgError(QStringLiteral("O servidor %1 está inacessível; tente de novo quando ele voltar.\n%2")
                          .arg(server(), fromUtf8(PQerrorMessage(conn_))),
                      QStringLiteral("08006"));
    configure();
    QStringList taken;
    const QSet<QPair<qint32, qint32>> held = sessionLocks_;
    for (const auto &[first, second] : held) {
        if (!exec(QStringLiteral("SELECT pg_try_advisory_lock($1::int4, $2::int4)"), {first, second}).value(0, 0).toBool()) {
            sessionLocks_.remove({first, second});
            taken << QStringLiteral("%1/%2").arg(first).arg(second);
        }
    }
    if (!taken.isEmpty())
        throw PgError(QStringLiteral("A conexão com o servidor %1 foi refeita, mas registros que este computador tinha em edição "
                                     "foram tomados por outro computador enquanto isso (%2); refaça a alteração.")
                          .arg(server(), taken.join(QStringLiteral(", "))),
                      QStringLiteral("55P03"));
}

PgConnection::~PgConnection()
{
    if (conn_)
        PQfinish(conn_);
}

QString PgConnection::server() const
{
    const QString host = fromUtf8(PQhost(conn_));
    return QStringLiteral("%1:%2/%3").arg(host.isEmpty() ? QStringLiteral("localhost") : host, fromUtf8(PQport(conn_)),
                                          fromUtf8(PQdb(conn_)));
}

PgResult PgConnection::check(pg_result *result, const QString &sql)
{
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_COPY_IN || status == PGRES_EMPTY_QUERY)
        return PgResult(result);
    const QString state = result ? fromUtf8(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QString();
    QString message = result ? fromUtf8(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)) : QString();
    if (const QString detail = result ? fromUtf8(PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL)) : QString(); !detail.isEmpty())
        message += QLatin1Char('\n') + detail;
    if (message.isEmpty())
        message = fromUtf8(PQerrorMessage(conn_));
    if (result)
        PQclear(result);
    if (PQstatus(conn_) != CONNECTION_OK)
        throw PgError(QStringLiteral("A conexão com o servidor %1 foi perdida.\n%2\nSQL:\n%3").arg(server(), message, sql),
                      state.isEmpty() ? QStringLiteral("08006") : state);
    throw PgError(QStringLiteral("Erro do servidor (SQLSTATE %1): %2\nSQL:\n%3").arg(state, message, sql), state);
}

PgResult PgConnection::exec(const QString &sql, const QVariantList &params)
{
    const Parameters p(params);
    return check(PQexecParams(conn_, sql.toUtf8().constData(), p.count(), p.types.data(), p.values.data(), p.lengths.data(),
                              p.formats.data(), 0),
                 sql);
}

void PgConnection::prepare(const QString &name, const QString &sql)
{
    check(PQprepare(conn_, name.toUtf8().constData(), sql.toUtf8().constData(), 0, nullptr), sql);
}

PgResult PgConnection::execPrepared(const QString &name, const QVariantList &params)
{
    const Parameters p(params);
    return check(PQexecPrepared(conn_, name.toUtf8().constData(), p.count(), p.values.data(), p.lengths.data(), p.formats.data(), 0),
                 name);
}

void PgConnection::sendRows(const QString &sql, const QVariantList &params)
{
    const Parameters p(params);
    if (!PQsendQueryParams(conn_, sql.toUtf8().constData(), p.count(), p.types.data(), p.values.data(), p.lengths.data(),
                           p.formats.data(), 0)
        || !PQsetSingleRowMode(conn_)) {
        while (pg_result *after = PQgetResult(conn_))
            PQclear(after);
        check(nullptr, sql);
    }
}

pg_result *PgConnection::nextRow(const QString &sql)
{
    pg_result *result = PQgetResult(conn_);
    if (!result || PQresultStatus(result) == PGRES_SINGLE_TUPLE)
        return result;
    // The end, or a failure: the answer is read to its end (no result) so
    // the connection takes statements again.
    while (pg_result *after = PQgetResult(conn_))
        PQclear(after);
    if (PQresultStatus(result) == PGRES_TUPLES_OK)
        return result;
    check(result, sql); // throws
    return nullptr;
}

PgResult PgConnection::describe(const QString &sql, const QVariantList &params)
{
    const Parameters p(params);
    check(PQprepare(conn_, "", sql.toUtf8().constData(), p.count(), p.types.data()), sql);
    return check(PQdescribePrepared(conn_, ""), sql);
}

QByteArray PgConnection::literal(const QVariant &value, unsigned type)
{
    const char *const name = PgCopyText::typeName(type);
    if (!name)
        return {};
    bool binary = false;
    QByteArray text = PgValue::toParameter(value, &binary);
    if (text.isNull())
        return QByteArrayLiteral("CAST(NULL AS ") + name + ')';
    if (binary)
        text = "\\x" + text.toHex();
    // libpq's quoting stops at a NUL, where the bound text is refused whole.
    if (text.contains('\0'))
        return {};
    char *const quoted = PQescapeLiteral(conn_, text.constData(), size_t(text.size()));
    if (!quoted)
        return {};
    const QByteArray out = QByteArrayLiteral("CAST(") + quoted + " AS " + name + ')';
    PQfreemem(quoted);
    return out;
}

void PgConnection::copyOutBegin(const QByteArray &copy, const QString &sql)
{
    if (!PQsendQuery(conn_, copy.constData()))
        check(nullptr, sql);
    pg_result *const result = PQgetResult(conn_);
    if (result && PQresultStatus(result) == PGRES_COPY_OUT) {
        PQclear(result);
        return;
    }
    // The statement failed: its answer is read to the end so the connection
    // takes statements again.
    while (pg_result *after = PQgetResult(conn_))
        PQclear(after);
    check(result, sql);
    throw PgError(QStringLiteral("O servidor não respondeu com as linhas pedidas.\nSQL:\n") + sql, {});
}

char *PgConnection::copyLine(int *length, const QString &sql)
{
    char *line = nullptr;
    *length = PQgetCopyData(conn_, &line, 0);
    if (*length > 0)
        return line;
    // The end (-1) or a failure (-2): the statement's result tells which; a
    // COPY not ended by it was cut off (a connection lost).
    pg_result *const result = PQgetResult(conn_);
    if (!result || PQresultStatus(result) == PGRES_COPY_OUT) {
        PQclear(result);
        check(nullptr, sql);
    }
    while (pg_result *after = PQgetResult(conn_))
        PQclear(after);
    check(result, sql);
    return nullptr;
}

qint64 PgConnection::copyIn(const QString &table, const QStringList &columns, const std::function<bool(QVariantList &)> &next)
{
    copyBegin(table, columns);
    QByteArray buffer;
    try {
        QVariantList row;
        while (next(row)) {
            for (int i = 0; i < row.size(); ++i) {
                if (i)
                    buffer += '\t';
                buffer += PgValue::toCopy(row.at(i));
            }
            buffer += '\n';
            if (buffer.size() >= 64 * 1024) {
                copyPut(buffer);
                buffer.clear();
            }
            row.clear();
        }
        if (!buffer.isEmpty())
            copyPut(buffer);
    } catch (...) {
        copyCancel();
        throw;
    }
    return copyEnd();
}

void PgConnection::copyBegin(const QString &table, const QStringList &columns)
{
    const QString sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(QLatin1String(", ")));
    check(PQexec(conn_, sql.toUtf8().constData()), sql);
    copy_ = sql;
}

void PgConnection::copyPut(const QByteArray &lines)
{
    if (PQputCopyData(conn_, lines.constData(), int(lines.size())) != 1)
        throw PgError(QStringLiteral("A conexão com o servidor %1 foi perdida.\n%2").arg(server(), fromUtf8(PQerrorMessage(conn_))),
                      QStringLiteral("08006"));
}

qint64 PgConnection::copyEnd()
{
    const QString sql = std::exchange(copy_, {});
    PQputCopyEnd(conn_, nullptr);
    PGresult *last = PQgetResult(conn_);
    const PgResult done = check(last, sql);
    while (PGresult *r = PQgetResult(conn_))
        PQclear(r);
    return done.affected();
}

// The server drops what it took and ends the COPY with an error.
void PgConnection::copyCancel() noexcept
{
    copy_.clear();
    PQputCopyEnd(conn_, "cancelado");
    while (PGresult *r = PQgetResult(conn_))
        PQclear(r);
}

// Inside another transaction a savepoint: the inner work joins the outer
// one, and its failure undoes only itself.
PgTransaction::PgTransaction(PgConnection &connection)
    : connection_(connection), nested_(PQtransactionStatus(connection.handle()) != PQTRANS_IDLE)
{
    connection_.exec(nested_ ? QStringLiteral("SAVEPOINT rx_nested") : QStringLiteral("BEGIN"));
    ++connection_.transactions_;
}

PgTransaction::~PgTransaction()
{
    if (!open_)
        return;
    --connection_.transactions_;
    try {
        if (nested_) {
            connection_.exec(QStringLiteral("ROLLBACK TO SAVEPOINT rx_nested"));
            connection_.exec(QStringLiteral("RELEASE SAVEPOINT rx_nested"));
        } else {
            connection_.exec(QStringLiteral("ROLLBACK"));
        }
    } catch (const DbError &) {
        // A lost connection has ended the transaction on the server already.
    }
}

void PgTransaction::commit()
{
    open_ = false;
    --connection_.transactions_;
    connection_.exec(nested_ ? QStringLiteral("RELEASE SAVEPOINT rx_nested") : QStringLiteral("COMMIT"));
}
