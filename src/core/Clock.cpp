/*
 * Supplies the system clock as the default Clock; its delay keeps window events running while it
 * waits.
 */
#include "core/Clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

template <>
Clock &Seam<Clock>::fallback()
{
    static SystemClock clock;
    return clock;
}

Clock &Clocks::current() { return Seam<Clock>::get(); }

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

// Sleeps at most 10 ms between event passes: delay(25) with nothing pending sleeps 10, 10, then 5.
// Without an application object it only sleeps.
void SystemClock::delay(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, int(qMax<qint64>(1, deadline.remainingTime())));
        const qint64 left = deadline.remainingTime();
        if (left > 0)
            QThread::msleep(qMin<qint64>(left, 10));
    }
}
