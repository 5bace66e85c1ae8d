#include "printing/PrintCharFilter.h"

#include "printing/PrintCodePage.h"

#include <cstring>

namespace {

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
    ByteMap()
    {
        for (int ampersandAsIs = 0; ampersandAsIs < 2; ++ampersandAsIs)
            for (char16_t c = 0; c < 256; ++c) {
                const char16_t u = c == u'&' ? (ampersandAsIs ? u'&' : u'e') : replacement(c);
                to[ampersandAsIs][c] = u >= 0x80 && u < 0xA0 ? short(-1) : short(u);
            }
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
    out.resize(start + text.size());
    char *bytes = out.data() + start;
    const char16_t *chars = text.utf16();
    // A line of plain ASCII (nearly every line) is known to be one at a
    // glance, four characters at a time, and then needs no other check.
    quint64 seen = 0;
    qsizetype i = 0;
    for (; i + 4 <= text.size(); i += 4) {
        quint64 word;
        std::memcpy(&word, chars + i, sizeof word);
        seen |= word;
    }
    for (; i < text.size(); ++i)
        seen |= chars[i];
    if ((seen & 0xFF80FF80FF80FF80ULL) == 0) {
        for (i = 0; i < text.size(); ++i)
            bytes[i] = char(to[chars[i]]);
        return;
    }
    for (i = 0; i < text.size(); ++i) {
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
