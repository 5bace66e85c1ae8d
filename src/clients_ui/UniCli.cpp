// The client register: its creation, activation and pages.
#include "clients_ui/UniCli.h"

#include "clients_ui/ClientBoxes.h"
#include "companies/CompanyOptions.h"
#include "core/OpenTableRegister.h"
#include "core/ProgressText.h"
#include "core/Session.h"
#include "core/UniKernix.h"
#include "core/UniTabEmpresa.h"
#include "core/UniTabPadroes.h"
#include "storage/DbError.h"
#include "storage/TableFile.h"
#include "ui/RegisterGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>

namespace {

using ClientBoxes::Box;
using ClientBoxes::Check;
using ClientBoxes::Kind;
using ClientBoxes::Page;
using ClientBoxes::maskOf;

// The key under which this window's tables are opened and closed; the constructor and the
// destructor must pass the same one.
const QString kWindow = QStringLiteral("FORCLI");

// The grid's columns: title, field.
const char *const kColumns[][2] = {
    {"Código", "cod_cli"},        {"Nome Fantasia", "FAN_CLI"},   {"Nome", "NOM_CLI"},
    {"Cidade", "CID_CLI"},        {"Endereço", "END_CLI"},        {"Número", "NUM_CLI"},
    {"Complemento", "COM_CLI"},   {"Bairro", "BAI_CLI"},          {"UF", "UF_CLI"},
    {"CEP", "CEP_CLI"},           {"País", "PAI_CLI"},            {"Telefone", "TEL_CLI"},
    {"Fax", "FAX_CLI"},           {"C.N.P.J.", "CGC_CLI"},        {"Inscrição Estadual", "INS_CLI"},
    {"CPF", "CPF_CLI"},           {"Sacador", "SAC_CLI"},         {"Contato", "CON_CLI"},
    {"Situação", "SIT_CLI"},      {"Data de Nascimento", "ANI_CLI"}, {"Data Cadastro", "CAD_CLI"},
    {"Última Compra", "ATU_CLI"}, {"Rota", "ROT_CLI"},            {"Endereço Eletrônico (E-Mail)", "EMA_CLI"},
    {"Lim. Crédito", "LCM_CLI"},  {"Lim Créd. Utilizado", "LCU_CLI"}, {"Endereço Completo", "EDR_CLI"},
};

} // namespace

