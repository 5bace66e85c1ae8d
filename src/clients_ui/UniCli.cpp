#include "clients_ui/UniCli.h"

#include "clients/ClientFields.h"
#include "clients_ui/ClientBoxes.h"
#include "companies/CompanyOptions.h"
#include "core/AppCodes.h"
#include "core/Clock.h"
#include "core/Messages.h"
#include "core/ModuleRights.h"
#include "core/OpenTableRegister.h"
#include "core/RecordLocking.h"
#include "core/Session.h"
#include "core/UniKernix.h"
#include "core/UniTabEmpresa.h"
#include "core/UniTabPadroes.h"
#include "storage/DbError.h"
#include "storage/TableFile.h"
#include "ui/Listings.h"
#include "ui/MaskedText.h"
#include "ui/MdiChild.h"
#include "ui/RegisterGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTextCursor>

namespace {

const QString kModule = QStringLiteral("CAD_CLI");
const QString kWindow = QStringLiteral("FORCLI");

using ClientBoxes::Box;
using ClientBoxes::Check;
using ClientBoxes::Kind;
using ClientBoxes::Page;

struct Boxes
{
    const Box *begin() const { return ClientBoxes::begin(); }
    const Box *end() const { return ClientBoxes::end(); }
};
Boxes boxes() { return {}; }

QString maskOf(const Box &b)
{
    switch (b.mask) {
    case ClientBoxes::Mask::Cep:
        return MaskedText::cep();
    case ClientBoxes::Mask::Cnpj:
        return MaskedText::cnpj();
    case ClientBoxes::Mask::Cpf:
        return MaskedText::cpf();
    case ClientBoxes::Mask::Date:
        return MaskedText::date();
    case ClientBoxes::Mask::None:
        break;
    }
    return {};
}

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

// The price column list: the entry shown and the value stored.
const char *const kPrices[][2] = {{"", "0"},         {"Coluna 1", "1"}, {"Coluna 2", "2"}, {"Coluna 3", "3"},
                                  {"Coluna 4", "4"}, {"Coluna 5", "5"}, {"Custo", "C"}};

QString brNumber(double value, bool thousands)
{
    QLocale br(QLocale::Portuguese, QLocale::Brazil);
    if (!thousands)
        br.setNumberOptions(QLocale::OmitGroupSeparator);
    return br.toString(value, 'f', 2);
}

// The boxes whose typing goes through the number filter.
bool filteredNumber(const Box &b) { return b.kind == Kind::Number && b.page == Page::Complemento; }

} // namespace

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
    if (TableFile::exists(g.tabelasDir(), QStringLiteral("TbCep")))
        tables << TTabela{&streets_, QStringLiteral("TbCep"), g.tabelasDir()};
    tables << TTabela{&c.TbCli, QStringLiteral("TbCli"), c.centralDir()}
           << TTabela{&c.TbCli2, QStringLiteral("TbCli2"), c.centralDir()}
           << TTabela{&c.TbTit, QStringLiteral("TbTit"), c.companyDir()}
           << TTabela{&c.TbSitua, QStringLiteral("TbSitua"), c.centralDir()}
           << TTabela{&g.TbJur, QStringLiteral("TbJur"), g.tabelasDir()}
           << TTabela{&g.TbGiaPai, QStringLiteral("TbGiaPai"), g.tabelasDir()}
           << TTabela{&c.TbFor, QStringLiteral("TbFor"), c.centralDir()};
    ready_ = OpenTableRegister::instance().openWindowTables(kWindow, tables);
    if (ready_) {
        try {
            clients_.setIndexFieldNames(QStringLiteral("nom_cli"));
            clients_.first();
        } catch (const DbError &e) {
            Kernix::TrataErro(QStringLiteral("Não foi possível abrir o cadastro de clientes: "), e.message());
            ready_ = false;
        }
    }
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
    connect(&clients_, &Table::currentChanged, this, [this] {
        if (mode() == Mode::Browse && pages()->currentWidget() != tablePage())
            loadRecord();
    });
    connect(pages(), &QTabWidget::currentChanged, this, [this](int index) { pageChanged(index); });
    showTable();
    pageChanged(pages()->currentIndex());
    setEditing(false);
    setActionButtons();
    FormActivate();
    resize(1000, 600);
}

