/*
 * Lets the operator pick client columns from the data dictionary, moving them between an available
 * list and a selected list, then writes the working company's clients to a CSV file through
 * CsvExport. The constructor builds the widgets and calls FormActivate, which reloads the lists;
 * each activation of the MDI frame reloads them again unless an export is running. While
 * BtExp1Click runs, exporting_ and cancel_ are shared with closeEvent and BtExp2Click: the
 * progress callback pumps events so those can set cancel_, and the callback answers with it to
 * stop the write. Keys reach filterKey through hook_.
 */
#include "export_ui/UniExp.h"

#include "core/FileDialogs.h"
#include "core/Messages.h"
#include "core/ProgressText.h"
#include "core/UniKernix.h"
#include "core/UniTabEmpresa.h"
#include "core/UniTabPadroes.h"
#include "export/CsvExport.h"
#include "storage/DbError.h"
#include "ui/MdiChild.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Moves the item at row of from to the end of to.
void moveItem(QListWidget *from, int row, QListWidget *to)
{
    // An out-of-range row does nothing, including the -1 the single-move buttons pass when no item
    // is current. takeItem detaches the item from from and addItem gives it to to, so its stored
    // column name, title and order travel with it.
    if (row < 0 || row >= from->count())
        return;
    to->addItem(from->takeItem(row));
}

} // namespace

