/*
 * The register window for access levels. Each level holds, for each module, four S/N rights:
 * inclusion, change, deletion and search. The browse table uses a cursor of its own, filtered to
 * one module, while the ficha page shows the level number and a grid of every module's rights,
 * read from and saved through rules_. The buttons move the window between Browse, Insert, Change
 * and Delete modes. Every action runs through guarded, so an error sends it back to Browse.
 */
#include "access/UniNiv.h"

#include "access/OperatorListings.h"
#include "access/WindowGuard.h"
#include "core/Messages.h"
#include "core/UniTabPadroes.h"
#include "storage/Table.h"
#include "ui/MdiChild.h"
#include "ui/RegisterGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

const QString kLevel = QStringLiteral("cod_niv");
// Holds the module's internal name, which model reads back to tie each grid row to its module.
constexpr int kModuleColumn = 5;

} // namespace

TForNiv::TForNiv(QWidget *parent)
    : RegisterWindow(QStringLiteral("ForNiv"), QStringLiteral("Cadastro de Níveis de Acesso"), parent),
      levels_(std::make_unique<Table>()), rules_(*TTabPadroes::instance())
{
    auto *layout = new QVBoxLayout(fichaPage());
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Nível:"), fichaPage()));
    Ed_Niv = new QLineEdit(fichaPage());
    Ed_Niv->setObjectName(QStringLiteral("Ed_Niv"));
    Ed_Niv->setMaxLength(6);
    Ed_Niv->setMaximumWidth(80);
    // The field takes up to six digits and may be left empty. On save the text becomes an int, and
    // empty text gives 0.
    Ed_Niv->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,6}")), Ed_Niv));
    row->addWidget(Ed_Niv);
    row->addStretch(1);
    layout->addLayout(row);
    Grade = new QTableWidget(0, 6, fichaPage());
    Grade->setObjectName(QStringLiteral("Grade"));
    Grade->setHorizontalHeaderLabels({QStringLiteral("Módulo"), QStringLiteral("Inclusão"), QStringLiteral("Alteração"),
                                      QStringLiteral("Exclusão"), QStringLiteral("Pesquisa"),
                                      QStringLiteral("Nome interno")});
    Grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grade->setSelectionMode(QAbstractItemView::SingleSelection);
    Grade->verticalHeader()->hide();
    Grade->setColumnWidth(0, 260);
    // The rights are read across a whole row: the grid is never narrower
    // than its columns, so the window opens wide enough to show them all.
    Grade->setMinimumWidth(Grade->horizontalHeader()->length() + 2 * Grade->frameWidth()
                           + Grade->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Grade));
    Grade->installEventFilter(this);
    layout->addWidget(Grade, 1);
    // A failed check keeps the focus where it is.
    setLeaveCheck(Ed_Niv, [this] {
        bool leave = false;
        // guarded wraps the check; if it throws, leave stays false and the operation is abandoned.
        guarded([this, &leave] { leave = levelEntered(); });
        return leave;
    });
    setLeaveCheck(Grade, [this] {
        bool leave = false;
        guarded([this, &leave] { leave = gridEntered(); });
        return leave;
    });

    const struct
    {
        const char *name, *caption;
        void (TForNiv::*click)();
    } buttons[] = {{"BtNiv1", "&Incluir", &TForNiv::BtNiv1Click}, {"BtNiv2", "&Alterar", &TForNiv::BtNiv2Click},
                   {"BtNiv3", "&Excluir", &TForNiv::BtNiv3Click}, {"BtNiv4", "&Listar", &TForNiv::BtNiv4Click},
                   {"BtNiv5", "&Ok", &TForNiv::BtNiv5Click},      {"BtNiv6", "Locali&zar", &TForNiv::BtNiv6Click},
                   {"BtNiv7", "&Sair", &TForNiv::BtNiv7Click}};
    for (const auto &b : buttons) {
        // The member pointer is copied by value, because buttons is a local array that is gone
        // once the constructor returns.
        auto click = b.click;
        addButton(QString::fromLatin1(b.name), QString::fromUtf8(b.caption),
                  [this, click] { guarded([this, click] { (this->*click)(); }); });
    }
    addButtonSpacing();
    setOkButton(button(QStringLiteral("BtNiv5")));
    setExitButton(button(QStringLiteral("BtNiv7")));

    // A cursor of the window's own: the right checks switch the data
    // module's filter off while this grid shows one row per level.
    TTabPadroes &g = *TTabPadroes::instance();
    // ready_ stays false if the cursor cannot be opened, and FormActivate then does nothing.
    ready_ = WindowGuard::run(QStringLiteral("Não foi possível abrir o cadastro de níveis: "), [this, &g] {
        levels_->setDirectory(g.tabelasDir());
        levels_->setTableName(QStringLiteral("TbNiv"));
        levels_->open();
        levels_->setIndexFieldNames(kLevel);
        // Only rows whose module is CAD_CLI are kept, and currentLevel reads cod_niv from
        // whichever of these rows is current.
        levels_->setFilter(QStringLiteral("MOD_NIV = 'CAD_CLI'"));
        levels_->setFiltered(true);
        grid()->setTable(levels_.get(), {kLevel}, {QStringLiteral("Código")});
        grid()->fillIndexMenu(g.Dictionary, QStringLiteral("TBNIV"));
    });
    Ed_Niv->setEnabled(false);
    showTable();
    setActionButtons(true);
    resize(720, 460);
}

