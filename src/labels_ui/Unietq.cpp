/*
 * Register window for label models, kept in table TbEtq: a grid to browse and a form whose rows
 * switch between text models and sheet models. The constructor builds the form from kBoxes plus
 * the kind, preset, page, pitch and check-box controls, opens the table, and wires the grid so
 * that browsing reloads the form. The buttons move the window between Browse, Insert, Change and
 * Delete; Change and Delete claim the model through rules_, remembered_ holds the claimed name,
 * and backToBrowse or the destructor release it. Saving reads the form into a LabelModelForm and
 * hands it to rules_, whose refusal names the box to focus. Printing goes to a handler set from
 * outside with setPrintHandler.
 */
#include "labels_ui/Unietq.h"

#include "core/Messages.h"
#include "core/ModuleRights.h"
#include "core/ProgressText.h"
#include "core/OpenTableRegister.h"
#include "core/RecordLocking.h"
#include "core/Session.h"
#include "core/UniKernix.h"
#include "core/UniTabPadroes.h"
#include "storage/DbError.h"
#include "storage/Table.h"
#include "ui/MdiChild.h"
#include "ui/RegisterGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QTabWidget>

namespace {

// Module whose rights 1, 2 and 3 gate include, change and delete; printing checks IMP_ETQ instead.
const QString kCadastro = QStringLiteral("CAD_ETQ");
// Key under which this window's tables are opened in the constructor and closed in the destructor.
const QString kWindow = QStringLiteral("FORETQ");

// Which kind of model a row of the form belongs to.
enum class Shown { Both, Text, Sheet };

// The entry boxes: name, caption, maximum length (0: none), decimals (-1:
// text) and the kind of model they belong to. The order is the order of the
// record and of the Enter key; the kind, sheet and page choices follow the name.
struct Box
{
    const char *name;
    const char *caption;
    int length;
    int decimals;
    // The LabelModelForm field the box holds, so showForm, readForm and setEditing all walk this
    // one table.
    QString LabelModelForm::*text;
    Shown shown;
    bool beside = false; // on the previous box's line, to its right
};
// A length of 0 (Ed_Epc) sets no maximum; the name is the only text box, and every other box takes
// digits.
const Box kBoxes[] = {
    {"Ed_Nome", "Nome", 40, -1, &LabelModelForm::name, Shown::Both},
    {"Ed_LarPag", "Largura da página", 6, 2, &LabelModelForm::pageWidth, Shown::Sheet},
    {"Ed_AltPag", "Altura", 6, 2, &LabelModelForm::pageHeight, Shown::Sheet, true},
    {"Ed_Col", "Nº Colunas", 2, 0, &LabelModelForm::columns, Shown::Both},
    {"Ed_Qli", "Margem Superior", 2, 0, &LabelModelForm::topMargin, Shown::Text},
    {"Ed_Mge", "Margem Esquerda", 2, 0, &LabelModelForm::leftMargin, Shown::Text},
    {"Ed_lee", "Linhas entre Etiquetas", 2, 0, &LabelModelForm::linesBetween, Shown::Text},
    {"Ed_cee", "Colunas entre Etiquetas", 2, 0, &LabelModelForm::charsBetween, Shown::Text},
    {"Ed_lge", "Largura (cm)", 5, 2, &LabelModelForm::width, Shown::Text},
    {"Ed_Epc", "Etiquetas por coluna", 0, 0, &LabelModelForm::labelsPerColumn, Shown::Both},
    {"Ed_LarEtq", "Largura da etiqueta", 6, 2, &LabelModelForm::labelWidth, Shown::Sheet},
    {"Ed_AltEtq", "Altura", 6, 2, &LabelModelForm::labelHeight, Shown::Sheet, true},
    {"Ed_MgSup", "Margem superior", 6, 2, &LabelModelForm::top, Shown::Sheet},
    {"Ed_MgEsq", "Esquerda", 6, 2, &LabelModelForm::left, Shown::Sheet, true},
    {"Ed_PasH", "Passo horizontal", 6, 2, &LabelModelForm::pitchX, Shown::Sheet},
    {"Ed_PasV", "Vertical", 6, 2, &LabelModelForm::pitchY, Shown::Sheet, true},
    {"Ed_FonMax", "Fonte máxima", 5, 2, &LabelModelForm::fontMax, Shown::Sheet},
    {"Ed_FonMin", "Mínima", 5, 2, &LabelModelForm::fontMin, Shown::Sheet, true},
};
// The boxes a preset fills: typing in one leaves the preset behind.
bool presetGeometry(const Box &b)
{
    // Sheet lengths and the two counts are what a preset fills; the fonts are not, so typing in
    // Ed_LarEtq resets Cb_Folha to blank while typing in Ed_FonMax does not.
    return (b.shown == Shown::Sheet && b.text != &LabelModelForm::fontMax && b.text != &LabelModelForm::fontMin)
        || b.text == &LabelModelForm::columns || b.text == &LabelModelForm::labelsPerColumn;
}
// Index 0 is a text model and index 1 a sheet model; showForm and readForm map the sheet flag to
// index 1.
const char *const kKinds[] = {"Texto", "Folha"};
// The page choices: caption and the word Tbetq keeps.
const struct
{
    const char *caption, *word;
} kPages[] = {{"A4", "A4"}, {"Carta", "LETTER"}, {"Outro tamanho", "CUSTOM"}};
const char *const kPitches[] = {"10 CPP", "12 CPP", "20 CPP"};

// One handler shared by every TForEtq, empty until setPrintHandler is called; while empty,
// BtEtq4Click does nothing after its checks.
TForEtq::PrintHandler &printHandler()
{
    static TForEtq::PrintHandler handler;
    return handler;
}

} // namespace

