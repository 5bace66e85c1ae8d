#include "ui/MdiChild.h"

#include "ui/WindowPlacement.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>

#include <cmath>

namespace MdiChild {

namespace {

// The frames an arrangement places: the normal ones (a maximised one is
// restored first; minimised ones stay icons), oldest first.
QList<QMdiSubWindow *> arranged(QMdiArea *area)
{
    QList<QMdiSubWindow *> frames;
    for (QMdiSubWindow *frame : area->subWindowList(QMdiArea::CreationOrder)) {
        if (frame->isHidden() || frame->isMinimized())
            continue;
        if (frame->isMaximized())
            frame->showNormal();
        frames << frame;
    }
    return frames;
}

// rect inside the area, never below what the frame's contents need.
void placeInside(QMdiSubWindow *frame, const QRect &rect, const QRect &bounds)
{
    const QSize least = frame->minimumSize().expandedTo(frame->minimumSizeHint());
    frame->setGeometry(WindowPlacement::fitted(rect.intersected(bounds), least, bounds.size()));
}

} // namespace

void close(QWidget *window)
{
    if (auto *frame = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
        frame->close();
    else
        window->close();
}

void activate(QWidget *window)
{
    auto *frame = qobject_cast<QMdiSubWindow *>(window->parentWidget());
    if (!frame)
        return;
    if (frame->isMinimized() || frame->isMaximized())
        frame->showNormal();
    if (QMdiArea *area = frame->mdiArea())
        area->setActiveSubWindow(frame);
}

void show(QMdiArea *area, QWidget *window)
{
    QMdiSubWindow *frame = area->addSubWindow(window);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->showNormal();
}

void tile(QMdiArea *area)
{
    const QList<QMdiSubWindow *> frames = arranged(area);
    const int n = int(frames.size());
    if (n == 0)
        return;
    const QRect bounds(QPoint(0, 0), area->viewport()->size());
    const int columns = int(std::ceil(std::sqrt(double(n))));
    const int rows = (n + columns - 1) / columns;
    const int height = bounds.height() / rows;
    for (int i = 0; i < n; ++i) {
        const int row = i / columns;
        // The last row's frames share its whole width.
        const int inRow = row == rows - 1 ? n - row * columns : columns;
        const int width = bounds.width() / inRow;
        placeInside(frames[i], QRect((i % columns) * width, row * height, width, height), bounds);
    }
}

void cascade(QMdiArea *area)
{
    const QList<QMdiSubWindow *> frames = arranged(area);
    if (frames.isEmpty())
        return;
    const QRect bounds(QPoint(0, 0), area->viewport()->size());
    const int step = qMax(8, frames.first()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frames.first()));
    // Each frame as large as the area less the steps of the whole cascade,
    // so that the last one ends inside it too.
    const int steps = qMin(int(frames.size()) - 1, qMax(0, (bounds.height() / 2) / step));
    const QSize size(bounds.width() - steps * step, bounds.height() - steps * step);
    for (int i = 0; i < frames.size(); ++i) {
        const int at = (i % (steps + 1)) * step;
        placeInside(frames[i], QRect(QPoint(at, at), size.expandedTo(QSize(1, 1))), bounds);
    }
}

} // namespace MdiChild
