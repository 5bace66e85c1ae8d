#pragma once

#include <QString>

#include <span>

// The main window's menu entries and tool buttons, described once: what each
// opens, the module right it needs, whether a running backup refuses it and
// what enables it.
namespace MainMenu {

struct ButtonDef
{
    const char *name;
    const char *hint;
    const char *entry; // the menu entry it acts as
    int tag;
};

// What enables a menu entry or tool button besides its window being registered.
enum class Rule {
    Always,       // enabled whether or not a window is registered
    Window,       // its window is registered
    Company,      // and a working company is chosen
    CepTable,     // and the postal code table is open
    LevelZero,    // and the operator is of level 0 (else refused with a message)
};
// What choosing the entry does.
enum class Action { OpenWindow, About, Exit };

// Every entry that opens something: the window is the one registered under
// the entry's name (registerWindow). Module: the right checked first
// (position 4); backup: refused while a backup runs; front: an open window
// is brought to the front even when it is the active one; level: disabled
// when the operator's level does not reach the working company's.
struct MenuEntry
{
    const char *name;
    const char *caption;
    int key;
    const char *module;
    bool backup;
    Rule rule;
    Action action = Action::OpenWindow;
    bool front = false;
    bool level = false;
};

std::span<const ButtonDef> buttons();
std::span<const MenuEntry> entries();
const MenuEntry *entryNamed(const QString &name);

} // namespace MainMenu