TForNiv::~TForNiv() = default;

void TForNiv::showEvent(QShowEvent *event)
{
    RegisterWindow::showEvent(event);
    FormActivate();
}

void TForNiv::FormActivate()
{
    if (!ready_)
        return;
    // The cursor is refreshed on every show. An insert or change in progress keeps its ficha page
    // rather than switching to the table.
    guarded([this] { levels_->refresh(); });
    if (mode() != Mode::Insert && mode() != Mode::Change)
        showTable();
}

void TForNiv::guarded(const std::function<void()> &step)
{
    // WindowGuard::run returns true when step finishes without error. Success, or an error while
    // already browsing, leaves the window as it is.
    if (WindowGuard::run(QStringLiteral("Erro no cadastro de níveis: "), step) || mode() == Mode::Browse)
        return;
    // An operation cut short is abandoned, as "&Sair" abandons it.
    setMode(Mode::Browse);
    changingLevel_ = 0;
    Ed_Niv->setEnabled(false);
    showTable();
    setActionButtons(true);
}

// Gives 0 when the filtered cursor is empty, so cod_niv is never read from an empty table.
int TForNiv::currentLevel() const { return levels_->isEmpty() ? 0 : int(levels_->asInt(kLevel)); }

// With browse true, the action buttons are enabled and Ok is disabled; with false it is the other
// way round, for the length of an insert or change.
void TForNiv::setActionButtons(bool browse)
{
    for (const char *name : {"BtNiv1", "BtNiv2", "BtNiv3", "BtNiv4", "BtNiv6"})
        button(QString::fromLatin1(name))->setEnabled(browse);
    button(QStringLiteral("BtNiv5"))->setEnabled(!browse);
}

void TForNiv::showModel(const QList<ModuleRow> &rows)
{
    // Every cell is rebuilt: columns 1 to 4 are rights[0..3], centred, and column 5 is the module
    // name.
    Grade->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList cells{rows[r].description, rows[r].rights[0], rows[r].rights[1],
                                rows[r].rights[2],   rows[r].rights[3], rows[r].module};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (c >= 1 && c <= 4)
                item->setTextAlignment(Qt::AlignCenter);
            Grade->setItem(r, c, item);
        }
    }
}

QList<ModuleRow> TForNiv::model() const
{
    // Reads the grid back in the same column layout. It relies on every cell having an item, which
    // showModel always creates.
    QList<ModuleRow> rows;
    for (int r = 0; r < Grade->rowCount(); ++r) {
        ModuleRow row;
        row.description = Grade->item(r, 0)->text();
        for (int c = 0; c < 4; ++c)
            row.rights[c] = Grade->item(r, c + 1)->text();
        row.module = Grade->item(r, kModuleColumn)->text();
        rows << row;
    }
    return rows;
}

bool TForNiv::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != Grade || event->type() != QEvent::KeyPress)
        return RegisterWindow::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const int column = Grade->currentColumn();
    const QString text = key->text().toUpper();
    const bool right = text == QLatin1String("S") || text == QLatin1String("N");
    // Any key other than S, N (in either case) or Backspace is passed on to the grid for moving
    // around.
    if (!right && key->key() != Qt::Key_Backspace)
        return false; // moving around stays the grid's own
    // Only the four rights take keys; a key replaces the cell.
    if ((mode() == Mode::Insert || mode() == Mode::Change) && column >= 1 && column <= 4 && Grade->currentRow() >= 0)
        Grade->item(Grade->currentRow(), column)->setText(right ? text : QString());
    // The key is consumed even when no cell changes, for example in Browse or on the Módulo
    // column.
    return true;
}

// Enter in the grid steps across the four rights and then down a row. From column 4 of row 2 in a
// 5-row grid it moves to row 3, column 1; from column 4 of the last row it saves through
// BtNiv5Click. It always returns false, so focus stays in the grid.
bool TForNiv::gridEntered()
{
    if (mode() != Mode::Insert && mode() != Mode::Change)
        return false;
    int r = Grade->currentRow();
    int c = Grade->currentColumn();
    if (r < 0)
        r = 0;
    if (c < 1) {
        c = 1;
    } else if (c < 4) {
        ++c;
    } else if (r + 1 < Grade->rowCount()) {
        ++r;
        c = 1;
    } else {
        BtNiv5Click();
        return false;
    }
    Grade->setCurrentCell(r, c);
    return false;
}

