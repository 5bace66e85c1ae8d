/*
 * Builds the operator register window: a ficha page of six line edits over the operator table, a
 * grid of that table, and eight buttons whose clicks all run through guarded so a table failure is
 * reported instead of thrown. Browse is the resting mode; Incluir and Alterar switch to Insert or
 * Change, enable the boxes and show the ficha, Ok validates and writes through rules_, and
 * backToBrowse returns to the grid. In Change mode the record is claimed through rules_.claim and
 * changingCode_ keeps its code, so backToBrowse and the destructor can find it again after a
 * refresh and release the claim. The grid stays indexed by nom_opr, and records are re-located by
 * code after each refresh.
 */
#include "access/UniOpr.h"

#include "access/OperatorListings.h"
#include "access/WindowGuard.h"
#include "core/Messages.h"
#include "core/OperatorService.h"
#include "core/RecordLocking.h"
#include "core/Session.h"
#include "core/UniTabPadroes.h"
#include "storage/Table.h"
#include "ui/MaskedText.h"
#include "ui/MdiChild.h"
#include "ui/RegisterGrid.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpressionValidator>
#include <QTabWidget>

namespace {

// Field name of the operator code; records are found again by it after every refresh, since the
// grid order is by name and the cursor is not relied upon.
const QString kCode = QStringLiteral("cod_opr");

// One ficha box: object name, form label and maximum length, where 0 leaves the line edit's
// default maximum.
struct BoxDef
{
    const char *name, *label;
    int length;
};
// In the order of the page, which Enter follows; Enter on the last box
// saves.
const BoxDef kBoxes[] = {{"Ed_Nome", "Nome", 20},
                         {"Ed_Senha", "Senha (Máx. 8 Caracteres)", 8},
                         {"Ed_Nivel", "Nível de Acesso", 6},
                         {"Ed_Departamento", "Departamento", 20},
                         {"Ed_Telefone", "Telefone/Ramal", 20},
                         {"Ed_Nascimento", "Data Nascimento", 0}};

// Keeps the box in capitals as the user types. Only textEdited triggers it, which setText does not
// emit, so the rewrite cannot loop; the cursor is put back because setText moves it to the end.
// Typing "ab" gives "AB" with the cursor still after the B.
void upperCase(QLineEdit *e)
{
    QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString &text) {
        // Comparing first leaves text already in capitals untouched, so the cursor is not
        // disturbed.
        if (text != text.toUpper()) {
            const int at = e->cursorPosition();
            e->setText(text.toUpper());
            e->setCursorPosition(at);
        }
    });
}

} // namespace

