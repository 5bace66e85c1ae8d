/*
 * Sets and restores an application-wide wait cursor, only under a QApplication, so console runs
 * skip it.
 */
#include "ui/WaitCursor.h"

#include <QApplication>

namespace {
bool windowed() { return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr; }
} // namespace

void WaitCursor::begin()
{
    if (windowed())
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void WaitCursor::end()
{
    if (windowed())
        QApplication::restoreOverrideCursor();
}
