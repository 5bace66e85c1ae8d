/*
 * A dialog that shows sayings from PhraseTable. On each show it loads the rows, seeds its
 * generator from the clock and draws a first offset. Offsets drawn are kept in history_, and
 * position_ marks the one shown, so Próxima either replays a later entry or draws a new one, while
 * Anterior walks back. Tab, Return, Enter and Esc close it through the key hook, and the checkbox
 * writes the operator's start-up preference.
 */
#include "utilities_ui/UniFrase.h"

#include "core/Clock.h"
#include "core/Messages.h"
#include "core/Session.h"
#include "core/OperatorService.h"
#include "utilities/PhraseTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The framed panel the phrase stands on: light yellow fading to white.
class GradientPanel : public QFrame
{
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The gradient is painted first and the painter ended, so QFrame::paintEvent() can draw
        // the sunken box over it with a painter of its own.
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(255, 255, 192));
        g.setColorAt(1, Qt::white);
        p.fillRect(rect(), g);
        p.end();
        QFrame::paintEvent(event);
    }
};

} // namespace

// The dialog gets a fixed size of at least 520 by 240. Anterior starts disabled because nothing
// has been seen yet.
TForFrase::TForFrase(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("ForFrase"));
    setWindowTitle(QStringLiteral("Frase do Dia"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    auto *panel = new GradientPanel(this);
    panel->setFrameShape(QFrame::Box);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setMinimumSize(380, 180);
    auto *panelLayout = new QVBoxLayout(panel);
    Label_Frase = new QLabel(panel);
    Label_Frase->setObjectName(QStringLiteral("Label_Frase"));
    Label_Frase->setWordWrap(true);
    Label_Frase->setAlignment(Qt::AlignCenter);
    QFont phraseFont = Label_Frase->font();
    phraseFont.setPointSize(phraseFont.pointSize() + 3);
    Label_Frase->setFont(phraseFont);
    Label_Frase->setStyleSheet(QStringLiteral("color: #000080;"));
    Label_Autor = new QLabel(panel);
    Label_Autor->setObjectName(QStringLiteral("Label_Autor"));
    Label_Autor->setWordWrap(true);
    Label_Autor->setAlignment(Qt::AlignCenter);
    Label_Autor->setStyleSheet(QStringLiteral("color: #000080; font-weight: bold;"));
    panelLayout->addWidget(Label_Frase, 1);
    panelLayout->addWidget(Label_Autor);
    row->addWidget(panel, 1);

    auto *buttons = new QVBoxLayout;
    Bot_Prox = new QPushButton(QStringLiteral("&Próxima"), this);
    Bot_Ant = new QPushButton(QStringLiteral("&Anterior"), this);
    Bot_Sair = new QPushButton(QStringLiteral("&Sair"), this);
    for (QPushButton *b : {Bot_Prox, Bot_Ant, Bot_Sair}) {
        // No button is auto-default, so Enter does not press the focused button; filterKey()
        // handles it.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    row->addLayout(buttons);
    layout->addLayout(row);
    Cb_Inicio = new QCheckBox(QStringLiteral("Mostrar frases no início do programa"), this);
    Cb_Inicio->setObjectName(QStringLiteral("Cb_Inicio"));
    Cb_Inicio->setChecked(true);
    layout->addWidget(Cb_Inicio);
    Bot_Ant->setEnabled(false);
    setFixedSize(sizeHint().expandedTo(QSize(520, 240)));

    connect(Bot_Prox, &QPushButton::clicked, this, &TForFrase::Bot_ProxClick);
    connect(Bot_Ant, &QPushButton::clicked, this, &TForFrase::Bot_AntClick);
    connect(Bot_Sair, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cb_Inicio, &QCheckBox::clicked, this, &TForFrase::Cb_InicioClick);
}

void TForFrase::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
    // The hook is installed on every show and, below, on every activation, so the keys reach
    // filterKey() again after another window was active.
    hook_.install([this](QKeyEvent *key) { return filterKey(key); });
}

void TForFrase::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        hook_.install([this](QKeyEvent *key) { return filterKey(key); });
}

void TForFrase::done(int result)
{
    // accept() and reject() both end here, so every way of closing releases the hook and forgets
    // the walk.
    hook_.release();
    history_.clear();
    QDialog::done(result);
}

bool TForFrase::filterKey(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Return || key == Qt::Key_Enter) {
        Bot_Sair->click();
        return true;
    }
    // Esc closes the dialog only when the active window has an object name.
    if (key == Qt::Key_Escape && QApplication::activeWindow() && !QApplication::activeWindow()->objectName().isEmpty()) {
        Bot_Sair->click();
        return true;
    }
    // Keys other than these are not taken.
    return false;
}

void TForFrase::FormShow()
{
    history_.clear();
    rows_ = PhraseTable::load(Session::values().ProgramDir);
    // The seed is the current time in milliseconds, cut to 32 bits, so each showing starts a
    // different sequence.
    random_.seed(quint32(Clocks::current().now().toMSecsSinceEpoch()));
    // draw() never returns 0, so the first row is never picked at random.
    current_ = PhraseTable::draw(int(rows_.size()), random_);
    history_ << current_;
    position_ = 0;
    showRow(current_);
}

void TForFrase::showRow(int offset)
{
    const PhraseTable::Parts parts = PhraseTable::split(PhraseTable::rowAt(rows_, offset));
    Label_Frase->setText(parts.phrase);
    Label_Autor->setText(parts.author);
}

void TForFrase::Bot_ProxClick()
{
    // At the end of the history a new offset is drawn and appended. For example, history [3, 1] at
    // position 1 becomes [3, 1, 4] at position 2. Otherwise the next entry is replayed.
    if (position_ == history_.size() - 1) {
        current_ = PhraseTable::draw(int(rows_.size()), random_);
        history_ << current_;
        ++position_;
    } else {
        ++position_;
        current_ = history_.at(position_);
    }
    showRow(current_);
    Bot_Ant->setEnabled(true);
}

void TForFrase::Bot_AntClick()
{
    // Going back to position 0 leaves Anterior enabled; a further press there disables it and
    // shows the same row again.
    if (position_ > 0) {
        --position_;
        current_ = history_.at(position_);
    } else {
        Bot_Ant->setEnabled(false);
    }
    showRow(current_);
}

void TForFrase::Cb_InicioClick()
{
    const bool shown = Cb_Inicio->isChecked();
    // Unchecking stores "N" and checking stores an empty value. The message is the one shown when
    // the operator's record cannot be found.
    OperatorService::updatePreferences(
        [shown](OperatorService::Preferences &p) { p.phraseOfTheDay = shown ? QString() : QStringLiteral("N"); },
        QStringLiteral("Operador não encontrado!"));
}