void TForEtq::setPrintHandler(PrintHandler handler) { printHandler() = std::move(handler); }

TForEtq::TForEtq(QWidget *parent)
    : RegisterWindow(QStringLiteral("ForEtq"), QStringLiteral("Cadastro de Etiquetas"), parent),
      models_(TTabPadroes::instance()->Tbetq), rules_(models_)
{
    TTabPadroes &g = *TTabPadroes::instance();
    auto *form = new QGridLayout(fichaPage());
    int row = 0;
    // A sheet model's lengths go two a line (width and height, top and left,
    // ...); the name and the choices span both.
    const auto addRow = [&](const QString &caption, QWidget *field, Shown shown, bool beside = false, int span = 1) {
        // For example, Ed_LarPag goes to row r, columns 0–1, leaving row at r+1; Ed_AltPag steps
        // back to r, goes to columns 2–3, and row returns to r+1.
        if (beside)
            --row;
        // An empty caption puts the field alone, and its kindRows_ entry then has a null label.
        auto *label = caption.isEmpty() ? nullptr : new QLabel(caption, fichaPage());
        if (label)
            form->addWidget(label, row, beside ? 2 : 0);
        form->addWidget(field, row++, beside ? 3 : 1, 1, span);
        if (shown != Shown::Both)
            kindRows_.append({label, field, shown == Shown::Sheet});
    };
    const auto addCombo = [&](const char *name) {
        auto *c = new QComboBox(fichaPage());
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    for (const Box &b : kBoxes) {
        auto *e = new QLineEdit(fichaPage());
        e->setObjectName(QString::fromLatin1(b.name));
        if (b.length > 0)
            e->setMaxLength(b.length);
        if (b.decimals < 0) {
            e->setMinimumWidth(300);
            connect(e, &QLineEdit::textEdited, e, [e](const QString &text) {
                // setText moves the cursor to the end, so its position is saved and put back.
                if (text != text.toUpper()) {
                    const int at = e->cursorPosition();
                    e->setText(text.toUpper());
                    e->setCursorPosition(at);
                }
            });
        } else {
            // Digits only; decimals take a comma (a point becomes one) and two places.
            const QString pattern = b.decimals ? QStringLiteral("\\d{0,3}([,.]\\d{0,2})?") : QStringLiteral("\\d*");
            // Two-place boxes accept up to three digits, then a comma or point and up to two
            // digits, such as "123,45"; whole-number boxes accept any digits, limited by their
            // maximum length.
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), e));
            if (b.decimals) {
                connect(e, &QLineEdit::textEdited, e, [e](const QString &text) {
                    // The validator accepts both separators; the point is turned into the comma
                    // the form keeps.
                    if (text.contains(QLatin1Char('.'))) {
                        const int at = e->cursorPosition();
                        e->setText(QString(text).replace(QLatin1Char('.'), QLatin1Char(',')));
                        e->setCursorPosition(at);
                    }
                });
                connect(e, &QLineEdit::editingFinished, e, [e] {
                    // Only a non-empty value is rewritten through widthText when editing ends; an
                    // empty box stays empty.
                    if (!e->text().trimmed().isEmpty())
                        e->setText(LabelModelForm::widthText(double(Kernix::StrToFloatDef(e->text())) / 10000.0));
                });
            }
        }
        if (presetGeometry(b))
            connect(e, &QLineEdit::textEdited, this, [this] { preset_->setCurrentIndex(0); });
        addRow(QString::fromUtf8(b.caption), e, b.shown, b.beside, b.text == &LabelModelForm::name ? 3 : 1);
        // The combos are added inside the loop right after the name, so they sit under Nome before
        // the other boxes.
        if (b.text != &LabelModelForm::name)
            continue;
        kind_ = addCombo("Cb_Tipo");
        for (const char *k : kKinds)
            kind_->addItem(QString::fromLatin1(k));
        addRow(QStringLiteral("Tipo"), kind_, Shown::Both, false, 3);
        preset_ = addCombo("Cb_Folha");
        // The blank first entry, with empty data, stands for no preset; typing a preset's length
        // returns to it.
        preset_->addItem(QString(), QString());
        try {
            for (const SheetPreset &p : SheetPresets::shipped().all())
                preset_->addItem(presetCaption(p), p.code);
        } catch (const DbError &e) {
            // A failed read of the presets is reported and leaves only the blank entry; the window
            // is still built.
            Kernix::TrataErro(QStringLiteral("Não foi possível ler os modelos de folha: "), e.message());
        }
        addRow(QStringLiteral("Modelo de folha"), preset_, Shown::Sheet, false, 3);
        page_ = addCombo("Cb_Pagina");
        for (const auto &p : kPages)
            page_->addItem(QString::fromLatin1(p.caption), QString::fromLatin1(p.word));
        addRow(QStringLiteral("Página"), page_, Shown::Sheet, false, 3);
        addRow(QString(), new QLabel(QStringLiteral("Medidas em milímetros, fontes em pontos."), fichaPage()), Shown::Sheet, false, 3);
    }
    // These are connected after the loop, once every combo exists; showForm also sets these
    // indices, with loading_ set meanwhile.
    connect(kind_, &QComboBox::currentIndexChanged, this, &TForEtq::showKind);
    connect(preset_, &QComboBox::currentIndexChanged, this, &TForEtq::fillFromPreset);
    connect(page_, &QComboBox::currentIndexChanged, this, &TForEtq::showPageSize);
    // activated fires only on the user's choice, so picking a page by hand drops the preset, while
    // the index set by code does not.
    connect(page_, &QComboBox::activated, this, [this] { preset_->setCurrentIndex(0); });
    pitch_ = new QComboBox(fichaPage());
    pitch_->setObjectName(QStringLiteral("Cb_Cpp"));
    for (const char *p : kPitches)
        pitch_->addItem(QString::fromLatin1(p));
    addRow(QStringLiteral("Caracteres por polegada"), pitch_, Shown::Text);
    barcode_ = new QCheckBox(QStringLiteral("Imprimir código de barras do CEP"), fichaPage());
    barcode_->setObjectName(QStringLiteral("Cb_Barras"));
    addRow(QString(), barcode_, Shown::Sheet, false, 3);
    contact_ = new QCheckBox(QStringLiteral("Imprimir Contato"), fichaPage());
    contact_->setObjectName(QStringLiteral("Cb_ImpCont"));
    // Checked by default; clearBoxes keeps whatever state the user left.
    contact_->setChecked(true);
    addRow(QString(), contact_, Shown::Both, false, 3);
    // The stretch below the last row keeps the rows at the top; column 1 takes the spare width.
    form->setRowStretch(row, 1);
    form->setColumnStretch(1, 1);
    // Enter on the contact box saves at once.
    setLeaveCheck(contact_, [this] {
        BtEtq5Click();
        return false;
    });

    const struct
    {
        const char *name, *caption;
        void (TForEtq::*click)();
    } buttons[] = {{"BtEtq1", "&Incluir", &TForEtq::BtEtq1Click},   {"BtEtq2", "&Alterar", &TForEtq::BtEtq2Click},
                   {"BtEtq3", "&Excluir", &TForEtq::BtEtq3Click},   {"BtEtq4", "Im&primir", &TForEtq::BtEtq4Click},
                   {"BtEtq6", "Locali&zar", &TForEtq::BtEtq6Click}, {"BtEtq5", "&Ok", &TForEtq::BtEtq5Click},
                   {"BtEtq7", "&Sair", &TForEtq::BtEtq7Click}};
    for (const auto &b : buttons) {
        // The member pointer is copied into the lambda because the buttons table is local to the
        // constructor.
        auto click = b.click;
        addButton(QString::fromLatin1(b.name), QString::fromUtf8(b.caption), [this, click] { (this->*click)(); });
    }
    connect(button(QStringLiteral("BtEtq4")), &QPushButton::clicked, this, &TForEtq::keepPrintPressed);
    addButtonSpacing();
    setOkButton(button(QStringLiteral("BtEtq5")));
    setExitButton(button(QStringLiteral("BtEtq7")));

    // ready_ records whether the window's tables were registered; a failure to open or position
    // the table below also clears it.
    ready_ = OpenTableRegister::instance().openWindowTables(kWindow, {TTabela{&models_, QStringLiteral("TbEtq"), g.tabelasDir()}});
    try {
        if (!models_.isOpen())
            models_.open();
        // Indexed by name, so the grid order and makeCurrent(name) both follow nom_etq.
        models_.setIndexFieldNames(QStringLiteral("nom_etq"));
        models_.first();
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Não foi possível abrir o cadastro de etiquetas: "), e.message());
        ready_ = false;
    }
    grid()->setTable(&models_, {QStringLiteral("nom_etq"), QStringLiteral("qcl_etq")},
                     {QStringLiteral("Nome"), QStringLiteral("Colunas")});
    grid()->setToolTip(QStringLiteral("Escolha o modelo desejado"));
    grid()->fillIndexMenu(g.Dictionary, QStringLiteral("TBETQ"));
    grid()->setColumnWidth(0, 320);
    connect(&models_, &Table::currentChanged, this, [this] {
        // While inserting or changing, moving in the table leaves the form as typed.
        if (mode() == Mode::Browse)
            loadRecord();
    });
    connect(pages(), &QTabWidget::currentChanged, this, [this] {
        // Locate is enabled only on the table page in Browse; turning to the form page in Browse
        // reloads it from the current model.
        const bool table = pages()->currentWidget() == tablePage();
        if (mode() == Mode::Browse)
            button(QStringLiteral("BtEtq6"))->setEnabled(table);
        if (!table && mode() == Mode::Browse)
            loadRecord();
    });
    showTable();
    setEditing(false);
    setBrowseButtons();
    loadRecord();
    resize(640, 420);
}

