#pragma once

#include <QByteArray>
#include <QVariant>

// The program's values to and from the text form libpq exchanges: a value
// becomes the text the server reads back as the same value (doubles with
// every digit, dates and times in ISO form, logicals t/f), and a result
// becomes the program's form by the column's type: qlonglong, double, bool,
// QDate, QTime, QDateTime, QByteArray, else QString.
namespace PgValue {

// The parameter text; a null QByteArray for NULL. *binary is set for bytes,
// which go in the binary format.
QByteArray toParameter(const QVariant &value, bool *binary);
QVariant fromResult(unsigned type, const char *text, int length);
// One field of COPY's text format (\N for NULL, backslash escapes).
QByteArray toCopy(const QVariant &value);

} // namespace PgValue
