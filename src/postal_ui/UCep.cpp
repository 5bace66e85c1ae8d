/*
 * A lookup window over the postal table. The constructor reuses the shared table from the global
 * defaults, opening it first when it is closed and available, and orders it by state, city and
 * street. As any of the three boxes changes, moveToNearest moves the table's current row, the one
 * the grid shows, to the nearest entry. The texts typed are kept in a function-static on
 * destruction and restored at the next construction. Transfer (the button, a double click or Enter
 * in the grid) gives the current entry to the first client register in the MDI area, then closes.
 * A key hook and an event filter give Tab, Enter, Escape and Up their own meanings.
 */
#include "postal_ui/UCep.h"

#include "clients_ui/UniCli.h"
#include "core/UniKernix.h"
#include "core/UniTabPadroes.h"
#include "postal/PostalEntry.h"
#include "storage/SortKey.h"
#include "storage/DbError.h"
#include "storage/Table.h"
#include "ui/MdiChild.h"
#include "ui/RegisterGrid.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The index field names, separated by ";". moveToNearest also splits this text to get the field
// for each box, so the order must stay Ed_Uf, Ed_Cidade, Ed_End.
const QString kOrder = QStringLiteral("Uf;Cid;Desc");

// A line edit that turns what the user types into capitals. textEdited is emitted only for user
// edits, not for setText, so the setText inside the handler does not call it again. The early
// return skips text that is already in capitals, and the cursor is put back because setText moves
// it to the end.
QLineEdit *upperBox(QWidget *parent, const char *name, int length)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(length);
    QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString &text) {
        if (text == text.toUpper())
            return;
        const int at = e->cursorPosition();
        e->setText(text.toUpper());
        e->setCursorPosition(at);
    });
    return e;
}

} // namespace

// A function-local static, so every TForCep of the run shares the same texts. It is written in the
// destructor and read in the constructor.
TForCep::Remembered &TForCep::remembered()
{
    static Remembered texts;
    return texts;
}

