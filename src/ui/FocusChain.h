#pragma once

class QWidget;

namespace FocusChain {
// Moves the focus from from to the next (or previous) control of window
// that can take it now: enabled, shown, reached by Tab, not a page tab and
// not a part of from (the line inside a list).
void move(QWidget *window, QWidget *from, bool forward);
// The control a key really goes to: an editable list or a spin box rather
// than the line inside it.
QWidget *control(QWidget *focus);
} // namespace FocusChain
