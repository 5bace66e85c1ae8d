/*
 * Builds a LIKE substring filter: "%", "_" and "\" get a backslash, and quotes are doubled, so
 * "50%" gives FIELD LIKE '%50\%%'.
 */
#include "clients/ClientSearch.h"

namespace ClientSearch {

QString containsFilter(const QString &field, const QString &text)
{
    QString pattern;
    pattern.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            pattern += QLatin1Char('\\');
        else if (c == QLatin1Char('\''))
            pattern += QLatin1Char('\'');
        pattern += c;
    }
    return QStringLiteral("%1 LIKE '%%2%'").arg(field, pattern);
}

} // namespace ClientSearch
