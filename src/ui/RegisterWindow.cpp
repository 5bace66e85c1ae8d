/*
 * Builds a register window's frame: a header area and tabs "Tabela" (holding the grid) and "Ficha"
 * on the left, and a column of buttons on the right. Subclasses add buttons, name the Ok and exit
 * ones, set leave checks and switch the mode; handleKey reads these to run the keyboard scheme.
 * The scheme is hooked in through hook_ when the focus enters the window. While inserting or
 * changing, page changes away from "Ficha" are vetted by canLeaveFicha.
 */
#include "ui/RegisterWindow.h"

#include "ui/FocusChain.h"
#include "ui/RegisterGrid.h"
#include "core/RegisterServices.h"
#include "core/UniKernix.h"
#include "storage/DbError.h"
#include "storage/Table.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

RegisterWindow::RegisterWindow(const QString &objectName, const QString &caption, QWidget *parent) : QWidget(parent)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    setAttribute(Qt::WA_DeleteOnClose);

    auto *outer = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    header_ = new QWidget(this);
    left->addWidget(header_);
    pages_ = new QTabWidget(this);
    tablePage_ = new QWidget;
    fichaPage_ = new QWidget;
    pages_->addTab(tablePage_, QStringLiteral("Tabela"));
    pages_->addTab(fichaPage_, QStringLiteral("Ficha"));
    grid_ = new RegisterGrid(tablePage_);
    // The grid is named after the window with its first four characters dropped, e.g. "Frm_Cli"
    // gives "Grade_Cli".
    grid_->setObjectName(QStringLiteral("Grade_") + objectName.mid(4));
    auto *tableLayout = new QVBoxLayout(tablePage_);
    tableLayout->setContentsMargins(2, 2, 2, 2);
    tableLayout->addWidget(grid_);
    left->addWidget(pages_, 1);
    outer->addLayout(left, 1);
    buttons_ = new QVBoxLayout;
    outer->addLayout(buttons_);

    connect(pages_, &QTabWidget::currentChanged, this, [this](int index) {
        // A page set from code (by showTable, by showFicha or by the switch back below) passes
        // unchecked.
        if (switchingPage_)
            return;
        const bool editing = mode_ == Mode::Insert || mode_ == Mode::Change;
        // Leaving "Ficha" while editing asks canLeaveFicha. A refusal puts the old page back, with
        // switchingPage_ set so this handler does not act on that change.
        if (editing && shownPage_ == pages_->indexOf(fichaPage_) && index != shownPage_ && !canLeaveFicha()) {
            switchingPage_ = true;
            pages_->setCurrentIndex(shownPage_);
            switchingPage_ = false;
            return;
        }
        shownPage_ = index;
    });

    // The key scheme holds whenever the focus is in this window; keys it does
    // not take go on to the filter beneath it.
    QPointer<RegisterWindow> self(this);
    // The filter holds only a guarded pointer, so once the window is gone it takes no key.
    const KeyHook::Filter filter = [self](QKeyEvent *event) {
        if (!self)
            return false;
        return self->handleKey(event) || self->hook_.passOn(event);
    };
    connect(qApp, &QApplication::focusChanged, this, [this, filter](QWidget *old, QWidget *now) {
        const auto inside = [this](QWidget *w) { return w && isAncestorOf(w); };
        // The hook is installed when the focus comes in from outside the window or the hook is not
        // held; moves between boxes inside the window leave it as it is.
        if (inside(now) && (!hook_.held() || !inside(old)))
            hook_.install(filter);
    });
    if (isAncestorOf(QApplication::focusWidget()))
        hook_.install(filter);
}

RegisterWindow::~RegisterWindow() = default;

QPushButton *RegisterWindow::button(const QString &name) const { return findChild<QPushButton *>(name); }

