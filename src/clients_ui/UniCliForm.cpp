// The client register: the form filled from a client and read back for a save.
#include "clients_ui/UniCli.h"

#include "clients/ClientFields.h"
#include "clients_ui/ClientBoxes.h"
#include "core/UniTabEmpresa.h"
#include "ui/MaskedText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTabWidget>

namespace {

using ClientBoxes::Box;
using ClientBoxes::Check;
using ClientBoxes::Kind;
using ClientBoxes::Page;
using ClientBoxes::maskOf;

// Formats with the Brazilian Portuguese locale to two decimals: 1234.5 gives "1.234,50", or
// "1234,50" when thousands is false and the group separator is left out.
QString brNumber(double value, bool thousands)
{
    QLocale br(QLocale::Portuguese, QLocale::Brazil);
    if (!thousands)
        br.setNumberOptions(QLocale::OmitGroupSeparator);
    return br.toString(value, 'f', 2);
}

} // namespace

// Resets every box in ClientBoxes::all() according to its widget type. Line edits also lose their
// input mask, so showValue decides again, per value, whether to mask. Their "code" property goes
// back to 0, so readForm reads no interest or supplier left over from the previous client.
void TForCli::clearForm()
{
    for (const Box &b : ClientBoxes::all()) {
        QWidget *w = control(QString::fromLatin1(b.name));
        if (auto *e = qobject_cast<QLineEdit *>(w)) {
            e->setInputMask({});
            e->clear();
            e->setProperty("code", 0);
        } else if (auto *c = qobject_cast<QComboBox *>(w)) {
            // Price combos go to their first entry instead of to no selection, so readForm's
            // currentData always comes from an item; other combos show nothing.
            c->setCurrentIndex(b.kind == Kind::Price ? 0 : -1);
            if (c->isEditable())
                c->setEditText({});
        } else if (auto *c = qobject_cast<QCheckBox *>(w)) {
            c->setChecked(false);
        } else if (auto *m = qobject_cast<QPlainTextEdit *>(w)) {
            m->clear();
        }
    }
    birthLabel_->setText(QStringLiteral("Nascimento"));
    memoEnter_ = -1;
}

// clearForm must run first, or it would wipe these presets: the state from the company, "BRASIL"
// as the country, and the supplier tick from the setting.
void TForCli::newClientDefaults()
{
    clearForm();
    setBox(QStringLiteral("Ed_Uf"), companyState_);
    qobject_cast<QComboBox *>(control(QStringLiteral("Cb_Paises")))->setEditText(QStringLiteral("BRASIL"));
    qobject_cast<QCheckBox *>(control(QStringLiteral("Cb_Fornecedor")))->setChecked(setting_.supplierLink);
}

// The rollback puts loading_ back on every return, including the early ones, so a nested call made
// while the form fills is ignored. Complement boxes are left to loadComplement and are filled only
// when that page is shown.
void TForCli::loadRecord()
{
    if (loading_)
        return;
    const QScopedValueRollback<bool> loading(loading_, true);
    clearForm();
    if (!clients_.isOpen() || clients_.isEmpty())
        return;
    for (const Box &b : ClientBoxes::all())
        if (b.field && b.page != Page::Complemento && clients_.hasField(QString::fromLatin1(b.field)))
            showValue(b, clients_.value(QString::fromLatin1(b.field)));
    if (setting_.complementShown)
        loadComplement(int(clients_.asInt(QStringLiteral("cod_cli"))));
    // A client with a non-blank cgc_cli gets "Constituição" instead of "Nascimento"; clearForm has
    // already put the default label back.
    if (!clients_.asString(QStringLiteral("cgc_cli")).trimmed().isEmpty())
        birthLabel_->setText(QStringLiteral("Constituição"));
}

void TForCli::loadComplement(int code)
{
    Table &more = TTabEmpresa::instance()->TbCli2;
    if (!more.isOpen())
        return;
    // refresh comes before locate so the search sees the table's current rows; without a match,
    // clearForm's empty boxes remain.
    more.refresh();
    // Without a row the ten boxes and the memo stay empty.
    if (!more.locate(QStringLiteral("Cod_cli"), {code}))
        return;
    for (const Box &b : ClientBoxes::all())
        if (b.field && b.page == Page::Complemento && more.hasField(QString::fromLatin1(b.field)))
            showValue(b, more.value(QString::fromLatin1(b.field)));
}

