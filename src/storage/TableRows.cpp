// Table: reading the records themselves, a page of rowids at a time, straight
// through SQLite's own calls. A page keeps the values as SQLite handed them
// over (numbers, and the bytes of texts in one buffer); a value is made in the
// program's form each time it is asked for (a walk asks once), without a
// generic value of the SQL layer in between. Walking a large table reads
// every record this way.

#include "storage/Table.h"

#include "storage/DbError.h"
#include "storage/FieldCodec.h"
#include "storage/SqlConnection.h"
#include "storage/SqlText.h"

#include <sqlite3.h>

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// One value of a page as SQLite stored it: a number, or the place of its
// bytes (text or blob) in the page's buffer.
struct Stored
{
    int type = SQLITE_NULL;
    int size = 0;
    qsizetype offset = 0;
    qint64 integer = 0;
    double real = 0;
};

} // namespace

struct Table::Page
{
    std::vector<char> bytes;
    // fields_.size() values a record, in the order SQLite answered.
    QVector<Stored> values;
    // Where in values each record of the page (in the order of the list)
    // starts; -1 for a record the file no longer has.
    QVarLengthArray<qsizetype, pageSize> records;
};

namespace {

void keep(sqlite3_stmt *statement, int column, std::vector<char> &bytes, Stored &value)
{
    // One call into the statement a column; the value's own calls are cheaper.
    sqlite3_value *stored = sqlite3_column_value(statement, column);
    value.type = sqlite3_value_type(stored);
    switch (value.type) {
    case SQLITE_INTEGER: value.integer = sqlite3_value_int64(stored); break;
    case SQLITE_FLOAT: value.real = sqlite3_value_double(stored); break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const void *data = value.type == SQLITE_TEXT ? static_cast<const void *>(sqlite3_value_text(stored)) : sqlite3_value_blob(stored);
        value.size = sqlite3_value_bytes(stored);
        value.offset = qsizetype(bytes.size());
        const auto *from = static_cast<const char *>(data);
        bytes.insert(bytes.end(), from, from + value.size);
        break;
    }
    default: break;
    }
}

// Stored texts are mostly plain ASCII, which Latin-1 reads the same, and faster.
QString textOf(const char *data, int size)
{
    quint64 high = 0;
    int i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, 8);
        high |= word;
    }
    for (; i < size; ++i)
        high |= static_cast<unsigned char>(data[i]);
    return (high & 0x8080808080808080ULL) == 0 ? QString::fromLatin1(data, size) : QString::fromUtf8(data, size);
}

// The value as the SQL layer would hand it over: by its storage class.
QVariant storedValue(const Stored &value, const char *bytes)
{
    switch (value.type) {
    case SQLITE_INTEGER: return qlonglong(value.integer);
    case SQLITE_FLOAT: return value.real;
    case SQLITE_BLOB: return QByteArray(bytes + value.offset, value.size);
    case SQLITE_TEXT: return textOf(bytes + value.offset, value.size);
    default: return QVariant();
    }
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
std::optional<QVariant> quickDateOrTime(FieldKind kind, const char *text, int bytes)
{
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

// FieldCodec::fromStorage of the value, taking the usual storage class of
// each kind the short way.
QVariant programValue(FieldKind kind, const Stored &value, const char *bytes)
{
    switch (value.type) {
    case SQLITE_NULL: return QVariant();
    case SQLITE_TEXT:
        if (kind == FieldKind::Text || kind == FieldKind::Memo)
            return textOf(bytes + value.offset, value.size);
        if (kind == FieldKind::Date || kind == FieldKind::Time)
            if (std::optional<QVariant> quick = quickDateOrTime(kind, bytes + value.offset, value.size))
                return *quick;
        break;
    case SQLITE_INTEGER:
        if (kind == FieldKind::Integer || kind == FieldKind::AutoInc)
            return qlonglong(value.integer);
        if (kind == FieldKind::Number || kind == FieldKind::Currency)
            return double(value.integer);
        if (kind == FieldKind::Logical)
            return value.integer != 0;
        break;
    case SQLITE_FLOAT:
        if (kind == FieldKind::Number || kind == FieldKind::Currency)
            return value.real;
        break;
    default: break;
    }
    return FieldCodec::fromStorage(kind, storedValue(value, bytes));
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

// Steps statement (bound already) over its rows, keeping each row's values
// from column 1 on at the end of page and handing take the rowid and the
// place of that record; the statement is reset in every case, so no read of
// the file stays open between calls.
template<typename Take>
void Table::readRows(sqlite3_stmt *statement, Page &page, Take take) const
{
    struct Reset
    {
        sqlite3_stmt *statement;
        ~Reset() { sqlite3_reset(statement); }
    } reset{statement};
    const int count = int(fields_.size());
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const qsizetype at = page.values.size();
        page.values.resize(at + count);
        for (int i = 0; i < count; ++i)
            keep(statement, i + 1, page.bytes, page.values[at + i]);
        take(sqlite3_column_int64(statement, 0), at);
    }
    if (rc != SQLITE_DONE)
        readFailure(QString::fromUtf8(sqlite3_sql(statement)));
}

void Table::dropCache() const
{
    currentPageIndex_ = -1;
    currentPage_ = nullptr;
    pages_.clear();
}

const Table::Page &Table::page(int index) const
{
    if (index == currentPageIndex_)
        return *currentPage_;
    auto found = pages_.constFind(index);
    if (found == pages_.constEnd()) {
        if (pages_.size() >= cachedRows / pageSize)
            dropCache();
        const int start = index * pageSize;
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
        auto read = std::make_shared<Page>();
        read->bytes.reserve(size_t(count) * 256);
        read->values.reserve(count * fields_.size());
        read->records.resize(count);
        std::fill(read->records.begin(), read->records.end(), -1);
        int next = 0;
        readRows(statement, *read, [&](qint64 rowid, qsizetype at) {
            while (next < places.size() && places.at(next).first < rowid)
                ++next;
            // A list may name a rowid twice only if it was read while the
            // file changed; each place of it gets the record.
            for (int i = next; i < places.size() && places.at(i).first == rowid; ++i)
                read->records[places.at(i).second] = at;
        });
        std::shared_ptr<const Page> page = std::move(read);
        found = pages_.insert(index, std::move(page));
    }
    currentPageIndex_ = index;
    currentPage_ = found->get();
    return *currentPage_;
}

QVariant Table::cell(int pos, int field) const
{
    if (pos < 0 || pos >= rowids_.size() || field < 0 || field >= fields_.size())
        return QVariant();
    const Page &values = page(pos / pageSize);
    const qsizetype at = values.records[pos % pageSize];
    return at < 0 ? QVariant() : programValue(fields_.at(field).kind, values.values.at(at + field), values.bytes.data());
}

QVariantList Table::fetchRow(qint64 rowid) const
{
    sqlite3_stmt *statement = rowStatement_.get();
    sqlite3_bind_int64(statement, 1, rowid);
    Page read;
    QVariantList record;
    readRows(statement, read, [&](qint64, qsizetype at) {
        record.clear();
        for (int i = 0; i < fields_.size(); ++i)
            record.append(programValue(fields_.at(i).kind, read.values.at(at + i), read.bytes.data()));
    });
    return record;
}