TForCli::~TForCli()
{
    if (mode() == Mode::Change && clients_.isOpen() && clients_.locate(QStringLiteral("cod_cli"), {editing_}))
        ClientRules::releaseClaim(clients_);
    // A find leaves its filter on the shared cursor; the next window must
    // see every client.
    clients_.setFiltered(false);
    OpenTableRegister::instance().closeWindowTables(kWindow);
}

void TForCli::readCompany()
{
    Table &companies = TTabPadroes::instance()->TbEmp;
    const qint64 here = companies.isEmpty() ? -1 : companies.bookmark();
    companies.refresh();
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

void TForCli::build()
{
    headerArea()->setObjectName(QStringLiteral("Pn_DadosPri"));
    auto *head = new QHBoxLayout(headerArea());
    head->setContentsMargins(0, 0, 0, 0);
    complementoPage_ = new QWidget;
    complementoPage_->setObjectName(QStringLiteral("Complemento"));
    pages()->addTab(complementoPage_, QStringLiteral("Complemento"));
    tablePage()->setObjectName(QStringLiteral("Tabela"));
    fichaPage()->setObjectName(QStringLiteral("Ficha"));
    pages()->setObjectName(QStringLiteral("Pagina"));
    auto *ficha = new QGridLayout(fichaPage());
    auto *complemento = new QGridLayout(complementoPage_);
    for (const Box &b : boxes()) {
        QWidget *page = b.page == Page::Header ? headerArea()
            : b.page == Page::Ficha           ? fichaPage()
                                              : complementoPage_;
        QWidget *w = addControl(page, b);
        QLabel *label = nullptr;
        if (b.kind != Kind::Flag) {
            label = new QLabel(QString::fromUtf8(b.label), page);
            if (b.labelName)
                label->setObjectName(QString::fromLatin1(b.labelName));
            label->setBuddy(w);
        }
        if (b.page == Page::Header) {
            head->addWidget(label);
            head->addWidget(w, b.kind == Kind::Code ? 0 : b.span * 2);
            continue;
        }
        QGridLayout *grid = b.page == Page::Ficha ? ficha : complemento;
        if (label) {
            grid->addWidget(label, b.row, b.col * 2);
            grid->addWidget(w, b.row, b.col * 2 + 1, 1, b.span * 2 - 1);
        } else {
            grid->addWidget(w, b.row, b.col * 2, 1, b.span * 2);
        }
        if (b.check != Check::None || b.mask != ClientBoxes::Mask::None)
            setLeaveCheck(w, [this, &b] { return leaveBox(b); });
    }
    for (const Box &b : boxes())
        if (b.page == Page::Header)
            setLeaveCheck(control(QString::fromLatin1(b.name)), [this, &b] { return leaveBox(b); });
    ficha->setRowStretch(11, 1);
    for (int col = 1; col < 8; col += 2)
        ficha->setColumnStretch(col, 1);
    complemento->setColumnStretch(1, 1);
    birthLabel_ = findChild<QLabel *>(QStringLiteral("lbl_DataNasc"));
    // The last boxes of "Ficha" hand on to the next page or save.
    for (const char *last : {"Cb_ProdRural", "Cb_Fornecedor", "Ed_Fornecedor"}) {
        QWidget *w = control(QString::fromLatin1(last));
        const Box *b = ClientBoxes::find(last);
        setLeaveCheck(w, [this, w, b] { return (b->check == Check::None || leaveBox(*b)) && leaveLastBox(w); });
    }
    auto *supplierTick = qobject_cast<QCheckBox *>(control(QStringLiteral("Cb_Fornecedor")));
    connect(supplierTick, &QCheckBox::toggled, this, [this](bool ticked) {
        if (mode() == Mode::Insert)
            control(QStringLiteral("Ed_Fornecedor"))->setEnabled(setting_.supplierLink && !ticked);
    });
    auto *situation = qobject_cast<QLineEdit *>(control(QStringLiteral("Ed_Sit")));
    situation->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^&]?")), situation));
    connect(situation, &QLineEdit::editingFinished, this, [this, situation] {
        if (mode() == Mode::Insert || mode() == Mode::Change)
            rules_.registerSituation(situation->text());
    });

    const struct
    {
        const char *name, *caption;
        void (TForCli::*click)();
    } buttons[] = {{"BtCli1", "&Incluir", &TForCli::BtCli1Click}, {"BtCli2", "&Alterar", &TForCli::BtCli2Click},
                   {"BtCli3", "&Excluir", &TForCli::BtCli3Click}, {"BtCli4", "&Listar", &TForCli::BtCli4Click},
                   {"BtCli5", "&Ok", &TForCli::BtCli5Click},      {"BtCli6", "Locali&zar", &TForCli::BtCli6Click},
                   {"BtCli7", "&Sair", &TForCli::BtCli7Click}};
    for (const auto &b : buttons) {
        auto click = b.click;
        addButton(QString::fromLatin1(b.name), QString::fromUtf8(b.caption), [this, click] { (this->*click)(); });
    }
    addButtonSpacing();
    setOkButton(button(QStringLiteral("BtCli5")));
    setExitButton(button(QStringLiteral("BtCli7")));
}

