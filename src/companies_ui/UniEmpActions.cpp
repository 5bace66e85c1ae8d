// The company register's buttons.
#include "companies_ui/UniEmp.h"

#include "core/Messages.h"
#include "core/ModuleRights.h"
#include "core/ProgressText.h"
#include "core/RecordLocking.h"
#include "core/Session.h"
#include "core/WorkingCompany.h"
#include "storage/Table.h"
#include "ui/Listings.h"
#include "ui/MdiChild.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>

namespace {

// Module key under which ModuleRights looks up this register's rights, at position 1 for insert, 2
// for change and 3 for delete.
const QString kModule = QStringLiteral("CAD_EMP");

// The status bar's word that a save went through.
QString savedText(const CompanyForm &form)
{
    // The code is trimmed, read as a number and padded to three digits, and the name is
    // upper-cased. For example, code " 7" and name "loja" give "Empresa 007 - LOJA gravada."; a
    // code that is not a number shows as 000.
    return QStringLiteral("Empresa %1 - %2 gravada.")
        .arg(form.code.trimmed().toInt(), 3, 10, QLatin1Char('0'))
        .arg(form.name.trimmed().toUpper());
}

} // namespace

// Ignored while already inserting or without right 1 of the module. setMode must come before
// setEditing, because setEditing enables insert-only boxes only when the mode is already Insert;
// clearBoxes also resets stored_ and changingCode_ for the new record.
void TForEmp::BtEmp1Click()
{
    if (mode() == Mode::Insert || !ModuleRights::moduleRight(1, kModule))
        return;
    setMode(Mode::Insert);
    clearBoxes();
    setEditing(true);
    showFicha();
    setActionButtons(false);
    focusBox(QStringLiteral("Ed_Codigo"));
}

void TForEmp::BtEmp2Click()
{
    if (mode() != Mode::Browse || !ModuleRights::moduleRight(2, kModule))
        return;
    // The table is refreshed first so that a company removed meanwhile is seen, and the current
    // code is then found again on the refreshed cursor.
    companies_.refresh();
    if (companies_.isEmpty()) {
        Messages::plain(QStringLiteral("Não há empresas para alterar!"));
        return;
    }
    const int code = int(companies_.asInt(QStringLiteral("cod_emp")));
    if (!companies_.locate(QStringLiteral("cod_emp"), {code})) {
        Messages::plain(QStringLiteral("Registro não encontrado!"));
        return;
    }
    // The claim is taken only after the in-use check passes; if the claim fails, the window stays
    // in Browse with nothing loaded.
    if (rules_.inUseByOtherOperator(code)) {
        Messages::plain(QStringLiteral("Impossível alterar empresa que está em uso por outro operador!"));
        backToBrowse();
        return;
    }
    if (!rules_.claim(companies_))
        return;
    loadRecord();
    setMode(Mode::Change);
    // changingCode_ is set after loadRecord, since loadRecord clears it through clearBoxes when
    // the table is empty.
    changingCode_ = code;
    setEditing(true);
    const int central = int(companies_.asInt(QStringLiteral("cen_emp")));
    // The central box takes typing only when the record has no central yet (cen_emp is 0).
    findChild<QLineEdit *>(QStringLiteral("Ed_Central"))->setEnabled(central == 0);
    bool namedAsHeadOffice = false;
    {
        // Every company is scanned for one whose mat_emp is this code; if company 9 names company
        // 5 as head office, company 5's head-office box is locked. The bookmark puts the cursor
        // back on the company being changed.
        const qint64 here = companies_.bookmark();
        for (companies_.first(); !companies_.eof() && !namedAsHeadOffice; companies_.next())
            namedAsHeadOffice = companies_.asInt(QStringLiteral("mat_emp")) == code;
        companies_.gotoBookmark(here);
    }
    findChild<QLineEdit *>(QStringLiteral("Ed_Matriz"))->setEnabled(!namedAsHeadOffice);
    showFicha();
    setActionButtons(false);
    focusBox(QStringLiteral("Ed_Nome"));
}

void TForEmp::BtEmp3Click()
{
    if (mode() == Mode::Delete || !ModuleRights::moduleRight(3, kModule))
        return;
    // An empty table is refreshed once; if it is still empty, code 0 goes to mayDelete, which
    // decides whether to go on.
    if (companies_.isEmpty()) {
        companies_.refresh();
    }
    const int code = companies_.isEmpty() ? 0 : int(companies_.asInt(QStringLiteral("cod_emp")));
    if (!rules_.mayDelete(code))
        return;
    setMode(Mode::Delete);
    loadRecord();
    showFicha();
    // A lock conflict or any answer but Yes releases the claim and returns to Browse without
    // deleting.
    if (RecordLocking::editConflict(companies_, RecordLocking::ConflictMode::Delete)
            != RecordLocking::Conflict::Proceed
        || Messages::confirm(QStringLiteral("Deseja realmente excluir a empresa?")) != MsgAnswer::Yes) {
        rules_.releaseClaim(companies_);
        backToBrowse();
        return;
    }
    // The record's ass_opr goes to remove as 0 when it equals the session's operator code,
    // otherwise as read; for example, stamp 12 with operator 12 passes 0, and stamp 12 with
    // operator 3 passes 12.
    const int stamp = int(companies_.asInt(QStringLiteral("ass_opr")));
    rules_.remove(code, stamp == Session::values().OperatorCode ? 0 : stamp);
    backToBrowse();
}