TForCep::TForCep(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ForCep"));
    setWindowTitle(QStringLiteral("Pesquisa CEP"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto *layout = new QVBoxLayout(this);
    DBGrid1 = new RegisterGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // Only the lookup's own order: no reordering by the titles, no index menu.
    DBGrid1->horizontalHeader()->setSectionsClickable(false);
    DBGrid1->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(DBGrid1, 1);

    auto *bottom = new QHBoxLayout;
    auto *group = new QGroupBox(QStringLiteral("Localizar"), this);
    auto *boxes = new QHBoxLayout(group);
    Ed_Uf = upperBox(group, "Ed_Uf", 2);
    Ed_Cidade = upperBox(group, "Ed_Cidade", 30);
    Ed_End = upperBox(group, "Ed_End", 60);
    Ed_Uf->setFixedWidth(40);
    // The UF box keeps its fixed 40-pixel width with stretch 0, while city and street share the
    // spare width with stretch 1.
    for (const auto &[caption, box] : {std::pair{"UF", Ed_Uf}, std::pair{"Cidade", Ed_Cidade}, std::pair{"Endereço", Ed_End}}) {
        auto *label = new QLabel(QString::fromUtf8(caption), group);
        label->setBuddy(box);
        boxes->addWidget(label);
        boxes->addWidget(box, box == Ed_Uf ? 0 : 1);
    }
    bottom->addWidget(group, 1);
    BtCep1 = new QPushButton(QStringLiteral("&Transferir"), this);
    BtCep1->setObjectName(QStringLiteral("BtCep1"));
    BtCep2 = new QPushButton(QStringLiteral("&Sair"), this);
    BtCep2->setObjectName(QStringLiteral("BtCep2"));
    // With auto-default off, Enter is not taken by a button; the event filter handles Enter
    // instead.
    for (QPushButton *b : {BtCep1, BtCep2}) {
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    layout->addLayout(bottom);
    // Focus given to the window goes to the city box.
    setFocusProxy(Ed_Cidade);

    TTabPadroes *global = TTabPadroes::instance();
    // ready_ is set only after the order is applied. If setIndexFieldNames throws, table_ stays
    // set and the grid is still built, but ready() is false.
    try {
        if (global && !global->TbCep.isOpen() && PostalLookup::available(global->tabelasDir())) {
            global->TbCep.setDirectory(global->tabelasDir());
            global->TbCep.setTableName(PostalLookup::tableName());
            global->TbCep.open();
        }
        if (global && global->TbCep.isOpen()) {
            table_ = &global->TbCep;
            table_->setIndexFieldNames(kOrder);
            ready_ = true;
        }
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Não foi possível abrir a tabela de CEPs: "), e.message());
    }
    if (table_) {
        // Column 2 is the city and column 3 the street; these are the two widths set below.
        DBGrid1->setTable(table_, {QStringLiteral("cep"), QStringLiteral("uf"), QStringLiteral("cid"), QStringLiteral("desc"),
                                   QStringLiteral("titulo"), QStringLiteral("tipo"), QStringLiteral("bai")},
                          {QStringLiteral("CEP"), QStringLiteral("UF"), QStringLiteral("Cidade"), QStringLiteral("Endereço"),
                           QStringLiteral("Título"), QStringLiteral("Tipo"), QStringLiteral("Bairro")});
        DBGrid1->setColumnWidth(2, 160);
        DBGrid1->setColumnWidth(3, 260);
    }

    // The texts of the last close come back when the window opens, never
    // at a later activation: what was typed since would be lost.
    Ed_Uf->setText(remembered().uf);
    Ed_Cidade->setText(remembered().city);
    Ed_End->setText(remembered().street);
    // These connections are made after the texts are restored, so restoring them does not search.
    // The first search comes from FormActivate when the window is shown.
    for (QLineEdit *e : {Ed_Uf, Ed_Cidade, Ed_End}) {
        connect(e, &QLineEdit::textChanged, this, &TForCep::moveToNearest);
        e->installEventFilter(this);
    }
    DBGrid1->installEventFilter(this);
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, &TForCep::BtCep1Click);
    connect(BtCep1, &QPushButton::clicked, this, &TForCep::BtCep1Click);
    connect(BtCep2, &QPushButton::clicked, this, [this] { MdiChild::close(this); });
    hook_.follow(this, [this](QKeyEvent *key) { return filterKey(key); });
    resize(760, 420);
}

TForCep::~TForCep()
{
    // WA_DeleteOnClose makes every close end here, so the texts are saved whichever way the window
    // was closed.
    remembered() = {Ed_Uf->text(), Ed_Cidade->text(), Ed_End->text()};
    hook_.release();
}

void TForCep::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The flag makes sure the subwindow's aboutToActivate is connected only once across repeated
    // show events. FormActivate also runs on every show.
    if (!activationHooked_) {
        if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget())) {
            activationHooked_ = true;
            connect(frame, &QMdiSubWindow::aboutToActivate, this, [this] { FormActivate(); });
        }
    }
    FormActivate();
}

void TForCep::FormActivate()
{
    // Each activation puts the key hook back and restores the table's order. The table is shared,
    // so its order may have been changed while the window was inactive.
    hook_.install([this](QKeyEvent *key) { return filterKey(key); });
    const QIcon icon = Theme::windowIcon(QStringLiteral("ForCep"));
    if (!icon.isNull())
        setWindowIcon(icon);
    if (!table_ || !table_->isOpen())
        return;
    try {
        // The order is set only when it differs, ignoring case, so an activation does not re-sort
        // the table for nothing.
        if (table_->indexFieldNames().compare(kOrder, Qt::CaseInsensitive) != 0)
            table_->setIndexFieldNames(kOrder);
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Não foi possível ordenar a tabela de CEPs: "), e.message());
        return;
    }
    moveToNearest();
}