QWidget *TForCli::addControl(QWidget *page, const Box &b)
{
    QWidget *w = nullptr;
    switch (b.kind) {
    case Kind::Country: {
        auto *combo = new QComboBox(page);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->lineEdit()->setMaxLength(b.length);
        QLineEdit *e = combo->lineEdit();
        connect(e, &QLineEdit::textEdited, e, [e](const QString &text) {
            if (text != text.toUpper()) {
                const int at = e->cursorPosition();
                e->setText(text.toUpper());
                e->setCursorPosition(at);
            }
        });
        w = combo;
        break;
    }
    case Kind::Price: {
        auto *combo = new QComboBox(page);
        for (const auto &price : kPrices)
            combo->addItem(QString::fromUtf8(price[0]), QString::fromLatin1(price[1]));
        w = combo;
        break;
    }
    case Kind::Flag:
        w = new QCheckBox(QString::fromUtf8(b.label), page);
        break;
    case Kind::Memo:
        w = new QPlainTextEdit(page);
        w->installEventFilter(this);
        break;
    default: {
        auto *e = new QLineEdit(page);
        if (b.length > 0)
            e->setMaxLength(b.length);
        if (b.kind == Kind::Code)
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,8}")), e));
        if (b.kind == Kind::Number || b.kind == Kind::Display)
            e->setAlignment(Qt::AlignRight);
        if (b.kind == Kind::Code)
            e->setMaximumWidth(90);
        if (b.letters != ClientBoxes::Letters::AsTyped) {
            const bool upper = b.letters == ClientBoxes::Letters::Upper;
            connect(e, &QLineEdit::textEdited, e, [e, upper](const QString &text) {
                const QString cased = upper ? text.toUpper() : text.toLower();
                if (text != cased) {
                    const int at = e->cursorPosition();
                    e->setText(cased);
                    e->setCursorPosition(at);
                }
            });
        }
        e->installEventFilter(this);
        w = e;
        break;
    }
    }
    w->setObjectName(QString::fromLatin1(b.name));
    return w;
}

QWidget *TForCli::control(const QString &name) const { return findChild<QWidget *>(name); }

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

void TForCli::FormActivate()
{
    const bool editing = mode() == Mode::Insert || mode() == Mode::Change;
    button(QStringLiteral("BtCli5"))->setEnabled(editing);
    if (!editing && mode() == Mode::Browse)
        showTable();
    applyTitles();
    if (!indexMenuFilled_ && clients_.isOpen()) {
        clients_.updateIndexDefs();
        grid()->fillIndexMenu(TTabPadroes::instance()->Dictionary, QStringLiteral("TBCLI"));
        indexMenuFilled_ = true;
    }
    fillCountries();
}

