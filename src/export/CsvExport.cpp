#include "export/CsvExport.h"

#include "core/Cp1252.h"
#include "export/CsvCell.h"
#include "printing/AsideFile.h"
#include "storage/DbError.h"
#include "storage/DisplayFormat.h"
#include "storage/Query.h"
#include "storage/SqlText.h"
#include "storage/Table.h"
#include "storage/TableFile.h"

#include <QStringDecoder>
#include <QVarLengthArray>

namespace CsvExport {

namespace {

// The file's bytes, handed to it in large blocks.
class Block
{
public:
    static constexpr qsizetype size = 256 * 1024;
    Block() { bytes_.reserve(2 * size); }

    // Puts the cell and its separator in code page 1252; the units are
    // UTF-16, or bytes below 0x80 (the same characters).
    template <class Unit>
    void cell(const Unit *begin, const Unit *end, char16_t separator, bool textColumn)
    {
        const qsizetype at = bytes_.size();
        bytes_.resize(at + CsvCell::room(end - begin) + 1);
        char *p = bytes_.data() + at;
        const char *const cp1252 = CsvCell::cp1252();
        CsvCell::write(begin, end, separator, textColumn, [&p, cp1252](char16_t u) { *p++ = cp1252[u]; });
        *p++ = cp1252[separator];
        bytes_.resize(p - bytes_.constData());
    }
    void cell(const QString &text, char16_t separator, bool textColumn)
    {
        cell(text.utf16(), text.utf16() + text.size(), separator, textColumn);
    }
    void endLine() { bytes_.append("\r\n", 2); }
    bool full() const { return bytes_.size() >= size; }
    // Hands the bytes to file; false when it fails.
    bool put(AsideFile &file)
    {
        const bool ok = file.write(bytes_) == bytes_.size();
        bytes_.resize(0);
        return ok;
    }

private:
    QByteArray bytes_;
};

// A value of a text column as the engine holds it (UTF-8), without a
// QString when it is plain ASCII (names and addresses mostly are).
void putText(Block &block, QByteArrayView bytes, char16_t separator, QStringDecoder &decoder, QVarLengthArray<QChar, 256> &units)
{
    const auto *begin = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = begin + bytes.size();
    const auto *p = begin;
    while (p < end && *p < 0x80)
        ++p;
    if (p == end) {
        block.cell(begin, end, separator, true);
        return;
    }
    units.resize(decoder.requiredSpace(bytes.size()));
    const QChar *last = decoder.appendToBuffer(units.data(), bytes);
    decoder.resetState();
    block.cell(reinterpret_cast<const char16_t *>(units.constData()), reinterpret_cast<const char16_t *>(last), separator, true);
}

// The text of a whole number: digits after an optional minus sign.
bool isWhole(QByteArrayView text)
{
    qsizetype i = !text.isEmpty() && text.front() == '-' ? 1 : 0;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// The display format the client register gives a column.
QString formatOf(const FieldDef &f)
{
    if ((f.kind == FieldKind::Number || f.kind == FieldKind::Currency)
        && f.name.compare(QLatin1String("cod_cli"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("#,0.00");
    if (f.kind == FieldKind::Date || f.kind == FieldKind::Timestamp)
        return QStringLiteral("dd/mm/yyyy"); // four-digit years: 1935 never reads as 2035
    return {};
}

} // namespace

QString Field::item() const { return QStringLiteral("%1 - %2").arg(order, 3, 10, QLatin1Char('0')).arg(title); }

QList<Field> clientFields(const QString &tabelasDir)
{
    Table rows;
    rows.setDirectory(tabelasDir);
    rows.setTableName(QStringLiteral("TbStrD"));
    rows.open();
    rows.setIndexFieldNames(QStringLiteral("Tab_Str;Tip_Str;ord_str"));
    rows.setRange({QStringLiteral("TBCLI"), QStringLiteral("C")}, {QStringLiteral("TBCLI"), QStringLiteral("C")});
    QList<Field> fields;
    for (rows.first(); !rows.eof(); rows.next())
        fields << Field{int(rows.asInt(QStringLiteral("ord_str"))), rows.asString(QStringLiteral("Cam_Str")).trimmed(),
                        rows.asString(QStringLiteral("Des_Str")).trimmed()};
    return fields;
}

QString cell(const QString &value, QChar separator, bool textColumn)
{
    QString text;
    text.reserve(CsvCell::room(value.size()));
    CsvCell::write(value.utf16(), value.utf16() + value.size(), separator.unicode(), textColumn,
                   [&text](char16_t u) { text.append(QChar(u)); });
    return text;
}

qint64 clientCount(const QString &centralDir)
{
    Query count;
    count.setDirectory(centralDir);
    count.setSql(QStringLiteral("SELECT count(*) AS n FROM TbCli"));
    count.open();
    return count.value(0).toLongLong();
}

QString separatorProblem(QChar separator)
{
    const char16_t c = separator.unicode();
    if (separator == QLatin1Char('"') || (c < 0x20 && c != u'\t') || c == 0x7f || separator.isLetterOrNumber()
        || Cp1252::encode(QString(separator), '\0') == QByteArray(1, '\0'))
        return QStringLiteral("Separador inválido: \"%1\". Use, por exemplo, ; ou , ou uma tabulação.")
            .arg(c < 0x20 ? QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0')) : QString(separator));
    return {};
}

Result write(const QString &centralDir, const QList<Field> &fields, QChar separator, const QString &path,
             const Progress &progress)
{
    const QString tablePath = TableFile::path(centralDir, QStringLiteral("TbCli"));
    const TableDef def = TableFile::readDefinition(centralDir, QStringLiteral("TbCli"));
    QList<FieldDef> columns;
    QStringList selected;
    for (const Field &f : fields) {
        const FieldDef *found = nullptr;
        for (const FieldDef &c : def.fields)
            if (c.name.compare(f.name, Qt::CaseInsensitive) == 0)
                found = &c;
        if (!found)
            throw DbError(QStringLiteral("Campo %1 não existe na tabela de clientes %2").arg(f.name, tablePath));
        columns << *found;
        // A double-quoted name after the table's alias is a column in the
        // local SQL, whatever it holds.
        selected << QStringLiteral("c.") + SqlText::quote(found->name);
    }
    QString code;
    for (const FieldDef &c : def.fields)
        if (c.name.compare(QLatin1String("cod_cli"), Qt::CaseInsensitive) == 0)
            code = QStringLiteral("c.") + SqlText::quote(c.name);
    if (code.isEmpty())
        throw DbError(QStringLiteral("Campo cod_cli não existe na tabela de clientes %1").arg(tablePath));
    // How each column is written: a text column as the engine holds it, an
    // integer of a code column as its digits, the rest through its display format.
    enum class Way { Text, Digits, Formatted };
    QList<Way> ways;
    QStringList formats;
    for (const FieldDef &c : columns) {
        formats << formatOf(c);
        const bool integer = c.kind == FieldKind::Integer || c.kind == FieldKind::AutoInc;
        ways << (c.kind == FieldKind::Text || c.kind == FieldKind::Memo ? Way::Text
                 : integer && formats.last().isEmpty()                  ? Way::Digits
                                                                        : Way::Formatted);
    }

    Result result;
    AsideFile file(path);
    if (!file.start(false)) {
        result.status = Status::CannotCreate;
        result.error = file.errorString();
        return result;
    }
    const auto failed = [&file, &result](Status status) {
        result.status = status;
        result.error = status == Status::Cancelled ? QString() : file.errorString();
        file.close();
        return result;
    };
    const char16_t sep = separator.unicode();
    Block block;
    for (const Field &f : fields)
        block.cell(f.title, sep, true);
    block.endLine();

    qint64 total = 0;
    qint64 done = 0;
    try {
        total = clientCount(centralDir);
        // The rows in code order, those of one code as they were written.
        Query rows;
        rows.setDirectory(centralDir);
        rows.setSql(QStringLiteral("SELECT %1 FROM TbCli c ORDER BY %2, c.rowid")
                        .arg(selected.isEmpty() ? QStringLiteral("1") : selected.join(QLatin1String(", ")), code));
        rows.open();
        // Each field as the engine's bytes: value objects and UTF-16 copies
        // per field would cost more than the rest of the export.
        QStringDecoder decoder(QStringDecoder::Utf8);
        QVarLengthArray<QChar, 256> units;
        for (; !rows.eof(); rows.next()) {
            for (int i = 0; i < columns.size(); ++i) {
                const QByteArrayView text = rows.utf8(i);
                if (ways[i] == Way::Text) {
                    putText(block, text, sep, decoder, units);
                } else if (ways[i] == Way::Digits && isWhole(text)) {
                    block.cell(reinterpret_cast<const unsigned char *>(text.data()),
                               reinterpret_cast<const unsigned char *>(text.data() + text.size()), sep, false);
                } else {
                    const QVariant value = rows.value(i);
                    block.cell(value.isNull() ? QString() : DisplayFormat::text(value, columns[i].kind, formats[i]), sep,
                               ways[i] == Way::Text);
                }
            }
            block.endLine();
            if (block.full() && !block.put(file))
                return failed(Status::WriteFailed);
            ++done;
            if (progress && done % progressEvery == 0 && !progress(done, total))
                return failed(Status::Cancelled);
        }
    } catch (const DbError &) {
        // A read failure ends the rows too: a shorter file is no success.
        file.close();
        throw;
    }
    if (!block.put(file))
        return failed(Status::WriteFailed);
    if (progress && done % progressEvery != 0 && !progress(done, total))
        return failed(Status::Cancelled);
    result.clients = done;
    if (!file.finishJob()) {
        result.status = Status::WriteFailed;
        result.error = file.errorString();
    }
    return result;
}

} // namespace CsvExport
