#include "ui/KeyHook.h"

#include <QApplication>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace {

// While a pop-up is open (a menu, a context menu, a drop-down list) or the
// menu bar goes through its entries from the keyboard, keys are theirs: Esc closes only the pop-up and
// Enter chooses in it; the windows' keys apply again once it is closed. A
// key sent to a pop-up stays its own after the pop-up closed on the key's
// shortcut check, before the key press itself arrives.
bool popupOwnsKeys(const QWidget *receiver)
{
    if (QApplication::activePopupWidget() || receiver->window()->windowType() == Qt::Popup)
        return true;
    const auto *bar = qobject_cast<QMenuBar *>(QApplication::focusWidget());
    return bar && bar->activeAction();
}

class HookObject : public QObject
{
public:
    struct Held
    {
        const KeyHookHold *owner;
        KeyHook::Filter filter;
    };
    KeyHook::Filter base;
    std::vector<Held> holds;
    KeyHook::Filter remembered;
    bool hasRemembered = false;
    int swallowKey = 0;

    KeyHook::Filter inForce() const { return holds.empty() ? base : holds.back().filter; }

    void drop(const KeyHookHold *owner)
    {
        std::erase_if(holds, [owner](const Held &h) { return h.owner == owner; });
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !watched->isWidgetType())
            return false;
        // The copy keeps the filter alive while it replaces itself.
        const KeyHook::Filter run = inForce();
        if (!run)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (type == QEvent::KeyPress && swallowKey != 0) {
            const bool same = swallowKey == key->key();
            swallowKey = 0;
            if (same)
                return true;
        }
        if (popupOwnsKeys(static_cast<QWidget *>(watched)))
            return false;
        if (!run(key))
            return false;
        // A key taken before the shortcuts saw it must neither trigger one
        // nor arrive afterwards as a key press of its own.
        if (type == QEvent::ShortcutOverride) {
            key->accept();
            swallowKey = key->key();
        }
        return true;
    }
};

HookObject &hook()
{
    static QPointer<HookObject> object;
    if (!object) {
        object = new HookObject;
        if (QCoreApplication::instance()) {
            object->setParent(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(object);
        }
    }
    return *object;
}

} // namespace

namespace KeyHook {

void install(const Filter &filter) { hook().base = filter; }
void remove()
{
    HookObject &h = hook();
    h.base = nullptr;
    h.holds.clear();
}
bool active() { return bool(hook().inForce()); }
Filter current() { return hook().inForce(); }

void remember()
{
    HookObject &h = hook();
    h.remembered = h.base;
    h.hasRemembered = bool(h.base);
    h.base = nullptr;
}

void restore(const Filter &fallback)
{
    HookObject &h = hook();
    h.base = h.hasRemembered ? h.remembered : fallback;
    h.remembered = nullptr;
    h.hasRemembered = false;
}

void sendEnter()
{
    QWidget *target = QApplication::focusWidget();
    if (!target)
        return;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
}

} // namespace KeyHook

void KeyHookHold::install(const KeyHook::Filter &filter)
{
    HookObject &h = hook();
    h.drop(this);
    h.holds.push_back({this, filter});
    held_ = true;
}

void KeyHookHold::release()
{
    if (!held_)
        return;
    held_ = false;
    hook().drop(this);
}

bool KeyHookHold::passOn(QKeyEvent *event) const
{
    const HookObject &h = hook();
    KeyHook::Filter below = h.base;
    for (const auto &held : h.holds) {
        if (held.owner == this)
            break;
        below = held.filter;
    }
    return below ? below(event) : false;
}

void KeyHookHold::follow(QWidget *window, const KeyHook::Filter &filter)
{
    const auto inside = [window](QWidget *w) { return w && (w == window || window->isAncestorOf(w)); };
    QObject::connect(qApp, &QApplication::focusChanged, window, [this, inside, filter](QWidget *old, QWidget *now) {
        if (inside(now) && (!held_ || !inside(old)))
            install(filter);
    });
}
