#include "clients/ClientImport.h"

#include "clients/ClientFields.h"
#include "clients/ClientRecord.h"
#include "clients/ClientStore.h"
#include "clients/CsvReader.h"
#include "clients/CsvText.h"
#include "storage/DbError.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QSet>

#include <optional>
#include <vector>

namespace ClientImport {

namespace {

QString reason(const ClientStore::Outcome &o)
{
    using R = ClientStore::Result;
    switch (o.result) {
    case R::Written: return {};
    case R::Busy: return QStringLiteral("tabela de clientes travada por outro usuário");
    case R::CodeInvalid: return QStringLiteral("Código de cliente inválido!");
    case R::CodeTaken: return QStringLiteral("Código de cliente já existe!");
    case R::InternalCodeTaken: return QStringLiteral("Código Interno de cliente já existe!");
    case R::SupplierTaken:
        return QStringLiteral("Este fornecedor já foi associado ao cliente: %1 - %2").arg(o.otherCode).arg(o.otherName);
    case R::SupplierMissing: return QStringLiteral("Fornecedor não encontrado!");
    case R::NotFound: return QStringLiteral("Cliente não encontrado !");
    case R::ChangedMeanwhile: return QStringLiteral("cliente alterado por outro usuário");
    }
    return {};
}

bool blankRecord(const QList<QByteArray> &fields)
{
    return fields.size() == 1 && fields.first().trimmed().isEmpty();
}

// What a new client starts with in the register, for the fields a row
// leaves empty.
void newClientDefaults(ClientRecord &r, const Company &company)
{
    const auto fill = [&r](const QString &field, const QString &value) {
        if (r.text(field).trimmed().isEmpty())
            r.set(field, value);
    };
    fill(QStringLiteral("uf_cli"), company.state);
    fill(QStringLiteral("pai_cli"), QStringLiteral("BRASIL"));
    fill(QStringLiteral("jur_cli"), QStringLiteral("0"));
    if (company.withholding)
        fill(QStringLiteral("ret_cli"), QStringLiteral("N"));
}

struct Row
{
    int line = 0;
    ClientRecord record;
    QString problem; // empty: the row can be written
};

// One reading of the file: the header checked against the company, then each
// data row made into the record the register would save, or its problem.
class FilePass
{
public:
    FilePass(const QString &path, const Company &company, const QStringList &given)
        : file_(path), reader_(file_), company_(company), given_(given)
    {
    }

    // false: report's status and detail say why.
    bool start(Report &report)
    {
        if (!file_.open(QIODevice::ReadOnly)) {
            report.status = Status::Unreadable;
            report.detail = file_.errorString();
            return false;
        }
        reader_.skipBom();
        reader_.setSeparator(CsvReader::separatorOf(reader_.peekLine()));
        QList<QByteArray> raw;
        if (!reader_.next(raw) || blankRecord(raw)) {
            report.status = reader_.failed() ? Status::Unreadable : reader_.unclosedQuoteLine() ? Status::UnclosedQuote : Status::NoHeader;
            report.line = reader_.unclosedQuoteLine();
            report.detail = file_.errorString();
            return false;
        }
        const QStringList header = CsvReader::decode(raw);
        for (qsizetype i = 0; i < header.size(); ++i) {
            const QString name = i < given_.size() ? given_[i] : header[i];
            if (i < given_.size() && name.isEmpty()) { // left out
                fields_ << nullptr;
                textual_ << false;
                continue;
            }
            const ClientFields::Field *field = ClientFields::find(name);
            if (!field || columns_.contains(QString::fromLatin1(field->name))) {
                report.status = Status::UnknownColumn;
                report.detail = header[i].trimmed();
                return false;
            }
            columns_ << QString::fromLatin1(field->name);
            fields_ << field;
            textual_ << (field->kind == ClientFields::Kind::Text || field->kind == ClientFields::Kind::Memo);
        }
        typedCodes_ = columns_.contains(QStringLiteral("cod_cli"));
        report.detail = unsuited();
        if (!report.detail.isEmpty()) {
            report.status = Status::NotForCompany;
            return false;
        }
        return true;
    }

    bool typedCodes() const { return typedCodes_; }

    // How much of a row to make. The writing reads the file a second time
    // and keeps the first reading's verdict of each row: a row refused then
    // is only counted, a row accepted is made into its record without being
    // checked again. That holds because the same bytes make the same record
    // and verdict, and the writing is rolled back unless the second reading
    // has the digest of the first.
    enum class Make { Checked, Trusted, Counted };

