// The company register's form: loading a record into the boxes, reading
// them back, and the checks run when a box or the first page is left.
#include "companies_ui/UniEmp.h"

#include "companies_ui/CompanyBoxes.h"
#include "core/Messages.h"
#include "core/TChecaCGC.h"
#include "core/TChecaCPF.h"
#include "core/UniTabPadroes.h"
#include "storage/Table.h"
#include "ui/MaskedText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>

#include <vector>

namespace {

using CompanyBoxes::Box;
using CompanyBoxes::Check;
using CompanyBoxes::Kind;
using CompanyBoxes::maskOf;

// Two decimals with a comma separator; for example, 12.5 gives "12,50".
QString money(double value) { return QString::number(value, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')); }

// While changing a company, the code under change is used; otherwise the typed code is, so " 15 "
// gives 15 and text that is not a number gives 0.
int selfCode(const QString &codeBox, int changing) { return changing ? changing : codeBox.trimmed().toInt(); }

} // namespace

// A line edit wins over a combo of the same name; an unknown name yields an empty string.
QString TForEmp::box(const QString &name) const
{
    if (auto *e = findChild<QLineEdit *>(name))
        return e->text();
    if (auto *c = findChild<QComboBox *>(name))
        return c->currentText();
    return {};
}

// In a combo, text that is not found makes findText return -1, which leaves the combo with no
// current item.
void TForEmp::setBox(const QString &name, const QString &text)
{
    if (auto *e = findChild<QLineEdit *>(name))
        e->setText(text);
    else if (auto *c = findChild<QComboBox *>(name))
        c->setCurrentIndex(c->findText(text));
}

void TForEmp::focusBox(const QString &name)
{
    if (auto *w = findChild<QWidget *>(name))
        w->setFocus();
}

// The "code" property that name-showing boxes carry is reset as well. stored_ and changingCode_
// return to a new company's state, so callers must set changingCode_ after any call that may
// clear.
void TForEmp::clearBoxes()
{
    for (const Box &b : CompanyBoxes::all()) {
        edit(b)->clear();
        edit(b)->setProperty("code", 0);
    }
    obs_->clear();
    signer_->setCurrentIndex(0);
    type_->setCurrentIndex(0);
    issqn_->setCurrentIndex(0);
    ipi_->setCurrentIndex(0);
    codCli_->setChecked(false);
    logoBytes_.clear();
    logoView_->clear();
    stored_ = CompanyOptions::forNewCompany();
    changingCode_ = 0;
}

// Each box fills its CompanyForm member through a pointer to member. Masked text is stored without
// its mask, Level boxes give the typed number, and the other code boxes give the "code" property
// set by loadRecord or leaveBox rather than the name shown.
CompanyForm TForEmp::readForm() const
{
    CompanyForm f;
    for (const Box &b : CompanyBoxes::all()) {
        const QString text = edit(b)->text();
        if (b.text)
            f.*b.text = b.mask == CompanyBoxes::Mask::None ? text : MaskedText::stored(text, maskOf(b));
        else if (b.kind == Kind::Level)
            f.*b.code = text.trimmed().toInt();
        else
            f.*b.code = edit(b)->property("code").toInt();
    }
    f.signer = signer_->currentIndex();
    f.observations = obs_->toPlainText();
    f.logo = logoBytes_;
    // Every modality item's data is one character, so at(0) is its letter.
    f.modality = type_->currentData().toString().at(0);
    f.issqnTaxpayer = issqn_->currentIndex() == 0;
    f.ipiTaxpayer = ipi_->currentIndex() == 0;
    f.generateClientCodes = codCli_->isChecked();
    return f;
}

void TForEmp::loadRecord()
{
    // The look-ups of the names move the cursor and would call back here.
    if (loading_)
        return;
    // The rollback resets loading_ on every return, including the early one for an empty table.
    const QScopedValueRollback<bool> loading(loading_, true);
    if (!companies_.isOpen() || companies_.isEmpty()) {
        clearBoxes();
        return;
    }
    const Table &t = companies_;
    // The names of the codes come from look-ups that move cursors: every
    // value of the record is read first.
    std::vector<QVariant> values;
    // The values are read in the order of CompanyBoxes::all(), and the loop below walks the same
    // order with b, so the two must stay aligned one to one.
    for (const Box &b : CompanyBoxes::all())
        values.push_back(t.value(QString::fromLatin1(b.column)));
    const QString code = t.displayText(QStringLiteral("cod_emp"));
    const int signer = int(t.asInt(QStringLiteral("tqa_emp")));
    const QString observations = t.asString(QStringLiteral("obs_emp"));
    logoBytes_ = t.value(QStringLiteral("imag_emp")).toByteArray();
    const QString tip = t.asString(QStringLiteral("tip_emp"));
    // The ISSQN, IPI and automatic-code choices are read from these stored options, not from their
    // own columns.
    stored_ = CompanyOptions(t.asString(QStringLiteral("cfg_emp")), t.asString(QStringLiteral("lfc_emp")));

    const Box *b = CompanyBoxes::all().begin();
    for (const QVariant &value : values) {
        QLineEdit *e = edit(*b);
        switch (b->kind) {
        case Kind::Text:
            e->setText(value.toString().trimmed());
            break;
        case Kind::Code:
            // Code boxes show the table's display text of cod_emp rather than the raw value.
            e->setText(code);
            break;
        case Kind::Date:
            e->setText(value.toDate().toString(QStringLiteral("dd/MM/yyyy")));
            break;
        case Kind::Rate:
            e->setText(money(value.toDouble()));
            break;
        case Kind::Level:
            // A level of 0 shows as an empty box.
            e->setText(value.toInt() ? QString::number(value.toInt()) : QString());
            break;
        case Kind::Company:
        case Kind::Accountant:
            // The code is kept in the property and the name is shown. These name look-ups are what
            // move cursors, which is why every value was read first.
            e->setProperty("code", value.toInt());
            e->setText(b->kind == Kind::Company ? rules_.companyName(value.toInt()) : rules_.accountantName(value.toInt()));
            break;
        }
        ++b;
    }
    // The signer index is clamped to the list; for example, a stored 40 with 16 entries shows
    // entry 15, and a negative value shows entry 0.
    signer_->setCurrentIndex(qBound(0, signer, signer_->count() - 1));
    obs_->setPlainText(observations);
    QPixmap picture;
    if (!logoBytes_.isEmpty() && picture.loadFromData(logoBytes_))
        logoView_->setPixmap(picture.scaled(logoView_->size(), Qt::KeepAspectRatio));
    else
        logoView_->clear();
    // The first letter of tip_emp is matched against each item's data; for example, "P" selects
    // Pequeno Porte at index 1. An empty or unmatched type falls back to index 0.
    int typeIndex = 0;
    for (int i = 0; i < type_->count(); ++i)
        if (!tip.isEmpty() && type_->itemData(i).toString() == tip.left(1))
            typeIndex = i;
    type_->setCurrentIndex(typeIndex);
    // A set flag selects index 0 (Contribuinte), and a clear flag selects index 1.
    issqn_->setCurrentIndex(stored_.cfgFlag(CompanyOptions::Issqn) ? 0 : 1);
    ipi_->setCurrentIndex(stored_.cfgFlag(CompanyOptions::Ipi) ? 0 : 1);
    codCli_->setChecked(stored_.cfgFlag(CompanyOptions::CodCli));
}

bool TForEmp::leaveBox(const Box &b)
{
    QLineEdit *e = edit(b);
    const QString text = e->text();
    // A box that shows a name: empty means none, else the code found.
    const auto chosen = [e](const CompanyRules::Found &found) {
        if (found.code == 0)
            return false;
        e->setProperty("code", found.code);
        e->setText(found.name);
        return true;
    };
    // The document number is checked without its mask; an empty number passes, and an invalid one
    // shows the message and keeps the cursor in the box.
    const auto document = [&](const auto &checker, const char *refusal) {
        const QString value = MaskedText::stored(text, maskOf(b));
        if (value.isEmpty() || checker.Valida(value))
            return true;
        Messages::plain(QString::fromUtf8(refusal));
        return false;
    };
    // An emptied name box means no company or accountant: its code becomes 0 and it is accepted
    // without a look-up.
    const bool naming = b.check == Check::HeadOffice || b.check == Check::Central || b.check == Check::Accountant;
    if (naming && text.trimmed().isEmpty()) {
        e->setProperty("code", 0);
        return true;
    }
    // The company's own code is passed to the head-office and central look-ups.
    const int self = selfCode(box(QStringLiteral("Ed_Codigo")), changingCode_);
    switch (b.check) {
    case Check::None:
        return true;
    case Check::NewCode:
        // Outside Insert the code box is not re-checked.
        return mode() != Mode::Insert || rules_.checkNewCode(text);
    case Check::Cnpj:
        return document(TTabPadroes::instance()->CheckCGC, "C.N.P.J. inválido!");
    case Check::Cpf:
        return document(TTabPadroes::instance()->CheckCPF, "C.P.F. inválido!");
    case Check::HeadOffice:
        return chosen(rules_.headOffice(text, self));
    case Check::Central:
        return chosen(rules_.central(text, self));
    case Check::Level:
        return rules_.levelExists(text);
    case Check::Accountant:
        return chosen(rules_.accountant(text));
    }
    return true;
}

// The whole form is validated. A refusal on the ficha focuses the box and keeps the user there,
// and so does a refusal with no page; a refusal on another page lets the ficha be left.
bool TForEmp::canLeaveFicha()
{
    const CompanyForm f = readForm();
    const CompanyRules::Refusal refusal = rules_.validate(f, mode() == Mode::Insert);
    if (!refusal)
        return true;
    if (refusal.page == QStringLiteral("Ficha"))
        focusBox(refusal.box);
    return refusal.page != QStringLiteral("Ficha") && refusal.page != QString();
}
