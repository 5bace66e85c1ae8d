#include "printing/PrintCharFilter.h"

#include "printing/PrintCodePage.h"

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

// Every character the table changes lies below 256: a lookup per character
// instead of a search of the table (a label run filters millions of lines).
struct Latin1Map
{
    char16_t to[256];
    Latin1Map()
    {
        for (char16_t c = 0; c < 256; ++c)
            to[c] = replacement(c);
    }
};

} // namespace

namespace PrintCharFilter {

QByteArray apply(const QString &text, bool ampersandAsIs)
{
    static const Latin1Map map;
    const auto filter = [&](char16_t u) -> char16_t {
        if (u == u'&')
            return ampersandAsIs ? u : u'e';
        return u < 256 ? map.to[u] : u;
    };
    // Straight to bytes while the characters are the code page's Latin-1
    // part (below 0x80, 0xA0 to 0xFF); anything else goes through the code
    // page's converter.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = filter(text.at(i).unicode());
        if (u >= 0x80 && (u < 0xA0 || u > 0xFF)) {
            QString filtered = text;
            for (QChar &c : filtered)
                c = QChar(filter(c.unicode()));
            return PrintCodePage::encode(filtered);
        }
        bytes[i] = char(u);
    }
    return bytes;
}

} // namespace PrintCharFilter