    // The next data row (blank records skipped); false at the end. A row of
    // the wrong number of columns has its problem whatever make says.
    bool next(Row &row, Make make = Make::Checked)
    {
        QList<QByteArray> raw;
        do {
            if (!reader_.next(raw))
                return false;
        } while (blankRecord(raw));
        row.line = reader_.recordLine();
        row.record = ClientRecord();
        row.problem.clear();
        if (raw.size() != fields_.size()) {
            row.problem = QStringLiteral("%1 colunas, o cabeçalho tem %2").arg(raw.size()).arg(fields_.size());
            return true;
        }
        if (make == Make::Counted)
            return true;
        const QStringList values = CsvReader::decode(raw);
        for (qsizetype i = 0; i < fields_.size(); ++i)
            if (fields_[i])
                row.record.set(*fields_[i], textual_[i] ? CsvText::restored(values[i]) : values[i]);
        newClientDefaults(row.record, company_);
        row.record.normalise();
        if (make == Make::Trusted)
            return true;
        if (const ClientRecord::Problem problem = row.record.check())
            row.problem = problem.message;
        else if (typedCodes() && row.record.text(QStringLiteral("cod_cli")).isEmpty())
            row.problem = QStringLiteral("Código de cliente inválido!");
        else if (const int interest = int(row.record.value(QStringLiteral("jur_cli")).toLongLong());
                 interest != 0 && !company_.interestTables.contains(interest))
            row.problem = QStringLiteral("Tabela de juros não encontrada!");
        return true;
    }

    bool failed() const { return reader_.failed(); }
    int unclosedQuoteLine() const { return reader_.unclosedQuoteLine(); }
    QString error() const { return file_.errorString(); }
    QByteArray digest() const { return reader_.digest(); }

private:
    // Why the columns do not suit the company's register; empty when they do.
    QString unsuited() const
    {
        const QString company = QStringLiteral("%1").arg(company_.code, 3, 10, QLatin1Char('0'));
        if (company_.automaticCodes && typedCodes())
            return QStringLiteral("A empresa %1 numera os clientes automaticamente: retire a coluna cod_cli do arquivo.").arg(company);
        if (!company_.automaticCodes && !typedCodes())
            return QStringLiteral("A empresa %1 não numera os clientes automaticamente: o arquivo precisa da coluna cod_cli.")
                .arg(company);
        if (!company_.supplierLink && columns_.contains(QStringLiteral("for_cli")))
            return QStringLiteral("A empresa %1 não vincula clientes a fornecedores: retire a coluna for_cli do arquivo.").arg(company);
        if (!company_.withholding && columns_.contains(QStringLiteral("ret_cli")))
            return QStringLiteral("A coluna ret_cli só é gravada com o aplicativo Trade instalado: retire-a do arquivo.");
        return {};
    }

    QFile file_;
    CsvReader reader_;
    const Company &company_;
    const QStringList &given_; // the field of each column, when the caller says
    QStringList columns_; // the fields the file fills
    bool typedCodes_ = false; // columns_ holds cod_cli
    QList<const ClientFields::Field *> fields_; // of each column; null: left out
    QList<bool> textual_; // the column holds text, which an export may have neutralised (CsvText)
};

// For a check that writes nothing: what the register itself would refuse
// when the rows are written, a code, internal code or supplier another
// client holds or an earlier row of the file takes. Read without a lock, so
// a snapshot; the writing decides again under it.
class RegisterCheck
{
public:
    RegisterCheck(ClientStore &store, bool typedCodes) : store_(store), typedCodes_(typedCodes) {}