TForOpr::TForOpr(QWidget *parent)
    : RegisterWindow(QStringLiteral("ForOpr"), QStringLiteral("Cadastro de Operadores"), parent),
      operators_(TTabPadroes::instance()->TbOpr), rules_(*TTabPadroes::instance())
{
    // Rows are created in kBoxes order, so the form order and the Enter order are the same table.
    auto *form = new QFormLayout(fichaPage());
    for (const BoxDef &b : kBoxes) {
        auto *e = new QLineEdit(fichaPage());
        e->setObjectName(QString::fromLatin1(b.name));
        if (b.length)
            e->setMaxLength(b.length);
        form->addRow(QString::fromUtf8(b.label), e);
    }
    // The level box takes zero to six digits only, matching its maximum length of 6.
    box(QStringLiteral("Ed_Nivel"))->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,6}")), this));
    box(QStringLiteral("Ed_Senha"))->setEchoMode(QLineEdit::Password);
    for (const char *name : {"Ed_Nome", "Ed_Senha", "Ed_Departamento"})
        upperCase(box(QString::fromLatin1(name)));
    MaskedText::apply(box(QStringLiteral("Ed_Nascimento")), MaskedText::date());
    // A check that fails on a table keeps the focus where it is.
    const auto check = [this](bool (TForOpr::*left)()) {
        return [this, left] {
            bool leave = false;
            guarded([this, left, &leave] { leave = (this->*left)(); });
            return leave;
        };
    };
    setLeaveCheck(box(QStringLiteral("Ed_Senha")), check(&TForOpr::passwordLeft));
    setLeaveCheck(box(QStringLiteral("Ed_Nivel")), check(&TForOpr::levelLeft));
    // Leaving the last box of kBoxes, the birth date, saves as Ok does, and answers false so the
    // focus does not move on by itself.
    setLeaveCheck(box(QString::fromLatin1(std::end(kBoxes)[-1].name)), [this] {
        guarded([this] { BtOpr6Click(); });
        return false;
    });

    const struct
    {
        const char *name, *caption;
        void (TForOpr::*click)();
    } buttons[] = {{"BtOpr1", "&Incluir", &TForOpr::BtOpr1Click},   {"BtOpr2", "&Alterar", &TForOpr::BtOpr2Click},
                   {"BtOpr3", "&Excluir", &TForOpr::BtOpr3Click},   {"BtOpr4", "&Listar", &TForOpr::BtOpr4Click},
                   {"BtOpr5", "&Trocar", &TForOpr::BtOpr5Click},    {"BtOpr6", "&Ok", &TForOpr::BtOpr6Click},
                   {"BtOpr7", "Locali&zar", &TForOpr::BtOpr7Click}, {"BtOpr8", "&Sair", &TForOpr::BtOpr8Click}};
    for (const auto &b : buttons) {
        // The member pointer is copied into the lambda because buttons is a local array that is
        // gone once the constructor returns.
        auto click = b.click;
        addButton(QString::fromLatin1(b.name), QString::fromUtf8(b.caption),
                  [this, click] { guarded([this, click] { (this->*click)(); }); });
    }
    addButtonSpacing();
    setOkButton(button(QStringLiteral("BtOpr6")));
    setExitButton(button(QStringLiteral("BtOpr8")));

    operators_.refresh();
    operators_.setIndexFieldNames(QStringLiteral("nom_opr"));
    grid()->setTable(&operators_,
                     {kCode, QStringLiteral("nom_opr"), QStringLiteral("dep_opr"), QStringLiteral("fon_opr"),
                      QStringLiteral("nas_opr"), QStringLiteral("niv_opr"), QStringLiteral("emp_opr"),
                      QStringLiteral("lot_opr"), QStringLiteral("mes_opr"), QStringLiteral("ano_opr"),
                      QStringLiteral("lpt_opr"), QStringLiteral("adr_opr")},
                     {QStringLiteral("Código"), QStringLiteral("Nome"), QStringLiteral("Departamento"),
                      QStringLiteral("Telefone/Ramal"), QStringLiteral("Nascimento"), QStringLiteral("Nível de Acesso"),
                      QStringLiteral("Empresa"), QStringLiteral("Lote"), QStringLiteral("Mês"), QStringLiteral("Ano"),
                      QStringLiteral("Porta Impressora"), QStringLiteral("Endereço Impressora")});
    grid()->fillIndexMenu(TTabPadroes::instance()->Dictionary, QStringLiteral("TBOPR"));
    grid()->setColumnWidth(1, 180);
    // On each page change, Localizar is only usable on the table page while browsing, and moving
    // to the ficha while browsing loads the grid's current record into the boxes.
    connect(pages(), &QTabWidget::currentChanged, this, [this] {
        const bool onTable = pages()->currentWidget() == tablePage();
        button(QStringLiteral("BtOpr7"))->setEnabled(onTable && mode() == Mode::Browse);
        if (!onTable && mode() == Mode::Browse)
            loadRecord();
    });
    showTable();
    setEditing(false);
    setActionButtons(true);
    resize(760, 460);
}

// Closing the window while changing releases the claim on the record under change, when it can
// still be found by changingCode_.
TForOpr::~TForOpr()
{
    if (mode() == Mode::Change && operators_.isOpen() && operators_.locate(kCode, {changingCode_}))
        rules_.releaseClaim(operators_);
}

QLineEdit *TForOpr::box(const QString &name) const { return findChild<QLineEdit *>(name); }

void TForOpr::focusBox(const QString &name)
{
    if (QLineEdit *e = box(name))
        e->setFocus();
}

void TForOpr::showEvent(QShowEvent *event)
{
    RegisterWindow::showEvent(event);
    FormActivate();
}

// Each activation checks, while browsing, that the session operator still exists and tells it
// otherwise, then re-applies the button states for the current mode.
void TForOpr::FormActivate()
{
    guarded([this] {
        if (mode() == Mode::Browse && !OperatorService::findSessionOperator())
            Messages::plain(QStringLiteral("Operador ") + Session::values().OperatorName + QStringLiteral(" não encontrado!"));
    });
    setActionButtons(mode() == Mode::Browse);
}

// Whatever was under way stays as it was: the boxes keep what was typed, so
// "&Ok" may be tried again or "&Sair" abandon it.
void TForOpr::guarded(const std::function<void()> &step)
{
    WindowGuard::run(QStringLiteral("Erro no cadastro de operadores: "), step);
}

bool TForOpr::canLeaveFicha() { return false; }

// All boxes follow on; the level box turns read-only only in Change mode for a session level other
// than 0, so only level-0 operators change a level.
void TForOpr::setEditing(bool on)
{
    for (const BoxDef &b : kBoxes)
        box(QString::fromLatin1(b.name))->setEnabled(on);
    box(QStringLiteral("Ed_Nivel"))
        ->setReadOnly(on && mode() == Mode::Change && Session::values().OperatorLevel != 0);
}