void TForCli::applyTitles()
{
    Table &titles = TTabEmpresa::instance()->TbTit;
    bool any = false;
    if (titles.isOpen()) {
        titles.refresh();
        titles.first();
    }
    for (int i = 1; i <= 10; ++i) {
        const QString field = QStringLiteral("C%1_Tit").arg(i, 2, 10, QLatin1Char('0'));
        const QString title = titles.isOpen() && !titles.isEmpty() ? titles.asString(field).trimmed() : QString();
        any = any || !title.isEmpty();
        if (auto *label = findChild<QLabel *>(QStringLiteral("Lb_Campo%1").arg(i)))
            label->setText(title.isEmpty() ? QString()
                                           : title.left(1).toUpper() + title.mid(1).toLower() + QLatin1Char(':'));
    }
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
    const QSignalBlocker block(countries);
    countries->clear();
    countries->addItems(names);
    countries->setCurrentIndex(-1);
    countries->setEditText(chosen);
}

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

bool TForCli::canLeaveFicha()
{
    QWidget *focus = focusWidget();
    if (focus && fichaPage()->isAncestorOf(focus)) {
        for (const Box &b : boxes())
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
    if (event->type() == QEvent::FocusIn)
        boxEntered(*b);
    if (event->type() == QEvent::FocusOut && b->kind == Kind::Interest) {
        // The box shows the table's name again whatever was typed over it.
        auto *e = static_cast<QLineEdit *>(w);
        e->setText(rules_.interestName(e->property("code").toInt()));
    }
    if (event->type() == QEvent::KeyPress && b->kind == Kind::Memo) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && memoEnter_) {
            // Two Enter presses in a row end the memo: the first one's line
            // break goes and the client is saved.
            auto *memo = static_cast<QPlainTextEdit *>(w);
            QTextCursor cursor = memo->textCursor();
            cursor.deletePreviousChar();
            memoEnter_ = false;
            if (!leaveLastBox(w))
                return true;
            return true;
        }
        memoEnter_ = enter;
    }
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
    if (b.kind == Kind::Interest) {
        const int code = e->property("code").toInt();
        e->setText(code ? QString::number(code) : QString());
    }
}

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
    const int editing = mode() == Mode::Change ? editing_ : 0;
    switch (b.check) {
    case Check::None:
        return true;
    case Check::Code:
        return mode() != Mode::Insert || rules_.checkCode(text);
    case Check::InternalCode:
        return rules_.checkInternalCode(text, editing);
    case Check::Name:
        if (box(QStringLiteral("Ed_Fan")).trimmed().isEmpty())
            setBox(QStringLiteral("Ed_Fan"), ClientRules::tradeNameFor(text).left(20));
        return true;
    case Check::Cnpj:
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
    case Check::Supplier: {
        const auto found = rules_.supplier(text, editing);
        e->setProperty("code", found ? found->code : 0);
        e->setText(found ? found->name : QString());
        return found.has_value();
    }
    }
    return true;
}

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

void TForCli::setEditing(bool on)
{
    for (const Box &b : boxes()) {
        QWidget *w = control(QString::fromLatin1(b.name));
        bool enabled = on;
        if (b.kind == Kind::Code)
            enabled = on && mode() == Mode::Insert && !setting_.automaticCodes;
        else if (b.kind == Kind::Display)
            enabled = false;
        else if (QLatin1String(b.name) == QLatin1String("Cb_Fornecedor"))
            enabled = on && mode() == Mode::Insert && setting_.supplierLink;
        else if (b.kind == Kind::Supplier)
            enabled = on && setting_.supplierLink
                && !(mode() == Mode::Insert && qobject_cast<QCheckBox *>(control(QStringLiteral("Cb_Fornecedor")))->isChecked());
        else if (QLatin1String(b.name) == QLatin1String("CB_Retencao"))
            enabled = on && ApplicationInstalled(QStringLiteral("Trade.exe"));
        else if (QLatin1String(b.name) == QLatin1String("Cb_Visa") || QLatin1String(b.name) == QLatin1String("Cb_Unimed"))
            enabled = on && QFile::exists(QStringLiteral("Auxa.dll"));
        w->setEnabled(enabled);
    }
}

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

