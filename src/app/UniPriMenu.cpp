// The main window's menu and which of its entries and tool buttons are enabled.
#include "app/UniPri.h"

#include "app/MainMenu.h"
#include "core/Messages.h"
#include "core/ModuleRights.h"
#include "core/Session.h"
#include "core/UniTabPadroes.h"
#include "storage/DbError.h"
#include "storage/Table.h"
#include "ui/MdiChild.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include <optional>

using namespace MainMenu;

// Looks name up in the entry table; it must be there, which is only asserted. It then creates the
// action with the entry's caption and its shortcut, if any. The action goes into menu or, when
// menu is null, straight onto the menu bar, and is registered in actions_ under name.
QAction *TForPri::addEntry(QMenu *menu, const char *name)
{
    const MenuEntry *entry = entryNamed(QString::fromLatin1(name));
    Q_ASSERT(entry);
    auto *a = new QAction(QString::fromUtf8(entry->caption), this);
    a->setObjectName(QString::fromLatin1(name));
    if (entry->key)
        a->setShortcut(QKeySequence(entry->key));
    if (menu)
        menu->addAction(a);
    else
        menuBar()->addAction(a);
    actions_.insert(a->objectName(), a);
    // name is captured as a pointer, so it has to outlive the action. Every call passes a string
    // literal.
    connect(a, &QAction::triggered, this, [this, name] { openEntry(QString::fromLatin1(name)); });
    return a;
}

void TForPri::buildMenu()
{
    // CadMen and EtqMen sit directly on the menu bar, ahead of the Arquivos menu.
    addEntry(nullptr, "CadMen");
    addEntry(nullptr, "EtqMen");

    QMenu *arq = menuBar()->addMenu(QStringLiteral("&Arquivos"));
    arq->setObjectName(QStringLiteral("ArqMen"));
    arq->menuAction()->setObjectName(QStringLiteral("ArqMen"));
    // Submenu actions also go into actions_, so the enable pass and other lookups find them by
    // these names.
    actions_.insert(QStringLiteral("ArqMen"), arq->menuAction());

    for (const char *name : {"EmpArq", "BacArq", "CalcArq", "Cld_Arq", "OprArq", "NivArq"})
        addEntry(arq, name);

    QMenu *con = arq->addMenu(QStringLiteral("Con&figurações"));
    con->menuAction()->setObjectName(QStringLiteral("ConArq"));
    actions_.insert(QStringLiteral("ConArq"), con->menuAction());
    for (const char *name : {"ImpArq", "PerArq", "TitArq"})
        addEntry(con, name);
    // Frase do Dia and Barra de Botões are checkable and change operator preferences instead of
    // opening an entry, so they do not go through addEntry and its entry lookup.
    QAction *phrase = new QAction(QStringLiteral("Frase do Dia"), this);
    phrase->setObjectName(QStringLiteral("Fra_Arq"));
    phrase->setCheckable(true);
    con->addAction(phrase);
    actions_.insert(QStringLiteral("Fra_Arq"), phrase);
    connect(phrase, &QAction::triggered, this, &TForPri::togglePhrase);
    QAction *bar = new QAction(QStringLiteral("Barra de Botões"), this);
    bar->setObjectName(QStringLiteral("Bot_Arq"));
    bar->setCheckable(true);
    con->addAction(bar);
    actions_.insert(QStringLiteral("Bot_Arq"), bar);
    connect(bar, &QAction::triggered, this, &TForPri::toggleToolBar);
    addEntry(con, "Trv_con");

    QMenu *jan = arq->addMenu(QStringLiteral("&Janelas"));
    jan->menuAction()->setObjectName(QStringLiteral("JanArq"));
    actions_.insert(QStringLiteral("JanArq"), jan->menuAction());
    // A window command is a plain action with an optional shortcut (an empty key means none),
    // connected to the given callable and registered in actions_.
    const auto windowCommand = [&](const char *name, const char *caption, const QKeySequence &key, auto slot) {
        QAction *a = jan->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        actions_.insert(a->objectName(), a);
        connect(a, &QAction::triggered, this, slot);
    };
    windowCommand("JanArr", "&Arranjar", {}, [this] { arrangeIcons(); });
    windowCommand("JanCas", "&Cascata", Qt::Key_F5, [this] { MdiChild::cascade(mdi_); });
    windowCommand("JanMin", "&Minimizar", Qt::Key_F6, [this] {
        for (QMdiSubWindow *w : mdi_->subWindowList())
            w->showMinimized();
    });
    windowCommand("JanOrd", "&Ordenar", Qt::Key_F7, [this] { MdiChild::tile(mdi_); });
    windowCommand("JanFec", "&Fechar", Qt::Key_F8, [this] { closeAllChildren(); });

    QMenu *exp = arq->addMenu(QStringLiteral("Ser&viços"));
    exp->menuAction()->setObjectName(QStringLiteral("ExpArq"));
    actions_.insert(QStringLiteral("ExpArq"), exp->menuAction());
    addEntry(exp, "ExpOut");
    addEntry(exp, "ImpCli");

    addEntry(arq, "Sobre1");
    addEntry(arq, "Sair1");
}