// clients_ is bound to the company's shared TbCli, so the index, filter and position set here are
// seen by every other user of that table. This is why the destructor turns the filter off again.
TForCli::TForCli(QWidget *parent)
    : RegisterWindow(QStringLiteral("ForCli"), QStringLiteral("Cadastro de Clientes"), parent),
      clients_(TTabEmpresa::instance()->TbCli),
      rules_(TTabEmpresa::instance()->centralDir(), TTabEmpresa::instance()->TbFor, TTabPadroes::instance()->TbJur)
{
    TTabPadroes &g = *TTabPadroes::instance();
    TTabEmpresa &c = *TTabEmpresa::instance();
    readCompany();
    build();

    QList<TTabela> tables;
    // The postal street table is optional. It is opened only when the global tables' directory has
    // a TbCep file; otherwise streets_ stays closed.
    if (TableFile::exists(g.tabelasDir(), QStringLiteral("TbCep")))
        tables << TTabela{&streets_, QStringLiteral("TbCep"), g.tabelasDir()};
    // Each table opens from its own directory: TbCli, TbCli2, TbSitua and TbFor from the central
    // one, TbTit from the company's own, and TbJur and TbGiaPai from the global tables.
    tables << TTabela{&c.TbCli, QStringLiteral("TbCli"), c.centralDir()}
           << TTabela{&c.TbCli2, QStringLiteral("TbCli2"), c.centralDir()}
           << TTabela{&c.TbTit, QStringLiteral("TbTit"), c.companyDir()}
           << TTabela{&c.TbSitua, QStringLiteral("TbSitua"), c.centralDir()}
           << TTabela{&g.TbJur, QStringLiteral("TbJur"), g.tabelasDir()}
           << TTabela{&g.TbGiaPai, QStringLiteral("TbGiaPai"), g.tabelasDir()}
           << TTabela{&c.TbFor, QStringLiteral("TbFor"), c.centralDir()};
    // ready_ is false when any table failed to open. Construction still goes on, so the grid and
    // buttons are set up, and ready() tells the caller not to show the window.
    ready_ = OpenTableRegister::instance().openWindowTables(kWindow, tables);
    if (ready_) {
        // Setting the nom_cli order and moving to the first client can throw DbError. The error is
        // reported through TrataErro and leaves the window not ready.
        try {
            clients_.setIndexFieldNames(QStringLiteral("nom_cli"));
            clients_.first();
        } catch (const DbError &e) {
            Kernix::TrataErro(QStringLiteral("Não foi possível abrir o cadastro de clientes: "), e.message());
            ready_ = false;
        }
    }
    // The kColumns titles carry accents and are read as UTF-8, while the field names are plain
    // Latin-1. Column 0 (Código) is set 70 wide and column 2 (Nome) 260.
    QStringList fields, titles;
    for (const auto &column : kColumns) {
        titles << QString::fromUtf8(column[0]);
        fields << QString::fromLatin1(column[1]);
    }
    grid()->setTable(&clients_, fields, titles);
    grid()->setColumnWidth(0, 70);
    grid()->setColumnWidth(2, 260);
    grid()->installEventFilter(this);
    // Enter (and Tab) on the grid changes the current client.
    setLeaveCheck(grid(), [this] {
        BtCli2Click();
        return false;
    });
    // While browsing on Ficha or Complemento, each move of the shared cursor reloads the boxes. On
    // Tabela the grid alone shows the row, and while editing the typed values are left untouched.
    connect(&clients_, &Table::currentChanged, this, [this] {
        if (mode() == Mode::Browse && pages()->currentWidget() != tablePage())
            loadRecord();
    });
    connect(pages(), &QTabWidget::currentChanged, this, [this](int index) { pageChanged(index); });
    // currentChanged has not fired for the start page yet, so pageChanged is called by hand to set
    // the header area and BtCli6 for it.
    showTable();
    pageChanged(pages()->currentIndex());
    setEditing(false);
    setActionButtons();
    // Called directly here because the aboutToActivate hook is connected only once the window is
    // shown inside an MDI frame.
    FormActivate();
    resize(1120, 600);
}

// In Change mode, the claim on the edited client is released. This happens only if the table is
// still open and the client can still be located by its code.
TForCli::~TForCli()
{
    if (mode() == Mode::Change && clients_.isOpen() && clients_.locate(QStringLiteral("cod_cli"), {editing_}))
        ClientRules::releaseClaim(clients_);
    // A find leaves its filter on the shared cursor; the next window must
    // see every client.
    if (clients_.filtered())
        Progress::show(QString());
    clients_.setFiltered(false);
    // Closes every table opened under kWindow.
    OpenTableRegister::instance().closeWindowTables(kWindow);
}

// Reads the working company's TbEmp row: the automatic-code and supplier-link flags, and the
// company's state.
void TForCli::readCompany()
{
    Table &companies = TTabPadroes::instance()->TbEmp;
    // TbEmp is shared, so the cursor position is kept as a bookmark and restored after the locate.
    // -1 marks an empty table, which has nothing to go back to.
    const qint64 here = companies.isEmpty() ? -1 : companies.bookmark();
    companies.refresh();
    // When the company code is not found, setting_ and companyState_ keep the values they had.
    if (companies.locate(QStringLiteral("cod_emp"), {Session::values().CompanyCode})) {
        const CompanyOptions options(companies.asString(QStringLiteral("cfg_emp")),
                                     companies.asString(QStringLiteral("lfc_emp")));
        setting_.automaticCodes = options.cfgFlag(CompanyOptions::CodCli);
        setting_.supplierLink = options.cfgFlag(CompanyOptions::SupplierLink);
        companyState_ = companies.asString(QStringLiteral("uf_emp")).trimmed();
    }
    if (here >= 0)
        companies.gotoBookmark(here);
}

