#pragma once

#include <QKeyEvent>

#include <functional>

class QWidget;

// The one application-wide key filter: the main window installs its filter
// here and the other windows stack theirs above it through KeyHookHold. A filter sees every key press of the application first and returns
// true to swallow it; a filter that acts on a key must swallow it, because a
// key that is not taken is offered again to the parents of its receiver.
namespace KeyHook {

using Filter = std::function<bool(QKeyEvent *)>;

// The filter beneath all holds (an empty one: none).
void install(const Filter &filter);
// No filter at all from now on, neither beneath nor in the holds.
void remove();
// Whether a filter is in force, and which: the newest hold's, else the one
// beneath them.
bool active();
Filter current();

// Detaches the filter beneath the holds, keeping it aside for restore().
void remember();
// Installs the filter remember() kept, or fallback when it kept none.
void restore(const Filter &fallback);

// Sends Enter to the widget with the focus: the filters that make Tab act
// as Enter swallow the Tab and call this.
void sendEnter();

} // namespace KeyHook

// A window's hold on the key hook. The holds form a stack above the filter
// installed with KeyHook::install(): the newest hold's filter is in force.
// install() (again at every activation) puts this hold's filter on top;
// release() takes away only this hold's filter, wherever it stands, so
// windows may close in any order. Released on destruction at the latest.
class KeyHookHold
{
public:
    KeyHookHold() = default;
    ~KeyHookHold() { release(); }
    KeyHookHold(const KeyHookHold &) = delete;
    KeyHookHold &operator=(const KeyHookHold &) = delete;

    void install(const KeyHook::Filter &filter);
    void release();
    bool held() const { return held_; }
    // Offers the key to the filter beneath this hold as it stands now (a
    // window's filter passing on what it does not take).
    bool passOn(QKeyEvent *event) const;
    // Installs filter whenever the focus enters window from outside it: a
    // window's activation.
    void follow(QWidget *window, const KeyHook::Filter &filter);

private:
    bool held_ = false;
};
