// Table: reading the records themselves, a page of rowids at a time, from the
// table's source. A page keeps the values as the engine handed them over
// (numbers, and the bytes of texts in one buffer, see StoredValue); a value
// is made in the program's form each time it is asked for (a walk asks once),
// without a generic value of the SQL layer in between. Walking a large table
// reads every record this way.

#include "storage/Table.h"

#include "storage/DbError.h"
#include "storage/FieldCodec.h"
#include "storage/TableSource.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>

struct Table::Page
{
    StoredRows rows;
    // Where in rows.values each record of the page (in the order of the list)
    // starts; -1 for a record the table no longer has.
    QVarLengthArray<qsizetype, pageSize> records;
};

namespace {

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
QVariant storedValue(const StoredValue &value, const char *bytes)
{
    switch (value.kind) {
    case StoredValue::Integer: return qlonglong(value.integer);
    case StoredValue::Real: return value.real;
    case StoredValue::Blob: return QByteArray(bytes + value.offset, value.size);
    case StoredValue::Text: return textOf(bytes + value.offset, value.size);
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
QVariant programValue(FieldKind kind, const StoredValue &value, const char *bytes)
{
    switch (value.kind) {
    case StoredValue::Null: return QVariant();
    case StoredValue::Text:
        if (kind == FieldKind::Text || kind == FieldKind::Memo)
            return textOf(bytes + value.offset, value.size);
        if (kind == FieldKind::Date || kind == FieldKind::Time)
            if (std::optional<QVariant> quick = quickDateOrTime(kind, bytes + value.offset, value.size))
                return *quick;
        break;
    case StoredValue::Integer:
        if (kind == FieldKind::Integer || kind == FieldKind::AutoInc)
            return qlonglong(value.integer);
        if (kind == FieldKind::Number || kind == FieldKind::Currency)
            return double(value.integer);
        if (kind == FieldKind::Logical)
            return value.integer != 0;
        break;
    case StoredValue::Real:
        if (kind == FieldKind::Number || kind == FieldKind::Currency)
            return value.real;
        break;
    default: break;
    }
    return FieldCodec::fromStorage(kind, storedValue(value, bytes));
}

} // namespace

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
        auto read = std::make_shared<Page>();
        read->rows.bytes.reserve(size_t(count) * 256);
        read->rows.values.reserve(count * fields_.size());
        read->rows.rowids.reserve(count);
        source_->read(rowids_.constData() + start, count, read->rows);
        // The engine answers in its own order (SQLite's is by rowid); each
        // answer goes to its place through the page's rowids sorted
        // alongside their places.
        QVarLengthArray<std::pair<qint64, int>, pageSize> places;
        for (int i = 0; i < count; ++i)
            places.append({rowids_.at(start + i), i});
        std::sort(places.begin(), places.end());
        read->records.resize(count);
        std::fill(read->records.begin(), read->records.end(), -1);
        const int width = int(fields_.size());
        for (int r = 0; r < read->rows.rowids.size(); ++r) {
            const qint64 rowid = read->rows.rowids.at(r);
            auto at = std::lower_bound(places.begin(), places.end(), std::pair<qint64, int>(rowid, -1));
            // A list may name a rowid twice only if it was read while the
            // table changed; each place of it gets the record.
            for (; at != places.end() && at->first == rowid; ++at)
                read->records[at->second] = qsizetype(r) * width;
        }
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
    return at < 0 ? QVariant() : programValue(fields_.at(field).kind, values.rows.values.at(at + field), values.rows.bytes.data());
}

QVariantList Table::fetchRow(qint64 rowid) const
{
    StoredRows read;
    source_->read(&rowid, 1, read);
    QVariantList record;
    if (read.rowids.isEmpty())
        return record;
    for (int i = 0; i < fields_.size(); ++i)
        record.append(programValue(fields_.at(i).kind, read.values.at(i), read.bytes.data()));
    return record;
}