void TForEmp::BtEmp4Click()
{
    if (mode() != Mode::Browse || companies_.isEmpty())
        return;
    WorkingCompany::RegisterSteps steps;
    // The selection may disable and re-enable this window through the steps callback. It closes
    // the other child windows through the lambda, and on success this register closes as well.
    steps.setWindowEnabled = [this](bool on) { setEnabled(on); };
    if (WorkingCompany::SelectFromRegister([this] { closeOtherChildren(); }, steps))
        MdiChild::close(this);
}

void TForEmp::BtEmp5Click()
{
    if (mode() != Mode::Browse)
        return;
    // area stays null when the register is not shown inside a QMdiSubWindow.
    QMdiArea *area = nullptr;
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        area = frame->mdiArea();
    Listings::fListagem_Emp(companies_, area);
}

void TForEmp::BtEmp6Click()
{
    if (mode() != Mode::Insert && mode() != Mode::Change)
        return;
    const CompanyForm form = readForm();
    // A refusal naming the page "Complemento" switches to that tab; any other page name shows the
    // ficha, and the refused box then takes focus.
    const CompanyRules::Refusal refusal = rules_.validate(form, mode() == Mode::Insert);
    if (refusal) {
        pages()->setCurrentWidget(refusal.page == QStringLiteral("Complemento") ? complementoPage_ : fichaPage());
        focusBox(refusal.box);
        return;
    }
    // After an insert, the form is cleared and stays in Insert mode for the next company, and the
    // table is re-indexed by name.
    if (mode() == Mode::Insert) {
        if (!rules_.insert(form, stored_))
            return;
        Progress::show(savedText(form));
        companies_.setIndexFieldNames(QStringLiteral("nom_emp"));
        clearBoxes();
        setEditing(true);
        showFicha();
        focusBox(QStringLiteral("Ed_Codigo"));
        return;
    }
    // The old options, central and type are captured before rules_.change runs, so
    // afterWorkingCompanyChange can compare them with what was written.
    const CompanyOptions before = stored_;
    const int oldCentral = int(companies_.asInt(QStringLiteral("cen_emp")));
    const QString oldType = companies_.asString(QStringLiteral("tip_emp"));
    switch (rules_.change(form, changingCode_, stored_)) {
    // On Reloaded the window stays in Change mode and shows the record again, unless the table
    // came back empty.
    case CompanyRules::ChangeResult::Reloaded:
        companies_.refresh();
        if (companies_.isEmpty()) {
            Messages::plain(QStringLiteral("Não há empresas para alterar!"));
            backToBrowse();
        } else {
            loadRecord();
        }
        return;
    case CompanyRules::ChangeResult::Cancelled:
        backToBrowse();
        return;
    case CompanyRules::ChangeResult::Refused:
        showFicha();
        focusBox(QStringLiteral("Ed_Central"));
        return;
    case CompanyRules::ChangeResult::Written:
        Progress::show(savedText(form));
        break;
    }
    // The mode is already Browse and changingCode_ is zero when backToBrowse runs below, so that
    // call does not release a claim here.
    const int code = changingCode_;
    changingCode_ = 0;
    setMode(Mode::Browse);
    // Only a change to the session's working company triggers the extra follow-up.
    if (code == Session::values().CompanyCode)
        afterWorkingCompanyChange(before, oldType, oldCentral, form);
    backToBrowse();
}

void TForEmp::BtEmp7Click() { locateInGrid(); }

void TForEmp::backToBrowse()
{
    // The mode and code are read before they are reset. The claim is released only when leaving
    // Change and the code is still found after the refresh; loadRecord then shows the record the
    // cursor was left on.
    const bool changing = mode() == Mode::Change;
    const int code = changingCode_;
    setMode(Mode::Browse);
    changingCode_ = 0;
    setEditing(false);
    setActionButtons(true);
    companies_.refresh();
    if (changing && companies_.locate(QStringLiteral("cod_emp"), {code}))
        rules_.releaseClaim(companies_);
    loadRecord();
    showTable();
}

void TForEmp::BtEmp8Click()
{
    // In Browse the window closes; in any other mode this acts as cancel.
    if (mode() == Mode::Browse) {
        MdiChild::close(this);
        return;
    }
    backToBrowse();
}
