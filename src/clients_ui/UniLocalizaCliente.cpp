/*
 * Filters a table supplied by the caller to the records whose given field contains the typed text.
 * The table is held by reference, so Filtrar and Limpar change the filter and position of the
 * caller's table directly. Filtrar replaces any earlier filter, moves to the first record and
 * reports the count through Progress::show. The key hook is installed when the dialog is shown and
 * released in done, so it is active only while the dialog is open.
 */
#include "clients_ui/UniLocalizaCliente.h"

#include "clients/ClientSearch.h"
#include "core/ProgressText.h"
#include "core/UniKernix.h"
#include "storage/DbError.h"
#include "storage/Table.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

TForLocalizaCliente::TForLocalizaCliente(const QString &caption, const QString &field, Table &table, QWidget *parent)
    : QDialog(parent), caption_(caption), field_(field), table_(table)
{
    setObjectName(QStringLiteral("ForLocalizaCliente"));
    setWindowTitle(QStringLiteral("Localizar"));
    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    auto *label = new QLabel(caption, this);
    label->setObjectName(QStringLiteral("Lb_Campo"));
    Edit = new QLineEdit(this);
    Edit->setObjectName(QStringLiteral("Edit"));
    Edit->setMinimumWidth(320);
    label->setBuddy(Edit);
    left->addWidget(label);
    left->addWidget(Edit);
    layout->addLayout(left, 1);
    const auto button = [this, layout](const char *name, const char *text) {
        auto *b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        layout->addWidget(b, 0, Qt::AlignBottom);
        return b;
    };
    Bt_Filtrar = button("Bt_Filtrar", "&Filtrar");
    Bt_Limpar = button("Bt_Limpar", "&Limpar Filtro");
    BtSair = button("BtSair", "&Sair");
    connect(Bt_Filtrar, &QPushButton::clicked, this, &TForLocalizaCliente::Bt_FiltrarClick);
    connect(Bt_Limpar, &QPushButton::clicked, this, &TForLocalizaCliente::Bt_LimparClick);
    connect(BtSair, &QPushButton::clicked, this, &QDialog::reject);
    // textEdited comes only from user edits, not from setText, so upper-casing here does not call
    // itself again. The cursor is restored because setText moves it to the end.
    connect(Edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int at = Edit->cursorPosition();
            Edit->setText(upper);
            Edit->setCursorPosition(at);
        }
    });
}

TForLocalizaCliente::~TForLocalizaCliente() = default;

void TForLocalizaCliente::Bt_FiltrarClick()
{
    const QString text = Edit->text();
    // An empty text or a closed table does nothing, and the previous filter stays.
    if (text.isEmpty() || !table_.isOpen())
        return;
    try {
        // The filter is switched off before the new one is set, so the new one replaces the old
        // instead of adding to it. After an error, no count is shown.
        table_.setFiltered(false);
        table_.setFilter(ClientSearch::containsFilter(field_, text));
        table_.setFiltered(true);
        table_.first();
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Erro ao filtrar clientes: "), e.message());
        return;
    }
    // An empty grid must not read as "nothing filtered": say what was searched.
    const int found = table_.recordCount();
    if (found == 0)
        Progress::show(QStringLiteral("Nenhum cliente com \"%1\" em %2").arg(text, caption_));
    else
        Progress::show(QStringLiteral("%1 cliente(s) com \"%2\" em %3").arg(found).arg(text, caption_));
}

// Switches the filter off and clears the count message, even when switching off failed.
void TForLocalizaCliente::Bt_LimparClick()
{
    if (!table_.isOpen())
        return;
    try {
        table_.setFiltered(false);
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Erro ao filtrar clientes: "), e.message());
    }
    Progress::show(QString());
}

void TForLocalizaCliente::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    QPointer<TForLocalizaCliente> self(this);
    // The QPointer makes the hook return false, passing the key on, once the dialog has been
    // destroyed.
    hook_.install([self](QKeyEvent *e) { return self && self->filterKey(e); });
    Edit->setFocus();
}

void TForLocalizaCliente::done(int result)
{
    // The hook is released on every way out: Sair, Escape, accept or reject.
    hook_.release();
    QDialog::done(result);
}

bool TForLocalizaCliente::filterKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        BtSair->click();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return filters only from the text box; from a button it is not handled here.
        if (focusWidget() == Edit) {
            Bt_FiltrarClick();
            return true;
        }
        return false;
    case Qt::Key_Tab:
        // Tab is swallowed, and KeyHook::sendEnter is called instead.
        KeyHook::sendEnter();
        return true;
    default:
        return false;
    }
}
