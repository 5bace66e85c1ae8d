/*
 * Validates a person's taxpayer number: one hyphen is dropped, eleven characters must remain, and
 * the two check digits computed from the first nine must equal the last two characters.
 */
#include "core/TChecaCPF.h"

namespace {

int checkDigit(int sum)
{
    const int rest = sum % 11;
    return rest < 2 ? 0 : 11 - rest;
}

} // namespace

bool TChecaCPF::Valida(const QString &input) const
{
    QString text = input;
    const qsizetype hyphen = text.indexOf(QLatin1Char('-'));
    if (hyphen >= 0)
        text.remove(hyphen, 1);
    if (text.size() != 11)
        return false;
    int digits[10];
    for (int i = 0; i < 9; ++i) {
        // isDigit also accepts digits of other scripts, all of which lie above '9', so the second
        // test limits the first nine characters to ASCII 0–9.
        if (!text[i].isDigit() || text[i].unicode() > '9')
            return false;
        digits[i] = text[i].digitValue();
    }
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += digits[i] * (10 - i);
    digits[9] = checkDigit(sum);
    sum = 0;
    for (int i = 0; i < 10; ++i)
        sum += digits[i] * (11 - i);
    const int second = checkDigit(sum);
    return QString::number(digits[9]) + QString::number(second) == text.right(2);
}