TForEtq::~TForEtq()
{
    // Closing during a change releases the claim on the remembered model, provided it is still
    // found by that name.
    if (mode() == Mode::Change && rules_.makeCurrent(remembered_))
        rules_.releaseClaim();
    OpenTableRegister::instance().closeWindowTables(kWindow);
}

QLineEdit *TForEtq::edit(const char *name) const { return findChild<QLineEdit *>(QString::fromLatin1(name)); }

// Any named control read as text: a line edit's text, a combo's caption, a check box as "S" or
// "N"; an unknown name gives an empty string.
QString TForEtq::box(const QString &name) const
{
    if (auto *e = findChild<QLineEdit *>(name))
        return e->text();
    if (auto *c = findChild<QComboBox *>(name))
        return c->currentText();
    if (auto *c = findChild<QCheckBox *>(name))
        return c->isChecked() ? QStringLiteral("S") : QStringLiteral("N");
    return {};
}

void TForEtq::setBox(const QString &name, const QString &text)
{
    if (auto *e = findChild<QLineEdit *>(name))
        e->setText(text);
    else if (auto *c = findChild<QComboBox *>(name))
        c->setCurrentIndex(c->findText(text) >= 0 ? c->findText(text) : c->findData(text));
    else if (auto *c = findChild<QCheckBox *>(name))
        c->setChecked(text == QLatin1String("S"));
}

