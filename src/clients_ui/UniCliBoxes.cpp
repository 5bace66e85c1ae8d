// The client register: keys, and what happens when a box is entered or left.
#include "clients_ui/UniCli.h"

#include "clients_ui/ClientBoxes.h"
#include "core/Clock.h"
#include "core/Messages.h"
#include "core/ProgressText.h"
#include "core/UniKernix.h"
#include "core/UniTabPadroes.h"
#include "postal/AddressTransfer.h"
#include "storage/DbError.h"
#include "ui/MaskedText.h"
#include "ui/RegisterGrid.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

namespace {

using ClientBoxes::Box;
using ClientBoxes::Check;
using ClientBoxes::Kind;
using ClientBoxes::Page;
using ClientBoxes::maskOf;

// The boxes whose typing goes through the number filter.
bool filteredNumber(const Box &b) { return b.kind == Kind::Number && b.page == Page::Complemento; }

} // namespace

// Grid keys map to the buttons: Insert or keypad plus inserts, Delete or keypad minus deletes, and
// Alt+F2 searches. Each click goes through the button's own mode and right checks. Other grid keys
// are not handled here. For other widgets, the object name must match a box; otherwise the base
// filter handles the event.
bool TForCli::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grid() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool keypad = key->modifiers() & Qt::KeypadModifier;
        if (key->key() == Qt::Key_Insert || (keypad && key->key() == Qt::Key_Plus)) {
            button(QStringLiteral("BtCli1"))->click();
            return true;
        }
        if (key->key() == Qt::Key_Delete || (keypad && key->key() == Qt::Key_Minus)) {
            button(QStringLiteral("BtCli3"))->click();
            return true;
        }
        if (key->key() == Qt::Key_F2 && (key->modifiers() & Qt::AltModifier)) {
            button(QStringLiteral("BtCli6"))->click();
            return true;
        }
        return false;
    }
    auto *w = qobject_cast<QWidget *>(watched);
    const Box *b = w ? ClientBoxes::find(w->objectName().toLatin1().constData()) : nullptr;
    if (!b)
        return RegisterWindow::eventFilter(watched, event);
    const bool addressBox = QLatin1String(b->name) == QLatin1String("Ed_Cep") || QLatin1String(b->name) == QLatin1String("Ed_end");
    // ShortcutOverride is accepted as well, so a window-level F9 shortcut does not fire. The
    // lookup runs only on KeyPress, once per press.
    if (addressBox && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F9
        && static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
        // F9 here looks the postal code up, not the main window's calendar.
        event->accept();
        if (event->type() == QEvent::KeyPress)
            lookUpCep();
        return true;
    }
    // There is no return here: FocusIn also reaches the base filter after the box is prepared.
    if (event->type() == QEvent::FocusIn)
        boxEntered(*b);
    // The "code" property holds the chosen interest code, and the name is taken from rules_ by
    // that code.
    if (event->type() == QEvent::FocusOut && b->kind == Kind::Interest) {
        // The box shows the table's name again whatever was typed over it.
        auto *e = static_cast<QLineEdit *>(w);
        e->setText(rules_.interestName(e->property("code").toInt()));
    }
    if (event->type() == QEvent::KeyPress && b->kind == Kind::Memo) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *memo = static_cast<QPlainTextEdit *>(w);
        QTextCursor cursor = memo->textCursor();
        if (key->key() == Qt::Key_Up && key->modifiers() == Qt::NoModifier) {
            // Up leaves the memo only from its first line; elsewhere it moves
            // the cursor up a line.
            const QTextLayout *layout = cursor.block().layout();
            const bool firstLine = cursor.blockNumber() == 0
                && (!layout || layout->lineCount() == 0
                    || layout->lineForTextPosition(cursor.positionInBlock()).lineNumber() <= 0);
            // Any Up press cancels a pending double Enter.
            memoEnter_ = -1;
            if (!firstLine)
                return RegisterWindow::eventFilter(watched, event);
            focusBox(QStringLiteral("Ed_Campo10"));
            return true;
        }
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Two Enter presses in a row end the memo: the first one's line break
        // goes and the form moves on. Only when the cursor still stands just
        // after that line break; a cursor moved meanwhile starts over, so no
        // other character is ever taken.
        if (enter && !cursor.hasSelection() && cursor.position() == memoEnter_ && cursor.atBlockStart()) {
            cursor.deletePreviousChar();
            memoEnter_ = -1;
            leaveLastBox(w);
            return true;
        }
        // memoEnter_ records the position just after the line break this Enter inserts. It is the
        // start of any selection the Enter replaces, plus one. For example, a cursor at 10 gives
        // 11. A next Enter at 11 at block start then deletes the break at 10. Any other key resets
        // it to -1.
        memoEnter_ = enter ? qMin(cursor.anchor(), cursor.position()) + 1 : -1;
    }
    // Numerico gets the current text, the typed character, 2 and the cursor position, and returns
    // the character to insert, or null to drop it. The key is consumed either way. A selection
    // clears the whole box first. Non-printing keys such as arrows pass through.
    if (event->type() == QEvent::KeyPress && filteredNumber(*b)) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *e = static_cast<QLineEdit *>(w);
        const QString typed = key->text();
        if (typed.size() == 1 && typed.at(0).isPrint()) {
            if (e->hasSelectedText())
                e->clear();
            const QChar accepted = Kernix::Numerico(e->text(), typed.at(0), 2, e->cursorPosition());
            if (!accepted.isNull())
                e->insert(QString(accepted));
            return true;
        }
    }
    return RegisterWindow::eventFilter(watched, event);
}