// The first descendant with that object name, found through findChild; null when there is none.
QWidget *TForCli::control(const QString &name) const { return findChild<QWidget *>(name); }

// Tries each control type in turn. A name with no control, or a control of another type, gives an
// empty string. Labels are read too, so display-only boxes return their text.
QString TForCli::box(const QString &name) const
{
    QWidget *w = control(name);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    if (auto *c = qobject_cast<QCheckBox *>(w))
        return c->isChecked() ? QStringLiteral("S") : QStringLiteral("N");
    if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        return m->toPlainText();
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    return {};
}

void TForCli::setBox(const QString &name, const QString &text)
{
    QWidget *w = control(name);
    // A combo box is set to the item with exactly that text; findText gives -1 when none matches,
    // leaving nothing selected. A check box is ticked only for "S". Labels and unknown names are
    // left unchanged.
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setText(text);
    else if (auto *c = qobject_cast<QComboBox *>(w))
        c->setCurrentIndex(c->findText(text));
    else if (auto *c = qobject_cast<QCheckBox *>(w))
        c->setChecked(text == QStringLiteral("S"));
    else if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        m->setPlainText(text);
}

void TForCli::focusBox(const QString &name)
{
    if (QWidget *w = control(name))
        w->setFocus();
}

// The MDI frame exists only once the window sits in its QMdiSubWindow. So the activation hook is
// connected on the first show with such a parent, and activationHooked_ keeps it to a single
// connection.
void TForCli::showEvent(QShowEvent *event)
{
    RegisterWindow::showEvent(event);
    if (activationHooked_)
        return;
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget())) {
        activationHooked_ = true;
        connect(frame, &QMdiSubWindow::aboutToActivate, this, [this] { FormActivate(); });
    }
}

// Runs on every activation and rereads what other windows may have changed: the user-field titles
// and the country list. The index menu is filled only once, the first time the table is open.
void TForCli::FormActivate()
{
    const bool editing = mode() == Mode::Insert || mode() == Mode::Change;
    button(QStringLiteral("BtCli5"))->setEnabled(editing);
    // Only Browse mode returns to the Tabela page; while a client is being inserted or changed,
    // the current page stays.
    if (!editing && mode() == Mode::Browse)
        showTable();
    applyTitles();
    if (!indexMenuFilled_ && clients_.isOpen()) {
        clients_.updateIndexDefs();
        grid()->fillIndexMenu(TTabPadroes::instance()->Dictionary, QStringLiteral("TBCLI"), QStringLiteral("mcl_"));
        indexMenuFilled_ = true;
    }
    fillCountries();
}

// Reads C01_Tit..C10_Tit from the first TbTit row and capitalises each title into its caption, so
// "COR PREFERIDA" becomes "Cor preferida:". With the table closed or empty, every caption is just
// ":" and the Complemento tab is hidden.
void TForCli::applyTitles()
{
    Table &titles = TTabEmpresa::instance()->TbTit;
    bool any = false;
    if (titles.isOpen()) {
        titles.refresh();
        titles.first();
    }
    for (int i = 1; i <= 10; ++i) {
        // The field number is padded to two digits (i = 3 gives "C03_Tit"), but the label name is
        // not ("Lb_Campo3").
        const QString field = QStringLiteral("C%1_Tit").arg(i, 2, 10, QLatin1Char('0'));
        const QString title = titles.isOpen() && !titles.isEmpty() ? titles.asString(field).trimmed() : QString();
        any = any || !title.isEmpty();
        if (auto *label = findChild<QLabel *>(QStringLiteral("Lb_Campo%1").arg(i)))
            label->setText(title.left(1).toUpper() + title.mid(1).toLower() + QLatin1Char(':'));
    }
    // A change begun while the page was hidden never read the client's
    // TbCli2 row: read it now, or the save would write empty boxes over it.
    if (any && !setting_.complementShown && mode() == Mode::Change && !loaded_.isEmpty())
        loadComplement(editing_);
    // complementShown records whether any title exists, and the Complemento tab is shown only in
    // that case.
    setting_.complementShown = any;
    pages()->setTabVisible(pages()->indexOf(complementoPage_), any);
}

