/*
 * Validates a company taxpayer number: every character but the last two must be a digit or
 * punctuation, and the last two must equal the two check digits computed from those digits.
 */
#include "core/TChecaCGC.h"

namespace {

int reduce(int sum)
{
    const int rest = sum % 11;
    return rest < 2 ? 0 : 11 - rest;
}

} // namespace

bool TChecaCGC::Valida(const QString &text) const
{
    if (text.size() < 2)
        return false;
    int first = 0;
    int second = 0;
    int k = 0;
    // The last two characters are the check digits, so only those before them are weighed; k
    // counts only digits, giving the first sum weights 5,4,3,2,9…2 and the second 6,5,4,3,2,9…3
    // plus twice the first check digit.
    for (qsizetype i = 0; i < text.size() - 2; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('.') || c == QLatin1Char('/') || c == QLatin1Char('-'))
            continue;
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
        ++k;
        const int digit = c.unicode() - '0';
        first += digit * (k <= 4 ? 6 - k : 14 - k);
        second += digit * (k <= 5 ? 7 - k : 15 - k);
    }
    const int d1 = reduce(first);
    const int d2 = reduce(second + 2 * d1);
    return QString::number(d1) + QString::number(d2) == text.right(2);
}
