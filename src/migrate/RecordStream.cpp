/*
 * Frames the pipe between the reading child and the parent. Each frame is one kind byte, a
 * little-endian 32-bit payload length, then the payload. A header payload holds the code page,
 * record count, field count and each field's type, length and name. A record payload holds one
 * value per field: a 0 tag for null, or a 1 tag with a 32-bit size and the bytes. The writers
 * (frame, headerPayload, appendValue, appendNull) and the parsers (Reader::next, parseHeader,
 * parseRecord) must agree on this layout, and parsing throws StreamError on anything that does not
 * fit it.
 */
#include "RecordStream.h"

#include <cstring>

namespace RecordStream {

namespace {

// Least significant byte first; for example 0x01020304 is written as 04 03 02 01.
void putU32(QByteArray &out, quint32 v)
{
    const char bytes[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char((v >> 24) & 0xff)};
    out.append(bytes, 4);
}

void putU16(QByteArray &out, quint16 v)
{
    const char bytes[2] = {char(v & 0xff), char(v >> 8)};
    out.append(bytes, 2);
}

// Reads from a payload, never past its end.
class Cursor
{
public:
    // Holds a reference, so the payload must outlive the cursor.
    explicit Cursor(const QByteArray &bytes) : bytes_(bytes) {}
    const char *take(qsizetype count)
    {
        // A negative count, or one larger than what is left, throws instead of reading past the
        // end.
        if (count < 0 || bytes_.size() - at_ < count)
            throw StreamError{QStringLiteral("dados truncados")};
        const char *p = bytes_.constData() + at_;
        at_ += count;
        return p;
    }
    quint32 u32()
    {
        const auto *p = reinterpret_cast<const unsigned char *>(take(4));
        return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    }
    quint16 u16()
    {
        const auto *p = reinterpret_cast<const unsigned char *>(take(2));
        return quint16(p[0] | p[1] << 8);
    }
    quint8 u8() { return quint8(*take(1)); }
    bool atEnd() const { return at_ == bytes_.size(); }

private:
    const QByteArray &bytes_;
    qsizetype at_ = 0;
};

} // namespace

// For example a 3-byte payload becomes 8 bytes: the kind, 03 00 00 00, then the payload.
QByteArray frame(Kind kind, const QByteArray &payload)
{
    QByteArray out;
    out.reserve(payload.size() + 5);
    out.append(char(kind));
    putU32(out, quint32(payload.size()));
    out.append(payload);
    return out;
}

// Each count is cut to its stored width: 16 bits for code page and length, 32 for records, 8 for
// field count and name size. Callers must keep names and field counts within those widths.
QByteArray headerPayload(const TableHeader &header)
{
    QByteArray out;
    putU16(out, quint16(header.codePage));
    putU32(out, quint32(header.records));
    out.append(char(header.fields.size()));
    for (const Field &field : header.fields) {
        out.append(char(field.type));
        putU16(out, quint16(field.length));
        out.append(char(field.name.size()));
        out.append(field.name);
    }
    return out;
}

void appendValue(QByteArray &payload, const char *data, quint32 size)
{
    payload.append(char(1));
    putU32(payload, size);
    payload.append(data, size);
}

void appendNull(QByteArray &payload) { payload.append(char(0)); }

// Reads fields in the order headerPayload writes them; a header with no fields, or with bytes left
// over, is refused.
TableHeader parseHeader(const QByteArray &payload)
{
    Cursor in(payload);
    TableHeader header;
    header.codePage = in.u16();
    header.records = in.u32();
    const int count = in.u8();
    if (count == 0)
        throw StreamError{QStringLiteral("tabela sem campos")};
    for (int i = 0; i < count; ++i) {
        Field field;
        field.type = in.u8();
        field.length = in.u16();
        const int nameSize = in.u8();
        field.name = QByteArray(in.take(nameSize), nameSize);
        // A field name is printable ASCII in any table this format keeps.
        if (field.name.isEmpty())
            throw StreamError{QStringLiteral("campo %1 sem nome").arg(i + 1)};
        for (char c : std::as_const(field.name))
            if (uchar(c) < 0x20 || uchar(c) > 0x7e)
                throw StreamError{QStringLiteral("nome de campo ilegível")};
        header.fields << field;
    }
    if (!in.atEnd())
        throw StreamError{QStringLiteral("cabeçalho com sobra")};
    return header;
}

// values is resized to fieldCount and every slot is set, so a reused Values never keeps a value
// from an earlier record.
void parseRecord(const QByteArray &payload, int fieldCount, Values &values)
{
    Cursor in(payload);
    values.resize(fieldCount);
    for (int i = 0; i < fieldCount; ++i) {
        const quint8 tag = in.u8();
        if (tag == 0) {
            values[i].reset();
            continue;
        }
        if (tag != 1)
            throw StreamError{QStringLiteral("registro malformado")};
        const quint32 size = in.u32();
        values[i] = QByteArray(in.take(qsizetype(size)), qsizetype(size));
    }
    if (!in.atEnd())
        throw StreamError{QStringLiteral("registro com sobra")};
}

// Returns false, with at_ unchanged, while the buffer lacks a whole frame, so the next feed can
// complete it. The kind and size are checked from the first 5 bytes, before the payload arrives,
// so a bad or oversized frame is refused early.
bool Reader::next(Kind *kind, QByteArray *payload)
{
    const qsizetype available = buffer_.size() - at_;
    if (available < 5)
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(buffer_.constData() + at_);
    const char k = char(p[0]);
    if (k != Header && k != Record && k != Failure && k != End)
        throw StreamError{QStringLiteral("quadro desconhecido")};
    const quint32 size = quint32(p[1]) | quint32(p[2]) << 8 | quint32(p[3]) << 16 | quint32(p[4]) << 24;
    if (size > MaxFrame)
        throw StreamError{QStringLiteral("quadro grande demais")};
    if (available - 5 < qsizetype(size))
        return false;
    *kind = Kind(k);
    *payload = buffer_.mid(at_ + 5, size);
    at_ += 5 + size;
    // Drop what was read once it is most of the buffer, so a long table
    // keeps the buffer small.
    if (at_ > 1 << 20 && at_ * 2 > buffer_.size()) {
        buffer_.remove(0, at_);
        at_ = 0;
    }
    return true;
}

} // namespace RecordStream
