#include "printing/PrintCharFilter.h"

#include "printing/PrintCodePage.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// How many ASCII characters the map may change: & ' ^ ` ~ today.
constexpr int kChangedAscii = 6;

char16_t replacement(char16_t c)
{
    static const struct { const char16_t *from; char16_t to; } table[] = {
        {u"áãâäà", u'a'}, {u"ÁÃÂÄÀ", u'A'}, {u"éêë", u'e'}, {u"ÉÊË", u'E'},
        {u"íîï", u'i'},   {u"ÍÎÏ", u'I'},   {u"óõôö", u'o'}, {u"ÓÕÔÖ", u'O'},
        {u"úûü", u'u'},   {u"ÚÛÜ", u'U'},   {u"ç", u'c'},    {u"Ç", u'C'},
        {u"º", u'o'},     {u"ª", u'a'},     {u"§´`^~'", u' '},
    };
    for (const auto &row : table)
        for (const char16_t *p = row.from; *p; ++p)
            if (c == *p)
                return row.to;
    return c;
}

// The bytes of the characters below 256, filtered, for each '&' setting:
// a lookup per character (a label run filters millions of lines). The code
// page is Latin-1 below 0x80 and from 0xA0 to 0xFF; -1 marks the characters
// left to the code page's converter (0x80 to 0x9F), as is everything from
// 0x100 up.
struct ByteMap
{
    short to[2][256];
    // The ASCII characters either setting prints as something else; the
    // rest of ASCII prints as itself. Unused places repeat the first.
    char changedAscii[kChangedAscii] = {};
    ByteMap()
    {
        int changed = 0;
        for (int ampersandAsIs = 0; ampersandAsIs < 2; ++ampersandAsIs)
            for (char16_t c = 0; c < 256; ++c) {
                const char16_t u = c == u'&' ? (ampersandAsIs ? u'&' : u'e') : replacement(c);
                to[ampersandAsIs][c] = u >= 0x80 && u < 0xA0 ? short(-1) : short(u);
                if (c < 0x80 && u != c && std::find(changedAscii, changedAscii + changed, char(c)) == changedAscii + changed) {
                    if (changed == kChangedAscii)
                        qFatal("PrintCharFilter: more ASCII characters replaced than the fast path compares");
                    changedAscii[changed++] = char(c);
                }
            }
        std::fill(changedAscii + changed, changedAscii + kChangedAscii, changedAscii[0]);
    }
};

// Text the table cannot take whole: filtered character by character, then
// through the code page's converter.
QByteArray converted(QStringView text, bool ampersandAsIs)
{
    QString filtered = text.toString();
    for (QChar &c : filtered) {
        const char16_t u = c.unicode();
        if (u == u'&')
            c = ampersandAsIs ? c : QChar(u'e');
        else if (u < 256)
            c = QChar(replacement(u));
    }
    return PrintCodePage::encode(filtered);
}

} // namespace

namespace PrintCharFilter {

void append(QStringView text, bool ampersandAsIs, QByteArray &out)
{
    static const ByteMap map;
    const short *to = map.to[ampersandAsIs ? 1 : 0];
    const qsizetype start = out.size();
    const qsizetype size = text.size();
    out.resize(start + size);
    char *bytes = out.data() + start;
    const char16_t *chars = text.utf16();
    // A line of plain ASCII (nearly every line) is narrowed sixteen
    // characters at a time; only a block holding one of the few ASCII
    // characters the map changes goes through the map.
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i high = _mm_set1_epi16(short(0xFF80));
    __m128i changedAscii[kChangedAscii];
    for (int k = 0; k < kChangedAscii; ++k)
        changedAscii[k] = _mm_set1_epi8(map.changedAscii[k]);
    // The last block of a line that is no multiple of sixteen overlaps the
    // one before it, whose characters it maps again to the same bytes.
    for (; i < size && size >= 16; i += 16) {
        i = qMin(i, size - 16);
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + i + 8));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(_mm_or_si128(a, b), high), _mm_setzero_si128())) != 0xFFFF)
            break;
        const __m128i narrow = _mm_packus_epi16(a, b);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(bytes + i), narrow);
        __m128i changed = _mm_setzero_si128();
        for (const __m128i c : changedAscii)
            changed = _mm_or_si128(changed, _mm_cmpeq_epi8(narrow, c));
        if (_mm_movemask_epi8(changed) != 0)
            for (qsizetype k = i; k < i + 16; ++k)
                bytes[k] = char(to[chars[k]]);
    }
#endif
    quint32 seen = 0;
    for (qsizetype k = i; k < size; ++k)
        seen |= chars[k];
    if ((seen & 0xFF80) == 0) {
        for (; i < size; ++i)
            bytes[i] = char(to[chars[i]]);
        return;
    }
    for (; i < size; ++i) {
        const char16_t u = chars[i];
        const short b = u < 256 ? to[u] : short(-1);
        if (b < 0) {
            out.truncate(start);
            out.append(converted(text, ampersandAsIs));
            return;
        }
        bytes[i] = char(b);
    }
}

QByteArray apply(const QString &text, bool ampersandAsIs)
{
    QByteArray bytes;
    append(text, ampersandAsIs, bytes);
    return bytes;
}

} // namespace PrintCharFilter