void TForCli::clearForm()
{
    for (const Box &b : boxes()) {
        QWidget *w = control(QString::fromLatin1(b.name));
        if (auto *e = qobject_cast<QLineEdit *>(w)) {
            e->setInputMask({});
            e->clear();
            e->setProperty("code", 0);
        } else if (auto *c = qobject_cast<QComboBox *>(w)) {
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
    memoEnter_ = false;
}

void TForCli::newClientDefaults()
{
    clearForm();
    setBox(QStringLiteral("Ed_Uf"), companyState_);
    qobject_cast<QComboBox *>(control(QStringLiteral("Cb_Paises")))->setEditText(QStringLiteral("BRASIL"));
    qobject_cast<QCheckBox *>(control(QStringLiteral("Cb_Fornecedor")))->setChecked(setting_.supplierLink);
}

void TForCli::loadRecord()
{
    if (loading_)
        return;
    const QScopedValueRollback<bool> loading(loading_, true);
    clearForm();
    if (!clients_.isOpen() || clients_.isEmpty())
        return;
    const int code = int(clients_.asInt(QStringLiteral("cod_cli")));
    Table &more = TTabEmpresa::instance()->TbCli2;
    bool hasMore = false;
    if (setting_.complementShown && more.isOpen()) {
        more.refresh();
        hasMore = more.locate(QStringLiteral("Cod_cli"), {code});
    }
    for (const Box &b : boxes()) {
        if (!b.field)
            continue;
        const QString field = QString::fromLatin1(b.field);
        const bool second = b.page == Page::Complemento;
        if (second && !hasMore)
            continue;
        Table &t = second ? more : clients_;
        if (!t.hasField(field))
            continue;
        const QVariant value = t.value(field);
        QWidget *w = control(QString::fromLatin1(b.name));
        auto *e = qobject_cast<QLineEdit *>(w);
        switch (b.kind) {
        case Kind::Code:
            e->setText(QString::number(value.toLongLong()));
            break;
        case Kind::Text:
            if (b.mask != ClientBoxes::Mask::None && !value.toString().trimmed().isEmpty())
                MaskedText::apply(e, maskOf(b));
            e->setText(value.toString().trimmed());
            break;
        case Kind::Number:
        case Kind::Display:
            e->setText(value.isNull() ? QString() : brNumber(value.toDouble(), !second));
            break;
        case Kind::Date:
            if (value.toDate().isValid()) {
                MaskedText::apply(e, maskOf(b));
                e->setText(value.toDate().toString(QStringLiteral("dd/MM/yyyy")));
            }
            break;
        case Kind::Interest:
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
            c->setCurrentIndex(qMax(0, c->findData(value.toString().trimmed().toUpper())));
            break;
        }
        case Kind::Flag:
            qobject_cast<QCheckBox *>(w)->setChecked(value.toString().trimmed().toUpper() == QStringLiteral("S"));
            break;
        case Kind::Memo:
            qobject_cast<QPlainTextEdit *>(w)->setPlainText(value.toString());
            break;
        }
    }
    if (!clients_.asString(QStringLiteral("cgc_cli")).trimmed().isEmpty())
        birthLabel_->setText(QStringLiteral("Constituição"));
}

ClientRules::Form TForCli::readForm() const
{
    ClientRules::Form f;
    for (const Box &b : boxes()) {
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
            if (!b.field)
                f.newSupplier = qobject_cast<QCheckBox *>(w)->isChecked();
            else if (w->isEnabled() || QLatin1String(b.name) == QLatin1String("Cb_ProdRural"))
                put(box(QString::fromLatin1(b.name)));
            break;
        case Kind::Memo:
            put(qobject_cast<QPlainTextEdit *>(w)->toPlainText());
            break;
        }
    }
    return f;
}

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

void TForCli::BtCli1Click()
{
    if (mode() == Mode::Insert || !ModuleRights::moduleRight(1, kModule))
        return;
    setMode(Mode::Insert);
    editing_ = 0;
    newClientDefaults();
    setEditing(true);
    showFicha();
    headerArea()->setVisible(true);
    setActionButtons();
    focusBox(setting_.automaticCodes ? QStringLiteral("Ed_CodInterno") : QStringLiteral("Ed_Codigo"));
}