// Incluir and Excluir need session level 0 and Browse; Alterar, Listar and Trocar need only
// Browse; Localizar also needs the table page; Ok is enabled exactly when not browsing.
void TForOpr::setActionButtons(bool browse)
{
    const bool supervisor = Session::values().OperatorLevel == 0;
    button(QStringLiteral("BtOpr1"))->setEnabled(browse && supervisor);
    button(QStringLiteral("BtOpr3"))->setEnabled(browse && supervisor);
    for (const char *name : {"BtOpr2", "BtOpr4", "BtOpr5"})
        button(QString::fromLatin1(name))->setEnabled(browse);
    button(QStringLiteral("BtOpr7"))->setEnabled(browse && pages()->currentWidget() == tablePage());
    button(QStringLiteral("BtOpr6"))->setEnabled(!browse);
}

void TForOpr::clearBoxes()
{
    for (const BoxDef &b : kBoxes)
        box(QString::fromLatin1(b.name))->clear();
}

// Copies the current record into the boxes, trimming the padded text fields and showing the date
// as dd/MM/yyyy. The password box is always emptied, never filled; a closed or empty table only
// clears the boxes.
void TForOpr::loadRecord()
{
    if (!operators_.isOpen() || operators_.isEmpty()) {
        clearBoxes();
        return;
    }
    box(QStringLiteral("Ed_Nivel"))->setText(QString::number(operators_.asInt(QStringLiteral("niv_opr"))));
    box(QStringLiteral("Ed_Nome"))->setText(operators_.asString(QStringLiteral("nom_opr")).trimmed());
    box(QStringLiteral("Ed_Senha"))->clear();
    box(QStringLiteral("Ed_Departamento"))->setText(operators_.asString(QStringLiteral("dep_opr")).trimmed());
    box(QStringLiteral("Ed_Telefone"))->setText(operators_.asString(QStringLiteral("fon_opr")).trimmed());
    box(QStringLiteral("Ed_Nascimento"))
        ->setText(operators_.value(QStringLiteral("nas_opr")).toDate().toString(QStringLiteral("dd/MM/yyyy")));
}

// Takes the boxes as typed, except the date, which MaskedText::stored converts from its masked
// form.
OperatorForm TForOpr::readForm() const
{
    OperatorForm f;
    f.level = box(QStringLiteral("Ed_Nivel"))->text();
    f.name = box(QStringLiteral("Ed_Nome"))->text();
    f.password = box(QStringLiteral("Ed_Senha"))->text();
    f.department = box(QStringLiteral("Ed_Departamento"))->text();
    f.phone = box(QStringLiteral("Ed_Telefone"))->text();
    f.birth = MaskedText::stored(box(QStringLiteral("Ed_Nascimento"))->text(), MaskedText::date());
    return f;
}

// Leaving the password box asks rules_.nameFree about the typed name, passing changingCode_ (0
// while inserting) as the record under change; when it refuses, the focus goes back to the name.
bool TForOpr::passwordLeft()
{
    if (mode() != Mode::Insert && mode() != Mode::Change)
        return true;
    if (rules_.nameFree(box(QStringLiteral("Ed_Nome"))->text(), changingCode_))
        return true;
    focusBox(QStringLiteral("Ed_Nome"));
    return false;
}

// Outside Insert and Change the level is not checked and the focus always moves on.
bool TForOpr::levelLeft()
{
    if (mode() != Mode::Insert && mode() != Mode::Change)
        return true;
    return rules_.levelAccepted(box(QStringLiteral("Ed_Nivel"))->text());
}

// Insert starts from empty boxes with changingCode_ 0; a second click while inserting, or a
// refusal from mayInsert, does nothing.
void TForOpr::BtOpr1Click()
{
    if (mode() == Mode::Insert || !rules_.mayInsert())
        return;
    setMode(Mode::Insert);
    changingCode_ = 0;
    clearBoxes();
    setEditing(true);
    showFicha();
    setActionButtons(false);
    focusBox(QStringLiteral("Ed_Nome"));
}

// The code is read before the refresh and the record re-located by it, so a record removed
// meanwhile is reported rather than another one opened. mayChange and claim must both pass before
// the mode changes, so a refusal leaves the window browsing.
void TForOpr::BtOpr2Click()
{
    if (mode() == Mode::Change || operators_.isEmpty())
        return;
    const int code = int(operators_.asInt(kCode));
    operators_.refresh();
    if (!operators_.locate(kCode, {code})) {
        Messages::warning(QStringLiteral("Registro não encontrado!"));
        return;
    }
    if (!rules_.mayChange(code) || !rules_.claim(operators_))
        return;
    setMode(Mode::Change);
    changingCode_ = code;
    loadRecord();
    setEditing(true);
    showFicha();
    setActionButtons(false);
    focusBox(QStringLiteral("Ed_Nome"));
}

