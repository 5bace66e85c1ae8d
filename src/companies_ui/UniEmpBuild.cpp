// The company register's pages: its boxes, combo boxes and logo, and which
// of them take typing.
#include "companies_ui/UniEmp.h"

#include "companies_ui/CompanyBoxes.h"
#include "core/FileDialogs.h"
#include "core/Session.h"
#include "ui/MaskedText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

// The signer is stored as its index in this list: readForm takes currentIndex and loadRecord
// clamps tqa_emp to it. The order of the entries is therefore the stored value.
const char *const kSigners[] = {"203-Diretor", "204-Conselheiro de Administração", "205-Administrador",
                                "206-Administrador do Grupo", "207-Administrador de Sociedade Filiada",
                                "220-Administrador Judicial - Pessoa Física",
                                "222-Administrador Judicial - Pessoa Jurídica - Profissional Responsável",
                                "223-Administrador Judicial/Gestor", "226-Gestor Judicial", "309-Procurador",
                                "312-Inventariante", "313-Liquidante", "315-Interventor", "801-Empresário",
                                "900-Contabilista", "999-Outros"};

// letter is kept as the combo item's data and compared with the first character of tip_emp.
struct Modality
{
    QChar letter;
    const char *text;
};
// The first entry is the default, used by clearBoxes and whenever tip_emp matches no letter. The
// letter '0' marks a non-taxpayer for applyTypeRules and cbTipoEmpresaExit.
const Modality kModalities[] = {{QLatin1Char('G'), "Modalidade Geral"},
                                {QLatin1Char('P'), "Pequeno Porte"},
                                {QLatin1Char('M'), "Micro Empresa"},
                                {QLatin1Char('0'), "Não Contribuinte"},
                                {QLatin1Char('R'), "Micro Produtor Rural"}};

using CompanyBoxes::Box;
using CompanyBoxes::Page;
using CompanyBoxes::maskOf;

} // namespace

// A box is created as a child of the page and named after the Box, which is how edit finds it
// later. A length of 0 or less keeps Qt's default maximum. Upper-case boxes are rewritten on
// textEdited, which Qt emits only for typing, not for setText, so the rewrite does not trigger
// itself; the cursor position is kept.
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

// Boxes are looked up by name on each call, so every Box of CompanyBoxes::all() must have been
// built by buildFicha or buildComplemento before any caller uses the pointer.
QLineEdit *TForEmp::edit(const Box &b) const { return findChild<QLineEdit *>(QString::fromLatin1(b.name)); }

// Each ficha box goes on its own row, with its label in column col*2 and the box in col*2+1. For
// example, col 1 with span 2 puts the label in column 2 and the box in columns 3 and 4.
void TForEmp::buildFicha()
{
    QWidget *page = fichaPage();
    auto *grid = new QGridLayout(page);
    int row = 0;
    const auto add = [&](const QString &label, QWidget *w, int col = 0, int span = 1) {
        grid->addWidget(new QLabel(label, page), row, col * 2);
        grid->addWidget(w, row, col * 2 + 1, 1, span);
    };
    for (const Box &b : CompanyBoxes::all()) {
        if (b.page != Page::Ficha)
            continue;
        row = b.row;
        add(QString::fromUtf8(b.label), addBox(page, b), b.col, b.span);
    }
    // The signer combo takes row 8 across three columns. The stretch on row 12 keeps the rows
    // packed at the top.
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
    // The three combos fill rows 0 to 2, so the check box lands on row 3, the notes on row 4 and
    // the logo on row 5. Complemento boxes from CompanyBoxes use their own row and column.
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
    for (const Box &b : CompanyBoxes::all()) {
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
    // The file must load as a picture before its raw bytes become logoBytes_, the value readForm
    // saves. The view shows a copy scaled to 160x80 with its proportions kept; a cancelled dialog
    // or a file that is not a picture changes nothing.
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
    // Both the saved bytes and the shown picture are cleared, so the next save writes an empty
    // logo.
    connect(removeLogo, &QPushButton::clicked, this, [this] {
        logoBytes_.clear();
        logoView_->clear();
    });
    // The rate boxes are re-checked on every change of modality or ISSQN choice.
    connect(type_, &QComboBox::currentIndexChanged, this, [this] { applyTypeRules(); });
    connect(issqn_, &QComboBox::currentIndexChanged, this, [this] { applyTypeRules(); });
}

// Outside Insert and Change, both rate boxes are disabled. While editing, modality '0' disables
// the ICMS rate and writes 0 into it, and ISSQN index 1 (Não contribuinte) does the same to the
// ISSQN rate. For example, Micro Empresa with ISSQN Contribuinte leaves both boxes open.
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

// Only when inserting a company with modality '0': IPI is set to Não contribuinte (index 1) and
// ISSQN to Contribuinte (index 0).
void TForEmp::cbTipoEmpresaExit()
{
    if (mode() == Mode::Insert && type_->currentData().toString() == QStringLiteral("0")) {
        ipi_->setCurrentIndex(1);
        issqn_->setCurrentIndex(0);
    }
}

// Each non-label child of both pages, including the logo buttons, is switched first. The per-box
// pass then keeps insert-only boxes closed outside Insert, and applyTypeRules overrides the rate
// boxes; each later step corrects the one before it.
void TForEmp::setEditing(bool on)
{
    for (QWidget *page : {fichaPage(), complementoPage_})
        for (QWidget *w : page->findChildren<QWidget *>())
            if (!qobject_cast<QLabel *>(w))
                w->setEnabled(on);
    for (const Box &b : CompanyBoxes::all())
        edit(b)->setEnabled(on && (!b.insertOnly || mode() == Mode::Insert));
    if (on)
        applyTypeRules();
}

// Browsing enables every action but save, and editing enables only save. BtEmp8 is not touched, so
// it stays usable to cancel or close.
void TForEmp::setActionButtons(bool browse)
{
    for (const char *name : {"BtEmp1", "BtEmp2", "BtEmp3", "BtEmp4", "BtEmp5", "BtEmp7"})
        button(QString::fromLatin1(name))->setEnabled(browse);
    button(QStringLiteral("BtEmp6"))->setEnabled(!browse);
}