LabelModel TForEtq::currentModel() const
{
    // An empty LabelModel when the table is closed or empty.
    return models_.isOpen() && !models_.isEmpty() ? LabelModel::fromTable(models_) : LabelModel();
}

void TForEtq::focusBox(const QString &name)
{
    if (auto *w = findChild<QWidget *>(name))
        w->setFocus();
}

void TForEtq::setEditing(bool on)
{
    for (const Box &b : kBoxes)
        edit(b.name)->setEnabled(on);
    for (QWidget *w : std::initializer_list<QWidget *>{pitch_, contact_, kind_, preset_, page_, barcode_})
        w->setEnabled(on);
    showPageSize();
}

// Browse mode's buttons; "Im&primir" only while a working company is chosen.
void TForEtq::setBrowseButtons()
{
    const bool browse = mode() == Mode::Browse;
    for (const char *name : {"BtEtq1", "BtEtq2", "BtEtq3"})
        button(QString::fromLatin1(name))->setEnabled(browse);
    button(QStringLiteral("BtEtq6"))->setEnabled(browse && pages()->currentWidget() == tablePage());
    // Printing also needs a working company directory in the session.
    button(QStringLiteral("BtEtq4"))->setEnabled(browse && !Session::values().CompanyDir.isEmpty());
    // Ok is enabled only while inserting or changing.
    button(QStringLiteral("BtEtq5"))->setEnabled(!browse);
}

