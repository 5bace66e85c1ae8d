/*
 * Builds the process's date and time texts from the fixed patterns in the header, and makes
 * Brazilian Portuguese the process's default locale.
 */
#include "core/BrDate.h"

#include <QLocale>

namespace BrDate {

QString dateToStr(const QDate &date) { return date.toString(shortDateFormat()); }

QString dateTimeToStr(const QDateTime &moment)
{
    return moment.date().toString(shortDateFormat()) + QLatin1Char(' ') + moment.time().toString(longTimeFormat());
}

void applyProcessFormat() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

} // namespace BrDate
