#include "core/Cp1252.h"

#include <QList>
#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace {

// Runs iconv over the whole input; an unconvertible character is replaced
// (encoding) or skipped (decoding never meets one: cp1252 maps every byte
// that glibc knows).
QByteArray convert(const char *to, const char *from, const QByteArray &in, const QByteArray &replacement, int unit)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return {};
    QByteArray out;
    out.resize(in.size() * 4 + 16);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = size_t(in.size());
    char *dst = out.data();
    size_t dstLeft = size_t(out.size());
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1))
            break;
        if (errno == E2BIG) {
            const qsizetype used = dst - out.data();
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = size_t(out.size() - used);
            continue;
        }
        // EILSEQ / EINVAL: skip one input unit and put the replacement.
        const size_t skip = qMin<size_t>(size_t(unit), srcLeft);
        src += skip;
        srcLeft -= skip;
        if (dstLeft < size_t(replacement.size())) {
            const qsizetype used = dst - out.data();
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = size_t(out.size() - used);
        }
        for (char c : replacement) {
            *dst++ = c;
            --dstLeft;
        }
    }
    iconv_close(cd);
    out.resize(dst - out.data());
    return out;
}

} // namespace

namespace Cp1252 {

QString decode(const QByteArray &bytes)
{
    const QByteArray utf8 = convert("UTF-8", "CP1252", bytes, QByteArrayLiteral("?"), 1);
    return QString::fromUtf8(utf8);
}

namespace {

// The code page's byte of each character from U+0080 on that it has, read once
// from glibc's own table by decoding the 128 upper bytes: encoding then costs
// one lookup a character, where iconv pays dearly for every character it must
// skip (a text of foreign script took seconds).
struct Upper
{
    QList<std::pair<char32_t, char>> pairs; // by character
};

const Upper &upperBytes()
{
    static const Upper table = [] {
        Upper upper;
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            const QString decoded = QString::fromUtf8(convert("UTF-8", "CP1252", QByteArray(1, char(byte)), QByteArray(), 1));
            const QList<uint> points = decoded.toUcs4();
            if (points.size() == 1)
                upper.pairs.append({char32_t(points.first()), char(byte)});
        }
        std::sort(upper.pairs.begin(), upper.pairs.end());
        return upper;
    }();
    return table;
}

} // namespace

QByteArray encode(const QString &text, char replacement)
{
    const Upper &upper = upperBytes();
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (c < 0x80) {
            out += char(c);
            continue;
        }
        // A pair of surrogates is one character, replaced once.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text.at(++i).unicode());
        // Tag characters (U+E0000..U+E007F) are invisible: dropped, as iconv does.
        if (c >= 0xE0000 && c <= 0xE007F)
            continue;
        const auto found = std::lower_bound(upper.pairs.cbegin(), upper.pairs.cend(), std::pair<char32_t, char>(c, char(-128)));
        out += found != upper.pairs.cend() && found->first == c ? found->second : replacement;
    }
    return out;
}

bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString ignored = decoder.decode(bytes);
    Q_UNUSED(ignored);
    return !decoder.hasError();
}

} // namespace Cp1252
