// The company register window: its tables, grid and buttons, and what
// changing the working company brings about.
#include "companies_ui/UniEmp.h"

#include "companies_ui/CompanyBoxes.h"
#include "core/Busy.h"
#include "core/OpenTableRegister.h"
#include "core/Session.h"
#include "core/SessionEvents.h"
#include "core/UniKernix.h"
#include "core/UniTabEmpresa.h"
#include "core/UniTabPadroes.h"
#include "core/WorkingCompany.h"
#include "storage/DbError.h"
#include "storage/Table.h"
#include "ui/RegisterGrid.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

// The key under which this window's extra tables are registered: it is opened in the constructor,
// reopened after a module reload and closed in the destructor.
const QString kWindow = QStringLiteral("FOREMP");

using CompanyBoxes::Box;
using CompanyBoxes::Check;
using CompanyBoxes::Kind;
using CompanyBoxes::Page;

} // namespace

// Builds the header boxes, both pages and the buttons, then attaches the leave checks and opens
// the tables. ready_ ends true only if TbCtd was registered and TbEmp opened without a DbError.
TForEmp::TForEmp(QWidget *parent)
    : RegisterWindow(QStringLiteral("ForEmp"), QStringLiteral("Cadastro de Empresas"), parent),
      companies_(TTabPadroes::instance()->TbEmp), rules_(*TTabPadroes::instance())
{
    TTabPadroes &g = *TTabPadroes::instance();

    // Only Header-page rows go in the header. The code box gets stretch 0 and a 60-pixel cap, and
    // the name box takes the rest of the width.
    auto *head = new QHBoxLayout(headerArea());
    head->setContentsMargins(0, 0, 0, 0);
    for (const Box &b : CompanyBoxes::all()) {
        if (b.page != Page::Header)
            continue;
        QLineEdit *e = addBox(headerArea(), b);
        head->addWidget(new QLabel(QString::fromUtf8(b.label), headerArea()));
        head->addWidget(e, b.kind == Kind::Code ? 0 : 1);
        if (b.kind == Kind::Code) {
            // The range 0 to 999 matches the code row's length of 3 digits.
            e->setValidator(new QIntValidator(0, 999, e));
            e->setMaximumWidth(60);
        }
    }

    buildFicha();
    buildComplemento();

    const struct
    {
        const char *name, *caption;
        void (TForEmp::*click)();
    } buttons[] = {{"BtEmp1", "&Incluir", &TForEmp::BtEmp1Click},   {"BtEmp2", "&Alterar", &TForEmp::BtEmp2Click},
                   {"BtEmp3", "&Excluir", &TForEmp::BtEmp3Click},   {"BtEmp4", "Sele&cionar", &TForEmp::BtEmp4Click},
                   {"BtEmp5", "&Listar", &TForEmp::BtEmp5Click},    {"BtEmp6", "&Ok", &TForEmp::BtEmp6Click},
                   {"BtEmp7", "Locali&zar", &TForEmp::BtEmp7Click}, {"BtEmp8", "&Sair", &TForEmp::BtEmp8Click}};
    for (const auto &b : buttons) {
        // The member pointer is copied into the lambda, because b is an element of a local array.
        auto click = b.click;
        addButton(QString::fromLatin1(b.name), QString::fromUtf8(b.caption), [this, click] { (this->*click)(); });
    }
    addButtonSpacing();
    setOkButton(button(QStringLiteral("BtEmp6")));
    setExitButton(button(QStringLiteral("BtEmp8")));

    // The lambda captures b by reference, but b refers to an element of the static kBoxes table,
    // so it outlives this loop.
    for (const Box &b : CompanyBoxes::all())
        if (b.check != Check::None)
            setLeaveCheck(edit(b), [this, &b] { return leaveBox(b); });
    // Leaving the type combo runs its rules but never keeps the focus in place.
    setLeaveCheck(type_, [this] {
        cbTipoEmpresaExit();
        return true;
    });

    // ready_ is set first from the TbCtd registration. The catch below can only lower it to false.
    ready_ = OpenTableRegister::instance().openWindowTables(
        kWindow, {TTabela{&g.TbCtd, QStringLiteral("TbCtd"), g.tabelasDir()}});
    try {
        // TbEmp is closed and reopened, then indexed on cod_emp so that locate can find the
        // working company. Locate runs only when a working company is set, meaning a code greater
        // than 0.
        companies_.close();
        companies_.open();
        companies_.setIndexFieldNames(QStringLiteral("cod_emp"));
        if (Session::values().CompanyCode > 0)
            companies_.locate(QStringLiteral("cod_emp"), {Session::values().CompanyCode});
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Não foi possível abrir o cadastro de empresas: "), e.message());
        ready_ = false;
    }
    grid()->setTable(&companies_,
                     {QStringLiteral("cod_emp"), QStringLiteral("nom_emp"), QStringLiteral("cid_emp"),
                      QStringLiteral("uf_emp"), QStringLiteral("end_emp"), QStringLiteral("nro_emp"),
                      QStringLiteral("com_emp"), QStringLiteral("bai_emp"), QStringLiteral("cep_emp"),
                      QStringLiteral("fon_emp"), QStringLiteral("fax_emp"), QStringLiteral("cpf_emp"),
                      QStringLiteral("cgc_emp"), QStringLiteral("ine_emp"), QStringLiteral("inm_emp"),
                      QStringLiteral("rep_emp")},
                     {QStringLiteral("Código"), QStringLiteral("Nome"), QStringLiteral("Cidade"), QStringLiteral("UF"),
                      QStringLiteral("Endereço"), QStringLiteral("Número"), QStringLiteral("Complemento"),
                      QStringLiteral("Bairro"), QStringLiteral("CEP"), QStringLiteral("Telefone"),
                      QStringLiteral("FAX"), QStringLiteral("CPF"), QStringLiteral("CNPJ"),
                      QStringLiteral("Insc. Estadual"), QStringLiteral("Insc. Municipal"),
                      QStringLiteral("Representante")});
    grid()->fillIndexMenu(g.Dictionary, QStringLiteral("TBEMP"));
    grid()->setColumnWidth(0, 60);
    grid()->setColumnWidth(1, 260);
    grid()->setColumnWidth(2, 140);
    grid()->setColumnWidth(3, 40);
    grid()->setColumnWidth(4, 200);
    // Moving through the grid reloads the boxes only in browse mode. Otherwise it would overwrite
    // text typed while inserting or changing.
    connect(&companies_, &Table::currentChanged, this, [this] {
        if (mode() == Mode::Browse)
            loadRecord();
    });
    showTable();
    setEditing(false);
    setActionButtons(true);
    loadRecord();
    resize(900, 560);
}

