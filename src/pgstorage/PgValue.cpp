/*
 * Turns program values into the text libpq sends, and server results back into QVariants.
 * toParameter and toCopy share text() for the textual form of doubles, dates, times and logicals.
 * toParameter leaves bytes raw for the binary format, while toCopy hex-encodes them and escapes
 * COPY's special characters. fromResult picks the variant kind by the column's type number and
 * falls back to UTF-8 text.
 */
#include "pgstorage/PgValue.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <libpq-fe.h>

namespace PgValue {

namespace {

// The types of pg_type the program reads as something other than text.
enum : unsigned { Bool = 16, Bytea = 17, Int8 = 20, Int2 = 21, Int4 = 23, Float4 = 700, Float8 = 701, Date = 1082, Time = 1083,
                  Timestamp = 1114, Numeric = 1700 };

// Doubles go with 17 significant digits so the server reads back the same double. Dates, times and
// timestamps use ISO forms with milliseconds. Any other kind goes through QVariant's string
// conversion as UTF-8.
QByteArray text(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? "t" : "f";
    case QMetaType::Double:
    case QMetaType::Float: return QByteArray::number(value.toDouble(), 'g', 17);
    case QMetaType::QDate: return value.toDate().toString(Qt::ISODate).toLatin1();
    case QMetaType::QTime: return value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
    case QMetaType::QDateTime: return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
    default: return value.toString().toUtf8();
    }
}

} // namespace

QByteArray toParameter(const QVariant &value, bool *binary)
{
    *binary = value.typeId() == QMetaType::QByteArray;
    // A null or invalid value yields a null QByteArray, the NULL mark. Every other value becomes a
    // non-null array below, even when empty, so an empty string is not sent as NULL.
    if (value.isNull() || !value.isValid())
        return {};
    if (*binary) {
        const QByteArray bytes = value.toByteArray();
        return bytes.isNull() ? QByteArray("") : bytes;
    }
    const QByteArray t = text(value);
    return t.isNull() ? QByteArray("") : t;
}

QVariant fromResult(unsigned type, const char *text, int length)
{
    if (!text)
        return {};
    // fromRawData makes no copy, so raw lives only as long as libpq's text; each case below turns
    // it into a value of its own.
    const QByteArray raw = QByteArray::fromRawData(text, length);
    switch (type) {
    case Bool: return raw == "t";
    case Int2:
    case Int4:
    case Int8: return raw.toLongLong();
    case Float4:
    case Float8:
    case Numeric: return raw.toDouble();
    case Date: return QDate::fromString(QString::fromLatin1(raw), Qt::ISODate);
    case Time: return QTime::fromString(QString::fromLatin1(raw), Qt::ISODateWithMs);
    // The space between date and time becomes a T so that Qt's ISO parser accepts the server's
    // timestamp text.
    case Timestamp: return QDateTime::fromString(QString::fromLatin1(raw).replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODateWithMs);
    case Bytea: {
        size_t size = 0;
        // The text arrives in bytea's escaped form. PQunescapeBytea returns a buffer allocated by
        // libpq, which is copied into a QByteArray before PQfreemem releases it.
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &size);
        const QByteArray copy(reinterpret_cast<const char *>(bytes), qsizetype(size));
        PQfreemem(bytes);
        return copy;
    }
    default: return QString::fromUtf8(raw);
    }
}

QByteArray toCopy(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return QByteArrayLiteral("\\N");
    // Bytes go as \x plus hex digits. The loop then doubles that backslash, because COPY's text
    // format removes one level of escaping.
    const QByteArray t = value.typeId() == QMetaType::QByteArray ? "\\x" + value.toByteArray().toHex() : text(value);
    QByteArray out;
    out.reserve(t.size());
    for (const char c : t) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace PgValue