QPushButton *RegisterWindow::addButton(const QString &name, const QString &caption, const std::function<void()> &action)
{
    auto *b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setMinimumWidth(96);
    // The flag is shared by the lambda's copies, so a press that arrives while the action is still
    // running is ignored.
    auto running = std::make_shared<bool>(false);
    connect(b, &QPushButton::clicked, this, [b, action, running] {
        if (*running)
            return;
        *running = true;
        // The action may close the window and delete the button, so afterwards the button is
        // reached only through the guard.
        QPointer<QPushButton> guard(b);
        b->setDown(true);
        // A failure of the tables (a server gone away, a file refused) is
        // told and the window stays: it never reaches the event loop.
        try {
            action();
        } catch (const DbError &e) {
            Kernix::TrataErro(QStringLiteral("Não foi possível concluir a operação."), e.message());
        }
        *running = false;
        if (guard)
            guard->setDown(false);
    });
    buttons_->addWidget(b);
    return b;
}

void RegisterWindow::addButtonSpacing() { buttons_->addStretch(1); }

void RegisterWindow::showTable()
{
    // Switching from code skips the leave check and records the page as the one shown.
    switchingPage_ = true;
    pages_->setCurrentWidget(tablePage_);
    shownPage_ = pages_->currentIndex();
    switchingPage_ = false;
}

void RegisterWindow::showFicha()
{
    switchingPage_ = true;
    pages_->setCurrentWidget(fichaPage_);
    shownPage_ = pages_->currentIndex();
    switchingPage_ = false;
}

void RegisterWindow::locateInGrid()
{
    // There is nothing to locate in a closed or empty table.
    if (!grid_->table() || !grid_->table()->isOpen() || grid_->table()->isEmpty())
        return;
    Seam<LocateWindow>::get().locate(grid_->currentField(), *grid_->table(), grid_->currentTitle());
}

bool RegisterWindow::handleKey(QKeyEvent *event)
{
    // An editable list or a spin box is one box, whichever of its parts
    // holds the focus.
    QWidget *focus = FocusChain::control(QApplication::focusWidget());
    // Keys are taken only while the focus is inside this window and the window is active.
    if (!focus || !isAncestorOf(focus) || !isActiveWindow())
        return false;
    const int key = event->key();
    // The keypad flag is dropped, so the keypad's Enter and arrows count like the main ones.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_Escape && mods == Qt::NoModifier) {
        if (exit_ && exit_->isEnabled())
            exit_->click();
        return true;
    }
    // Page Down saves from every box of the form (header, "Ficha" and the
    // pages after it); on "Tabela" it stays the grid's own key.
    if (key == Qt::Key_PageDown && mods == Qt::NoModifier && !tablePage_->isAncestorOf(focus)) {
        if (ok_ && ok_->isEnabled())
            ok_->click();
        return true;
    }
    const bool multiLine = qobject_cast<QPlainTextEdit *>(focus) || qobject_cast<QTextEdit *>(focus);
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if ((enter || (key == Qt::Key_Tab && mods == Qt::NoModifier)) && !multiLine) {
        // Enter on a push-style button presses it. Tab, or Enter on a check box or radio button,
        // moves on as it does in any box.
        if (auto *b = qobject_cast<QAbstractButton *>(focus); b && enter && !b->isCheckable()) {
            b->click();
            return true;
        }
        // A failing leave check keeps the focus where it is and still uses up the key.
        if (auto check = leaveChecks_.value(focus); check && !check())
            return true;
        FocusChain::move(this, focus, true);
        return true;
    }
    const auto *list = qobject_cast<QComboBox *>(focus);
    // Up moves back only from one-line boxes. A fixed list keeps Up for choosing its item, and
    // multi-line editors keep Enter, Tab and Up.
    if (key == Qt::Key_Up && mods == Qt::NoModifier && !multiLine
        && (qobject_cast<QLineEdit *>(focus) || qobject_cast<QAbstractSpinBox *>(focus) || (list && list->isEditable()))) {
        FocusChain::move(this, focus, false);
        return true;
    }
    return false;
}
