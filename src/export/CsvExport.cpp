#include "export/CsvExport.h"

#include "clients/CsvText.h"
#include "core/ControlCharacters.h"
#include "core/Cp1252.h"
#include "printing/AsideFile.h"
#include "storage/DbError.h"
#include "storage/DisplayFormat.h"
#include "storage/FieldCodec.h"
#include "storage/SqlConnection.h"
#include "storage/SqlText.h"
#include "storage/Table.h"
#include "storage/TableFile.h"

#include <QSqlError>
#include <QSqlQuery>

namespace CsvExport {

namespace {

// Code page 1252 without a converter call per line: ASCII and Latin-1 are
// the same bytes; the few others go through the converter one by one.
void appendCp1252(QByteArray &out, const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
            out.append(char(u));
        else
            out.append(Cp1252::encode(QString(c)));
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
    QString text = value.trimmed();
    // Rows stored before the register refused control characters must not
    // carry a NUL or an escape into the file; line breaks and tabs stay.
    text.removeIf([](QChar c) { return ControlCharacters::isControl(c) && !ControlCharacters::isLineSpace(c); });
    const bool formula = textColumn && CsvText::needsQuote(text);
    if (formula)
        text.prepend(QLatin1Char('\''));
    const bool quoted = formula || text.contains(separator) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\r'))
        || text.contains(QLatin1Char('\n'));
    if (!quoted)
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

qint64 clientCount(const QString &centralDir)
{
    const QString tablePath = TableFile::path(centralDir, QStringLiteral("TbCli"));
    const TableDef def = TableFile::readDefinition(tablePath);
    SqlConnection db(tablePath, SqlConnection::Mode::ReadOnly);
    return db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(SqlText::quote(def.name))).toLongLong();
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
    QStringList formats;
    QList<bool> textual; // only text can be taken for a formula: "-12,50" in a number column is a number
    for (const FieldDef &c : columns) {
        formats << formatOf(c);
        textual << (c.kind == FieldKind::Text || c.kind == FieldKind::Memo);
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
    QByteArray line;
    const auto put = [&file, &line] {
        const bool ok = file.write(line) == line.size();
        line.clear();
        return ok;
    };
    const QString sep(separator);
    for (const Field &f : fields) {
        appendCp1252(line, cell(f.title, separator));
        appendCp1252(line, sep);
    }
    line.append("\r\n");
    if (!put())
        return failed(Status::WriteFailed);

    SqlConnection db(tablePath, SqlConnection::Mode::ReadOnly);
    const qint64 total = db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(SqlText::quote(def.name))).toLongLong();
    QSqlQuery q(db.database());
    q.setForwardOnly(true);
    const QString sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY %3, rowid")
                            .arg(selected.isEmpty() ? QStringLiteral("1") : selected.join(QLatin1String(", ")),
                                 SqlText::quote(def.name), code);
    if (!q.prepare(sql))
        db.fail(q.lastError(), sql);
    db.run(q);
    qint64 done = 0;
    while (q.next()) {
        for (int i = 0; i < columns.size(); ++i) {
            const QVariant stored = q.value(i);
            const QString text = stored.isNull()
                ? QString()
                : DisplayFormat::text(FieldCodec::fromStorage(columns[i].kind, stored), columns[i].kind, formats[i]);
            appendCp1252(line, cell(text, separator, textual[i]));
            appendCp1252(line, sep);
        }
        line.append("\r\n");
        if (!put())
            return failed(Status::WriteFailed);
        ++done;
        if (progress && done % progressEvery == 0 && !progress(done, total))
            return failed(Status::Cancelled);
    }
    // next() also ends at a read failure: a shorter file is no success.
    if (q.lastError().isValid()) {
        file.close();
        db.fail(q.lastError(), sql);
    }
    q.finish();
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
