/*
 * Kernix gathers small helpers: text cleanup, exact decimal parsing into integers scaled by
 * 10,000, a dd/MM/yyyy check, an error message, a keystroke filter for decimal entry, a delay
 * through the program's clock and a fixed-length code derived from a password. Parsing and the
 * keystroke filter both treat ',' as the decimal mark seen by the user.
 */
#include "core/UniKernix.h"

#include "core/Clock.h"
#include "core/Messages.h"

#include <QCryptographicHash>
#include <QDate>

#include <array>

namespace Kernix {

namespace {

// Exact decimal parsing, so that "8,50" never becomes 84 999.
bool parseScaled(const QString &digitsText, qint64 *out)
{
    // Yields the value times 10,000: up to four decimals are exact, and the fifth rounds half up.
    // Example: "8.50" gives 85000, and "1.23456" gives 12345 then 12346. Digits after the fifth
    // are checked but ignored.
    QString text = digitsText;
    bool negative = false;
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
        negative = text.startsWith(QLatin1Char('-'));
        text.remove(0, 1);
    }
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? text : text.left(point);
    const QString fraction = point < 0 ? QString() : text.mid(point + 1);
    // A lone sign or "." is rejected, while "5." and ".5" are accepted.
    if (whole.isEmpty() && fraction.isEmpty())
        return false;
    qint64 value = 0;
    for (QChar c : whole) {
        if (!c.isDigit())
            return false;
        if (value > (std::numeric_limits<qint64>::max() / 10 - 10) / 10000)
            return false;
        value = value * 10 + c.digitValue();
    }
    value *= 10000;
    qint64 scale = 1000;
    bool roundUp = false;
    for (qsizetype i = 0; i < fraction.size(); ++i) {
        const QChar c = fraction[i];
        if (!c.isDigit())
            return false;
        if (i < 4) {
            value += c.digitValue() * scale;
            scale /= 10;
        } else if (i == 4) {
            roundUp = c.digitValue() >= 5;
        }
    }
    if (roundUp)
        ++value;
    *out = negative ? -value : value;
    return true;
}

} // namespace

QString Subst(const QString &text, QChar separator)
{
    QString result = text;
    for (QChar &c : result)
        if (c == separator || c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    return result;
}

QString PrimeiraLetraMaiuscula(const QString &text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}

// Returns the value scaled by 10,000, not a floating value, and def whenever the text does not
// parse. With a comma, dots are thousand separators and the comma is the decimal mark: "1.234,56"
// becomes "1234.56", which gives 12345600. Without one, at most one dot is allowed: "1234.5" gives
// 12345000.
qint64 StrToFloatDef(const QString &text, qint64 def)
{
    QString t = text.trimmed();
    t.remove(QLatin1Char(' '));
    if (t.contains(QLatin1Char(','))) {
        t.remove(QLatin1Char('.'));
        if (t.count(QLatin1Char(',')) != 1)
            return def;
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    } else if (t.count(QLatin1Char('.')) > 1) {
        return def;
    }
    qint64 value = 0;
    return parseScaled(t, &value) ? value : def;
}

// True whenever the trimmed text is not a 64-bit integer: "12,5" and "" give true, " 42 " gives
// false.
bool EString(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    t.toLongLong(&ok);
    return !ok;
}

// Accepts only dd/MM/yyyy with all eight digits present; QDate rejects impossible days such as
// "29/02/2023", and year 0000 is refused.
bool TestaData(const QString &text)
{
    if (text.size() != 10 || text[2] != QLatin1Char('/') || text[5] != QLatin1Char('/'))
        return false;
    for (int i : {0, 1, 3, 4, 6, 7, 8, 9})
        if (!text[i].isDigit())
            return false;
    const int day = text.mid(0, 2).toInt();
    const int month = text.mid(3, 2).toInt();
    const int year = text.mid(6, 4).toInt();
    return year >= 1 && QDate::isValid(year, month, day);
}

void TrataErro(const QString &message, const QString &errorText)
{
    Messages::error(message + QStringLiteral("\r\n") + errorText);
}

// Returns the character to insert, or a null QChar to refuse it; a cursor outside the text counts
// as at its end. A typed '.' or ',' becomes ',' only when decimals are allowed, none is there yet
// and no more than decimals characters follow the cursor. Example with decimals 2 and "12,34": a
// digit at the end is refused, one typed before the comma is kept.
QChar Numerico(const QString &current, QChar typed, int decimals, int cursor)
{
    const qsizetype at = cursor < 0 || cursor > current.size() ? current.size() : cursor;
    const qsizetype comma = current.indexOf(QLatin1Char(','));
    if (typed == QLatin1Char(',') || typed == QLatin1Char('.')) {
        if (decimals <= 0 || comma >= 0 || current.size() - at > decimals)
            return QChar();
        return QLatin1Char(',');
    }
    if (!typed.isDigit())
        return QChar();
    if (comma >= 0 && at > comma && current.size() - comma - 1 >= decimals)
        return QChar();
    return typed;
}

void Delay(int ms) { Clocks::current().delay(ms); }

// SHA-256 of the prefixed UTF-8 password, each digest byte taken mod 32 to pick one of the
// alphabet's 32 characters, so the same password always gives the same code. Past 32 characters
// the digest bytes repeat; a length of zero or less gives an empty string.
QString Converte(const QString &password, int length)
{
    // A salted digest mapped onto letters and digits that read unambiguously.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayLiteral("RX-senha:") + password.toUtf8(), QCryptographicHash::Sha256);
    QString result;
    for (int i = 0; i < length; ++i)
        result += QLatin1Char(alphabet[quint8(digest[i % digest.size()]) % 32]);
    return result;
}

} // namespace Kernix
