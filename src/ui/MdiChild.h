#pragma once

#include <QMdiArea>
#include <QMdiSubWindow>

class QWidget;

// Child windows of the main window live inside a frame the main window
// gives them; closing one means closing that frame.
namespace MdiChild {
// Closes the frame around window, or window itself when it stands alone.
void close(QWidget *window);
// Brings the frame around window to the front of its area.
void activate(QWidget *window);
// Shows window in a new frame of area, in normal size, deleted on close.
void show(QMdiArea *area, QWidget *window);

// Side by side in rows and columns over the area's visible part, and one
// after another down from its top left corner. Both keep every frame inside
// the area and leave the window around the area as it is (the area's own
// tiling grows that window to fit its children's minimum sizes).
void tile(QMdiArea *area);
void cascade(QMdiArea *area);

// A new W, or null when it refused to open (ready() false: it has told why).
template <class W> W *readyOrNull()
{
    auto *window = new W;
    if (window->ready())
        return window;
    delete window;
    return nullptr;
}

// The W already open in area brought to the front, or else a new one shown;
// null when a new one refused to open.
template <class W> W *openOnce(QMdiArea *area)
{
    for (QMdiSubWindow *frame : area->subWindowList())
        if (auto *open = qobject_cast<W *>(frame->widget())) {
            activate(open);
            return open;
        }
    W *window = readyOrNull<W>();
    if (window)
        show(area, window);
    return window;
}
} // namespace MdiChild
