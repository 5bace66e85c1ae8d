/*
 * Shows a Table through a TableModel subclass that bolds the ordering column's title, and keeps
 * the view's current row and the table's record in step both ways. setTable must come first:
 * without a table, fillIndexMenu leaves only the section title and orderByColumn answers false.
 * The items of the index menu and clicks on column titles both order the table through
 * setIndexFieldNames.
 */
#include "ui/RegisterGrid.h"

#include "core/DataDictionary.h"
#include "core/ModuleRights.h"
#include "storage/Table.h"
#include "storage/TableModel.h"

#include <QFont>
#include <QHeaderView>
#include <QMenu>

namespace {

// The header marks the ordering column, which TableModel reports.
class OrderedModel : public TableModel
{
public:
    using TableModel::TableModel;
    // Only the font of horizontal titles is changed; every other role and orientation goes to
    // TableModel. Each other column gets a plain font, so a title loses its bold when the order
    // moves.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role == Qt::FontRole && orientation == Qt::Horizontal) {
            QFont font;
            font.setBold(section == orderColumn());
            return font;
        }
        return TableModel::headerData(section, orientation, role);
    }
};

} // namespace

RegisterGrid::RegisterGrid(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    menu_ = new QMenu(QStringLiteral("Ordenar por:"), this);
    menu_->setObjectName(QStringLiteral("Idx_Menu"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The pop-up opens where the right click fell, mapped from viewport to screen coordinates.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { menu_->popup(viewport()->mapToGlobal(at)); });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) { orderByColumn(column); });
}

void RegisterGrid::setTable(Table *table, const QStringList &fields, const QStringList &titles)
{
    table_ = table;
    auto *model = new OrderedModel(table, this);
    model->setColumns(fields, titles);
    delete model_;
    model_ = model;
    setModel(model);
    // A change of order repaints every title, so the bold moves to the new ordering column.
    connect(model, &TableModel::orderColumnChanged, this,
            [model] { emit model->headerDataChanged(Qt::Horizontal, 0, model->columnCount() - 1); });
    connect(model, &TableModel::currentRowChanged, this, [this](int row) {
        // The table moved, so the current cell follows it, keeping the current column (or column 0
        // when there is none). Nothing is done when the view already stands on that row, which
        // stops this connection and the next one from calling each other back.
        if (row >= 0 && (!currentIndex().isValid() || currentIndex().row() != row))
            setCurrentIndex(model_->index(row, currentIndex().isValid() ? currentIndex().column() : 0));
    });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &index) {
        // The user moved, so the table follows. recordNumber counts from 1: row 4 is record 5.
        // When the two already agree, nothing is done.
        if (index.isValid() && table_ && table_->isOpen() && index.row() != table_->recordNumber() - 1)
            table_->moveTo(index.row());
    });
    // The grid starts on the table's current record; an empty or closed table leaves no current
    // cell.
    if (table->isOpen() && !table->isEmpty())
        setCurrentIndex(model->index(table->recordNumber() - 1, 0));
}

void RegisterGrid::fillIndexMenu(const DataDictionary &dictionary, const QString &dictionaryTable,
                                 const QString &itemNames)
{
    menu_->clear();
    menu_->addSection(QStringLiteral("Ordenar por:"));
    if (!table_)
        return;
    int position = 0;
    for (const IndexDef &index : table_->indexDefs()) {
        // Index fields joined by ';', e.g. Nome and Cidade give "Nome;Cidade". The same text looks
        // up the dictionary description, stands in for it when there is none, and is what the item
        // orders by.
        const QString fields = index.fields.join(QLatin1Char(';'));
        QString description = dictionary.indexDescription(dictionaryTable, fields);
        if (description.isEmpty())
            description = fields;
        QAction *item = menu_->addAction(itemNames.isEmpty() ? QStringLiteral("Índice por ") + description : description);
        // Positions count only named items, e.g. itemNames "mcl_" gives mcl_0, mcl_1.
        if (!itemNames.isEmpty())
            item->setObjectName(itemNames + QString::number(position++));
        connect(item, &QAction::triggered, this, [this, fields] {
            if (table_)
                table_->setIndexFieldNames(fields);
        });
    }
}

bool RegisterGrid::orderByColumn(int column)
{
    if (!table_ || !model_)
        return false;
    const QString field = model_->columnField(column);
    const QModelIndex before = currentIndex();
    // Reading the table again (for its indexes) and a new order reset the
    // rows; the column the user stood on stays current, since a locate that
    // follows searches it.
    const auto keepColumn = [this, before] {
        if (before.isValid() && table_->isOpen() && !table_->isEmpty() && currentIndex().column() != before.column())
            setCurrentIndex(model_->index(table_->recordNumber() - 1, before.column()));
    };
    // No field under the column, or no index on it: the order stays as it was, but the column the
    // user stood on is still kept current.
    if (field.isEmpty() || !ModuleRights::columnHasIndex(*table_, field)) {
        keepColumn();
        return false;
    }
    table_->setIndexFieldNames(field);
    keepColumn();
    return true;
}

QString RegisterGrid::currentField() const
{
    if (!model_)
        return {};
    // Without a current cell, the first column is answered.
    return model_->columnField(currentIndex().isValid() ? currentIndex().column() : 0);
}

QString RegisterGrid::currentTitle() const
{
    if (!model_)
        return {};
    return model_->headerData(currentIndex().isValid() ? currentIndex().column() : 0, Qt::Horizontal).toString();
}
