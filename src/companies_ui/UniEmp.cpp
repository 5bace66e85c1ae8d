#include "companies_ui/UniEmp.h"

#include "companies_ui/CompanyBoxes.h"

#include "core/FileDialogs.h"
#include "ui/Listings.h"
#include "ui/MaskedText.h"
#include "ui/MdiChild.h"
#include "core/Messages.h"
#include "core/ModuleRights.h"
#include "core/RecordLocking.h"
#include "core/UniKernix.h"
#include "storage/DbError.h"
#include "core/OpenTableRegister.h"
#include "ui/RegisterGrid.h"
#include "core/Session.h"
#include "core/SessionEvents.h"
#include "core/TChecaCGC.h"
#include "core/TChecaCPF.h"
#include "core/UniTabEmpresa.h"
#include "core/UniTabPadroes.h"
#include "core/Busy.h"
#include "core/WorkingCompany.h"
#include "storage/Table.h"

#include <QFile>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabWidget>

#include <vector>

namespace {

const QString kModule = QStringLiteral("CAD_EMP");
const QString kWindow = QStringLiteral("FOREMP");

const char *const kSigners[] = {"203-Diretor", "204-Conselheiro de Administração", "205-Administrador",
                                "206-Administrador do Grupo", "207-Administrador de Sociedade Filiada",
                                "220-Administrador Judicial - Pessoa Física",
                                "222-Administrador Judicial - Pessoa Jurídica - Profissional Responsável",
                                "223-Administrador Judicial/Gestor", "226-Gestor Judicial", "309-Procurador",
                                "312-Inventariante", "313-Liquidante", "315-Interventor", "801-Empresário",
                                "900-Contabilista", "999-Outros"};

struct Modality
{
    QChar letter;
    const char *text;
};
const Modality kModalities[] = {{QLatin1Char('G'), "Modalidade Geral"},
                                {QLatin1Char('P'), "Pequeno Porte"},
                                {QLatin1Char('M'), "Micro Empresa"},
                                {QLatin1Char('0'), "Não Contribuinte"},
                                {QLatin1Char('R'), "Micro Produtor Rural"}};

using CompanyBoxes::Box;
using CompanyBoxes::Check;
using CompanyBoxes::Kind;
using CompanyBoxes::Page;

struct Boxes
{
    const Box *begin() const { return CompanyBoxes::begin(); }
    const Box *end() const { return CompanyBoxes::end(); }
};
Boxes boxes() { return {}; }

QString maskOf(const Box &b)
{
    switch (b.mask) {
    case CompanyBoxes::Mask::Cep:
        return MaskedText::cep();
    case CompanyBoxes::Mask::Cnpj:
        return MaskedText::cnpj();
    case CompanyBoxes::Mask::Cpf:
        return MaskedText::cpf();
    case CompanyBoxes::Mask::Date:
        return MaskedText::date();
    case CompanyBoxes::Mask::None:
        break;
    }
    return {};
}

QString money(double value) { return QString::number(value, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')); }

} // namespace

TForEmp::TForEmp(QWidget *parent)
    : RegisterWindow(QStringLiteral("ForEmp"), QStringLiteral("Cadastro de Empresas"), parent),
      companies_(TTabPadroes::instance()->TbEmp), rules_(*TTabPadroes::instance())
{
    TTabPadroes &g = *TTabPadroes::instance();

    auto *head = new QHBoxLayout(headerArea());
    head->setContentsMargins(0, 0, 0, 0);
    for (const Box &b : boxes()) {
        if (b.page != Page::Header)
            continue;
        QLineEdit *e = addBox(headerArea(), b);
        head->addWidget(new QLabel(QString::fromUtf8(b.label), headerArea()));
        head->addWidget(e, b.kind == Kind::Code ? 0 : 1);
        if (b.kind == Kind::Code) {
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
        auto click = b.click;
        addButton(QString::fromLatin1(b.name), QString::fromUtf8(b.caption), [this, click] { (this->*click)(); });
    }
    addButtonSpacing();
    setOkButton(button(QStringLiteral("BtEmp6")));
    setExitButton(button(QStringLiteral("BtEmp8")));

    for (const Box &b : boxes())
        if (b.check != Check::None)
            setLeaveCheck(edit(b), [this, &b] { return leaveBox(b); });
    setLeaveCheck(type_, [this] {
        cbTipoEmpresaExit();
        return true;
    });

    ready_ = OpenTableRegister::instance().openWindowTables(
        kWindow, {TTabela{&g.TbCtd, QStringLiteral("TbCtd"), g.tabelasDir()}});
    try {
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

TForEmp::~TForEmp()
{
    if (mode() == Mode::Change)
        rules_.releaseClaim(companies_);
    OpenTableRegister::instance().closeWindowTables(kWindow);
}

QLineEdit *TForEmp::addBox(QWidget *page, const Box &b)
{
    auto *e = new QLineEdit(page);
    e->setObjectName(QString::fromLatin1(b.name));
    if (b.length > 0)
        e->setMaxLength(b.length);
    if (b.mask != CompanyBoxes::Mask::None)
        MaskedText::apply(e, maskOf(b));
    if (b.upper)
        connect(e, &QLineEdit::textEdited, e, [e](const QString &text) {
            if (text != text.toUpper()) {
                const int at = e->cursorPosition();
                e->setText(text.toUpper());
                e->setCursorPosition(at);
            }
        });
    return e;
}

QLineEdit *TForEmp::edit(const Box &b) const { return findChild<QLineEdit *>(QString::fromLatin1(b.name)); }

void TForEmp::buildFicha()
{
    QWidget *page = fichaPage();
    auto *grid = new QGridLayout(page);
    int row = 0;
    const auto add = [&](const QString &label, QWidget *w, int col = 0, int span = 1) {
        grid->addWidget(new QLabel(label, page), row, col * 2);
        grid->addWidget(w, row, col * 2 + 1, 1, span);
    };
    for (const Box &b : boxes()) {
        if (b.page != Page::Ficha)
            continue;
        row = b.row;
        add(QString::fromUtf8(b.label), addBox(page, b), b.col, b.span);
    }
    row = 8;
    signer_ = new QComboBox(page);
    signer_->setObjectName(QStringLiteral("CbAssinRepres"));
    for (const char *s : kSigners)
        signer_->addItem(QString::fromUtf8(s));
    add(QStringLiteral("Qualificação do assinante"), signer_, 0, 3);
    grid->setRowStretch(12, 1);
}

void TForEmp::buildComplemento()
{
    complementoPage_ = new QWidget;
    pages()->addTab(complementoPage_, QStringLiteral("Complemento"));
    auto *form = new QGridLayout(complementoPage_);
    int row = 0;
    const auto add = [&](const QString &label, QWidget *w, int col = 0) {
        form->addWidget(new QLabel(label, complementoPage_), row, col * 2);
        form->addWidget(w, row, col * 2 + 1);
    };
    type_ = new QComboBox(complementoPage_);
    type_->setObjectName(QStringLiteral("cbTipoEmpresa"));
    for (const Modality &m : kModalities)
        type_->addItem(QString::fromUtf8(m.text), QString(m.letter));
    add(QStringLiteral("Modalidade"), type_);
    ++row;
    issqn_ = new QComboBox(complementoPage_);
    issqn_->setObjectName(QStringLiteral("Cb_ISSQN"));
    issqn_->addItems({QStringLiteral("Contribuinte"), QStringLiteral("Não contribuinte")});
    add(QStringLiteral("ISSQN"), issqn_);
    ++row;
    ipi_ = new QComboBox(complementoPage_);
    ipi_->setObjectName(QStringLiteral("Cb_IPI"));
    ipi_->addItems({QStringLiteral("Contribuinte"), QStringLiteral("Não contribuinte")});
    add(QStringLiteral("IPI"), ipi_);
    ++row;
    for (const Box &b : boxes()) {
        if (b.page != Page::Complemento)
            continue;
        form->addWidget(new QLabel(QString::fromUtf8(b.label), complementoPage_), b.row, b.col * 2);
        form->addWidget(addBox(complementoPage_, b), b.row, b.col * 2 + 1);
    }
    codCli_ = new QCheckBox(QStringLiteral("Gerar o código automaticamente"), complementoPage_);
    codCli_->setObjectName(QStringLiteral("Cb_CodCli"));
    form->addWidget(codCli_, row, 0, 1, 4);
    ++row;
    form->addWidget(new QLabel(QStringLiteral("Observações"), complementoPage_), row, 0);
    obs_ = new QPlainTextEdit(complementoPage_);
    obs_->setObjectName(QStringLiteral("Ed_Obs"));
    form->addWidget(obs_, row, 1, 1, 3);
    ++row;
    logoView_ = new QLabel(complementoPage_);
    logoView_->setObjectName(QStringLiteral("Im_Logo"));
    logoView_->setFixedSize(160, 80);
    logoView_->setFrameShape(QFrame::StyledPanel);
    logoView_->setAlignment(Qt::AlignCenter);
    form->addWidget(logoView_, row, 1);
    auto *addLogo = new QPushButton(QStringLiteral("Adicionar logotipo"), complementoPage_);
    addLogo->setObjectName(QStringLiteral("Bt_AddLogo"));
    auto *removeLogo = new QPushButton(QStringLiteral("Remover logotipo"), complementoPage_);
    removeLogo->setObjectName(QStringLiteral("Bt_RemLogo"));
    form->addWidget(addLogo, row, 2);
    form->addWidget(removeLogo, row, 3);
    form->setRowStretch(row + 1, 1);
    connect(addLogo, &QPushButton::clicked, this, [this] {
        const QString file = FileDialogs::openFileName(this, QStringLiteral("Logotipo"), Session::values().ProgramDir,
                                                       QStringLiteral("Bitmaps (*.bmp)"));
        QPixmap picture;
        if (file.isEmpty() || !picture.load(file))
            return;
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            logoBytes_ = f.readAll();
        logoView_->setPixmap(picture.scaled(logoView_->size(), Qt::KeepAspectRatio));
    });
    connect(removeLogo, &QPushButton::clicked, this, [this] {
        logoBytes_.clear();
        logoView_->clear();
    });
    connect(type_, &QComboBox::currentIndexChanged, this, [this] { applyTypeRules(); });
    connect(issqn_, &QComboBox::currentIndexChanged, this, [this] { applyTypeRules(); });
}

void TForEmp::applyTypeRules()
{
    const bool editing = mode() == Mode::Insert || mode() == Mode::Change;
    auto *icms = findChild<QLineEdit *>(QStringLiteral("Ed_AliqICMS"));
    auto *iss = findChild<QLineEdit *>(QStringLiteral("Ed_AliqISSQN"));
    const bool taxpayer = type_->currentData().toString() != QStringLiteral("0");
    icms->setEnabled(editing && taxpayer);
    if (!taxpayer && editing)
        icms->setText(QStringLiteral("0"));
    const bool issqnTaxpayer = issqn_->currentIndex() == 0;
    iss->setEnabled(editing && issqnTaxpayer);
    if (!issqnTaxpayer && editing)
        iss->setText(QStringLiteral("0"));
}

void TForEmp::cbTipoEmpresaExit()
{
    if (mode() == Mode::Insert && type_->currentData().toString() == QStringLiteral("0")) {
        ipi_->setCurrentIndex(1);
        issqn_->setCurrentIndex(0);
    }
}

QString TForEmp::box(const QString &name) const
{
    if (auto *e = findChild<QLineEdit *>(name))
        return e->text();
    if (auto *c = findChild<QComboBox *>(name))
        return c->currentText();
    return {};
}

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

void TForEmp::setEditing(bool on)
{
    for (QWidget *page : {fichaPage(), complementoPage_})
        for (QWidget *w : page->findChildren<QWidget *>())
            if (!qobject_cast<QLabel *>(w))
                w->setEnabled(on);
    for (const Box &b : boxes())
        edit(b)->setEnabled(on && (!b.insertOnly || mode() == Mode::Insert));
    if (on)
        applyTypeRules();
}

void TForEmp::setActionButtons(bool browse)
{
    for (const char *name : {"BtEmp1", "BtEmp2", "BtEmp3", "BtEmp4", "BtEmp5", "BtEmp7"})
        button(QString::fromLatin1(name))->setEnabled(browse);
    button(QStringLiteral("BtEmp6"))->setEnabled(!browse);
}

void TForEmp::clearBoxes()
{
    for (const Box &b : boxes()) {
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

CompanyForm TForEmp::readForm() const
{
    CompanyForm f;
    for (const Box &b : boxes()) {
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
    const QScopedValueRollback<bool> loading(loading_, true);
    if (!companies_.isOpen() || companies_.isEmpty()) {
        clearBoxes();
        return;
    }
    const Table &t = companies_;
    // The names of the codes come from look-ups that move cursors: every
    // value of the record is read first.
    std::vector<QVariant> values;
    for (const Box &b : boxes())
        values.push_back(t.value(QString::fromLatin1(b.column)));
    const QString code = t.displayText(QStringLiteral("cod_emp"));
    const int signer = int(t.asInt(QStringLiteral("tqa_emp")));
    const QString observations = t.asString(QStringLiteral("obs_emp"));
    logoBytes_ = t.value(QStringLiteral("imag_emp")).toByteArray();
    const QString tip = t.asString(QStringLiteral("tip_emp"));
    stored_ = CompanyOptions(t.asString(QStringLiteral("cfg_emp")), t.asString(QStringLiteral("lfc_emp")));

    const Box *b = boxes().begin();
    for (const QVariant &value : values) {
        QLineEdit *e = edit(*b);
        switch (b->kind) {
        case Kind::Text:
            e->setText(value.toString().trimmed());
            break;
        case Kind::Code:
            e->setText(code);
            break;
        case Kind::Date:
            e->setText(value.toDate().toString(QStringLiteral("dd/MM/yyyy")));
            break;
        case Kind::Rate:
            e->setText(money(value.toDouble()));
            break;
        case Kind::Level:
            e->setText(value.toInt() ? QString::number(value.toInt()) : QString());
            break;
        case Kind::Company:
        case Kind::Accountant:
            e->setProperty("code", value.toInt());
            e->setText(b->kind == Kind::Company ? rules_.companyName(value.toInt()) : rules_.accountantName(value.toInt()));
            break;
        }
        ++b;
    }
    signer_->setCurrentIndex(qBound(0, signer, signer_->count() - 1));
    obs_->setPlainText(observations);
    QPixmap picture;
    if (!logoBytes_.isEmpty() && picture.loadFromData(logoBytes_))
        logoView_->setPixmap(picture.scaled(logoView_->size(), Qt::KeepAspectRatio));
    else
        logoView_->clear();
    int typeIndex = 0;
    for (int i = 0; i < type_->count(); ++i)
        if (!tip.isEmpty() && type_->itemData(i).toString() == tip.left(1))
            typeIndex = i;
    type_->setCurrentIndex(typeIndex);
    issqn_->setCurrentIndex(stored_.cfgFlag(CompanyOptions::Issqn) ? 0 : 1);
    ipi_->setCurrentIndex(stored_.cfgFlag(CompanyOptions::Ipi) ? 0 : 1);
    codCli_->setChecked(stored_.cfgFlag(CompanyOptions::CodCli));
}

namespace {

int selfCode(const QString &codeBox, int changing) { return changing ? changing : codeBox.trimmed().toInt(); }

} // namespace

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
    const auto document = [&](const auto &checker, const char *refusal) {
        const QString value = MaskedText::stored(text, maskOf(b));
        if (value.isEmpty() || checker.Valida(value))
            return true;
        Messages::plain(QString::fromUtf8(refusal));
        return false;
    };
    const bool naming = b.check == Check::HeadOffice || b.check == Check::Central || b.check == Check::Accountant;
    if (naming && text.trimmed().isEmpty()) {
        e->setProperty("code", 0);
        return true;
    }
    const int self = selfCode(box(QStringLiteral("Ed_Codigo")), changingCode_);
    switch (b.check) {
    case Check::None:
        return true;
    case Check::NewCode:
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
    if (rules_.inUseByOtherOperator(code)) {
        Messages::plain(QStringLiteral("Impossível alterar empresa que está em uso por outro operador!"));
        backToBrowse();
        return;
    }
    if (!rules_.claim(companies_))
        return;
    loadRecord();
    setMode(Mode::Change);
    changingCode_ = code;
    setEditing(true);
    const int central = int(companies_.asInt(QStringLiteral("cen_emp")));
    findChild<QLineEdit *>(QStringLiteral("Ed_Central"))->setEnabled(central == 0);
    bool namedAsHeadOffice = false;
    {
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
    if (companies_.isEmpty()) {
        companies_.refresh();
    }
    const int code = companies_.isEmpty() ? 0 : int(companies_.asInt(QStringLiteral("cod_emp")));
    if (!rules_.mayDelete(code))
        return;
    setMode(Mode::Delete);
    loadRecord();
    showFicha();
    if (RecordLocking::editConflict(companies_, RecordLocking::ConflictMode::Delete)
            != RecordLocking::Conflict::Proceed
        || Messages::confirm(QStringLiteral("Deseja realmente excluir a empresa?")) != MsgAnswer::Yes) {
        rules_.releaseClaim(companies_);
        backToBrowse();
        return;
    }
    const int stamp = int(companies_.asInt(QStringLiteral("ass_opr")));
    rules_.remove(code, stamp == Session::values().OperatorCode ? 0 : stamp);
    backToBrowse();
}

void TForEmp::BtEmp4Click()
{
    if (mode() != Mode::Browse || companies_.isEmpty())
        return;
    WorkingCompany::RegisterSteps steps;
    steps.setWindowEnabled = [this](bool on) { setEnabled(on); };
    if (WorkingCompany::SelectFromRegister([this] { closeOtherChildren(); }, steps))
        MdiChild::close(this);
}

void TForEmp::BtEmp5Click()
{
    if (mode() != Mode::Browse)
        return;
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
    const CompanyRules::Refusal refusal = rules_.validate(form, mode() == Mode::Insert);
    if (refusal) {
        pages()->setCurrentWidget(refusal.page == QStringLiteral("Complemento") ? complementoPage_ : fichaPage());
        focusBox(refusal.box);
        return;
    }
    if (mode() == Mode::Insert) {
        if (!rules_.insert(form, stored_))
            return;
        companies_.setIndexFieldNames(QStringLiteral("nom_emp"));
        clearBoxes();
        setEditing(true);
        showFicha();
        focusBox(QStringLiteral("Ed_Codigo"));
        return;
    }
    const CompanyOptions before = stored_;
    const int oldCentral = int(companies_.asInt(QStringLiteral("cen_emp")));
    const QString oldType = companies_.asString(QStringLiteral("tip_emp"));
    switch (rules_.change(form, changingCode_, stored_)) {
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
        break;
    }
    const int code = changingCode_;
    changingCode_ = 0;
    setMode(Mode::Browse);
    if (code == Session::values().CompanyCode)
        afterWorkingCompanyChange(before, oldType, oldCentral, form);
    backToBrowse();
}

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
    s.CentralCode = form.central ? form.central : code;
    s.CentralDir = WorkingCompany::companyDir(s.CentralCode);
    setEnabled(false);
    {
        BusyScope cursor;
        OpenTableRegister::renew();
        TTabEmpresa::replace(nullptr);
        auto *module = new TTabEmpresa;
        TTabEmpresa::replace(module);
        if (!module->create(code, form.central)) {
            // Its tables could not be made ready: no company is left
            // half open.
            WorkingCompany::CloseWorkingCompany();
            setEnabled(true);
            return;
        }
        OpenTableRegister::renew();
        TTabPadroes &g = *TTabPadroes::instance();
        OpenTableRegister::instance().openWindowTables(kWindow, {TTabela{&g.TbCtd, QStringLiteral("TbCtd"), g.tabelasDir()}});
    }
    setEnabled(true);
    emit SessionEvents::instance().companyModuleCreated();
}

void TForEmp::closeOtherChildren()
{
    auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget());
    if (!frame || !frame->mdiArea())
        return;
    for (QMdiSubWindow *other : frame->mdiArea()->subWindowList())
        if (other != frame)
            other->close();
}

void TForEmp::BtEmp7Click() { locateInGrid(); }

void TForEmp::backToBrowse()
{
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
    if (mode() == Mode::Browse) {
        MdiChild::close(this);
        return;
    }
    backToBrowse();
}