TForExp::TForExp(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ForExp"));
    setWindowTitle(QStringLiteral("Exportação de Dados Formato CSV"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    // Puts the caption above its widget in a column of its own; setBuddy lets the caption's
    // mnemonic move focus to the widget.
    const auto labelled = [this](QBoxLayout *into, const QString &caption, QWidget *w) {
        auto *column = new QVBoxLayout;
        auto *label = new QLabel(caption, this);
        label->setBuddy(w);
        column->addWidget(label);
        column->addWidget(w);
        into->addLayout(column);
    };
    Cb_Origem = new QComboBox(this);
    Cb_Origem->setObjectName(QStringLiteral("Cb_Origem"));
    Cb_Origem->setMinimumWidth(200);
    Cb_Del = new QComboBox(this);
    Cb_Del->setObjectName(QStringLiteral("Cb_Del"));
    // Index 0 is ";" and index 1 is ","; BtExp1Click maps the separator back by index, so this
    // order matters.
    Cb_Del->addItems({QStringLiteral(";"), QStringLiteral(",")});
    labelled(top, QStringLiteral("Origem dos dados"), Cb_Origem);
    labelled(top, QStringLiteral("Separador entre Campos"), Cb_Del);
    top->addStretch();
    layout->addLayout(top);

    auto *lists = new QHBoxLayout;
    Lb_Disp = new QListWidget(this);
    Lb_Disp->setObjectName(QStringLiteral("Lb_Disp"));
    Lb_Selec = new QListWidget(this);
    Lb_Selec->setObjectName(QStringLiteral("Lb_Selec"));
    for (QListWidget *l : {Lb_Disp, Lb_Selec})
        l->setMinimumSize(260, 300);
    labelled(lists, QStringLiteral("Campos Disponíveis"), Lb_Disp);
    auto *moves = new QVBoxLayout;
    moves->addStretch();
    const auto button = [this](const char *name, const char *caption) {
        auto *b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    BtVai = button("BtVai", "-->");
    BtVaiTodos = button("BtVaiTodos", ">>");
    BtVemTodos = button("BtVemTodos", "<<");
    BtVem = button("BtVem", "<--");
    for (QPushButton *b : {BtVai, BtVaiTodos, BtVemTodos, BtVem})
        moves->addWidget(b);
    moves->addStretch();
    lists->addLayout(moves);
    labelled(lists, QStringLiteral("Campos Selecionados"), Lb_Selec);
    layout->addLayout(lists, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    BtExp1 = button("BtExp1", "&Ok");
    BtExp2 = button("BtExp2", "&Sair");
    bottom->addWidget(BtExp1);
    bottom->addWidget(BtExp2);
    layout->addLayout(bottom);

    // activated fires only on a user choice, not on setCurrentIndex, which is why FormActivate
    // calls Cb_OrigemChange itself.
    connect(Cb_Origem, &QComboBox::activated, this, [this] { Cb_OrigemChange(); });
    connect(BtVai, &QPushButton::clicked, this, &TForExp::BtVaiClick);
    connect(BtVem, &QPushButton::clicked, this, &TForExp::BtVemClick);
    connect(BtVaiTodos, &QPushButton::clicked, this, &TForExp::BtVaiTodosClick);
    connect(BtVemTodos, &QPushButton::clicked, this, &TForExp::BtVemTodosClick);
    connect(Lb_Disp, &QListWidget::itemDoubleClicked, this, [this] { BtVaiClick(); });
    connect(Lb_Selec, &QListWidget::itemDoubleClicked, this, [this] { BtVemClick(); });
    connect(BtExp1, &QPushButton::clicked, this, &TForExp::BtExp1Click);
    connect(BtExp2, &QPushButton::clicked, this, &TForExp::BtExp2Click);
    hook_.follow(this, [this](QKeyEvent *key) { return filterKey(key); });
    FormActivate();
}

TForExp::~TForExp() { hook_.release(); }

void TForExp::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The parent frame is looked up at show time rather than in the constructor; activationHooked_
    // keeps the aboutToActivate connection from being made twice.
    if (activationHooked_)
        return;
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget())) {
        activationHooked_ = true;
        // Skipped while exporting_, so an activation delivered by processEvents inside the
        // progress callback does not rebuild the lists mid-export.
        connect(frame, &QMdiSubWindow::aboutToActivate, this, [this] {
            if (!exporting_)
                FormActivate();
        });
    }
}

void TForExp::closeEvent(QCloseEvent *event)
{
    // The export still runs inside this window: it is told to stop, and the
    // window stays until it has returned and said so.
    if (exporting_) {
        cancel_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TForExp::FormActivate()
{
    hook_.install([this](QKeyEvent *key) { return filterKey(key); });
    // "Cliente" is the only origin. Reloading discards any earlier selection, so each activation
    // starts with every field in Lb_Disp again.
    Cb_Origem->clear();
    Cb_Origem->addItem(QStringLiteral("Cliente"));
    Cb_Origem->setCurrentIndex(0);
    Cb_OrigemChange();
    Cb_Del->setCurrentIndex(0);
}

void TForExp::Cb_OrigemChange()
{
    // Both lists are cleared first, so after a dictionary error or an empty dictionary no fields
    // are shown. Without a TTabPadroes instance, fields stays empty and the "not found" message
    // appears.
    Lb_Disp->clear();
    Lb_Selec->clear();
    QList<CsvExport::Field> fields;
    try {
        if (TTabPadroes *global = TTabPadroes::instance())
            fields = CsvExport::clientFields(global->tabelasDir());
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Erro ao ler o dicionário de dados: "), e.message());
        return;
    }
    if (fields.isEmpty()) {
        Messages::plain(QStringLiteral("Não foi possível encontrar os campos da tabela de cliente na tabela de estruturas!"));
        return;
    }
    // Name, title and order go in roles UserRole, UserRole + 1 and UserRole + 2; BtExp1Click
    // rebuilds each CsvExport::Field from these same roles.
    for (const CsvExport::Field &f : fields) {
        auto *item = new QListWidgetItem(f.item(), Lb_Disp);
        item->setData(Qt::UserRole, f.name);
        item->setData(Qt::UserRole + 1, f.title);
        item->setData(Qt::UserRole + 2, f.order);
    }
}

void TForExp::BtVaiClick() { moveItem(Lb_Disp, Lb_Disp->currentItem() ? Lb_Disp->currentRow() : -1, Lb_Selec); }

void TForExp::BtVemClick() { moveItem(Lb_Selec, Lb_Selec->currentItem() ? Lb_Selec->currentRow() : -1, Lb_Disp); }

void TForExp::BtVaiTodosClick()
{
    // Always taking row 0 appends the items in their current order: with A, B, C available, A, B,
    // C are added to the end of Lb_Selec.
    while (Lb_Disp->count() > 0)
        moveItem(Lb_Disp, 0, Lb_Selec);
}

void TForExp::BtVemTodosClick()
{
    while (Lb_Selec->count() > 0)
        moveItem(Lb_Selec, 0, Lb_Disp);
}

void TForExp::BtExp1Click()
{
    // Guards against a second export starting while one is still running inside this call.
    if (exporting_)
        return;
    if (Lb_Selec->count() == 0) {
        Messages::plain(QStringLiteral("Não há campos selecionados!"));
        return;
    }
    if (Cb_Origem->currentIndex() < 0) {
        Messages::plain(QStringLiteral("Não foi selecionado a origem dos dados a serem gerados!"));
        Cb_Origem->setFocus();
        return;
    }
    // The clients exported are the working company's: without one there is
    // nothing to write, and the file is not even asked for.
    TTabEmpresa *company = TTabEmpresa::instance();
    if (!company) {
        Messages::plain(QStringLiteral("Nenhuma empresa selecionada! Selecione uma empresa para exportar seus clientes."));
        return;
    }
    QString path = FileDialogs::saveFileName(this, QStringLiteral("Salvar como"), QStringLiteral("OUTLOOK.CSV"),
                                             QStringLiteral("Campos separados por vírgula (*.CSV *.csv)"));
    if (path.isEmpty())
        return;
    // A name without a suffix gets ".CSV": "clientes" becomes "clientes.CSV", but "clientes.txt"
    // is kept as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".CSV");
    const QChar separator = Cb_Del->currentIndex() == 0 ? QLatin1Char(';') : QLatin1Char(',');
    QList<CsvExport::Field> fields;
    // The file's columns follow Lb_Selec's order, top to bottom.
    for (int i = 0; i < Lb_Selec->count(); ++i) {
        const QListWidgetItem *item = Lb_Selec->item(i);
        fields << CsvExport::Field{item->data(Qt::UserRole + 2).toInt(), item->data(Qt::UserRole).toString(),
                                   item->data(Qt::UserRole + 1).toString()};
    }
    // These states are restored below on both a normal return and a DbError, before any result
    // message is shown.
    exporting_ = true;
    cancel_ = false;
    BtExp1->setEnabled(false);
    BtExp2->setText(QStringLiteral("&Cancelar"));
    CsvExport::Result result;
    bool read = true;
    try {
        result = CsvExport::write(company->centralDir(), fields, separator, path, [this](qint64 done, qint64 total) {
            Progress::show(QStringLiteral("Exportando clientes: %1 de %2 (%3%)")
                               .arg(done)
                               .arg(total)
                               .arg(total > 0 ? done * 100 / total : 100));
            // The operator may cancel between two groups of clients.
            QApplication::processEvents();
            // Once Sair, Escape or a close request has set cancel_, this returns false and write
            // ends with Status::Cancelled.
            return !cancel_;
        });
    } catch (const DbError &e) {
        read = false;
        Kernix::TrataErro(QStringLiteral("Erro ao ler os clientes: "), e.message());
    }
    Progress::show(QString());
    exporting_ = false;
    BtExp1->setEnabled(true);
    BtExp2->setText(QStringLiteral("&Sair"));
    // After a DbError, TrataErro has already reported it, so no status message follows.
    if (!read)
        return;
    switch (result.status) {
    case CsvExport::Status::Written:
        Messages::plain(QStringLiteral("Concluido!"));
        break;
    case CsvExport::Status::CannotCreate:
        Messages::plain(QStringLiteral("Não foi possível criar arquivo indicado!"));
        break;
    case CsvExport::Status::WriteFailed:
        Messages::error(QStringLiteral("Não foi possível gravar o arquivo indicado!\r\n") + result.error);
        break;
    case CsvExport::Status::Cancelled:
        Messages::plain(QStringLiteral("Exportação cancelada!"));
        break;
    }
}

void TForExp::BtExp2Click()
{
    // During an export, Sair only requests the stop; the window stays open until write returns at
    // its next progress call, which comes once every progressEvery clients.
    if (exporting_) {
        cancel_ = true;
        return;
    }
    MdiChild::close(this);
}

bool TForExp::filterKey(QKeyEvent *event)
{
    QWidget *focus = QApplication::focusWidget();
    // Keys arriving while focus is outside this window are passed on untouched.
    if (!focus || !isAncestorOf(focus))
        return hook_.passOn(event);
    switch (event->key()) {
    case Qt::Key_Tab:
        // Tab acts as Enter instead of moving focus; returning true consumes the key.
        KeyHook::sendEnter();
        return true;
    case Qt::Key_Escape:
        // Escape clicks BtExp2, so it cancels a running export and otherwise closes the window.
        BtExp2->click();
        return true;
    default:
        return false;
    }
}