bool TForCli::reloadEdited()
{
    clients_.refresh();
    if (!clients_.locate(QStringLiteral("cod_cli"), {editing_}))
        return false;
    // The stored values first: a save made after this is then caught, and
    // the boxes never show less than what the change starts from.
    loaded_ = rules_.store().snapshot(editing_);
    loadRecord();
    return !loaded_.isEmpty();
}

void TForCli::BtCli2Click()
{
    if (mode() != Mode::Browse || !ModuleRights::moduleRight(2, kModule))
        return;
    clients_.refresh();
    if (clients_.isEmpty()) {
        Messages::warning(QStringLiteral("Não há clientes para alterar!"));
        return;
    }
    const int code = int(clients_.asInt(QStringLiteral("cod_cli")));
    if (!clients_.locate(QStringLiteral("cod_cli"), {code})) {
        Messages::warning(QStringLiteral("Registro não encontrado!"));
        return;
    }
    if (!ClientRules::claim(clients_))
        return;
    editing_ = code;
    setMode(Mode::Change);
    if (!reloadEdited()) {
        Messages::warning(QStringLiteral("Registro não encontrado!"));
        backToBrowse();
        return;
    }
    setEditing(true);
    showFicha();
    headerArea()->setVisible(true);
    setActionButtons();
    focusBox(QStringLiteral("Ed_CodInterno"));
}

void TForCli::BtCli3Click()
{
    if (mode() == Mode::Delete || mode() != Mode::Browse || !ModuleRights::moduleRight(3, kModule))
        return;
    clients_.refresh();
    if (clients_.isEmpty()) {
        Messages::plain(QStringLiteral("Não há clientes para excluir!"));
        return;
    }
    setMode(Mode::Delete);
    setActionButtons();
    const int code = int(clients_.asInt(QStringLiteral("cod_cli")));
    editing_ = code;
    const auto gone = [&] {
        Messages::warning(QStringLiteral("Cliente %1 não foi encontrado!").arg(code));
        backToBrowse();
    };
    for (;;) {
        showFicha();
        loadRecord();
        const RecordLocking::Conflict conflict = RecordLocking::editConflict(clients_, RecordLocking::ConflictMode::Delete);
        if (conflict == RecordLocking::Conflict::Cancel) {
            backToBrowse();
            return;
        }
        if (conflict == RecordLocking::Conflict::Proceed)
            break;
        clients_.refresh();
        if (!clients_.locate(QStringLiteral("cod_cli"), {code}))
            return gone();
    }
    const int stamp = int(clients_.asInt(QStringLiteral("ass_opr")));
    const bool ownClaim = stamp == 0 || stamp == Session::values().OperatorCode;
    if (ownClaim && !ClientRules::claim(clients_)) {
        backToBrowse();
        return;
    }
    if (Messages::confirm(QStringLiteral("Deseja realmente excluir o cliente?")) != MsgAnswer::Yes) {
        ClientRules::releaseClaim(clients_);
        backToBrowse();
        return;
    }
    clients_.refresh();
    if (!clients_.locate(QStringLiteral("cod_cli"), {code}))
        return gone();
    // A stamp the operator chose to delete over is not asked about again.
    const int now = int(clients_.asInt(QStringLiteral("ass_opr")));
    if (!(now == stamp && !ownClaim)
        && RecordLocking::editConflict(clients_, RecordLocking::ConflictMode::DeleteConfirmed)
            != RecordLocking::Conflict::Proceed) {
        ClientRules::releaseClaim(clients_);
        backToBrowse();
        return;
    }
    if (!rules_.remove(code)) {
        clients_.refresh();
        if (clients_.locate(QStringLiteral("cod_cli"), {code}))
            ClientRules::releaseClaim(clients_);
    }
    editing_ = 0;
    backToBrowse();
}

