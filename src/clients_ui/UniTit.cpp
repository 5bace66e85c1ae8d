/*
 * Builds the "Títulos de Campos" window from the kBoxes table, fills its line edits from
 * FieldTitles on first show, and writes them back when Ok is pressed. The constructor opens the
 * company's TbTit through OpenTableRegister and records success in ready_. Every later read, write
 * and the destructor's cleanup depend on that flag. load keeps the row it read in loaded_, and
 * BtTit1Click passes that row to FieldTitles::save so another operator's claim or save can be
 * detected; the operator may then reload with takeOver. Keys are handled in two places: an event
 * filter on each edit takes Enter, Up and PageDown, and the key hook takes Tab and Escape while
 * focus is inside the window.
 */
#include "clients_ui/UniTit.h"

#include "clients/FieldTitles.h"
#include "core/Messages.h"
#include "core/ModuleRights.h"
#include "core/OpenTableRegister.h"
#include "core/RecordLocking.h"
#include "core/UniKernix.h"
#include "core/UniTabEmpresa.h"
#include "storage/DbError.h"
#include "ui/MdiChild.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Name under which the window's tables are opened in OpenTableRegister; the destructor must close
// them under the same name.
const QString kWindow = QStringLiteral("FORTIT");

// The boxes: control, title column, length, caption, tab and group.
struct TitleBox
{
    // Object name of the line edit; box() finds the edit by it, and filterTicked builds
    // "Ed_Campo%1" names, so the ten client boxes must keep that pattern.
    const char *name;
    // Key of the title in FieldTitles::Titles::text, used both when loading and when saving.
    const char *field;
    // Passed to setMaxLength, so longer text cannot be typed.
    int length;
    const char *label;
    // Indexes the three-element tabs and grids arrays in the constructor, so it must be 0, 1 or 2.
    int tab;           // 0 "Clientes", 1 "Trade", 2 "Livros Fiscais"
    // Group boxes are looked up by caption across all tabs, so a caption reused on another tab
    // would place the box in the first tab's group.
    const char *group; // null: straight on the tab
};

// Rows are created and placed in this order, and load and BtTit1Click walk the same table, so
// adding a row here is enough to show, load and save a new title.
const TitleBox kBoxes[] = {
    {"Ed_Campo1", "C01_Tit", 35, "Campo 1 (Alfanumérico)", 0, nullptr},
    {"Ed_Campo2", "C02_Tit", 35, "Campo 2 (Alfanumérico)", 0, nullptr},
    {"Ed_Campo3", "C03_Tit", 35, "Campo 3 (Alfanumérico)", 0, nullptr},
    {"Ed_Campo4", "C04_Tit", 35, "Campo 4 (Alfanumérico)", 0, nullptr},
    {"Ed_Campo5", "C05_Tit", 35, "Campo 5 (Alfanumérico)", 0, nullptr},
    {"Ed_Campo6", "C06_Tit", 35, "Campo 6 (Alfanumérico)", 0, nullptr},
    {"Ed_Campo7", "C07_Tit", 35, "Campo 7 (Alfanumérico)", 0, nullptr},
    {"Ed_Campo8", "C08_Tit", 35, "Campo 8 (Alfanumérico)", 0, nullptr},
    {"Ed_Campo9", "C09_Tit", 35, "Campo 9 (Numérico)", 0, nullptr},
    {"Ed_Campo10", "C10_Tit", 35, "Campo 10 (Numérico)", 0, nullptr},
    {"Ed_Vlc", "Vlc_tit", 10, "Fator de Quantidade", 1, nullptr},
    {"Ed_Col1", "p01_tit", 10, "Coluna de preço 1", 1, "Produtos / Serviços"},
    {"Ed_Col2", "p02_tit", 10, "Coluna de preço 2", 1, "Produtos / Serviços"},
    {"Ed_Col3", "p03_tit", 10, "Coluna de preço 3", 1, "Produtos / Serviços"},
    {"Ed_Col4", "p04_tit", 10, "Coluna de preço 4", 1, "Produtos / Serviços"},
    {"Ed_Col5", "p05_tit", 10, "Coluna de preço 5", 1, "Produtos / Serviços"},
    {"Ed_EObs1", "oe1_tit", 10, "Observação 1", 2, "Entradas"},
    {"Ed_EObs2", "oe2_tit", 10, "Observação 2", 2, "Entradas"},
    {"Ed_EObs3", "oe3_tit", 10, "Observação 3", 2, "Entradas"},
    {"Ed_EObs4", "oe4_tit", 10, "Observação 4", 2, "Entradas"},
    {"Ed_EObs5", "oe5_tit", 10, "Observação 5", 2, "Entradas"},
    {"Ed_SObs1", "os1_tit", 10, "Observação 1", 2, "Saídas"},
    {"Ed_SObs2", "os2_tit", 10, "Observação 2", 2, "Saídas"},
    {"Ed_SObs3", "os3_tit", 10, "Observação 3", 2, "Saídas"},
    {"Ed_SObs4", "os4_tit", 10, "Observação 4", 2, "Saídas"},
    {"Ed_SObs5", "os5_tit", 10, "Observação 5", 2, "Saídas"},
    {"Ed_IObs1", "oi1_tit", 10, "Observação 1", 2, "Inventário"},
    {"Ed_IObs2", "oi2_tit", 10, "Observação 2", 2, "Inventário"},
};

