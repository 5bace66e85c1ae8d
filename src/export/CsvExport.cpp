#include "export/CsvExport.h"

#include "core/Cp1252.h"
#include "export/CsvCell.h"
#include "printing/AsideFile.h"
#include "storage/DbError.h"
#include "storage/DisplayFormat.h"
#include "storage/FieldCodec.h"
#include "storage/SqlConnection.h"
#include "storage/SqlText.h"
#include "storage/Table.h"
#include "storage/TableFile.h"

#include <sqlite3.h>

#include <memory>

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

// A value of a text column as the engine holds it, without a QString when
// it is plain ASCII (names and addresses mostly are).
void putText(Block &block, sqlite3_stmt *row, int column, char16_t separator)
{
    const auto *bytes = sqlite3_column_text(row, column);
    const auto *end = bytes + sqlite3_column_bytes(row, column);
    const auto *p = bytes;
    while (p < end && *p < 0x80)
        ++p;
    if (p == end) {
        block.cell(bytes, end, separator, true);
    } else { // as the SQL layer reads text: the engine's own UTF-16
        const auto *units = static_cast<const char16_t *>(sqlite3_column_text16(row, column));
        block.cell(units, units + sqlite3_column_bytes16(row, column) / 2, separator, true);
    }
}

// A stored value as the SQL layer hands it over.
QVariant stored(sqlite3_stmt *row, int column)
{
    switch (sqlite3_column_type(row, column)) {
    case SQLITE_NULL: return QVariant();
    case SQLITE_INTEGER: return qlonglong(sqlite3_column_int64(row, column));
    case SQLITE_FLOAT: return sqlite3_column_double(row, column);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(row, column)), sqlite3_column_bytes(row, column));
    default:
        return QString(static_cast<const QChar *>(sqlite3_column_text16(row, column)), sqlite3_column_bytes16(row, column) / 2);
    }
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
    const QString tablePath = TableFile::path(centralDir, QStringLiteral("TbCli"));
    const TableDef def = TableFile::readDefinition(tablePath);
    SqlConnection db(tablePath, SqlConnection::Mode::ReadOnly);
    return db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(SqlText::quote(def.name))).toLongLong();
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
    const TableDef def = TableFile::readDefinition(tablePath);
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
        selected << SqlText::quote(found->name);
    }
    QString code;
    for (const FieldDef &c : def.fields)
        if (c.name.compare(QLatin1String("cod_cli"), Qt::CaseInsensitive) == 0)
            code = SqlText::quote(c.name);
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

    SqlConnection db(tablePath, SqlConnection::Mode::ReadOnly);
    const qint64 total = db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(SqlText::quote(def.name))).toLongLong();
    const QString sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY %3, rowid")
                            .arg(selected.isEmpty() ? QStringLiteral("1") : selected.join(QLatin1String(", ")),
                                 SqlText::quote(def.name), code);
    // Read straight from SQLite: the SQL layer's value objects and UTF-16
    // copies per field cost more than the rest of the export.
    sqlite3 *const handle = db.handle();
    const auto engineFailure = [&] {
        file.close();
        throw DbError(QStringLiteral("%1 (arquivo %2)\nSQL: %3").arg(QString::fromUtf8(sqlite3_errmsg(handle)), tablePath, sql));
    };
    sqlite3_stmt *prepared = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &prepared, nullptr) != SQLITE_OK)
        engineFailure();
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> row(prepared, sqlite3_finalize);
    qint64 done = 0;
    int rc;
    while ((rc = sqlite3_step(prepared)) == SQLITE_ROW) {
        for (int i = 0; i < columns.size(); ++i) {
            const int type = sqlite3_column_type(prepared, i);
            if (ways[i] == Way::Text && type == SQLITE_TEXT) {
                putText(block, prepared, i, sep);
            } else if (ways[i] == Way::Digits && type == SQLITE_INTEGER) {
                const auto *digits = sqlite3_column_text(prepared, i);
                block.cell(digits, digits + sqlite3_column_bytes(prepared, i), sep, false);
            } else {
                const QVariant value = stored(prepared, i);
                block.cell(value.isNull() ? QString()
                                          : DisplayFormat::text(FieldCodec::fromStorage(columns[i].kind, value), columns[i].kind, formats[i]),
                           sep, ways[i] == Way::Text);
            }
        }
        block.endLine();
        if (block.full() && !block.put(file))
            return failed(Status::WriteFailed);
        ++done;
        if (progress && done % progressEvery == 0 && !progress(done, total))
            return failed(Status::Cancelled);
    }
    // A read failure ends the rows too: a shorter file is no success.
    if (rc != SQLITE_DONE)
        engineFailure();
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