// The Delete mode is set before the conflict check, and any answer other than Proceed goes back to
// browsing. A level-0 operator needs a second confirmation. backToBrowse only releases claims in
// Change mode, so this method releases the claim itself after a No, and after a failed remove
// whose record can still be found.
void TForOpr::BtOpr3Click()
{
    if (mode() == Mode::Delete || !rules_.mayDelete() || operators_.isEmpty())
        return;
    const int code = int(operators_.asInt(kCode));
    operators_.refresh();
    if (!operators_.locate(kCode, {code}) || !rules_.deletable(code))
        return;
    setMode(Mode::Delete);
    if (RecordLocking::editConflict(operators_, RecordLocking::ConflictMode::Delete) != RecordLocking::Conflict::Proceed) {
        backToBrowse();
        return;
    }
    const bool supervisor = operators_.asInt(QStringLiteral("niv_opr")) == 0;
    if (Messages::confirm(QStringLiteral("Deseja realmente excluir o operador?")) != MsgAnswer::Yes
        || (supervisor && Messages::confirm(QStringLiteral("Atenção: O operador é de nível 0. Confirma?")) != MsgAnswer::Yes)) {
        rules_.releaseClaim(operators_);
        backToBrowse();
        return;
    }
    if (!rules_.remove(code, operators_) && operators_.locate(kCode, {code}))
        rules_.releaseClaim(operators_);
    backToBrowse();
}

// The listing opens in the MDI area holding this window, or with a null area when the window is
// not inside a QMdiSubWindow.
void TForOpr::BtOpr4Click()
{
    if (mode() != Mode::Browse)
        return;
    QMdiArea *area = nullptr;
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        area = frame->mdiArea();
    OperatorListings::fListagem_Opr(operators_, area);
}

void TForOpr::BtOpr5Click() { emit switchRequested(); }

// validate runs first, and only its Written verdict goes on to insert or change, whose own outcome
// then replaces it. Refused shows the ficha and focuses the box named in the outcome, Reloaded
// refills the boxes and stays editing, Cancelled returns to browsing. After an insert the mode
// stays Insert with empty boxes for the next operator.
void TForOpr::BtOpr6Click()
{
    if (mode() != Mode::Insert && mode() != Mode::Change)
        return;
    const OperatorForm form = readForm();
    OperatorRules::Outcome outcome = rules_.validate(form);
    if (outcome.kind == OperatorRules::Outcome::Written)
        outcome = mode() == Mode::Insert ? rules_.insert(form, operators_) : rules_.change(form, changingCode_, operators_);
    switch (outcome.kind) {
    case OperatorRules::Outcome::Refused:
        showFicha();
        focusBox(outcome.box);
        return;
    case OperatorRules::Outcome::Reloaded:
        loadRecord();
        return;
    case OperatorRules::Outcome::Cancelled:
        backToBrowse();
        return;
    case OperatorRules::Outcome::Written:
        break;
    }
    if (mode() == Mode::Insert) {
        clearBoxes();
        focusBox(QStringLiteral("Ed_Nome"));
        return;
    }
    // Code and mode are reset before backToBrowse, so it neither releases a claim nor re-locates;
    // the saved record is located by outcome.code just before.
    changingCode_ = 0;
    setMode(Mode::Browse);
    // When the saved operator is the session's own, the new name is announced.
    if (outcome.code == Session::values().OperatorCode)
        emit sessionOperatorChanged(Session::values().OperatorName);
    operators_.setIndexFieldNames(QStringLiteral("nom_opr"));
    operators_.locate(kCode, {outcome.code});
    backToBrowse();
}

void TForOpr::BtOpr7Click() { locateInGrid(); }

// Mode and code are captured before being reset, because the claim release and the re-location
// after the refresh still need them. The refresh comes before the release so the record is looked
// up in the current file contents.
void TForOpr::backToBrowse()
{
    const bool changing = mode() == Mode::Change;
    const int code = changingCode_;
    setMode(Mode::Browse);
    changingCode_ = 0;
    setEditing(false);
    box(QStringLiteral("Ed_Nivel"))->setReadOnly(false);
    showTable();
    setActionButtons(true);
    operators_.refresh();
    if (changing && operators_.locate(kCode, {code}))
        rules_.releaseClaim(operators_);
    operators_.setIndexFieldNames(QStringLiteral("nom_opr"));
    // Only a Change leaves a nonzero code here; after Insert or Delete the cursor stays where
    // refresh and re-indexing left it.
    if (code)
        operators_.locate(kCode, {code});
}

// Sair closes the window from Browse; from any other mode it only abandons the edit and goes back
// to the grid.
void TForOpr::BtOpr8Click()
{
    if (mode() == Mode::Browse) {
        MdiChild::close(this);
        return;
    }
    backToBrowse();
}