bool TForNiv::levelEntered()
{
    // Outside Insert the level is not being typed, so the field may be left freely.
    if (mode() != Mode::Insert)
        return true;
    // Only a level reported as free moves on to the first right of the first module; any other
    // answer keeps the focus on the field.
    if (rules_.checkNewLevel(Ed_Niv->text()) == LevelRules::NewLevel::Free) {
        Grade->setFocus();
        Grade->setCurrentCell(0, 1);
    }
    return false;
}

void TForNiv::BtNiv1Click()
{
    if (mode() == Mode::Insert)
        return;
    setMode(Mode::Insert);
    // Starts from the module list given by rules_, with the level field empty.
    showModel(rules_.modules());
    Ed_Niv->clear();
    Ed_Niv->setEnabled(true);
    showFicha();
    setActionButtons(false);
    Ed_Niv->setFocus();
}

void TForNiv::BtNiv2Click()
{
    if (mode() != Mode::Browse)
        return;
    // Refreshed so that the empty check and currentLevel see the stored table.
    levels_->refresh();
    if (levels_->isEmpty()) {
        Messages::warning(QStringLiteral("Não há níveis para alterar!"));
        return;
    }
    const int level = currentLevel();
    if (!rules_.levelExists(level)) {
        Messages::warning(QStringLiteral("Registro não encontrado!"));
        return;
    }
    setMode(Mode::Change);
    // Saving uses changingLevel_, because Ed_Niv is disabled and is only shown.
    changingLevel_ = level;
    QList<ModuleRow> rows = rules_.modules();
    // load fills the full module list with the level's stored rights.
    rules_.load(level, rows);
    showModel(rows);
    Ed_Niv->setText(QString::number(level));
    Ed_Niv->setEnabled(false);
    showFicha();
    setActionButtons(false);
    Grade->setFocus();
    Grade->setCurrentCell(0, 1);
}

void TForNiv::BtNiv3Click()
{
    if (mode() != Mode::Browse)
        return;
    levels_->refresh();
    if (levels_->isEmpty()) {
        Messages::plain(QStringLiteral("Não há níveis para excluir!"));
        return;
    }
    const int level = currentLevel();
    // deletable decides whether the level may go; when it returns false the mode never changes.
    if (!rules_.deletable(level))
        return;
    setMode(Mode::Delete);
    QList<ModuleRow> rows = rules_.modules();
    rules_.load(level, rows);
    showModel(rows);
    Ed_Niv->setText(QString::number(level));
    showFicha();
    // The level is removed only on Yes, and the window returns to Browse whatever the answer.
    if (Messages::confirm(QStringLiteral("Deseja realmente excluir este nível de senha?")) == MsgAnswer::Yes)
        rules_.remove(level);
    backToBrowse();
}

void TForNiv::BtNiv4Click()
{
    if (mode() != Mode::Browse)
        return;
    // The listing opens in this window's MDI area when the window is a subwindow; otherwise area
    // stays null.
    QMdiArea *area = nullptr;
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        area = frame->mdiArea();
    OperatorListings::fListagem_Niv(TTabPadroes::instance()->tabelasDir(), area);
}

void TForNiv::BtNiv5Click()
{
    if (mode() == Mode::Insert) {
        // A failed insert keeps the grid as it is and puts focus back on the level. On success the
        // window stays in Insert, with the grid reset for the next level.
        if (!rules_.insert(Ed_Niv->text().trimmed().toInt(), model())) {
            Ed_Niv->setFocus();
            return;
        }
        levels_->refresh();
        showModel(rules_.modules());
        Ed_Niv->clear();
        Ed_Niv->setFocus();
        return;
    }
    // A change that fails is abandoned: the level stays as it was.
    if (mode() == Mode::Change) {
        rules_.change(changingLevel_, model());
        backToBrowse();
    }
}

void TForNiv::BtNiv6Click() { locateInGrid(); }

// Leaves any mode for Browse, clears changingLevel_ and, unlike the error path in guarded,
// refreshes the cursor.
void TForNiv::backToBrowse()
{
    setMode(Mode::Browse);
    changingLevel_ = 0;
    Ed_Niv->setEnabled(false);
    levels_->refresh();
    showTable();
    setActionButtons(true);
}

void TForNiv::BtNiv7Click()
{
    // Sair closes the window only from Browse; in any other mode it first abandons the operation
    // in progress.
    if (mode() == Mode::Browse) {
        MdiChild::close(this);
        return;
    }
    backToBrowse();
}
