/*
 * Leading single quotes are skipped before the test, so "'=1" needs one more quote and becomes
 * "''=1", which restored turns back into "'=1"; a value of quotes only needs none.
 */
#include "clients/CsvText.h"

namespace CsvText {

bool needsQuote(const QString &value)
{
    qsizetype i = 0;
    while (i < value.size() && value.at(i) == QLatin1Char('\''))
        ++i;
    if (i >= value.size())
        return false;
    const char16_t c = value.at(i).unicode();
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

QString neutralised(const QString &value) { return needsQuote(value) ? QLatin1Char('\'') + value : value; }

QString restored(const QString &cell)
{
    if (cell.startsWith(QLatin1Char('\'')) && needsQuote(cell.mid(1)))
        return cell.mid(1);
    return cell;
}

} // namespace CsvText