// Closing the window in the middle of a change releases the claim that the rules hold on the
// record.
TForEmp::~TForEmp()
{
    if (mode() == Mode::Change)
        rules_.releaseClaim(companies_);
    OpenTableRegister::instance().closeWindowTables(kWindow);
}

// Re-reads the working company's row and compares its type, central and module options with those
// from before. Other MDI children are closed in every case, but the company module is rebuilt only
// when one of these differs.
void TForEmp::afterWorkingCompanyChange(const CompanyOptions &before, const QString &oldType, int oldCentral,
                                        const CompanyForm &form)
{
    companies_.refresh();
    companies_.locate(QStringLiteral("cod_emp"), {Session::values().CompanyCode});
    const CompanyOptions after(companies_.asString(QStringLiteral("cfg_emp")), companies_.asString(QStringLiteral("lfc_emp")));
    const bool reload = oldType != companies_.asString(QStringLiteral("tip_emp")) || oldCentral != form.central
        || before.differsForModule(after);
    closeOtherChildren();
    if (!reload)
        return;
    SessionValues &s = Session::values();
    const int code = s.CompanyCode;
    // A central of 0 means the company is its own central. For example, code 5 with central 0
    // gives CentralCode 5, and central 2 gives CentralCode 2.
    s.CentralCode = form.central ? form.central : code;
    s.CentralDir = WorkingCompany::companyDir(s.CentralCode);
    // The window stays disabled, with the busy cursor shown, until the module has been rebuilt.
    setEnabled(false);
    {
        BusyScope cursor;
        OpenTableRegister::renew();
        // The old module is dropped before the new one is built and installed.
        TTabEmpresa::replace(nullptr);
        auto *module = new TTabEmpresa;
        TTabEmpresa::replace(module);
        // On failure, companyModuleCreated is not emitted.
        if (!module->create(code, form.central)) {
            // Its tables could not be made ready: no company is left
            // half open.
            WorkingCompany::CloseWorkingCompany();
            setEnabled(true);
            return;
        }
        // After the new module exists, this window's TbCtd registration is opened again, in the
        // same way as in the constructor.
        OpenTableRegister::renew();
        TTabPadroes &g = *TTabPadroes::instance();
        OpenTableRegister::instance().openWindowTables(kWindow, {TTabela{&g.TbCtd, QStringLiteral("TbCtd"), g.tabelasDir()}});
    }
    setEnabled(true);
    // Reached only when the reload succeeded.
    emit SessionEvents::instance().companyModuleCreated();
}

// Works only when the window sits in an MDI sub-window. It closes every sibling in that area and
// leaves its own frame open.
void TForEmp::closeOtherChildren()
{
    auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget());
    if (!frame || !frame->mdiArea())
        return;
    for (QMdiSubWindow *other : frame->mdiArea()->subWindowList())
        if (other != frame)
            other->close();
}
