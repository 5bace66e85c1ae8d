#include "pgstorage/PgCopyText.h"

#include <cctype>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace PgCopyText {

namespace {

// Undoes the escapes of from..end into out (out <= from: the text only
// shrinks); returns the end of the text written, or nullptr for a backslash
// with nothing after it. The server writes \\, \b, \f, \n, \r, \t and \v;
// octal and hexadecimal bytes are read as COPY FROM reads them.
char *unescape(const char *from, const char *end, char *out)
{
    while (from < end) {
        char c = *from++;
        if (c != '\\') {
            *out++ = c;
            continue;
        }
        if (from == end)
            return nullptr;
        c = *from++;
        switch (c) {
        case 'b': c = '\b'; break;
        case 'f': c = '\f'; break;
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        case 'v': c = '\v'; break;
        case 'x': {
            // One or two hexadecimal digits, else the x itself.
            const auto digit = [](char d) { return d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10; };
            int value = 0, digits = 0;
            for (; digits < 2 && from < end && std::isxdigit(static_cast<unsigned char>(*from)); ++digits)
                value = value * 16 + digit(*from++);
            if (digits > 0)
                c = char(value);
            break;
        }
        default:
            if (c >= '0' && c <= '7') {
                int value = c - '0';
                for (int n = 0; n < 2 && from < end && *from >= '0' && *from <= '7'; ++n)
                    value = value * 8 + (*from++ - '0');
                c = char(value);
            }
        }
        *out++ = c;
    }
    return out;
}

// A character that continues a name or a number: a $ there belongs to it.
bool inName(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || (c & 0x80);
}

bool startsName(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (c & 0x80);
}

// Where the quoted text from at (just past its opening quote) ends: past the
// closing quote; a doubled quote stands for one, and with escapes a
// backslash takes the character after it.
qsizetype quotedEnd(QByteArrayView sql, qsizetype at, char quote, bool escapes)
{
    while (at < sql.size()) {
        const char c = sql[at++];
        if (escapes && c == '\\')
            ++at;
        else if (c == quote && (at >= sql.size() || sql[at] != quote))
            return at;
        else if (c == quote)
            ++at;
    }
    return sql.size();
}

qsizetype commentEnd(QByteArrayView sql, qsizetype at)
{
    // Block comments nest.
    int depth = 1;
    while (at + 1 < sql.size() && depth > 0) {
        if (sql[at] == '/' && sql[at + 1] == '*') {
            ++depth;
            at += 2;
        } else if (sql[at] == '*' && sql[at + 1] == '/') {
            --depth;
            at += 2;
        } else {
            ++at;
        }
    }
    return depth > 0 ? sql.size() : at;
}

} // namespace

bool split(char *line, int length, std::vector<Field> &fields)
{
    Field *out = fields.data();
    Field *const last = out + fields.size();
    char *const end = line + length - (length > 0 && line[length - 1] == '\n' ? 1 : 0);
    char *at = line; // where the field begins
    bool escaped = false; // the field holds a backslash
    // The field ends at stop: NULL (\N), unescaped in place where it must
    // be, and ended with a NUL where the tab (or the line break) was.
    const auto field = [&](char *stop) {
        if (out == last)
            return false;
        if (!escaped) {
            *stop = '\0';
            *out++ = {at, int(stop - at)};
        } else if (stop - at == 2 && at[0] == '\\' && at[1] == 'N') {
            *out++ = {};
        } else {
            char *const written = unescape(at, stop, at);
            if (!written)
                return false;
            *written = '\0';
            *out++ = {at, int(written - at)};
        }
        return true;
    };
    // Each tab and backslash in turn (a tab is never escaped: the server
    // writes \t); the writes above stay at or before the one at hand, in
    // what has been read already.
    const auto special = [&](char *p) {
        if (*p == '\\') {
            escaped = true;
            return true;
        }
        if (!field(p))
            return false;
        at = p + 1;
        escaped = false;
        return true;
    };
    char *p = line;
#ifdef __SSE2__
    // Sixteen bytes at a time: most of a line is plain text.
    const __m128i tab = _mm_set1_epi8('\t'), backslash = _mm_set1_epi8('\\');
    for (; end - p >= 16; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, tab), _mm_cmpeq_epi8(block, backslash))));
        for (; mask; mask &= mask - 1)
            if (!special(p + __builtin_ctz(mask)))
                return false;
    }
