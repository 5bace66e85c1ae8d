#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// What the reader of one old table sends to the migration over a pipe: frames
// of a kind byte, a 32-bit little-endian length and that many bytes. The
// child that writes them runs a library over files from outside, so the
// parent takes every frame as hostile: lengths bounded, counts checked, the
// order fixed (one header, records, one end).
namespace RecordStream {

enum Kind : char { Header = 'H', Record = 'R', Failure = 'E', End = 'Z' };

// The longest frame taken: a memo of the old format holds less.
constexpr quint32 MaxFrame = 64u << 20;
constexpr int MaxFields = 255;

struct Field
{
    QByteArray name; // as the old table spells it, ASCII
    int type = 0;    // the old format's type code (pxf…)
    int length = 0;
};

struct TableHeader
{
    int codePage = 0;
    qint64 records = 0; // as the header states it
    QList<Field> fields;
};

// A record: one value per field, nothing for an empty one. Texts and memos
// are the table's bytes in its code page; dates "yyyy-MM-dd", times
// "HH:mm:ss.zzz", timestamps "yyyy-MM-dd HH:mm:ss.zzz", numbers in C
// notation, logicals "0"/"1", binary fields their bytes.
using Values = QList<std::optional<QByteArray>>;

// Writing (the child).
QByteArray frame(Kind kind, const QByteArray &payload);
QByteArray headerPayload(const TableHeader &header);
void appendValue(QByteArray &payload, const char *data, quint32 size);
void appendNull(QByteArray &payload);

// Reading (the parent). Throws StreamError with the reason.
struct StreamError
{
    QString reason;
};
TableHeader parseHeader(const QByteArray &payload);
// Fills values (resized to fieldCount) from a record frame.
void parseRecord(const QByteArray &payload, int fieldCount, Values &values);

// Cuts whole frames off the front of a growing buffer.
class Reader
{
public:
    void feed(const char *data, qsizetype size) { buffer_.append(data, size); }
    // The next whole frame, if one is there; throws StreamError on a frame
    // that cannot be one.
    bool next(Kind *kind, QByteArray *payload);
    bool empty() const { return buffer_.size() == at_; }

private:
    QByteArray buffer_;
    qsizetype at_ = 0;
};

} // namespace RecordStream