void TForCep::moveToNearest()
{
    if (!table_ || !table_->isOpen() || table_->isEmpty())
        return;
    try {
        // By the keys of what is typed, whoever wrote the accents ("SÃO
        // CARLOS" finds SAO CARLOS; no entry's text sorts before its own
        // key). The order breaks ties of keys by the texts, so a state or
        // city found is searched on under its stored spelling: otherwise
        // "PAULÍSTA" in "SAO PAULO" would skip the whole of SÃO PAULO.
        const QString typed[] = {Ed_Uf->text(), Ed_Cidade->text(), Ed_End->text()};
        const QStringList fields = kOrder.split(QLatin1Char(';'));
        QVariantList values;
        // Example: UF "SP", city "SAO CARLOS", street empty. First, findNearest({key("SP")}) runs;
        // if the row's Uf key matches, the stored "SP" is appended. Next, findNearest({"SP",
        // key("SAO CARLOS")}) runs; on a match, the stored "SÃO CARLOS" is appended. Last, the
        // empty street key lands on that city's first street. When a level does not match, the
        // loop stops with the row at the nearest entry for that level.
        for (int i = 0; i < 3; ++i) {
            const QString key = SortKey::of(typed[i]);
            table_->findNearest(values + QVariantList{key});
            if (table_->eof() || SortKey::of(table_->asString(fields.at(i))) != key)
                break;
            values << table_->asString(fields.at(i));
        }
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Não foi possível consultar a tabela de CEPs: "), e.message());
    }
}

void TForCep::BtCep1Click()
{
    std::optional<PostalEntry> entry;
    // An entry is taken only when the table has a current row. Without one, the client register is
    // still brought forward, but nothing is filled in.
    if (table_ && table_->isOpen() && !table_->isEmpty() && !table_->eof())
        entry = PostalLookup::current(*table_);
    QMdiArea *area = nullptr;
    // The form sits inside a QMdiSubWindow, so the MDI area is found by walking up the parent
    // widgets.
    for (QWidget *w = parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QMdiArea *>(w);
    if (area) {
        for (QMdiSubWindow *frame : area->subWindowList(QMdiArea::CreationOrder)) {
            auto *clients = qobject_cast<TForCli *>(frame->widget());
            if (!clients)
                continue;
            // A minimized or maximized register is restored to normal size before it is made
            // active and raised.
            if (frame->isMinimized() || frame->isMaximized())
                frame->showNormal();
            area->setActiveSubWindow(frame);
            frame->raise();
            if (entry)
                clients->takeAddress(*entry);
            break;
        }
    }
    MdiChild::close(this);
}

bool TForCep::filterKey(QKeyEvent *event)
{
    QWidget *focus = QApplication::focusWidget();
    // The hook acts only while this window is visible and holds the focus. Keys for every other
    // window are passed on unchanged.
    if (!isVisible() || !focus || !isAncestorOf(focus))
        return hook_.passOn(event);
    if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier) {
        // Tab without modifiers becomes an Enter, which eventFilter turns into a move to the next
        // box.
        KeyHook::sendEnter();
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        BtCep2->click();
        return true;
    }
    return hook_.passOn(event);
}

bool TForCep::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // In the grid, Enter transfers the entry, and Ctrl+Delete is swallowed. All other keys reach
    // the grid.
    if (watched == DBGrid1) {
        if (enter) {
            BtCep1Click();
            return true;
        }
        // No entry of the postal table is deleted here.
        return key->key() == Qt::Key_Delete && (key->modifiers() & Qt::ControlModifier);
    }
    if (enter) {
        // Enter moves the focus from UF to city, from city to street, and from street to the grid.
        QWidget *next = watched == Ed_Uf ? static_cast<QWidget *>(Ed_Cidade) : watched == Ed_Cidade ? static_cast<QWidget *>(Ed_End)
                                                                                                      : static_cast<QWidget *>(DBGrid1);
        next->setFocus(Qt::TabFocusReason);
        return true;
    }
    // Up moves the focus back one box: from street to city and from city to UF. In UF, Up is left
    // to the box.
    if (key->key() == Qt::Key_Up && key->modifiers() == Qt::NoModifier && watched != Ed_Uf) {
        (watched == Ed_Cidade ? Ed_Uf : Ed_Cidade)->setFocus(Qt::BacktabFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