void TForCli::BtCli4Click()
{
    if (mode() != Mode::Browse || !ModuleRights::moduleRight(4, QStringLiteral("LIS_CLI")))
        return;
    QMdiArea *area = nullptr;
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        area = frame->mdiArea();
    Listings::fListagem_Cli(clients_, area);
}

void TForCli::BtCli5Click()
{
    if (saving_ || (mode() != Mode::Insert && mode() != Mode::Change))
        return;
    const QScopedValueRollback<bool> saving(saving_, true);
    savedOrder_ = clients_.indexFieldNames();
    ClientRules::Form form = readForm();
    const ClientRules::Refusal refusal = rules_.validate(form, mode() == Mode::Change ? editing_ : 0, setting_);
    if (refusal) {
        showRefusal(refusal.box);
        return;
    }
    if (mode() == Mode::Insert) {
        int code = 0;
        if (rules_.insert(form, setting_, &code) != ClientRules::Saved::Written)
            return;
        clients_.refresh();
        newClientDefaults();
        setEditing(true);
        showFicha();
        focusBox(setting_.automaticCodes ? QStringLiteral("Ed_CodInterno") : QStringLiteral("Ed_Codigo"));
        return;
    }
    clients_.refresh();
    if (!clients_.locate(QStringLiteral("cod_cli"), {editing_})) {
        Messages::plain(QStringLiteral("Não foi possível localizar o cliente que estava sendo alterado!"));
        backToBrowse();
        return;
    }
    switch (RecordLocking::editConflict(clients_, RecordLocking::ConflictMode::Change)) {
    case RecordLocking::Conflict::Proceed:
        break;
    case RecordLocking::Conflict::Reload:
        showFicha();
        if (clients_.isEmpty() || !ClientRules::claim(clients_) || !reloadEdited()) {
            Messages::plain(QStringLiteral("Não há clientes para alterar!"));
            backToBrowse();
            return;
        }
        focusBox(QStringLiteral("Ed_CodInterno"));
        return;
    case RecordLocking::Conflict::Cancel:
        backToBrowse();
        return;
    }
    switch (rules_.change(form, editing_, loaded_, setting_)) {
    case ClientRules::Saved::Written:
        backToBrowse();
        if (!savedOrder_.isEmpty())
            clients_.setIndexFieldNames(savedOrder_);
        return;
    case ClientRules::Saved::Reload:
        // Someone else's save stands; the boxes show it and the change goes on from there.
        if (!reloadEdited()) {
            backToBrowse();
            return;
        }
        showFicha();
        focusBox(QStringLiteral("Ed_CodInterno"));
        return;
    case ClientRules::Saved::Cancel:
        backToBrowse();
        return;
    case ClientRules::Saved::Stopped:
        return;
    }
}

void TForCli::BtCli6Click()
{
    const QModelIndex current = grid()->currentIndex();
    grid()->orderByColumn(current.isValid() ? current.column() : 0);
    locateInGrid();
}

void TForCli::backToBrowse()
{
    const bool changing = mode() == Mode::Change || mode() == Mode::Delete;
    const int code = editing_;
    for (const Box &b : boxes())
        if (b.mask == ClientBoxes::Mask::Cep || b.mask == ClientBoxes::Mask::Date) {
            auto *e = qobject_cast<QLineEdit *>(control(QString::fromLatin1(b.name)));
            const QString text = e->text();
            e->setInputMask({});
            e->setText(MaskedText::stored(text, maskOf(b)));
        }
    setMode(Mode::Browse);
    editing_ = 0;
    loaded_.clear();
    setEditing(false);
    try {
        clients_.refresh();
        if (changing && code != 0 && clients_.locate(QStringLiteral("cod_cli"), {code})
            && RecordLocking::editConflict(clients_, RecordLocking::ConflictMode::StampTest)
                == RecordLocking::Conflict::Proceed)
            ClientRules::releaseClaim(clients_);
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Erro ao ler clientes: "), e.message());
    }
    showTable();
    pageChanged(pages()->currentIndex());
    setActionButtons();
    grid()->setFocus();
}

void TForCli::BtCli7Click()
{
    if (mode() == Mode::Browse) {
        MdiChild::close(this);
        return;
    }
    backToBrowse();
}