void TForPri::setPasswordLevelsEnabled()
{
    // Relies on buildMenu having registered NivArq; value returns null for a missing name.
    actions_.value(QStringLiteral("NivArq"))->setEnabled(entryEnabled(QStringLiteral("NivArq")));
}

// An unknown name is disabled. An entry flagged with a level is disabled while levelRestricted_
// holds. Otherwise the rule decides; for example, a Company entry needs its window available and a
// non-empty company directory, and a rule outside the switch gives false.
bool TForPri::entryEnabled(const QString &name) const
{
    const MenuEntry *entry = entryNamed(name);
    if (!entry)
        return false;
    if (entry->level && levelRestricted_)
        return false;
    TTabPadroes *global = TTabPadroes::instance();
    switch (entry->rule) {
    case Rule::Always:
        return true;
    case Rule::Window:
        return windowAvailable(name);
    case Rule::Company:
        return windowAvailable(name) && !Session::values().CompanyDir.isEmpty();
    case Rule::CepTable:
        return windowAvailable(name) && global && global->TbCep.isOpen();
    case Rule::LevelZero:
        return windowAvailable(name) && Session::values().OperatorLevel == 0;
    }
    return false;
}

namespace {

// Whether the operator's level does not reach the working company's (a
// smaller number is the higher level). Read through a cursor of its own, so
// the company register's grid stays where it is; nothing when it cannot be
// read.
std::optional<bool> companyAboveLevel()
{
    TTabPadroes *global = TTabPadroes::instance();
    const SessionValues &session = Session::values();
    // No global tables or no working company counts as not restricted: this returns false, not
    // nothing.
    if (!global || session.CompanyDir.isEmpty())
        return false;
    try {
        Table companies;
        companies.setDirectory(global->TbEmp.directory());
        companies.setTableName(QStringLiteral("TbEmp"));
        companies.open();
        // Example: niv_emp 1 against operator level 2 gives 1 < 2, so the operator is restricted.
        // A company code that is not found gives false.
        return companies.locate(QStringLiteral("cod_emp"), {session.CompanyCode})
            && companies.asInt(QStringLiteral("niv_emp")) < session.OperatorLevel;
    } catch (const DbError &) {
        // updateCompanyCommands then keeps the previous restriction, and applyCompanyLevel shows
        // no message.
        return std::nullopt;
    }
}

} // namespace

void TForPri::updateCompanyCommands()
{
    // The restriction follows the working company and the operator in
    // charge each time either changes, both ways.
    if (const std::optional<bool> above = companyAboveLevel())
        levelRestricted_ = *above;
    // Buttons are recomputed only while the bar shows or before the main window is visible, so a
    // hidden bar keeps its buttons' last states.
    if (BarraBotoes->isVisible() || !isVisible()) {
        // The company level check leaves only the buttons tagged 1 to 3.
        for (QToolButton *b : buttons_) {
            const QString entry = buttonEntry_.value(b->objectName());
            const int tag = b->property("tag").toInt();
            // Example: under restriction, a button tagged 5 is disabled even when its entry is
            // enabled, while a button tagged 2 follows entryEnabled alone.
            b->setEnabled(entryEnabled(entry) && (!levelRestricted_ || (tag >= 1 && tag <= 3)));
        }
    }
    // Only entries that have an action in actions_ are touched. Each is judged under the action's
    // object name, which addEntry set to the entry name.
    for (const MenuEntry &entry : entries())
        if (QAction *a = actions_.value(QString::fromLatin1(entry.name)))
            a->setEnabled(entryEnabled(a->objectName()));
    // Arquivos is re-enabled whatever the loop decided, so that menu stays reachable.
    actions_.value(QStringLiteral("ArqMen"))->setEnabled(true);
}

void TForPri::applyCompanyLevel()
{
    // A read error counts as not above, so only a known excess shows the message; the commands are
    // updated either way.
    if (companyAboveLevel().value_or(false))
        Messages::plain(QStringLiteral("Operador com Nível não permitido para acessar esta empresa, Selecione outra empresa!"));
    updateCompanyCommands();
}

void TForPri::togglePhrase(bool checked)
{
    // Checked stores an empty value and unchecked stores "N". A failed store undoes the check, so
    // the action keeps matching the stored preference.
    if (!OperatorService::updatePreferences(
            [checked](OperatorService::Preferences &p) { p.phraseOfTheDay = checked ? QString() : QStringLiteral("N"); },
            QStringLiteral("Operador não encontrado!")))
        actions_.value(QStringLiteral("Fra_Arq"))->setChecked(!checked);
}
