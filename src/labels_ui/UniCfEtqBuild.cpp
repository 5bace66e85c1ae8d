// The label printing window: building its controls and finding them by name.
#include "labels_ui/UniCfEtq.h"

#include "labels_ui/Unietq.h"
#include "ui/MaskedText.h"
#include "ui/MdiChild.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Indexed by group number as the date rows are built. A box's object name is its kBoxNames entry
// followed by its group's suffix.
const char *const kGroupNames[] = {"Aniv", "Cad", "Com"};
const char *const kGroupTitles[] = {"Data Nascimento", "Data Cadastro", "Data Última Compra"};
const char *const kBoxNames[] = {"Ed_Dia1", "Ed_Mes1", "Ed_Ano1", "Ed_Dia2", "Ed_Mes2", "Ed_Ano2"};

// For example, group 0 and box 2 give "Ed_Ano1Aniv". dateBox looks boxes up by this same name, so
// the names built here and the names looked up stay in step.
QString boxName(int group, int box) { return QString::fromLatin1(kBoxNames[box]) + QString::fromLatin1(kGroupNames[group]); }

} // namespace

// Builds the controls from top to bottom: the model label, the filter grid, the middle row (codes,
// order, counts, label options, destination), the log row and the buttons. showFilters and
// followModels run last, once every control exists and can be found by name.
TForCfEtq::TForCfEtq(TForEtq *models, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ForCfEtq"));
    setWindowTitle(QStringLiteral("Impressão de Etiquetas"));
    // Closing the window deletes it, so anything holding it must notice that it is gone.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *outer = new QVBoxLayout(this);
    Lb_Modelo = new QLabel(this);
    Lb_Modelo->setObjectName(QStringLiteral("Lb_Modelo"));
    outer->addWidget(Lb_Modelo);
    auto *filters = new QGroupBox(QStringLiteral("Filtros"), this);
    auto *grid = new QGridLayout(filters);
    outer->addWidget(filters);
    int row = 0;
    // Puts the caption at column and the widget at column + 1. row is captured by reference, so
    // each call uses the row current at that moment.
    const auto labelled = [&](const QString &caption, QWidget *w, int column = 0) {
        grid->addWidget(new QLabel(caption, filters), row, column);
        grid->addWidget(w, row, column + 1);
    };
    QLineEdit *e = addEdit("Ed_Nome", 40, true);
    e->setToolTip(QStringLiteral("Informe as letras iniciais dos nomes que devem ser impressos"));
    labelled(QStringLiteral("Nome"), e);
    // A maxLength of 0 keeps the line edit's default limit. The mask shows '_' for each digit
    // still blank.
    e = addEdit("Ed_Cep", 0, false);
    e->setInputMask(QStringLiteral("99999-999;_"));
    MaskedText::keepClicksInReach(e);
    e->setToolTip(QStringLiteral("Informe cep específico que deve ser listado"));
    labelled(QStringLiteral("Cep"), e, 2);
    ++row;
    labelled(QStringLiteral("Cidade"), addEdit("Ed_Cidade", 20, true));
    labelled(QStringLiteral("UF"), addEdit("Ed_UF", 2, true), 2);
    ++row;
    labelled(QStringLiteral("Situação"), addEdit("Ed_Sit", 1, true));
    e = addEdit("Ed_Bairro", 0, true);
    e->setToolTip(QStringLiteral("Informe bairro específico que deve ser listado"));
    labelled(QStringLiteral("Bairro"), e, 2);
    ++row;
    // The two filter captions start without text.
    Lb_Filtro1 = new QLabel(filters);
    Lb_Filtro2 = new QLabel(filters);
    grid->addWidget(Lb_Filtro1, row, 0);
    grid->addWidget(addEdit("Ed_Filtro1", 0, true), row, 1);
    grid->addWidget(Lb_Filtro2, row, 2);
    grid->addWidget(addEdit("Ed_Filtro2", 0, true), row, 3);
    ++row;
    // '*' also accepts the empty string, so a date box can be cleared.
    const QRegularExpression digits(QStringLiteral("[0-9]*"));
    // Each group takes one grid row. row advances with g, so the rows after the loop start below
    // the last date row.
    for (int g = 0; g < LabelSelection::dateGroups; ++g, ++row) {
        grid->addWidget(new QLabel(QString::fromUtf8(kGroupTitles[g]), filters), row, 0);
        auto *line = new QHBoxLayout;
        for (int b = 0; b < 6; ++b) {
            // Boxes 0 to 2 are the "from" date and boxes 3 to 5 the "to" date, separated by "a".
            if (b == 3)
                line->addWidget(new QLabel(QStringLiteral("a"), filters));
            // b % 3 == 2 marks a year box, which holds 4 digits and is 56 px wide. Day and month
            // boxes hold 2 digits and are 36 px wide. For example, b = 5 is the "to" year.
            QLineEdit *box = addEdit(boxName(g, b).toLatin1().constData(), b % 3 == 2 ? 4 : 2, false);
            box->setValidator(new QRegularExpressionValidator(digits, box));
            box->setMaximumWidth(b % 3 == 2 ? 56 : 36);
            // Routes the box's events through this window's eventFilter before the box handles
            // them.
            box->installEventFilter(this);
            // g and b are captured by value, so each box reports its own group and position when
            // editing ends.
            connect(box, &QLineEdit::editingFinished, this, [this, g, b] { dateLeft(g, b); });
            line->addWidget(box);
        }
        line->addStretch();
        grid->addLayout(line, row, 1, 1, 3);
    }
    // Rota shares the row after the date groups with the client choice box.
    labelled(QStringLiteral("Rota"), addEdit("Ed_Rota", 0, false));
    auto *choose = new QCheckBox(QStringLiteral("Selecionar Clientes"), filters);
    choose->setObjectName(QStringLiteral("Cb_SelCli"));
    connect(choose, &QCheckBox::clicked, this, &TForCfEtq::Cb_SelCliClick);
    grid->addWidget(choose, row, 2, 1, 2);

    auto *middle = new QHBoxLayout;
    outer->addLayout(middle);
    auto *codes = new QGroupBox(QStringLiteral("Código Inicial e Final"), this);
    auto *codesLayout = new QHBoxLayout(codes);
    SpEd_1 = new QSpinBox(codes);
    SpEd_2 = new QSpinBox(codes);
    SpEd_1->setObjectName(QStringLiteral("SpEd_1"));
    SpEd_2->setObjectName(QStringLiteral("SpEd_2"));
    SpEd_1->setToolTip(QStringLiteral("Informe o código inicial dos nomes que devem ser impressos"));
    SpEd_2->setToolTip(QStringLiteral("Informe o código final dos nomes que devem ser impressos"));
    // Both codes range from 0 to 99999999. Whichever box changes, the end is raised to the start
    // when it falls below it: start 500 and end 200 make the end 500. The end can never be lowered
    // below the start.
    for (QSpinBox *s : {SpEd_1, SpEd_2}) {
        s->setRange(0, 99999999);
        codesLayout->addWidget(s);
        connect(s, &QSpinBox::valueChanged, this, [this] {
            if (SpEd_2->value() < SpEd_1->value())
                SpEd_2->setValue(SpEd_1->value());
        });
    }
    middle->addWidget(codes);
    auto *order = new QGroupBox(QStringLiteral("Ordem para impressão"), this);
    auto *orderLayout = new QVBoxLayout(order);
    RbAlfabetica = new QRadioButton(QStringLiteral("&Alfabética"), order);
    RbCodigo = new QRadioButton(QStringLiteral("&Código"), order);
    RbCep = new QRadioButton(QStringLiteral("C&EP"), order);
    RbAlfabetica->setChecked(true);
    RbCodigo->setObjectName(QStringLiteral("RbCodigo"));
    RbCep->setObjectName(QStringLiteral("RbCep"));
    orderLayout->addWidget(RbAlfabetica);
    orderLayout->addWidget(RbCodigo);
    orderLayout->addWidget(RbCep);
    middle->addWidget(order);
    auto *counts = new QGroupBox(QStringLiteral("Quantidade"), this);
    auto *countsLayout = new QFormLayout(counts);
    SpEd_Inicio = new QSpinBox(counts);
    SpEd_Copias = new QSpinBox(counts);
    SpEd_Inicio->setObjectName(QStringLiteral("SpEd_Inicio"));
    SpEd_Copias->setObjectName(QStringLiteral("SpEd_Copias"));
    SpEd_Inicio->setToolTip(QStringLiteral("A etiqueta da primeira folha em que a impressão começa (as anteriores já foram usadas)"));
    SpEd_Copias->setToolTip(QStringLiteral("Quantas etiquetas de cada cliente"));
    // Both the start label and the copies count run from 1 to LabelSelection::maxCount and start
    // at 1.
    for (QSpinBox *s : {SpEd_Inicio, SpEd_Copias}) {
        s->setRange(1, LabelSelection::maxCount);
        s->setValue(1);
    }
    countsLayout->addRow(QStringLiteral("Iniciar na etiqueta"), SpEd_Inicio);
    countsLayout->addRow(QStringLiteral("Cópias"), SpEd_Copias);
    middle->addWidget(counts);
    auto *label = new QGroupBox(QStringLiteral("Etiqueta"), this);
    auto *labelLayout = new QVBoxLayout(label);
    // Both boxes start checked and are found later by object name through check().
    const std::pair<const char *, const char *> checks[] = {{"Cb_FormCont", "Formulário Contínuo"},
                                                            {"Cb_Eject", "Ejetar Formulário após Impressão"}};
    for (const auto &[name, caption] : checks) {
        auto *c = new QCheckBox(QString::fromUtf8(caption), label);
        c->setObjectName(QString::fromLatin1(name));
        c->setChecked(true);
        labelLayout->addWidget(c);
    }
    middle->addWidget(label);
    auto *destination = new QGroupBox(QStringLiteral("Destino das folhas"), this);
    // The group is hidden or shown by showDestination according to the model's kind.
    Gb_Destino = destination;
    destination->setObjectName(QStringLiteral("Gb_Destino"));
    auto *destinationLayout = new QVBoxLayout(destination);
    RbImpressora = new QRadioButton(QStringLiteral("Impressora"), destination);
    RbPdf = new QRadioButton(QStringLiteral("Arquivo PDF"), destination);
    RbVisualizar = new QRadioButton(QStringLiteral("Visualizar"), destination);
    RbImpressora->setObjectName(QStringLiteral("RbImpressora"));
    RbPdf->setObjectName(QStringLiteral("RbPdf"));
    RbVisualizar->setObjectName(QStringLiteral("RbVisualizar"));
    RbImpressora->setChecked(true);
    Lb_Fila = new QLabel(destination);
    Lb_Fila->setObjectName(QStringLiteral("Lb_Fila"));
    Lb_Fila->setWordWrap(true);
    // The queue label sits right under the printer choice it describes.
    for (QWidget *w : {static_cast<QWidget *>(RbImpressora), static_cast<QWidget *>(Lb_Fila), static_cast<QWidget *>(RbPdf),
                       static_cast<QWidget *>(RbVisualizar)})
        destinationLayout->addWidget(w);
    middle->addWidget(destination);

    auto *bottom = new QHBoxLayout;
    outer->addLayout(bottom);
    auto *save = new QCheckBox(QStringLiteral("Gera Log de Emissão"), this);
    save->setObjectName(QStringLiteral("Cb_Salvar"));
    save->setChecked(true);
    bottom->addWidget(save);
    auto *log = new QGroupBox(QStringLiteral("Log Emissões"), this);
    Gb_Inf = log;
    auto *logLayout = new QHBoxLayout(log);
    bottom->addWidget(log);
    // Makes a named push button owned by owner and adds it to layout.
    const auto button = [this](QWidget *owner, QLayout *layout, const char *name, const char *caption) {
        auto *b = new QPushButton(QString::fromUtf8(caption), owner);
        b->setObjectName(QString::fromLatin1(name));
        layout->addWidget(b);
        return b;
    };
    BtCfEtq4 = button(log, logLayout, "BtCfEtq4", "&Visualizar");
    BtCfEtq5 = button(log, logLayout, "BtCfEtq5", "Imp. &Log");
    BtCfEtq6 = button(log, logLayout, "BtCfEtq6", "Lim&par");
    auto *buttons = new QHBoxLayout;
    outer->addLayout(buttons);
    buttons->addStretch();
    BtCfEtq1 = button(this, buttons, "BtCfEtq1", "&Imprimir");
    BtCfEtq2 = button(this, buttons, "BtCfEtq2", "&Testar");
    BtCfEtq3 = button(this, buttons, "BtCfEtq3", "&Sair");
    connect(BtCfEtq1, &QPushButton::clicked, this, &TForCfEtq::BtCfEtq1Click);
    connect(BtCfEtq2, &QPushButton::clicked, this, &TForCfEtq::BtCfEtq2Click);
    // Sair goes through MdiChild::close rather than a plain close, and Escape reaches it by
    // clicking the button.
    connect(BtCfEtq3, &QPushButton::clicked, this, [this] { MdiChild::close(this); });
    connect(BtCfEtq4, &QPushButton::clicked, this, [this] { BtCfEtq4Click(1); });
    connect(BtCfEtq5, &QPushButton::clicked, this, [this] { BtCfEtq4Click(2); });
    connect(BtCfEtq6, &QPushButton::clicked, this, &TForCfEtq::BtCfEtq6Click);
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { BtCfEtq3->click(); });
    // The shortcut fires only while the focus is in this window or one of its children.
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    // The hook holds a QPointer, so a key arriving after the window is deleted returns false.
    // Otherwise handleKey gets the key first, and passOn gets it when handleKey leaves it.
    QPointer<TForCfEtq> self(this);
    hook_.follow(this, [self](QKeyEvent *event) { return self && (self->handleKey(event) || self->hook_.passOn(event)); });

    showFilters();
    followModels(models);
}

// The edit is owned by the window and named so edit() can find it. With upper set, each user edit
// is turned to upper case and the cursor is put back where it was. textEdited is not emitted for
// setText, so the handler does not trigger itself again.
QLineEdit *TForCfEtq::addEdit(const char *name, int maxLength, bool upper)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    if (upper)
        connect(e, &QLineEdit::textEdited, e, [e](const QString &text) {
            const int at = e->cursorPosition();
            e->setText(text.toUpper());
            e->setCursorPosition(at);
        });
    return e;
}

// findChild searches all descendants and returns null when no widget of that type has the name, so
// each name must be unique.
QLineEdit *TForCfEtq::edit(const QString &name) const { return findChild<QLineEdit *>(name); }
QCheckBox *TForCfEtq::check(const QString &name) const { return findChild<QCheckBox *>(name); }
QLineEdit *TForCfEtq::dateBox(int group, int box) const { return edit(boxName(group, box)); }