void TForCli::fillCountries()
{
    auto *countries = qobject_cast<QComboBox *>(control(QStringLiteral("Cb_Paises")));
    // The list is read again, but a country already chosen in the form stays.
    const QString chosen = countries->currentText();
    QStringList names;
    Table &t = TTabPadroes::instance()->TbGiaPai;
    if (t.isOpen()) {
        t.refresh();
        for (t.first(); !t.eof(); t.next())
            names << t.asString(QStringLiteral("nom_pai")).trimmed();
    }
    names.sort();
    // Signals are blocked while the list is rebuilt, so clearing and refilling it does not report
    // a country change. The previous text is then put back as the edit text.
    const QSignalBlocker block(countries);
    countries->clear();
    countries->addItems(names);
    countries->setCurrentIndex(-1);
    countries->setEditText(chosen);
}

// While a client is being typed, a move to Tabela is turned back to Ficha. The header shows on
// every page except Tabela. In Browse mode, moving to any other page loads the current client, and
// BtCli6 is enabled only on Tabela.
void TForCli::pageChanged(int index)
{
    QWidget *page = pages()->widget(index);
    const bool editing = mode() == Mode::Insert || mode() == Mode::Change;
    if (editing && page == tablePage()) {
        // The grid cannot be reached while a client is being typed.
        showFicha();
        page = fichaPage();
    }
    headerArea()->setVisible(page != tablePage());
    if (mode() == Mode::Browse) {
        if (page != tablePage())
            loadRecord();
        button(QStringLiteral("BtCli6"))->setEnabled(page == tablePage());
    }
}

// If focus is in a Ficha box that has a check (other than the code box), that box's leave check
// runs first, and a refusal keeps the person on the page. Then the whole form is validated,
// passing editing_ in Change mode and 0 otherwise. The box named by a refusal gets it shown.
bool TForCli::canLeaveFicha()
{
    QWidget *focus = focusWidget();
    if (focus && fichaPage()->isAncestorOf(focus)) {
        for (const Box &b : ClientBoxes::all())
            if (control(QString::fromLatin1(b.name)) == focus && b.check != Check::None && b.kind != Kind::Code
                && !leaveBox(b))
                return false;
    }
    ClientRules::Form form = readForm();
    const ClientRules::Refusal refusal = rules_.validate(form, mode() == Mode::Change ? editing_ : 0, setting_);
    if (refusal)
        showRefusal(refusal.box);
    return !refusal;
}

// BtCli1..4 are first enabled only in Browse mode. Then BtCli1 is re-enabled in Insert and BtCli2
// in Change, so in Insert only BtCli1 and BtCli5 stay on. BtCli6 also needs the Tabela page.
void TForCli::setActionButtons()
{
    const bool browse = mode() == Mode::Browse;
    for (const char *name : {"BtCli1", "BtCli2", "BtCli3", "BtCli4"})
        button(QString::fromLatin1(name))->setEnabled(browse);
    button(QStringLiteral("BtCli1"))->setEnabled(browse || mode() == Mode::Insert);
    button(QStringLiteral("BtCli2"))->setEnabled(browse || mode() == Mode::Change);
    button(QStringLiteral("BtCli6"))->setEnabled(browse && pages()->currentWidget() == tablePage());
    button(QStringLiteral("BtCli5"))->setEnabled(mode() == Mode::Insert || mode() == Mode::Change);
}