void TForEtq::changeEvent(QEvent *event)
{
    RegisterWindow::changeEvent(event);
    // Reconsidered on activation, since the session's company may change while another window is
    // active.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && mode() == Mode::Browse)
        setBrowseButtons();
}

void TForEtq::clearBoxes()
{
    LabelModelForm blank;
    // The blank form keeps the contact choice the user left.
    blank.contact = contact_->isChecked();
    showForm(blank);
}

void TForEtq::loadRecord()
{
    if (!models_.isOpen() || models_.isEmpty()) {
        clearBoxes();
        return;
    }
    showForm(LabelModelForm::fromModel(LabelModel::fromTable(models_)));
}

void TForEtq::showForm(const LabelModelForm &f)
{
    // loading_ is true while the boxes are filled and returns to its previous value on every exit.
    const QScopedValueRollback<bool> loading(loading_, true);
    for (const Box &b : kBoxes)
        edit(b.name)->setText(f.*b.text);
    contact_->setChecked(f.contact);
    pitch_->setCurrentText(f.pitchItem);
    kind_->setCurrentIndex(f.sheet ? 1 : 0);
    // An unknown page word or preset code falls back to index 0: A4, and no preset.
    page_->setCurrentIndex(std::max(0, page_->findData(f.page)));
    preset_->setCurrentIndex(std::max(0, preset_->findData(f.preset)));
    barcode_->setChecked(f.barcode);
    // Called directly because the index signals fire only when the index actually changes.
    showKind();
    showPageSize();
}