// The first box of each tab: Up arrow goes nowhere from there.
bool firstOfTab(const QString &name)
{
    // The names are compared with objectName, which the constructor copies from kBoxes::name.
    return name == QLatin1String("Ed_Campo1") || name == QLatin1String("Ed_Col1") || name == QLatin1String("Ed_EObs1");
}

} // namespace

TForTit::TForTit(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ForTit"));
    setWindowTitle(QStringLiteral("Títulos de Campos"));
    auto *layout = new QVBoxLayout(this);
    Pagina = new QTabWidget(this);
    Pagina->setObjectName(QStringLiteral("Pagina"));
    layout->addWidget(Pagina, 1);
    // Tab i receives every kBoxes row whose tab field is i.
    QWidget *tabs[3];
    QGridLayout *grids[3];
    const char *const tabNames[] = {"Clientes", "Trade", "Livros Fiscais"};
    for (int i = 0; i < 3; ++i) {
        tabs[i] = new QWidget;
        grids[i] = new QGridLayout(tabs[i]);
        Pagina->addTab(tabs[i], QString::fromUtf8(tabNames[i]));
    }
    // Each group box is created the first time its caption appears and reused after that.
    QHash<QString, QGridLayout *> groups;
    int rows[3] = {0, 0, 0};
    for (const TitleBox &b : kBoxes) {
        QGridLayout *grid = grids[b.tab];
        QWidget *owner = tabs[b.tab];
        if (b.group) {
            const QString key = QString::fromUtf8(b.group);
            if (!groups.contains(key)) {
                auto *box = new QGroupBox(key, tabs[b.tab]);
                groups.insert(key, new QGridLayout(box));
                // A group box spans both columns of its tab and uses up one row of that tab's
                // counter, so ungrouped boxes that come later go below it.
                grids[b.tab]->addWidget(box, rows[b.tab]++, 0, 1, 2);
            }
            grid = groups.value(key);
            // The label and the edit become children of the group box, not of the tab page.
            owner = grid->parentWidget();
        }
        auto *edit = new QLineEdit(owner);
        edit->setObjectName(QString::fromLatin1(b.name));
        edit->setMaxLength(b.length);
        // Routes each edit's keys through eventFilter below.
        edit->installEventFilter(this);
        auto *label = new QLabel(QString::fromUtf8(b.label), owner);
        label->setBuddy(edit);
        // Inside a group, the pair goes at the grid's current row count, below the last pair.
        // Directly on a tab, it takes the row counter that the tab shares with its group boxes.
        const int row = b.group ? grid->rowCount() : rows[b.tab]++;
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
    }
    // An empty stretching row below the last used row keeps the boxes packed at the top.
    for (QGridLayout *g : grids)
        g->setRowStretch(g->rowCount(), 1);
    auto *filterBox = new QGroupBox(QStringLiteral("Campos Filtro (máximo 2 Campos)"), tabs[0]);
    auto *filterLayout = new QVBoxLayout(filterBox);
    Cb_Filtro = new QListWidget(filterBox);
    Cb_Filtro->setObjectName(QStringLiteral("Cb_Filtro"));
    // Item i, counting from zero, stands for "Campo i+1", the box Ed_Campo(i+1). load,
    // filterTicked and BtTit1Click all rely on the row number plus 1.
    for (int i = 1; i <= 10; ++i) {
        auto *item = new QListWidgetItem(QStringLiteral("Campo %1").arg(i), Cb_Filtro);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    filterLayout->addWidget(Cb_Filtro);
    // Placed in column 2 of the "Clientes" tab, spanning ten rows beside the field boxes.
    grids[0]->addWidget(filterBox, 0, 2, 10, 1);
    connect(Cb_Filtro, &QListWidget::itemChanged, this, &TForTit::filterTicked);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BtTit1 = new QPushButton(QStringLiteral("&Ok"), this);
    BtTit1->setObjectName(QStringLiteral("BtTit1"));
    BtTit2 = new QPushButton(QStringLiteral("&Sair"), this);
    BtTit2->setObjectName(QStringLiteral("BtTit2"));
    for (QPushButton *b : {BtTit1, BtTit2}) {
        // With no auto-default button, Enter in an edit is not taken as a button press;
        // eventFilter uses it to move focus instead.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(BtTit1, &QPushButton::clicked, this, &TForTit::BtTit1Click);
    connect(BtTit2, &QPushButton::clicked, this, &TForTit::BtTit2Click);

    TTabEmpresa *company = TTabEmpresa::instance();
    // ready_ is false when there is no company or its TbTit could not be opened.
    ready_ = company
        && OpenTableRegister::instance().openWindowTables(
            kWindow, {TTabela{&company->TbTit, QStringLiteral("TbTit"), company->companyDir()}});
    // filterKey is given here and again through install at each show.
    hook_.follow(this, [this](QKeyEvent *key) { return filterKey(key); });
}

TForTit::~TForTit()
{
    hook_.release();
    TTabEmpresa *company = TTabEmpresa::instance();
    if (ready_ && company) {
        // A DbError here is swallowed, so the tables below are still closed.
        try {
            // The claim of an unsaved window goes with it.
            FieldTitles::release(company->companyDir());
        } catch (const DbError &) {
        }
        OpenTableRegister::instance().closeWindowTables(kWindow);
    }
}

// Returns null for a name that no child carries; every caller dereferences the result, so the
// names passed must come from kBoxes.
QLineEdit *TForTit::box(const QString &name) const { return findChild<QLineEdit *>(name); }

void TForTit::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    hook_.install([this](QKeyEvent *key) { return filterKey(key); });
    // Only the first show loads, so showing the window again keeps what was typed.
    if (!opened_) {
        opened_ = true;
        load(false);
    }
}

// On a DbError the boxes and loaded_ keep their previous contents; loaded_ is only assigned when
// open succeeds.
void TForTit::load(bool takeOver)
{
    TTabEmpresa *company = TTabEmpresa::instance();
    if (!ready_ || !company)
        return;
    try {
        loaded_ = FieldTitles::open(company->companyDir(), takeOver);
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Erro ao ler os títulos de campos: "), e.message());
        return;
    }
    for (const TitleBox &b : kBoxes)
        box(QString::fromLatin1(b.name))->setText(loaded_.text.value(QString::fromLatin1(b.field)).toString());
    // The stored filters are shown as stored, without filterTicked refusing any of them.
    const QSignalBlocker block(Cb_Filtro);
    // filter holds 1-based field numbers. For example, filter {3, 7} ticks rows 2 and 6, "Campo 3"
    // and "Campo 7".
    for (int i = 0; i < 10; ++i)
        Cb_Filtro->item(i)->setCheckState(i + 1 == loaded_.filter[0] || i + 1 == loaded_.filter[1] ? Qt::Checked
                                                                                                    : Qt::Unchecked);
}

void TForTit::filterTicked(QListWidgetItem *item)
{
    // Unticking is always accepted.
    if (item->checkState() != Qt::Checked)
        return;
    const int field = Cb_Filtro->row(item) + 1;
    int ticked = 0;
    for (int i = 0; i < Cb_Filtro->count(); ++i)
        ticked += Cb_Filtro->item(i)->checkState() == Qt::Checked;
    // A tick is undone when that field has no title or it would be the third. For example, with
    // Campo 2 and Campo 5 ticked, ticking Campo 7 counts 3 and is reverted. The blocker keeps the
    // revert from calling this method again.
    if (box(QStringLiteral("Ed_Campo%1").arg(field))->text().trimmed().isEmpty() || ticked > 2) {
        const QSignalBlocker block(Cb_Filtro);
        item->setCheckState(Qt::Unchecked);
    }
}

void TForTit::BtTit1Click()
{
    TTabEmpresa *company = TTabEmpresa::instance();
    // Without the CAD_TIT right of module 2, nothing is saved.
    if (!ready_ || !company || !ModuleRights::moduleRight(2, QStringLiteral("CAD_TIT")))
        return;
    FieldTitles::Titles t;
    for (const TitleBox &b : kBoxes)
        t.text.insert(QString::fromLatin1(b.field), box(QString::fromLatin1(b.name))->text());
    int n = 0;
    // At most two ticked fields go into the filter, lowest field number first; slots left unfilled
    // keep the Titles default.
    for (int i = 0; i < Cb_Filtro->count() && n < 2; ++i)
        if (Cb_Filtro->item(i)->checkState() == Qt::Checked)
            t.filter[n++] = i + 1;
    // Filled by save with the stored row; on Claimed its stamp names the operator who holds it.
    FieldTitles::Titles now;
    FieldTitles::Saved saved;
    try {
        saved = FieldTitles::save(company->companyDir(), t, loaded_, &now);
        // TbTit is refreshed only after a real write, so the company's cursor sees the new row.
        if (saved == FieldTitles::Saved::Written)
            company->TbTit.refresh();
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Erro ao gravar os títulos de campos: "), e.message());
        return;
    }
    switch (saved) {
    case FieldTitles::Saved::Written:
        MdiChild::close(this);
        return;
    case FieldTitles::Saved::Busy:
        // The window stays open with its edits.
        return;
    case FieldTitles::Saved::Claimed:
    case FieldTitles::Saved::Changed:
        // Held by another operator, or saved by one since this window read
        // the titles: the change question; reloading shows what is stored.
        if (changeRefused(saved == FieldTitles::Saved::Claimed ? now.stamp : 0) == RecordLocking::Conflict::Reload)
            load(true);
        return;
    }
}

RecordLocking::Conflict TForTit::changeRefused(int holder)
{
    // With holder 0, as for Changed, the message names no operator.
    const QString who = holder ? RecordLocking::stampOperatorText(holder) : QStringLiteral("por outro usuário.");
    const MsgAnswer answer = Messages::show(
        MsgIcon::Warning, MsgButtons::YesCancel,
        QStringLiteral("ERRO DE ATUALIZAÇÃO\r\nNão foi possível completar esta alteração.\r\nRegistro já modificado ") + who
            + QStringLiteral("\r\nPara recarregar o registro escolha \"Sim\".\r\nPara cancelar a operação escolha \"Cancelar\"."));
    // Only "Sim" reloads; any other answer cancels.
    return answer == MsgAnswer::Yes ? RecordLocking::Conflict::Reload : RecordLocking::Conflict::Cancel;
}

void TForTit::BtTit2Click() { MdiChild::close(this); }

void TForTit::focusNext(QWidget *from, bool forward)
{
    QWidget *w = from;
    // At most 100 steps along the focus chain; the walk also stops on a null widget or on coming
    // back to the starting one.
    for (int guard = 0; guard < 100; ++guard) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == from)
            return;
        // Only line edits inside this window receive focus; the filter list and the buttons are
        // skipped.
        if (isAncestorOf(w) && w->isVisible() && w->isEnabled() && qobject_cast<QLineEdit *>(w)) {
            w->setFocus();
            return;
        }
    }
}

bool TForTit::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (edit && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            focusNext(edit, true);
            // Consumed, so the edit itself never sees Enter.
            return true;
        case Qt::Key_Up:
            if (!firstOfTab(edit->objectName()))
                focusNext(edit, false);
            // Up is consumed even on the boxes named in firstOfTab, where focus does not move.
            return true;
        case Qt::Key_PageDown:
            // PageDown acts as the Ok button, with its rights check and save.
            BtTit1->click();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TForTit::filterKey(QKeyEvent *event)
{
    QWidget *focus = QApplication::focusWidget();
    // Keys are handled only while focus is inside this window; any other key goes to hook_.passOn.
    if (!focus || !isAncestorOf(focus))
        return hook_.passOn(event);
    switch (event->key()) {
    case Qt::Key_Tab:
        // Tab is consumed and KeyHook::sendEnter is called in its place.
        KeyHook::sendEnter();
        return true;
    case Qt::Key_Escape:
        // Escape acts as "Sair" and closes the window.
        BtTit2->click();
        return true;
    default:
        // Returning false lets every other key through.
        return false;
    }
}
