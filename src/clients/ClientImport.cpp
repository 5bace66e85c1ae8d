#include "clients/ClientImport.h"

#include "clients/ClientFields.h"
#include "clients/ClientRecord.h"
#include "clients/ClientStore.h"
#include "core/Cp1252.h"

#include <QFile>
#include <QList>

namespace ClientImport {

namespace {

// RFC 4180 records read from a file a block at a time. Quotes, separators
// and line ends are ASCII, which mean themselves in UTF-8 and cp1252 alike,
// so records are split on bytes and decoded afterwards.
class CsvReader
{
public:
    explicit CsvReader(QFile &file) : file_(file) {}

    void setSeparator(char separator) { separator_ = separator; }
    bool failed() const { return failed_; }
    // The line on which the record last read starts (1-based).
    int recordLine() const { return recordLine_; }

    // The next record's fields; false at the end of the file.
    bool next(QList<QByteArray> &fields)
    {
        fields.clear();
        if (!fill())
            return false;
        recordLine_ = line_;
        QByteArray field;
        bool quoted = false;
        bool wasQuoted = false;
        for (;;) {
            if (!fill()) {
                fields << field;
                return true;
            }
            const char c = buffer_.at(pos_++);
            if (quoted) {
                if (c == '"') {
                    if (!fill() || buffer_.at(pos_) != '"') {
                        quoted = false;
                        continue;
                    }
                    ++pos_;
                    field += '"';
                    continue;
                }
                if (c == '\n')
                    ++line_;
                field += c;
                continue;
            }
            if (c == '"' && field.isEmpty() && !wasQuoted) {
                quoted = wasQuoted = true;
            } else if (c == separator_) {
                fields << field;
                field.clear();
                wasQuoted = false;
            } else if (c == '\n') {
                ++line_;
                if (field.endsWith('\r'))
                    field.chop(1);
                fields << field;
                return true;
            } else {
                field += c;
            }
        }
    }

    // The first line's bytes, to tell the separator, without consuming them.
    QByteArray peekLine()
    {
        while (fill() && !buffer_.contains('\n') && !atEnd_)
            more();
        const qsizetype end = buffer_.indexOf('\n', pos_);
        return buffer_.mid(pos_, end < 0 ? -1 : end - pos_);
    }

    void skipBom()
    {
        if (fill() && buffer_.mid(pos_, 3) == QByteArray("\xEF\xBB\xBF"))
            pos_ += 3;
    }

private:
    // True while bytes remain.
    bool fill()
    {
        if (pos_ < buffer_.size())
            return true;
        buffer_.clear();
        pos_ = 0;
        if (atEnd_)
            return false;
        more();
        return pos_ < buffer_.size();
    }
    void more()
    {
        if (pos_ > 0) {
            buffer_.remove(0, pos_);
            pos_ = 0;
        }
        const QByteArray block = file_.read(64 * 1024);
        if (block.isEmpty()) {
            atEnd_ = true;
            if (file_.error() != QFileDevice::NoError)
                failed_ = true;
        }
        buffer_ += block;
    }

    QFile &file_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    bool atEnd_ = false;
    bool failed_ = false;
    char separator_ = ';';
    int line_ = 1;
    int recordLine_ = 1;
};

QStringList decode(const QList<QByteArray> &fields)
{
    QByteArray all;
    for (const QByteArray &f : fields)
        all += f;
    const bool utf8 = Cp1252::isUtf8(all);
    QStringList out;
    for (const QByteArray &f : fields)
        out << (utf8 ? QString::fromUtf8(f) : Cp1252::decode(f));
    return out;
}

char separatorOf(const QByteArray &header)
{
    int semicolons = 0;
    int commas = 0;
    bool quoted = false;
    for (const char c : header) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == ';')
            ++semicolons;
        else if (!quoted && c == ',')
            ++commas;
    }
    return commas > semicolons ? ',' : ';';
}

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
    case R::NotFound: return QStringLiteral("Cliente não encontrado !");
    case R::ChangedMeanwhile: return QStringLiteral("cliente alterado por outro usuário");
    }
    return {};
}

bool blankRecord(const QList<QByteArray> &fields)
{
    return fields.size() == 1 && fields.first().trimmed().isEmpty();
}

} // namespace

Report run(const QString &path, ClientStore &store, const Callbacks &callbacks, int batchSize)
{
    Report report;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        report.status = Status::Unreadable;
        report.detail = file.errorString();
        return report;
    }
    CsvReader reader(file);
    reader.skipBom();
    reader.setSeparator(separatorOf(reader.peekLine()));
    QList<QByteArray> raw;
    if (!reader.next(raw) || blankRecord(raw)) {
        report.status = reader.failed() ? Status::Unreadable : Status::NoHeader;
        return report;
    }
    QStringList columns;
    for (const QString &name : decode(raw)) {
        const ClientFields::Field *field = ClientFields::find(name);
        if (!field || columns.contains(QString::fromLatin1(field->name))) {
            report.status = Status::UnknownColumn;
            report.detail = name.trimmed();
            return report;
        }
        columns << QString::fromLatin1(field->name);
    }
    const bool typedCodes = columns.contains(QStringLiteral("cod_cli"));

    // The rows of one batch in file order: the records to write, and the
    // rows refused before writing, so refusals are told in file order.
    struct Row
    {
        int line;
        int record; // index in batch; -1: refused with why
        QString why;
    };
    QList<ClientRecord> batch;
    QList<Row> rows;
    const auto refuse = [&](int line, const QString &why) {
        ++report.refused;
        if (callbacks.refused)
            callbacks.refused(line, why);
    };
    const auto flush = [&] {
        const QList<ClientStore::Outcome> outcomes =
            batch.isEmpty() ? QList<ClientStore::Outcome>() : store.insertBatch(batch, typedCodes, {});
        for (const Row &row : rows) {
            if (row.record < 0)
                refuse(row.line, row.why);
            else if (outcomes[row.record].result == ClientStore::Result::Written)
                ++report.imported;
            else
                refuse(row.line, reason(outcomes[row.record]));
        }
        batch.clear();
        rows.clear();
        if (callbacks.progress)
            callbacks.progress(report.rows);
    };
    while (reader.next(raw)) {
        if (blankRecord(raw))
            continue;
        ++report.rows;
        const int line = reader.recordLine();
        if (raw.size() != columns.size()) {
            rows << Row{line, -1, QStringLiteral("%1 colunas, o cabeçalho tem %2").arg(raw.size()).arg(columns.size())};
        } else {
            const QStringList values = decode(raw);
            ClientRecord record;
            for (qsizetype i = 0; i < columns.size(); ++i)
                record.set(columns[i], values[i]);
            record.normalise();
            if (const ClientRecord::Problem problem = record.check()) {
                rows << Row{line, -1, problem.message};
            } else {
                rows << Row{line, int(batch.size()), QString()};
                batch << record;
            }
        }
        if (rows.size() >= batchSize)
            flush();
    }
    if (!rows.isEmpty())
        flush();
    if (reader.failed()) {
        report.status = Status::Unreadable;
        report.detail = file.errorString();
    } else if (report.rows == 0) {
        report.status = Status::NoRows;
    }
    return report;
}

} // namespace ClientImport