LabelModelForm TForEtq::readForm() const
{
    LabelModelForm f;
    for (const Box &b : kBoxes)
        f.*b.text = edit(b.name)->text();
    f.contact = contact_->isChecked();
    f.pitchItem = pitch_->currentText();
    f.sheet = kind_->currentIndex() == 1;
    f.page = page_->currentData().toString();
    f.preset = preset_->currentData().toString();
    f.barcode = barcode_->isChecked();
    return f;
}

bool TForEtq::canLeaveFicha() { return false; }

void TForEtq::backToBrowse()
{
    // Read before setMode, which changes the mode the release depends on.
    const bool changing = mode() == Mode::Change;
    setMode(Mode::Browse);
    setEditing(false);
    showTable();
    try {
        // The table is refreshed before the claim is released, and only a model still found by
        // name is released; errors are reported and the window still returns to browsing.
        models_.refresh();
        if (changing && rules_.makeCurrent(remembered_))
            rules_.releaseClaim();
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Erro ao atualizar etiquetas: "), e.message());
    }
    remembered_.clear();
    setBrowseButtons();
    loadRecord();
    grid()->setFocus();
}

void TForEtq::BtEtq1Click()
{
    // A click while already inserting does nothing; otherwise right 1 is required.
    if (mode() == Mode::Insert || !ModuleRights::moduleRight(1, kCadastro))
        return;
    setMode(Mode::Insert);
    showFicha();
    setEditing(true);
    clearBoxes();
    setBrowseButtons();
    focusBox(QStringLiteral("Ed_Nome"));
}

void TForEtq::BtEtq2Click()
{
    if (mode() != Mode::Browse || !ModuleRights::moduleRight(2, kCadastro))
        return;
    // The name is taken before the refresh, so the same model is looked up after it.
    const QString name = models_.isEmpty() ? QString() : models_.asString(QStringLiteral("nom_etq"));
    models_.refresh();
    if (models_.isEmpty()) {
        Messages::warning(QStringLiteral("Não há registros para alterar!"));
        return;
    }
    if (!rules_.makeCurrent(name)) {
        Messages::warning(QStringLiteral("Registros não encontrado!"));
        return;
    }
    // Without the claim the window stays in Browse.
    if (!rules_.claim())
        return;
    // remembered_ holds the claimed name for the save, backToBrowse and the destructor.
    remembered_ = name;
    setMode(Mode::Change);
    showFicha();
    loadRecord();
    setEditing(true);
    setBrowseButtons();
    focusBox(QStringLiteral("Ed_Nome"));
}

void TForEtq::BtEtq3Click()
{
    if (mode() != Mode::Browse || !ModuleRights::moduleRight(3, kCadastro))
        return;
    models_.refresh();
    if (models_.isEmpty()) {
        Messages::plain(QStringLiteral("Não há registros para excluir!"));
        return;
    }
    const QString name = models_.asString(QStringLiteral("nom_etq"));
    // A reload answer starts the delete again on the model as stored now.
    for (bool again = true; again;) {
        // The first pass runs in Browse and skips the lookup; after a reload answer the model is
        // looked up again by name and, if gone, the loop stops with a warning.
        if (mode() == Mode::Delete && !rules_.makeCurrent(name)) {
            Messages::warning(QStringLiteral("Etiqueta ") + name + QStringLiteral(" não foi encontrada!"));
            break;
        }
        setMode(Mode::Delete);
        showFicha();
        loadRecord();
        again = deletePass(name);
    }
    // Browse is set before backToBrowse, so the claim is released here rather than there.
    setMode(Mode::Browse);
    if (rules_.makeCurrent(name))
        rules_.releaseClaim();
    backToBrowse();
}

bool TForEtq::deletePass(const QString &name)
{
    switch (RecordLocking::editConflict(models_, RecordLocking::ConflictMode::Delete)) {
    case RecordLocking::Conflict::Reload:
        return true;
    case RecordLocking::Conflict::Cancel:
        return false;
    case RecordLocking::Conflict::Proceed:
        break;
    }
    // Free, or to be deleted whoever is changing it: the stamp becomes this
    // operator's, so the check after the confirmation finds the model free
    // unless someone took it meanwhile.
    if (!rules_.takeClaim() || Messages::confirm(QStringLiteral("Deseja realmente excluir o registro?")) != MsgAnswer::Yes)
        return false;
    // Only a Reload result from remove starts another pass; any other result, like any refusal
    // above, ends the loop.
    return rules_.remove(name) == LabelModelRules::RemoveResult::Reload;
}

