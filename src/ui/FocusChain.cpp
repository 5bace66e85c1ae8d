/*
 * Moves keyboard focus along Qt's focus chain within one window, and finds the compound control
 * that owns a focused inner widget.
 */
#include "ui/FocusChain.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QTabBar>
#include <QWidget>

namespace FocusChain {

void move(QWidget *window, QWidget *from, bool forward)
{
    QWidget *w = from;
    // The walk stops after 500 steps, on a null link, or on coming back round to from.
    for (int guard = 0; guard < 500; ++guard) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == from)
            return;
        if (window->isAncestorOf(w) && !from->isAncestorOf(w) && w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus)
            && !qobject_cast<QTabBar *>(w)) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

QWidget *control(QWidget *focus)
{
    QWidget *parent = focus ? focus->parentWidget() : nullptr;
    if (qobject_cast<QAbstractSpinBox *>(parent) || qobject_cast<QComboBox *>(parent))
        return parent;
    return focus;
}

} // namespace FocusChain
