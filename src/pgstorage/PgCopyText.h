#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>
#include <vector>

// A select read through "COPY (select) TO STDOUT" in the text format: the
// server sends each row as one line, which libpq hands over as it came,
// without building a result per row. COPY takes no bound parameters, so
// they go into the statement as literals the server itself quotes.
namespace PgCopyText {

// One field of a line: its text, unescaped and NUL-terminated inside the
// line's own buffer (as libpq's PQgetvalue gives a result's); nullptr for
// NULL.
struct Field
{
    const char *text = nullptr;
    int length = 0;
};

// Splits a line of COPY's text format (length bytes, the line break
// included; libpq writes a NUL after them) into fields, as many as it holds
// already, in place: fields separated by tabs, \N for NULL, backslash
// escapes undone. False for a line of another number of fields or that ends
// inside an escape.
bool split(char *line, int length, std::vector<Field> &fields);

// sql with each parameter $n replaced by literals[n - 1]: a $n counts only
// where the server reads a parameter (not inside a string, a quoted name, a
// comment or a dollar-quoted text, nor as part of a name). Nothing when a
// parameter has no literal.
std::optional<QByteArray> withLiterals(QByteArrayView sql, const QList<QByteArray> &literals);

// The name of a parameter's type (its pg_type oid) that a literal is cast
// to, so the literal is read exactly as the bound value would be; nullptr
// for a type not given so.
const char *typeName(unsigned type);

} // namespace PgCopyText
