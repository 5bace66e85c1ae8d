/*
 * Sets the default hooks: processEvents passes the event loop at most once every 20 ms, and
 * whilePaused waits up to 50 ms for events.
 */
#include "labels/RunControl.h"

#include <QCoreApplication>
#include <QElapsedTimer>

RunControl::RunControl()
{
    processEvents = [since = QElapsedTimer()]() mutable {
        if (since.isValid() && since.elapsed() < 20)
            return;
        QCoreApplication::processEvents();
        since.start();
    };
    whilePaused = [] { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50); };
}
