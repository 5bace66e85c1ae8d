// Table: reading the records themselves, a page of rowids at a time, straight
// through SQLite's own calls. Walking a large table reads every record this
// way, so each value is made once, in the program's form, without a generic
// value of the SQL layer in between.

#include "storage/Table.h"

#include "storage/DbError.h"
#include "storage/FieldCodec.h"
#include "storage/SqlConnection.h"
#include "storage/SqlText.h"

#include <sqlite3.h>

#include <QVarLengthArray>

#include <algorithm>

namespace {

const QVariantList &emptyRow()
{
    static const QVariantList row;
    return row;
}

// The column as the SQL layer would hand it over: by its storage class.
QVariant storedValue(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL: return QVariant();
    case SQLITE_INTEGER: return qlonglong(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT: return sqlite3_column_double(statement, column);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)), sqlite3_column_bytes(statement, column));
    default: break;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

// Two-digit groups of an ISO date or time: digits at the given places and the
// separator everywhere else; -1 when text is not exactly that shape.
int digitsAt(const char *text, int from, int count)
{
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Dates ("yyyy-MM-dd") and times ("HH:mm:ss") as this program stores them,
// read without the general date parser, which costs more than the rest of a
// record. Anything else goes through FieldCodec as before.
std::optional<QVariant> quickDateOrTime(FieldKind kind, sqlite3_stmt *statement, int column)
{
    const int bytes = sqlite3_column_bytes(statement, column);
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    if (kind == FieldKind::Date && bytes == 10 && text[4] == '-' && text[7] == '-') {
        const int y = digitsAt(text, 0, 4), m = digitsAt(text, 5, 2), d = digitsAt(text, 8, 2);
        if (y >= 0 && m >= 0 && d >= 0)
            return QVariant(QDate(y, m, d));
    } else if (kind == FieldKind::Time && bytes == 8 && text[2] == ':' && text[5] == ':') {
        const int h = digitsAt(text, 0, 2), m = digitsAt(text, 3, 2), s = digitsAt(text, 6, 2);
        if (h >= 0 && m >= 0 && s >= 0)
            return QVariant(QTime(h, m, s));
    }
    return std::nullopt;
}

// FieldCodec::fromStorage of the column, taking the usual storage class of
// each kind the short way.
QVariant programValue(FieldKind kind, sqlite3_stmt *statement, int column)
{
    const int type = sqlite3_column_type(statement, column);
    if (type == SQLITE_NULL)
        return QVariant();
    switch (kind) {
    case FieldKind::Text:
    case FieldKind::Memo:
        if (type == SQLITE_TEXT)
            return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                                     sqlite3_column_bytes(statement, column));
        break;
    case FieldKind::Integer:
    case FieldKind::AutoInc:
        if (type == SQLITE_INTEGER)
            return qlonglong(sqlite3_column_int64(statement, column));
        break;
    case FieldKind::Number:
    case FieldKind::Currency:
        if (type == SQLITE_FLOAT || type == SQLITE_INTEGER)
            return sqlite3_column_double(statement, column);
        break;
    case FieldKind::Date:
    case FieldKind::Time:
        if (type == SQLITE_TEXT)
            if (std::optional<QVariant> value = quickDateOrTime(kind, statement, column))
                return *value;
        break;
    case FieldKind::Logical:
        if (type == SQLITE_INTEGER)
            return sqlite3_column_int64(statement, column) != 0;
        break;
    default: break;
    }
    return FieldCodec::fromStorage(kind, storedValue(statement, column));
}

} // namespace

void Table::StatementDeleter::operator()(sqlite3_stmt *statement) const
{
    sqlite3_finalize(statement);
}

void Table::prepareReads()
{
    QStringList selected{QStringLiteral("rowid")};
    for (const FieldDef &field : fields_)
        selected << SqlText::quote(field.name);
    QStringList marks;
    for (int i = 0; i < pageSize; ++i)
        marks << QStringLiteral("?");
    const QString columns = selected.join(QLatin1String(", "));
    pageStatement_ = prepareRead(QStringLiteral("SELECT %1 FROM %2 WHERE rowid IN (%3)").arg(columns, sqlName_, marks.join(QLatin1Char(','))));
    rowStatement_ = prepareRead(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(columns, sqlName_));
}

Table::Statement Table::prepareRead(const QString &sql) const
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v3(db_->handle(), text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        Statement failed(statement);
        readFailure(sql);
    }
    return Statement(statement);
}

void Table::readFailure(const QString &sql) const
{
    throw DbError(QStringLiteral("%1 (arquivo %2)\nSQL: %3").arg(QString::fromUtf8(sqlite3_errmsg(db_->handle())), path_, sql));
}

// Steps statement (bound already) over its rows, handing each to take with
// the row's values from column 1 on; the statement is reset in every case, so
// no read of the file stays open between calls.
template<typename Take>
void Table::readRows(sqlite3_stmt *statement, Take take) const
{
    struct Reset
    {
        sqlite3_stmt *statement;
        ~Reset() { sqlite3_reset(statement); }
    } reset{statement};
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        QVariantList values;
        values.reserve(fields_.size());
        for (int i = 0; i < fields_.size(); ++i)
            values.append(programValue(fields_.at(i).kind, statement, i + 1));
        take(sqlite3_column_int64(statement, 0), std::move(values));
    }
    if (rc != SQLITE_DONE)
        readFailure(QString::fromUtf8(sqlite3_sql(statement)));
}

void Table::dropCache() const
{
    pages_.clear();
}

const QVariantList &Table::row(int pos) const
{
    if (pos < 0 || pos >= rowids_.size())
        return emptyRow();
    const int page = pos / pageSize;
    auto found = pages_.constFind(page);
    if (found == pages_.constEnd()) {
        if (pages_.size() >= cachedRows / pageSize)
            dropCache();
        const int start = page * pageSize;
        const int count = qMin(pageSize, int(rowids_.size()) - start);
        sqlite3_stmt *statement = pageStatement_.get();
        // SQLite answers in rowid order; each answer goes to its place through
        // the page's rowids sorted alongside their places.
        QVarLengthArray<std::pair<qint64, int>, pageSize> places;
        for (int i = 0; i < pageSize; ++i) {
            const int at = start + qMin(i, count - 1);
            sqlite3_bind_int64(statement, i + 1, rowids_.at(at));
            if (i < count)
                places.append({rowids_.at(at), i});
        }
        std::sort(places.begin(), places.end());
        QVector<QVariantList> rows(count);
        int next = 0;
        readRows(statement, [&](qint64 rowid, QVariantList values) {
            while (next < places.size() && places.at(next).first < rowid)
                ++next;
            // A list may name a rowid twice only if it was read while the
            // file changed; each place of it gets the record.
            for (int i = next; i < places.size() && places.at(i).first == rowid; ++i)
                rows[places.at(i).second] = values;
        });
        found = pages_.insert(page, rows);
    }
    return found->at(pos - page * pageSize);
}

QVariantList Table::fetchRow(qint64 rowid) const
{
    sqlite3_stmt *statement = rowStatement_.get();
    sqlite3_bind_int64(statement, 1, rowid);
    QVariantList record;
    readRows(statement, [&](qint64, QVariantList values) { record = std::move(values); });
    return record;
}