void TForEtq::BtEtq4Click()
{
    // Printing is refused while a backup is running, as well as outside Browse or without the
    // IMP_ETQ right.
    if (mode() != Mode::Browse || !ModuleRights::moduleRight(4, QStringLiteral("IMP_ETQ")) || ModuleRights::backupRunning())
        return;
    models_.refresh();
    if (models_.isEmpty()) {
        Messages::plain(QStringLiteral("Não há modelos de etiquetas cadastradas!"));
        return;
    }
    QWidget *shown = printHandler() ? printHandler()(this) : nullptr;
    // No window, or the one already open, leaves the button and printWindow_ as they are.
    if (!shown || shown == printWindow_)
        return;
    printWindow_ = shown;
    QPushButton *print = button(QStringLiteral("BtEtq4"));
    print->setDown(true);
    // The press lasts until the selection window is destroyed.
    connect(shown, &QObject::destroyed, print, [print] { print->setDown(false); });
}

// The press of "Im&primir" outlasts its click while the selection window
// it opened stands (the click itself releases the button when it ends).
void TForEtq::keepPrintPressed()
{
    if (printWindow_)
        button(QStringLiteral("BtEtq4"))->setDown(true);
}

void TForEtq::BtEtq5Click()
{
    // Ok does nothing in Browse or Delete.
    if (mode() == Mode::Insert || mode() == Mode::Change)
        gravar();
}

void TForEtq::gravar()
{
    const LabelModelForm form = readForm();
    if (mode() == Mode::Insert) {
        // An insert refused by rules_ focuses the box it names and stays in Insert.
        if (const LabelModelRules::Refusal refusal = rules_.insert(form)) {
            focusBox(refusal.box);
            return;
        }
        // After an insert the window stays in Insert, with empty boxes for the next model.
        Progress::show(QStringLiteral("Modelo de etiqueta %1 gravado.").arg(form.name.trimmed()));
        clearBoxes();
        focusBox(QStringLiteral("Ed_Nome"));
        return;
    }
    if (const LabelModelRules::Refusal refusal = rules_.validate(form)) {
        focusBox(refusal.box);
        return;
    }
    // The remembered name is passed as the old name, so a change may rename the model.
    switch (rules_.change(form, remembered_)) {
    case LabelModelRules::ChangeResult::Written:
        // The trimmed name, as written, is what backToBrowse looks up to release the claim.
        remembered_ = form.name.trimmed();
        Progress::show(QStringLiteral("Modelo de etiqueta %1 gravado.").arg(remembered_));
        backToBrowse();
        return;
    case LabelModelRules::ChangeResult::Reloaded:
        // The stored model changed meanwhile: the form is reloaded from the current model, claimed
        // again, and the window stays in Change.
        focusBox(QStringLiteral("Ed_Nome"));
        models_.refresh();
        if (models_.isEmpty()) {
            Messages::plain(QStringLiteral("Não há etiquetas para alterar!"));
            backToBrowse();
            return;
        }
        remembered_ = models_.asString(QStringLiteral("nom_etq"));
        rules_.claim();
        loadRecord();
        return;
    case LabelModelRules::ChangeResult::Cancelled:
        backToBrowse();
        return;
    case LabelModelRules::ChangeResult::Refused:
    case LabelModelRules::ChangeResult::Lost:
        // Refused or Lost: the window stays in Change with the name focused.
        focusBox(QStringLiteral("Ed_Nome"));
        return;
    }
}

void TForEtq::BtEtq6Click() { locateInGrid(); }

void TForEtq::BtEtq7Click()
{
    // In Browse, Sair closes the window; while editing, it drops the edit and returns to browsing.
    if (mode() == Mode::Browse) {
        MdiChild::close(this);
        return;
    }
    backToBrowse();
}
