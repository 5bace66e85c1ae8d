/*
 * Turns the text values the reader sends for an old table into QVariants of the program's kinds.
 * The constructor records each field's type and builds a 256-entry byte table from the header's
 * code page once. After that, text() maps each byte by array lookup instead of calling iconv per
 * value. value() dispatches on the field's type and throws StreamError for any value not in the
 * form its kind is sent in.
 */
#include "OldValues.h"

// pxlib's header declares its calls without C linkage.
extern "C" {
#include <paradox.h>
}

#include <QDateTime>
#include <QLocale>

#include <iconv.h>

namespace {

using RecordStream::StreamError;

// Each byte of a single-byte code page as a character (U+FFFD where the page
// has none), made once through iconv.
bool byteTable(const QByteArray &name, std::array<QChar, 256> &chars)
{
    // UTF-16LE is chosen so each output unit maps directly to one QChar.
    iconv_t cd = iconv_open("UTF-16LE", name.constData());
    if (cd == iconv_t(-1))
        return false;
    for (int b = 0; b < 256; ++b) {
        char in = char(b);
        char16_t out[2] = {0xfffd, 0};
        char *src = &in, *dst = reinterpret_cast<char *>(out);
        size_t inLeft = 1, outLeft = sizeof out;
        // The conversion state is reset before each byte so no shift state carries from one byte
        // to the next.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // An error, or output other than exactly one UTF-16 unit (2 of the 4 buffer bytes left),
        // leaves U+FFFD for that byte.
        if (iconv(cd, &src, &inLeft, &dst, &outLeft) == size_t(-1) || outLeft != 2)
            out[0] = 0xfffd;
        chars[b] = QChar(out[0]);
    }
    iconv_close(cd);
    return true;
}

QDate isoDate(const QByteArray &b)
{
    // Only the exact ten-character yyyy-MM-dd form passes. QDate then rejects impossible days such
    // as April 31.
    if (b.size() != 10 || b[4] != '-' || b[7] != '-')
        return {};
    return QDate::fromString(QString::fromLatin1(b), QStringLiteral("yyyy-MM-dd"));
}

QTime isoTime(const QByteArray &b)
{
    // Exactly twelve characters, HH:mm:ss.zzz, as in 08:05:30.250.
    if (b.size() != 12)
        return {};
    return QTime::fromString(QString::fromLatin1(b), QStringLiteral("HH:mm:ss.zzz"));
}

} // namespace

OldValues::OldValues(const RecordStream::TableHeader &header)
{
    for (const RecordStream::Field &field : header.fields)
        types_ << field.type;
    // A table whose header names no code page was written in the program's own (1252).
    const int page = header.codePage == 0 ? 1252 : header.codePage;
    codePageName_ = QStringLiteral("cp%1").arg(page);
    // An unknown page refuses the whole table before any record is converted.
    if (!byteTable("CP" + QByteArray::number(page), chars_))
        throw StreamError{QString::fromUtf8("página de código %1 desconhecida").arg(page)};
}

QString OldValues::text(const QByteArray &bytes) const
{
    // One character per byte: the result always has as many characters as the input has bytes.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *to = out.data();
    for (char c : bytes)
        *to++ = chars_[uchar(c)];
    return out;
}

QVariant OldValues::value(int field, const QByteArray &b) const
{
    const auto bad = [&] { return StreamError{QString::fromUtf8("valor inválido no campo %1").arg(field + 1)}; };
    bool ok = true;
    switch (types_.at(field)) {
    case pxfAlpha:
    case pxfMemoBLOb:
    case pxfFmtMemoBLOb:
        // Texts and both memo kinds go through the byte table; the four binary kinds below are
        // passed through as raw bytes.
        return text(b);
    case pxfBLOb:
    case pxfOLE:
    case pxfGraphic:
    case pxfBytes:
        return b;
    case pxfDate: {
        const QDate d = isoDate(b);
        if (!d.isValid())
            throw bad();
        return d;
    }
    case pxfTime: {
        const QTime t = isoTime(b);
        if (!t.isValid())
            throw bad();
        return t;
    }
    case pxfTimestamp: {
        // A timestamp must be exactly date, space, time: 23 characters, as in 2001-02-03
        // 04:05:06.789.
        const QDate d = isoDate(b.left(10));
        const QTime t = isoTime(b.mid(11));
        if (b.size() != 23 || b[10] != ' ' || !d.isValid() || !t.isValid())
            throw bad();
        return QDateTime(d, t);
    }
    case pxfShort:
    case pxfLong:
    case pxfAutoInc: {
        // Every integer kind becomes a qlonglong; empty or non-numeric text fails toLongLong.
        const qlonglong n = b.toLongLong(&ok);
        if (!ok)
            throw bad();
        return n;
    }
    case pxfLogical:
        // Logicals accept only "0" or "1"; "true" or an empty value throws.
        if (b != "0" && b != "1")
            throw bad();
        return b == "1";
    case pxfCurrency:
    case pxfNumber:
    case pxfBCD: {
        // The C locale fixes '.' as the decimal point regardless of the user's locale. Infinities
        // and NaN are refused.
        const double d = QLocale::c().toDouble(QString::fromLatin1(b), &ok);
        if (!ok || !std::isfinite(d))
            throw bad();
        return d;
    }
    }
    // A field type this switch has no case for ends the read with its number in the reason.
    throw StreamError{QString::fromUtf8("campo %1 de tipo desconhecido (%2)").arg(field + 1).arg(types_.at(field))};
}