// Prepares a line edit only while inserting or changing. blank is judged on the stored text when a
// mask is set. A Cep mask is always re-applied. A blank CPF is cleared and re-masked. CNPJ and
// date masks are applied only to an unmasked blank box. A blank registration date is filled with
// today as dd/MM/yyyy.
void TForCli::boxEntered(const Box &b)
{
    if (mode() != Mode::Insert && mode() != Mode::Change)
        return;
    auto *e = qobject_cast<QLineEdit *>(control(QString::fromLatin1(b.name)));
    if (!e)
        return;
    const QString mask = maskOf(b);
    const bool masked = !e->inputMask().isEmpty();
    const bool blank = masked ? MaskedText::stored(e->text(), mask).isEmpty() : e->text().isEmpty();
    switch (b.mask) {
    case ClientBoxes::Mask::Cep:
        MaskedText::apply(e, mask);
        break;
    case ClientBoxes::Mask::Cpf:
        if (blank) {
            e->setInputMask({});
            e->clear();
            MaskedText::apply(e, mask);
        }
        break;
    case ClientBoxes::Mask::Cnpj:
    case ClientBoxes::Mask::Date:
        if (!masked && blank)
            MaskedText::apply(e, mask);
        if (blank && b.kind == Kind::Date && QLatin1String(b.name) == QLatin1String("Ed_DataCad"))
            e->setText(Clocks::current().today().toString(QStringLiteral("dd/MM/yyyy")));
        break;
    case ClientBoxes::Mask::None:
        break;
    }
    // While being edited, an interest box shows its code instead of the name; code 0 shows an
    // empty box.
    if (b.kind == Kind::Interest) {
        const int code = e->property("code").toInt();
        e->setText(code ? QString::number(code) : QString());
    }
}

// Returns whether focus may leave the box. Widgets that are not line edits always pass. Checks run
// on the stored text without the mask literals. editing is 0 in an insert, so the uniqueness
// checks skip the client's own row only in a change.
bool TForCli::leaveBox(const Box &b)
{
    auto *e = qobject_cast<QLineEdit *>(control(QString::fromLatin1(b.name)));
    if (!e)
        return true;
    const QString text = e->text();
    const QString stored = b.mask == ClientBoxes::Mask::None ? text : MaskedText::stored(text, maskOf(b));
    if (b.mask != ClientBoxes::Mask::None && stored.isEmpty()) {
        // Only the blank pattern: the box is empty and shows no mask.
        e->setInputMask({});
        e->clear();
    }
    // The postal lookup runs only when the street is empty, so a typed street is never overwritten
    // on leaving.
    if (QLatin1String(b.name) == QLatin1String("Ed_Cep") && !stored.isEmpty() && box(QStringLiteral("Ed_end")).trimmed().isEmpty())
        lookUpCep();
    const int editing = mode() == Mode::Change ? editing_ : 0;
    switch (b.check) {
    case Check::None:
        return true;
    case Check::Code:
        // The code is checked only in an insert; in other modes the code box is disabled.
        return mode() != Mode::Insert || rules_.checkCode(text);
    case Check::InternalCode:
        return rules_.checkInternalCode(text, editing);
    case Check::Name:
        // An empty trade name is filled with the first 20 characters that tradeNameFor derives
        // from the name.
        if (box(QStringLiteral("Ed_Fan")).trimmed().isEmpty())
            setBox(QStringLiteral("Ed_Fan"), ClientRules::tradeNameFor(text).left(20));
        return true;
    case Check::Cnpj:
        // A valid CNPJ relabels the birth date box as a constitution date, and an empty one
        // restores it. Only an invalid CNPJ keeps the focus.
        switch (rules_.checkCnpj(stored, editing)) {
        case ClientRules::Cnpj::Empty:
            birthLabel_->setText(QStringLiteral("Data Nascimento"));
            return true;
        case ClientRules::Cnpj::Valid:
            birthLabel_->setText(QStringLiteral("Data Constituição"));
            return true;
        case ClientRules::Cnpj::Invalid:
            return false;
        }
        return false;
    case Check::Cpf:
        return rules_.checkCpf(stored, editing);
    case Check::StateRegistration:
        // The result of the state registration check does not block leaving.
        rules_.checkStateRegistration(text, editing);
        return true;
    case Check::Date:
        if (ClientRules::checkDate(stored))
            return true;
        Messages::plain(QStringLiteral("Data inválida!"));
        return false;
    case Check::Interest: {
        const auto found = rules_.interest(text);
        if (!found)
            return false;
        e->setProperty("code", found->code);
        e->setText(found->name);
        return true;
    }
    // When no supplier is found, the code property becomes 0, the box is cleared and leaving is
    // refused.
    case Check::Supplier: {
        const auto found = rules_.supplier(text, editing);
        e->setProperty("code", found ? found->code : 0);
        e->setText(found ? found->name : QString());
        return found.has_value();
    }
    }
    return true;
}