    QString problem(const ClientRecord &record)
    {
        ClientStore::Outcome o;
        const QString code = record.text(QStringLiteral("cod_cli"));
        const QString internal = record.text(QStringLiteral("cdi_cli")).trimmed();
        const int supplier = int(record.value(QStringLiteral("for_cli")).toLongLong());
        if (typedCodes_ && (codes_.contains(code) || store_.otherWith(QStringLiteral("cod_cli"), code).code != 0))
            o.result = ClientStore::Result::CodeTaken;
        else if (!internal.isEmpty()
                 && (internals_.contains(internal) || store_.otherWith(QStringLiteral("cdi_cli"), internal).code != 0))
            o.result = ClientStore::Result::InternalCodeTaken;
        else if (const ClientStore::Other other = supplier ? store_.otherWith(QStringLiteral("for_cli"), supplier) : ClientStore::Other{};
                 other.code != 0) {
            o.result = ClientStore::Result::SupplierTaken;
            o.otherCode = other.code;
            o.otherName = other.name;
        }
        if (typedCodes_)
            codes_.insert(code);
        if (!internal.isEmpty())
            internals_.insert(internal);
        return reason(o);
    }

private:
    ClientStore &store_;
    bool typedCodes_;
    QSet<QString> codes_;
    QSet<QString> internals_;
};

// An engine failure as the user reads it: the cause in Portuguese and the
// file, without the engine's English text or the statement it ran.
QString engineFailure(const DbError &e)
{
    static const struct
    {
        const char *engine;
        const char *cause;
    } causes[] = {
        {"database or disk is full", "disco cheio"},
        {"disk I/O error", "erro de leitura ou gravação no disco"},
        {"database is locked", "tabela em uso por outro computador"},
        {"attempt to write a readonly database", "sem permissão de gravação"},
        {"database disk image is malformed", "arquivo danificado"},
        {"file is not a database", "arquivo danificado"},
        {"unable to open database file", "não foi possível abrir o arquivo"},
    };
    const QString text = e.message().section(QLatin1Char('\n'), 0, 0);
    const qsizetype at = text.lastIndexOf(QLatin1String(" (arquivo "));
    const QString file = at < 0 ? QString() : text.mid(at + 10).chopped(text.endsWith(QLatin1Char(')')) ? 1 : 0);
    for (const auto &c : causes)
        if (text.contains(QLatin1String(c.engine), Qt::CaseInsensitive))
            return file.isEmpty() ? QString::fromUtf8(c.cause) : QStringLiteral("%1 (%2)").arg(QString::fromUtf8(c.cause), file);
    return text;
}

Report failed(Report report, const QString &why, Status status = Status::Failed)
{
    report.status = status;
    report.firstCode = 0;
    report.detail = why;
    report.imported = 0;
    return report;
}

} // namespace

Report run(const QString &path, ClientStore &store, const Company &company, const Callbacks &callbacks, int progressEvery,
           const Options &options)
{
    const auto cancelled = [&options] { return options.cancelled && options.cancelled(); };
    const auto tell = [&](Phase phase, int rows) {
        if (callbacks.progress && progressEvery > 0 && rows % progressEvery == 0)
            callbacks.progress(phase, rows);
    };
    Report report;
    const auto refuse = [&](int line, const QString &why) {
        ++report.refused;
        if (callbacks.refused)
            callbacks.refused(line, why);
    };

    // Checking: the whole file, nothing locked, nothing written, so other
    // computers save as usual meanwhile.
    QByteArray digest;
    bool typedCodes = false;
    int accepted = 0;
    std::vector<bool> verdicts; // of each data row: accepted; a bit a row, so memory stays flat
    {
        FilePass pass(path, company, options.columns);
        if (!pass.start(report))
            return report;
        typedCodes = pass.typedCodes();
        std::optional<RegisterCheck> registerCheck;
        if (options.checkOnly)
            registerCheck.emplace(store, typedCodes);
        Row row;
        while (pass.next(row)) {
            ++report.rows;
            if (row.problem.isEmpty() && registerCheck)
                row.problem = registerCheck->problem(row.record);
            verdicts.push_back(row.problem.isEmpty());
            if (row.problem.isEmpty())
                ++accepted;
            else
                refuse(row.line, row.problem);
            tell(Phase::Checking, report.rows);
            if (cancelled()) {
                report.status = Status::Cancelled;
                return report;
            }
        }
        if (pass.failed()) {
            report.status = Status::Unreadable;
            report.detail = pass.error();
            return report;
        }
        if (pass.unclosedQuoteLine() != 0) {
            report.status = Status::UnclosedQuote;
            report.line = pass.unclosedQuoteLine();
            report.refused = 0;
            return report;
        }
        if (report.rows == 0) {
            report.status = Status::NoRows;
            return report;
        }
        digest = pass.digest();
    }
    if (callbacks.checked)
        callbacks.checked(report);
    if (options.checkOnly || accepted == 0)
        return report;

    // Writing: the rows read again, in one transaction under the register's
    // lock. The checks against the register itself (codes, internal codes,
    // suppliers) belong inside it; a row refused there is reported and
    // skipped. The transaction is rolled back on every way out but commit().
    try {
        const QString changed = QStringLiteral("o arquivo mudou durante a importação");
        FilePass pass(path, company, options.columns);
        Report again;
        if (!pass.start(again))
            return failed(report, changed);
        const std::unique_ptr<ClientStore::Batch> batch = store.beginBatch(typedCodes);
        if (!batch->begun()) {
            ClientStore::Outcome busy;
            busy.result = ClientStore::Result::Busy;
            return failed(report, reason(busy));
        }
        int rows = 0;
        Row row;
        while (rows < report.rows && pass.next(row, verdicts[size_t(rows)] ? FilePass::Make::Trusted : FilePass::Make::Counted)) {
            if (verdicts[size_t(rows++)]) {
                if (!row.problem.isEmpty())
                    return failed(report, changed);
                const ClientStore::Outcome outcome = batch->add(row.record, {});
                if (outcome.result != ClientStore::Result::Written)
                    refuse(row.line, reason(outcome));
                else if (++report.imported == 1)
                    report.firstCode = outcome.code;
            }
            tell(Phase::Writing, rows);
            if (cancelled())
                return failed(report, {}, Status::Cancelled); // the batch rolls back
        }
        // The rest of the file read to its end, so that its digest covers it.
        const bool longer = rows == report.rows && pass.next(row, FilePass::Make::Counted);
        if (pass.failed())
            return failed(report, QStringLiteral("não foi possível ler o arquivo: %1").arg(pass.error()));
        if (rows != report.rows || longer || pass.unclosedQuoteLine() != 0 || pass.digest() != digest)
            return failed(report, changed);
        batch->commit();
    } catch (const DbError &e) {
        return failed(report, engineFailure(e));
    }
    return report;
}

} // namespace ClientImport