// The box kind decides which widget type the control is cast to and how the stored value is turned
// into text.
void TForCli::showValue(const Box &b, const QVariant &value)
{
    QWidget *w = control(QString::fromLatin1(b.name));
    auto *e = qobject_cast<QLineEdit *>(w);
    switch (b.kind) {
    case Kind::Code:
        e->setText(QString::number(value.toLongLong()));
        break;
    case Kind::Text:
        // clearForm removed the mask, and it is put back only for a non-blank value, so a blank
        // value leaves the box unmasked.
        if (b.mask != ClientBoxes::Mask::None && !value.toString().trimmed().isEmpty())
            MaskedText::apply(e, maskOf(b));
        e->setText(value.toString().trimmed());
        break;
    case Kind::Number:
    case Kind::Display:
        // A null value shows nothing. Complement numbers have no group separator: 1234.5 shows
        // "1234,50" there and "1.234,50" on the other pages.
        e->setText(value.isNull() ? QString() : brNumber(value.toDouble(), b.page != Page::Complemento));
        break;
    case Kind::Date:
        // A null or invalid date leaves the box empty and without its mask.
        if (value.toDate().isValid()) {
            MaskedText::apply(e, maskOf(b));
            e->setText(value.toDate().toString(QStringLiteral("dd/MM/yyyy")));
        }
        break;
    case Kind::Interest:
        // The code is kept in the "code" property, where readForm reads it back, while the box
        // shows the matching name.
        e->setProperty("code", value.toInt());
        e->setText(rules_.interestName(value.toInt()));
        break;
    case Kind::Supplier:
        e->setProperty("code", value.toInt());
        e->setText(rules_.supplierName(value.toInt()));
        break;
    case Kind::Country:
        qobject_cast<QComboBox *>(w)->setEditText(value.toString().trimmed());
        break;
    case Kind::Price: {
        auto *c = qobject_cast<QComboBox *>(w);
        // findData gives -1 for an unknown code and qMax turns that into the first entry; " a" is
        // trimmed and upper-cased to "A" before the lookup.
        c->setCurrentIndex(qMax(0, c->findData(value.toString().trimmed().toUpper())));
        break;
    }
    case Kind::Flag:
        // Only "S", after trimming and upper-casing, ticks the box; "s " ticks it, while null or
        // any other text leaves it clear.
        qobject_cast<QCheckBox *>(w)->setChecked(value.toString().trimmed().toUpper() == QStringLiteral("S"));
        break;
    case Kind::Memo:
        qobject_cast<QPlainTextEdit *>(w)->setPlainText(value.toString());
        break;
    }
}

// Walks the same box list as loadRecord. Text from boxes whose field ClientFields knows goes into
// f.record. The code, interest, supplier and new-supplier tick go into their own members, and
// Display boxes are never read back.
ClientRules::Form TForCli::readForm() const
{
    ClientRules::Form f;
    for (const Box &b : ClientBoxes::all()) {
        QWidget *w = control(QString::fromLatin1(b.name));
        const QString field = b.field ? QString::fromLatin1(b.field) : QString();
        const auto put = [&](const QString &text) {
            if (ClientFields::find(field))
                f.record.set(field, text);
        };
        switch (b.kind) {
        case Kind::Code:
            f.code = qobject_cast<QLineEdit *>(w)->text();
            break;
        case Kind::Text:
        case Kind::Number:
            // Masked boxes go through MaskedText::stored, which turns the shown text into the
            // stored form.
            put(b.mask == ClientBoxes::Mask::None ? box(QString::fromLatin1(b.name))
                                                  : MaskedText::stored(box(QString::fromLatin1(b.name)), maskOf(b)));
            break;
        case Kind::Date:
            put(MaskedText::stored(box(QString::fromLatin1(b.name)), maskOf(b)));
            break;
        case Kind::Display:
            break;
        case Kind::Interest:
            f.interest = w->property("code").toInt();
            break;
        case Kind::Supplier:
            f.supplier = w->property("code").toInt();
            break;
        case Kind::Country:
            put(qobject_cast<QComboBox *>(w)->currentText());
            break;
        case Kind::Price:
            put(qobject_cast<QComboBox *>(w)->currentData().toString());
            break;
        case Kind::Flag:
            // A flag box with no field is the new-supplier tick. Known fields are sent only while
            // their box is enabled, except Cb_ProdRural, which is always sent.
            if (!b.field) {
                f.newSupplier = qobject_cast<QCheckBox *>(w)->isChecked();
            } else if (!ClientFields::find(field)) {
                // The sibling programs' flags: "Cartão Banrisul" goes back as
                // shown (it is loaded for every client), "Unimed" only while
                // it can be ticked; the rules keep "Cartão Banrisul" out of
                // an insert.
                if (w->isEnabled() || QLatin1String(b.name) == QLatin1String("Cb_Visa"))
                    f.carried.insert(field, box(QString::fromLatin1(b.name)));
            } else if (w->isEnabled() || QLatin1String(b.name) == QLatin1String("Cb_ProdRural")) {
                put(box(QString::fromLatin1(b.name)));
            }
            break;
        case Kind::Memo:
            put(qobject_cast<QPlainTextEdit *>(w)->toPlainText());
            break;
        }
    }
    return f;
}

// An empty name means there is no box to point at. A complement box brings up its page only while
// that tab is visible; any other box brings the main sheet forward before the box gets focus.
void TForCli::showRefusal(const QString &name)
{
    if (name.isEmpty())
        return;
    const Box *b = ClientBoxes::find(name.toLatin1().constData());
    if (b && b->page == Page::Complemento && pages()->isTabVisible(pages()->indexOf(complementoPage_)))
        pages()->setCurrentWidget(complementoPage_);
    else if (pages()->currentWidget() != fichaPage())
        showFicha();
    focusBox(name);
}