#endif
    for (; p < end; ++p)
        if ((*p == '\t' || *p == '\\') && !special(p))
            return false;
    return field(end) && out == last;
}

std::optional<QByteArray> withLiterals(QByteArrayView sql, const QList<QByteArray> &literals)
{
    QByteArray out;
    out.reserve(sql.size() + 16 * literals.size());
    qsizetype at = 0;
    while (at < sql.size()) {
        const char c = sql[at];
        const char next = at + 1 < sql.size() ? sql[at + 1] : '\0';
        qsizetype end = at + 1; // the end of what is copied as it is
        if (c == '\'') {
            // E'...' takes backslash escapes (the connection keeps
            // standard_conforming_strings on, so '...' takes none).
            const bool escapes = at > 0 && (sql[at - 1] == 'E' || sql[at - 1] == 'e') && (at < 2 || !inName(sql[at - 2]));
            end = quotedEnd(sql, at + 1, '\'', escapes);
        } else if (c == '"') {
            end = quotedEnd(sql, at + 1, '"', false);
        } else if (c == '-' && next == '-') {
            const qsizetype line = sql.indexOf('\n', at);
            end = line < 0 ? sql.size() : line + 1;
        } else if (c == '/' && next == '*') {
            end = commentEnd(sql, at + 2);
        } else if (startsName(c) || (c >= '0' && c <= '9')) {
            while (end < sql.size() && inName(sql[end]))
                ++end;
        } else if (c == '$' && next >= '0' && next <= '9') {
            qsizetype digits = at + 1;
            qint64 n = 0;
            while (digits < sql.size() && sql[digits] >= '0' && sql[digits] <= '9' && n <= literals.size())
                n = n * 10 + (sql[digits++] - '0');
            if (n < 1 || n > literals.size() || (digits < sql.size() && inName(sql[digits])))
                return std::nullopt;
            out += literals.at(n - 1);
            at = digits;
            continue;
        } else if (c == '$') {
            // $tag$ ... $tag$ (the tag may be empty).
            qsizetype tagEnd = at + 1;
            if (tagEnd < sql.size() && startsName(sql[tagEnd]))
                while (tagEnd < sql.size() && inName(sql[tagEnd]) && sql[tagEnd] != '$')
                    ++tagEnd;
            if (tagEnd < sql.size() && sql[tagEnd] == '$') {
                const QByteArrayView tag = sql.sliced(at, tagEnd + 1 - at);
                const qsizetype close = sql.indexOf(tag, tagEnd + 1);
                end = close < 0 ? sql.size() : close + tag.size();
            }
        }
        out += sql.sliced(at, end - at);
        at = end;
    }
    return out;
}

const char *typeName(unsigned type)
{
    // Without a type modifier, as a parameter's type is: varchar and bpchar
    // of any length, numeric of any precision.
    switch (type) {
    case 16: return "pg_catalog.bool";
    case 17: return "pg_catalog.bytea";
    case 20: return "pg_catalog.int8";
    case 21: return "pg_catalog.int2";
    case 23: return "pg_catalog.int4";
    case 25: return "pg_catalog.text";
    case 700: return "pg_catalog.float4";
    case 701: return "pg_catalog.float8";
    case 1042: return "pg_catalog.bpchar";
    case 1043: return "pg_catalog.varchar";
    case 1082: return "pg_catalog.date";
    case 1083: return "pg_catalog.time";
    case 1114: return "pg_catalog.timestamp";
    case 1184: return "pg_catalog.timestamptz";
    case 1700: return "pg_catalog.numeric";
    default: return nullptr;
    }
}

} // namespace PgCopyText
