// The client register: its boxes and buttons, and which of them take typing.
#include "clients_ui/UniCli.h"

#include "clients_ui/ClientBoxes.h"
#include "core/AppCodes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QTabWidget>

namespace {

using ClientBoxes::Box;
using ClientBoxes::Check;
using ClientBoxes::Kind;
using ClientBoxes::Page;
using ClientBoxes::maskOf;

// The price column list: the entry shown and the value stored.
const char *const kPrices[][2] = {{"", "0"},         {"Coluna 1", "1"}, {"Coluna 2", "2"}, {"Coluna 3", "3"},
                                  {"Coluna 4", "4"}, {"Coluna 5", "5"}, {"Custo", "C"}};

} // namespace

// Header boxes go into one row, Ficha and Complemento boxes into grids with two columns per box
// column. A label sits at col*2 and its control at col*2+1, spanning span*2-1 columns. For
// example, col 2 span 2 gives the label at 4 and the control at 5 across 3 columns. Label-less
// flags take all span*2 columns.
void TForCli::build()
{
    headerArea()->setObjectName(QStringLiteral("Pn_DadosPri"));
    auto *head = new QHBoxLayout(headerArea());
    head->setContentsMargins(0, 0, 0, 0);
    complementoPage_ = new QWidget;
    complementoPage_->setObjectName(QStringLiteral("Complemento"));
    pages()->addTab(complementoPage_, QStringLiteral("Complemento"));
    tablePage()->setObjectName(QStringLiteral("Tabela"));
    fichaPage()->setObjectName(QStringLiteral("Ficha"));
    pages()->setObjectName(QStringLiteral("Pagina"));
    auto *ficha = new QGridLayout(fichaPage());
    auto *complemento = new QGridLayout(complementoPage_);
    for (const Box &b : ClientBoxes::all()) {
        QWidget *page = b.page == Page::Header ? headerArea()
            : b.page == Page::Ficha           ? fichaPage()
                                              : complementoPage_;
        QWidget *w = addControl(page, b);
        QLabel *label = nullptr;
        if (b.kind != Kind::Flag) {
            label = new QLabel(QString::fromUtf8(b.label), page);
            if (b.labelName)
                label->setObjectName(QString::fromLatin1(b.labelName));
            label->setBuddy(w);
        }
        if (b.page == Page::Header) {
            head->addWidget(label);
            // Code boxes get no stretch in the header, and other header boxes stretch by span*2.
            head->addWidget(w, b.kind == Kind::Code ? 0 : b.span * 2);
            continue;
        }
        QGridLayout *grid = b.page == Page::Ficha ? ficha : complemento;
        if (label) {
            grid->addWidget(label, b.row, b.col * 2);
            grid->addWidget(w, b.row, b.col * 2 + 1, 1, b.span * 2 - 1);
        } else {
            grid->addWidget(w, b.row, b.col * 2, 1, b.span * 2);
        }
        if (b.check != Check::None || b.mask != ClientBoxes::Mask::None)
            setLeaveCheck(w, [this, &b] { return leaveBox(b); });
    }
    // Every header box gets leaveBox as its leave check, including those with neither check nor
    // mask.
    for (const Box &b : ClientBoxes::all())
        if (b.page == Page::Header)
            setLeaveCheck(control(QString::fromLatin1(b.name)), [this, &b] { return leaveBox(b); });
    // Row 11 takes the spare height. Only the odd grid columns, where controls sit, stretch, so
    // labels keep their width.
    ficha->setRowStretch(11, 1);
    for (int col = 1; col < 8; col += 2)
        ficha->setColumnStretch(col, 1);
    complemento->setColumnStretch(1, 1);
    // This is the label leaveBox relabels after a CNPJ check.
    birthLabel_ = findChild<QLabel *>(QStringLiteral("lbl_DataNasc"));
    // The last boxes of "Ficha" hand on to the next page or save.
    for (const char *last : {"Cb_ProdRural", "Cb_Fornecedor", "Ed_Fornecedor"}) {
        QWidget *w = control(QString::fromLatin1(last));
        const Box *b = ClientBoxes::find(last);
        setLeaveCheck(w, [this, w, b] { return (b->check == Check::None || leaveBox(*b)) && leaveLastBox(w); });
    }
    auto *supplierTick = qobject_cast<QCheckBox *>(control(QStringLiteral("Cb_Fornecedor")));
    // Matches setEditing: during an insert, Ed_Fornecedor is enabled only with the supplier link
    // and while the tick is off.
    connect(supplierTick, &QCheckBox::toggled, this, [this](bool ticked) {
        if (mode() == Mode::Insert)
            control(QStringLiteral("Ed_Fornecedor"))->setEnabled(setting_.supplierLink && !ticked);
    });
    auto *situation = qobject_cast<QLineEdit *>(control(QStringLiteral("Ed_Sit")));
    // Ed_Sit takes at most one character, and never '&'.
    situation->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^&]?")), situation));
    // The situation is registered through rules_ only while inserting or changing.
    connect(situation, &QLineEdit::editingFinished, this, [this, situation] {
        if (mode() == Mode::Insert || mode() == Mode::Change)
            rules_.registerSituation(situation->text());
    });

    // In the captions, & marks the mnemonic letter. Each entry's member function is called through
    // the lambda passed to addButton.
    const struct
    {
        const char *name, *caption;
        void (TForCli::*click)();
    } buttons[] = {{"BtCli1", "&Incluir", &TForCli::BtCli1Click}, {"BtCli2", "&Alterar", &TForCli::BtCli2Click},
                   {"BtCli3", "&Excluir", &TForCli::BtCli3Click}, {"BtCli4", "&Listar", &TForCli::BtCli4Click},
                   {"BtCli5", "&Ok", &TForCli::BtCli5Click},      {"BtCli6", "Locali&zar", &TForCli::BtCli6Click},
                   {"BtCli7", "&Sair", &TForCli::BtCli7Click}};
    for (const auto &b : buttons) {
        auto click = b.click;
        addButton(QString::fromLatin1(b.name), QString::fromUtf8(b.caption), [this, click] { (this->*click)(); });
    }
    addButtonSpacing();
    setOkButton(button(QStringLiteral("BtCli5")));
    setExitButton(button(QStringLiteral("BtCli7")));
}