// Of the three last Ficha boxes, only the last enabled one, or Ed_Obs, hands on; any other box
// returns true. From Ficha, with the Complemento tab visible, focus moves to Ed_Campo1 if the tab
// switch took effect. Otherwise Ok is clicked. False is returned because focus has already been
// moved or the form saved.
bool TForCli::leaveLastBox(QWidget *from)
{
    // Only the last box that takes the cursor hands on.
    const char *order[] = {"Cb_ProdRural", "Cb_Fornecedor", "Ed_Fornecedor"};
    QWidget *last = nullptr;
    for (const char *name : order)
        if (QWidget *w = control(QString::fromLatin1(name)); w->isEnabled())
            last = w;
    if (from != last && from != control(QStringLiteral("Ed_Obs")))
        return true;
    if (fichaPage()->isAncestorOf(from) && pages()->isTabVisible(pages()->indexOf(complementoPage_))) {
        pages()->setCurrentWidget(complementoPage_);
        if (pages()->currentWidget() == complementoPage_)
            focusBox(QStringLiteral("Ed_Campo1"));
        return false;
    }
    button(QStringLiteral("BtCli5"))->click();
    return false;
}

// Only while inserting or changing. The code is read without its mask, and an empty code does
// nothing. A missing entry only shows a progress message. A found one goes through takeAddress,
// and the message is cleared. Table errors are reported.
void TForCli::lookUpCep()
{
    if (mode() != Mode::Insert && mode() != Mode::Change)
        return;
    const QString typed = MaskedText::stored(box(QStringLiteral("Ed_Cep")), MaskedText::cep());
    if (typed.isEmpty())
        return;
    try {
        const std::optional<PostalEntry> found = PostalLookup::find(TTabPadroes::instance()->tabelasDir(), typed);
        if (!found) {
            Progress::show(QStringLiteral("CEP %1 não encontrado.").arg(typed));
            return;
        }
        takeAddress(*found);
        Progress::show(QString());
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Não foi possível consultar a tabela de CEPs: "), e.message());
    }
}

// Refuses, returning false, unless Ficha is the current page, Ed_Cep is enabled and the form is
// editing. AddressTransfer::apply merges the entry with the five current boxes, and all five are
// written back.
bool TForCli::takeAddress(const PostalEntry &entry)
{
    const QWidget *cep = control(QStringLiteral("Ed_Cep"));
    if (pages()->currentWidget() != fichaPage() || !cep->isEnabled() || (mode() != Mode::Insert && mode() != Mode::Change))
        return false;
    const ClientAddress before{MaskedText::stored(box(QStringLiteral("Ed_Cep")), MaskedText::cep()), box(QStringLiteral("Ed_end")),
                               box(QStringLiteral("Ed_Bairro")), box(QStringLiteral("Ed_Cid")), box(QStringLiteral("Ed_Uf"))};
    const ClientAddress after = AddressTransfer::apply(entry, before);
    setBox(QStringLiteral("Ed_Cep"), after.cep);
    setBox(QStringLiteral("Ed_end"), after.street);
    setBox(QStringLiteral("Ed_Bairro"), after.district);
    setBox(QStringLiteral("Ed_Cid"), after.city);
    setBox(QStringLiteral("Ed_Uf"), after.state);
    return true;
}
