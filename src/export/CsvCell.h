#pragma once

#include <QChar>

// One value as the export writes it, in one pass over its characters
// whatever they come as: the UTF-16 units of a QString, or the bytes of a
// text the engine holds as plain ASCII (the same characters then). The
// export writes from the engine's own buffers with it, with no QString made
// per value; CsvExport::cell tells the rules.
namespace CsvCell {

// QString::trimmed's blanks.
inline bool isBlank(char16_t u)
{
    return u < 0x80 ? u == u' ' || (u >= u'\t' && u <= u'\r') : QChar::isSpace(char32_t(u));
}

// The control characters (C0, DEL, C1) other than tab and line breaks.
inline bool isDropped(char16_t u)
{
    return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || (u >= 0x7f && u <= 0x9f);
}

// The most units write() puts for count units: every one a doubled quote,
// the formula quote and the two around.
constexpr qsizetype room(qsizetype count) { return 2 * count + 3; }

// Puts the cell of [begin, end) unit by unit through put(char16_t).
template <class Unit, class Put>
void write(const Unit *begin, const Unit *end, char16_t separator, bool textColumn, Put &&put)
{
    while (begin < end && isBlank(char16_t(*begin)))
        ++begin;
    while (end > begin && isBlank(char16_t(end[-1])))
        --end;
    bool quoted = false;
    bool formula = false;
    bool leading = true; // still among the single quotes a formula may hide behind
    for (const Unit *p = begin; p < end; ++p) {
        const char16_t u = char16_t(*p);
        if (isDropped(u))
            continue;
        if (leading && u != u'\'') {
            leading = false;
            formula = textColumn && (u == u'=' || u == u'+' || u == u'-' || u == u'@' || u == u'\t' || u == u'\r');
        }
        if (u == separator || u == u'"' || u == u'\r' || u == u'\n')
            quoted = true;
    }
    quoted = quoted || formula;
    if (quoted)
        put(u'"');
    if (formula)
        put(u'\'');
    for (const Unit *p = begin; p < end; ++p) {
        const char16_t u = char16_t(*p);
        if (isDropped(u))
            continue;
        put(u);
        if (u == u'"')
            put(u);
    }
    if (quoted)
        put(u'"');
}

// The code page 1252 byte of every UTF-16 unit, '?' where it has none (a
// surrogate alone too), as the code page's converter gives it.
const char *cp1252();

} // namespace CsvCell