// Country is an editable combo that never adds typed entries and forces capitals as typed, keeping
// the cursor. Price lists kPrices with the stored value as item data, for example "Custo" stores
// "C". The memo and line edits get this window's event filter for the key handling; combos and
// checkboxes do not.
QWidget *TForCli::addControl(QWidget *page, const Box &b)
{
    QWidget *w = nullptr;
    switch (b.kind) {
    case Kind::Country: {
        auto *combo = new QComboBox(page);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->lineEdit()->setMaxLength(b.length);
        QLineEdit *e = combo->lineEdit();
        connect(e, &QLineEdit::textEdited, e, [e](const QString &text) {
            if (text != text.toUpper()) {
                const int at = e->cursorPosition();
                e->setText(text.toUpper());
                e->setCursorPosition(at);
            }
        });
        w = combo;
        break;
    }
    case Kind::Price: {
        auto *combo = new QComboBox(page);
        for (const auto &price : kPrices)
            combo->addItem(QString::fromUtf8(price[0]), QString::fromLatin1(price[1]));
        w = combo;
        break;
    }
    case Kind::Flag:
        w = new QCheckBox(QString::fromUtf8(b.label), page);
        break;
    case Kind::Memo:
        w = new QPlainTextEdit(page);
        w->installEventFilter(this);
        break;
    default: {
        auto *e = new QLineEdit(page);
        if (b.length > 0)
            e->setMaxLength(b.length);
        // Code boxes accept up to 8 digits.
        if (b.kind == Kind::Code)
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,8}")), e));
        if (b.kind == Kind::Number || b.kind == Kind::Display)
            e->setAlignment(Qt::AlignRight);
        if (b.kind == Kind::Code)
            e->setMaximumWidth(90);
        // Letter casing is forced on each edit; the cursor position is kept because setText moves
        // it to the end.
        if (b.letters != ClientBoxes::Letters::AsTyped) {
            const bool upper = b.letters == ClientBoxes::Letters::Upper;
            connect(e, &QLineEdit::textEdited, e, [e, upper](const QString &text) {
                const QString cased = upper ? text.toUpper() : text.toLower();
                if (text != cased) {
                    const int at = e->cursorPosition();
                    e->setText(cased);
                    e->setCursorPosition(at);
                }
            });
        }
        // Wide enough for what it usually holds: a grid column takes the
        // narrowest of its boxes otherwise, and a CPF or a city shows cut.
        const int chars = b.mask != ClientBoxes::Mask::None ? 11 : qBound(4, b.length, 11);
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 12);
        e->installEventFilter(this);
        w = e;
        break;
    }
    }
    w->setObjectName(QString::fromLatin1(b.name));
    return w;
}

// Enables the boxes for editing or disables all. Code boxes are enabled only in an insert without
// automatic codes, and display boxes never. The supplier tick needs an insert and the supplier
// link. Supplier boxes need the link and, in an insert, an unticked box. The retention tick needs
// ApplicationInstalled to report the named application. The two card ticks need the named file,
// which QFile resolves against the working directory.
void TForCli::setEditing(bool on)
{
    for (const Box &b : ClientBoxes::all()) {
        QWidget *w = control(QString::fromLatin1(b.name));
        bool enabled = on;
        if (b.kind == Kind::Code)
            enabled = on && mode() == Mode::Insert && !setting_.automaticCodes;
        else if (b.kind == Kind::Display)
            enabled = false;
        else if (QLatin1String(b.name) == QLatin1String("Cb_Fornecedor"))
            enabled = on && mode() == Mode::Insert && setting_.supplierLink;
        else if (b.kind == Kind::Supplier)
            enabled = on && setting_.supplierLink
                && !(mode() == Mode::Insert && qobject_cast<QCheckBox *>(control(QStringLiteral("Cb_Fornecedor")))->isChecked());
        else if (QLatin1String(b.name) == QLatin1String("CB_Retencao"))
            enabled = on && ApplicationInstalled(QStringLiteral("Trade.exe"));
        else if (QLatin1String(b.name) == QLatin1String("Cb_Visa") || QLatin1String(b.name) == QLatin1String("Cb_Unimed"))
            enabled = on && QFile::exists(QStringLiteral("Auxa.dll"));
        w->setEnabled(enabled);
    }
}
