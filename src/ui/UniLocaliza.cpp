/*
 * Runs the locate dialog: every edit of the search box is forced to upper case and then handed to
 * locateText, which converts the text to the column's field kind and moves the table to the first
 * match. A lookup column is searched in its other table first, and the table is then located by
 * the key values read from the record found there. While the dialog is shown, a key hook turns
 * Escape into Sair and Tab, Return or Enter into accept, and done releases the hook.
 * LocalizaService wraps a plain field in a Data column and runs the dialog modally over the active
 * window.
 */
#include "ui/UniLocaliza.h"

#include "storage/DbError.h"
#include "storage/Table.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The text as a value of the field's kind; invalid when it is not one.
QVariant comparable(const Table &table, const QString &field, const QString &text, bool *partial)
{
    // A field the table does not have yields an invalid value, so nothing is located; partial is
    // then left as the caller set it.
    const int i = table.fieldIndex(field);
    if (i < 0)
        return {};
    *partial = false;
    bool ok = false;
    switch (table.fieldDefs().at(i).kind) {
    case FieldKind::Integer:
    case FieldKind::AutoInc: {
        const qlonglong n = text.trimmed().toLongLong(&ok);
        return ok ? QVariant(n) : QVariant();
    }
    case FieldKind::Number:
    case FieldKind::Currency: {
        // A comma is taken as the decimal separator, so "12,5" becomes "12.5" and then 12.5; the
        // copy is needed because replace changes its string.
        const double d = QString(text.trimmed()).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        return ok ? QVariant(d) : QVariant();
    }
    case FieldKind::Date:
    case FieldKind::Timestamp: {
        // Only a complete date compares: "12/0" is invalid, so the table stays put until all of
        // dd/MM/yyyy is typed.
        const QDate d = QDate::fromString(text.trimmed(), QStringLiteral("dd/MM/yyyy"));
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case FieldKind::Text:
    case FieldKind::Memo:
        *partial = true;
        return text;
    // Any other field kind cannot be compared with typed text, so locating on it always fails.
    default:
        return {};
    }
}

bool locateValue(Table &table, const QString &field, const QString &text)
{
    bool partial = false;
    const QVariant value = comparable(table, field, text, &partial);
    if (!value.isValid())
        return false;
    // A text is a name typed by a person: found by its beginning, blind to
    // case and, where the field keeps a sort key, to accents ("ang" finds
    // ÂNGELA).
    LocateOptions options;
    options.partialKey = partial;
    options.caseInsensitive = partial;
    try {
        // A database error counts as no match and leaves the caller with false.
        return table.locate(field, {value}, options);
    } catch (const DbError &) {
        return false;
    }
}

} // namespace

TForLocaliza::TForLocaliza(const QString &caption, const LocateColumn &column, Table &table, QWidget *parent)
    : QDialog(parent), column_(column), table_(table)
{
    setObjectName(QStringLiteral("ForLocaliza"));
    setWindowTitle(QStringLiteral("Localizar"));
    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    caption_ = new QLabel(caption, this);
    caption_->setObjectName(QStringLiteral("Lb_Campo"));
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("Edit"));
    edit_->setMinimumWidth(280);
    left->addWidget(caption_);
    left->addWidget(edit_);
    layout->addLayout(left, 1);
    exit_ = new QPushButton(QStringLiteral("&Sair"), this);
    exit_->setObjectName(QStringLiteral("BtSair"));
    exit_->setAutoDefault(false);
    layout->addWidget(exit_, 0, Qt::AlignBottom);
    connect(exit_, &QPushButton::clicked, this, &QDialog::reject);
    // setText with the upper-case text raises textChanged again before it returns, and that second
    // call does the search, so returning here keeps it from running twice; the cursor is restored
    // because setText moves it to the end.
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString &text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int at = edit_->cursorPosition();
            edit_->setText(upper);
            edit_->setCursorPosition(at);
            return;
        }
        // Clearing the box leaves the table on the record it was on.
        if (!text.isEmpty())
            locateText(table_, column_, text);
    });
}

TForLocaliza::~TForLocaliza() = default;

bool TForLocaliza::locateText(Table &table, const LocateColumn &column, const QString &text)
{
    if (text.isEmpty() || !table.isOpen())
        return false;
    switch (column.kind) {
    case LocateColumn::Kind::Data:
        return locateValue(table, column.field, text);
    case LocateColumn::Kind::Calculated:
        // A calculated column is searched through its origin field, so the text is compared with
        // the origin's value, not with what the grid shows.
        return locateValue(table, column.originField, text);
    case LocateColumn::Kind::Lookup: {
        // This locate moves the lookup table's own cursor, which the key values below are then
        // read from.
        if (!column.lookupTable || !locateValue(*column.lookupTable, column.lookupResultField, text))
            return false;
        // The values follow the order of lookupKeyFields and are passed for keyFields, so both
        // must list the key parts in the same order.
        const QStringList keys = column.lookupKeyFields.split(QLatin1Char(';'));
        QVariantList values;
        for (const QString &key : keys)
            values << column.lookupTable->value(key);
        try {
            return table.locate(column.keyFields, values);
        } catch (const DbError &) {
            return false;
        }
    }
    }
    return false;
}

void TForLocaliza::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    QPointer<TForLocaliza> self(this);
    // The QPointer makes a key that reaches the hook after the dialog is gone fall through with
    // false instead of calling into a deleted object.
    hook_.install([self](QKeyEvent *e) { return self && self->filterKey(e); });
    edit_->setFocus();
}

void TForLocaliza::done(int result)
{
    // Accept, reject and Escape all pass through done, so the hook is released on every close
    // before the dialog hides.
    hook_.release();
    QDialog::done(result);
}

bool TForLocaliza::filterKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // Escape goes through the button's click, so it ends the same way as Sair, with reject.
        exit_->click();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Accepting closes the dialog and leaves the table on the last record located.
        accept();
        return true;
    default:
        // Other keys return false, so they reach the line edit as usual.
        return false;
    }
}

void LocalizaService::locate(const QString &field, Table &table, const QString &caption)
{
    LocateColumn column;
    column.field = field;
    // The column is left as Kind::Data, and the dialog lives on the stack only for the modal exec.
    TForLocaliza window(caption, column, table, QApplication::activeWindow());
    window.exec();
}
