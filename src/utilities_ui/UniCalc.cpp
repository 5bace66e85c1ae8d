/*
 * Builds the frameless calculator window around a CalcEngine. A table of key definitions yields
 * one button per key; each button is placed in a grid, reached from its keyboard characters, and
 * wired either to the engine or to a window command. Keyboard input comes through the key hook
 * into filterKey(), which turns it into a character and clicks the matching button, so a typed key
 * and a clicked key take the same path. After each engine press the display, the memory marker and
 * the log are refreshed from the engine. The window also records the last focused widget of
 * another window as the box that "T" writes into, draws its own title bar for dragging, and widens
 * to show the log.
 */
#include "utilities_ui/UniCalc.h"

#include "core/Messages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

namespace {

using Key = CalcEngine::Key;

// Engine keys go to CalcEngine::press(); the other commands are handled by the window itself, and
// their Key field is not used.
enum class Command { Engine, Copy, Log, ClearLog, Close };

// One button's definition. name becomes the button's object name, used by button(). Each character
// in chars maps to this button. row and column place the button in the key grid, two rows below
// the display and the memory label.
struct KeyDef
{
    const char *name;
    const char *caption;
    const char *hint;
    const char *chars; // keyboard characters that press it
    Command command;
    Key key;
    int row, column;
};

// clang-format off
const KeyDef kKeys[] = {
    {"BtnMcr",     "MRC",   "Mostrar/Limpar conteúdo da memória (Tecla E)",    "Ee",      Command::Engine,   Key::MemoryRecall,   0, 0},
    {"BtnMmenos",  "M-",    "Subtrair da memória (Tecla D)",                   "Dd",      Command::Engine,   Key::MemorySubtract, 0, 1},
    {"BtnMmais",   "M+",    "Adicionar da memória (Tecla S)",                  "Ss",      Command::Engine,   Key::MemoryAdd,      0, 2},
    {"BtnCE",      "CE",    "Apagar o conteúdo digitado por último (Tecla A)", "Aa\x7f",  Command::Engine,   Key::ClearEntry,     0, 3},
    {"BtnOn",      "ON/C",  "Limpar (Tecla Barra de Espaço)",                  " ",       Command::Engine,   Key::Clear,          0, 4},
    {"btn7",       "7",     "7",                                               "7",       Command::Engine,   Key::D7,             1, 0},
    {"btn8",       "8",     "8",                                               "8",       Command::Engine,   Key::D8,             1, 1},
    {"btn9",       "9",     "9",                                               "9",       Command::Engine,   Key::D9,             1, 2},
    {"BtnDiv",     "/",     "Dividir",                                         "/",       Command::Engine,   Key::Divide,         1, 3},
    {"BtnRaiz",    "√",     "Raiz quadrada (Tecla R)",                         "Rr",      Command::Engine,   Key::SquareRoot,     1, 4},
    {"btn4",       "4",     "4",                                               "4",       Command::Engine,   Key::D4,             2, 0},
    {"btn5",       "5",     "5",                                               "5",       Command::Engine,   Key::D5,             2, 1},
    {"btn6",       "6",     "6",                                               "6",       Command::Engine,   Key::D6,             2, 2},
    {"BtnVezes",   "*",     "Multiplicar",                                     "*",       Command::Engine,   Key::Multiply,       2, 3},
    {"BtnPerc",    "%",     "Porcentagem (Shift + %)",                         "%",       Command::Engine,   Key::Percent,        2, 4},
    {"btn1",       "1",     "1",                                               "1",       Command::Engine,   Key::D1,             3, 0},
    {"btn2",       "2",     "2",                                               "2",       Command::Engine,   Key::D2,             3, 1},
    {"btn3",       "3",     "3",                                               "3",       Command::Engine,   Key::D3,             3, 2},
    {"BtnMenos",   "-",     "Diminuir",                                        "-",       Command::Engine,   Key::Subtract,       3, 3},
    {"BtnMeio",    "1/x",   "Fração (Tecla F)",                                "Ff",      Command::Engine,   Key::Reciprocal,     3, 4},
    {"btn0",       "0",     "0",                                               "0",       Command::Engine,   Key::D0,             4, 0},
    {"BtnVirgula", ",",     ",",                                               ",.",      Command::Engine,   Key::Comma,          4, 1},
    {"BtnMM",      "+/-",   "+/- (Tecla M)",                                   "Mm",      Command::Engine,   Key::ChangeSign,     4, 2},
    {"BtnMais",    "+",     "Somar",                                           "+",       Command::Engine,   Key::Add,            4, 3},
    {"BtnIgual",   "=",     "Igual",                                           "\r",      Command::Engine,   Key::Equals,         4, 4},
    {"BtnVoltar",  "←",     "Apagar o ultimo digito (Tecla BackSpace)",        "\b",      Command::Engine,   Key::Backspace,      5, 0},
    {"BtnTras",    "T",     "Copiar (Tecla T )",                               "Tt",      Command::Copy,     Key::Clear,          5, 1},
    {"BtnLog",     "LOG",   "Arquivo de Log (Tecla L)",                        "Ll",      Command::Log,      Key::Clear,          5, 2},
    {"BtnLimLog",  "LIMPAR LOG", "Limpar Log (Tecla C)",                       "Cc",      Command::ClearLog, Key::Clear,          5, 3},
    {"BtnOff",     "OFF",   "Fechar (Tecla Esc)",                              "\x1b",    Command::Close,    Key::Clear,          5, 4},
};
// clang-format on

const int kTitleHeight = 24;

} // namespace

// Qt::Window keeps the calculator a top-level window even when it has a parent. Because it is
// frameless, the constructor draws its own title bar, and the pad holds the display and the keys.
TForCalc::TForCalc(QWidget *parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("ForCalc"));
    setWindowTitle(QStringLiteral("Calculadora"));
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QStringLiteral("TForCalc { background: #d4d0c8; border: 1px solid #404040; }"));

    title_ = new QWidget(this);
    title_->setObjectName(QStringLiteral("TitleBar"));
    title_->setAutoFillBackground(true);
    title_->setStyleSheet(QStringLiteral("background: #0a246a; color: white; font-weight: bold;"));
    auto *caption = new QLabel(QStringLiteral("Calculadora"), title_);
    caption->move(8, 4);
    BtSair = new QPushButton(QStringLiteral("X"), title_);
    BtSair->setObjectName(QStringLiteral("BtSair"));
    BtSair->setToolTip(QStringLiteral("Fechar (Tecla Esc)"));
    BtSair->setFixedSize(20, 18);
    BtSair->setFocusPolicy(Qt::NoFocus);
    BtSair->setStyleSheet(QStringLiteral("background: #d4d0c8; color: black;"));
    // The X goes through close(), so it meets the same once-per-activation guard in closeEvent()
    // as Esc and OFF.
    connect(BtSair, &QPushButton::clicked, this, &QWidget::close);

    auto *pad = new QWidget(this);
    pad->setObjectName(QStringLiteral("Teclado"));
    // The pad fills the narrow part on the left; when the window is wide, the log fills the rest.
    pad->setGeometry(4, kTitleHeight + 4, kNarrowWidth - 10, 330);
    buildKeys(pad);

    mLog = new QPlainTextEdit(this);
    mLog->setObjectName(QStringLiteral("mLog"));
    mLog->setReadOnly(true);
    mLog->setFocusPolicy(Qt::NoFocus);

    // 532 is more than kNarrowWidth + 40, so the window opens with the log visible. The first
    // toggleLog() then narrows it, because 532 is not below kWideWidth.
    setFixedSize(kFullWidth, kTitleHeight + 340);
    // The first target is the widget that had the focus before the calculator was created;
    // focusChanged() updates it later.
    target_ = QApplication::focusWidget();
    connect(qApp, &QApplication::focusChanged, this, &TForCalc::focusChanged);
    // Key events reach filterKey() through the hook, which decides whether a key is taken.
    hook_.follow(this, [this](QKeyEvent *event) { return filterKey(event); });
}

TForCalc::~TForCalc() = default;

TForCalc *TForCalc::open(QWidget *owner)
{
    auto *calc = new TForCalc(owner);
    // The window is centred on the primary screen's available area. Without a screen it stays
    // where it was created.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        calc->move(screen->availableGeometry().center() - calc->rect().center());
    calc->show();
    calc->activateWindow();
    // Buttons never take the focus, so the read-only display keeps it between presses.
    calc->EdDisplay->setFocus();
    return calc;
}

void TForCalc::buildKeys(QWidget *pad)
{
    // Grid row 0 holds the display across all five columns and row 1 the memory marker; the key
    // rows start at row 2.
    auto *grid = new QGridLayout(pad);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    LbMemoria = new QLabel(pad);
    LbMemoria->setObjectName(QStringLiteral("LbMemoria"));
    LbMemoria->setFixedWidth(16);
    LbMemoria->setStyleSheet(QStringLiteral("font-weight: bold;"));
    EdDisplay = new QLineEdit(QStringLiteral("0"), pad);
    EdDisplay->setObjectName(QStringLiteral("EdDisplay"));
    EdDisplay->setReadOnly(true);
    EdDisplay->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    EdDisplay->setMinimumHeight(38);
    // The LiquidCrystal family may be missing; the Monospace style hint picks a fixed-pitch
    // fallback.
    QFont lcd(QStringLiteral("LiquidCrystal"));
    lcd.setStyleHint(QFont::Monospace);
    lcd.setPointSize(18);
    EdDisplay->setFont(lcd);
    EdDisplay->setStyleSheet(QStringLiteral("color: lime; background: black;"));
    grid->addWidget(EdDisplay, 0, 0, 1, 5);
    grid->addWidget(LbMemoria, 1, 0, 1, 5);
    for (const KeyDef &def : kKeys) {
        auto *b = new QPushButton(QString::fromUtf8(def.caption), pad);
        b->setObjectName(QString::fromLatin1(def.name));
        b->setToolTip(QString::fromUtf8(def.hint));
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumHeight(36);
        if (def.command == Command::ClearLog) {
            QFont small = b->font();
            // The "LIMPAR LOG" caption is longer, so its font is two points smaller, but never
            // below 6 points.
            small.setPointSize(std::max(6, small.pointSize() - 2));
            b->setFont(small);
        }
        grid->addWidget(b, def.row + 2, def.column);
        buttons_.insert(b->objectName(), b);
        // Each character maps to the button; inserting a character again would replace the earlier
        // button.
        for (const char *c = def.chars; *c; ++c)
            keys_.insert(QChar::fromLatin1(*c), b);
        switch (def.command) {
        case Command::Engine:
            // The key is captured by value, so each button keeps its own Key.
            connect(b, &QPushButton::clicked, this, [this, key = def.key] { press(key); });
            break;
        case Command::Copy:
            connect(b, &QPushButton::clicked, this, &TForCalc::copyToTarget);
            break;
        case Command::Log:
            connect(b, &QPushButton::clicked, this, &TForCalc::toggleLog);
            break;
        case Command::ClearLog:
            connect(b, &QPushButton::clicked, this, [this] {
                mLog->clear();
                EdDisplay->setFocus();
            });
            break;
        case Command::Close:
            connect(b, &QPushButton::clicked, this, &QWidget::close);
            break;
        }
    }
}

void TForCalc::press(Key key)
{
    // Order matters: the display and the memory marker show the new state before the log lines,
    // the beep or the error message appear.
    const CalcEngine::Outcome out = engine_.press(key);
    EdDisplay->setText(engine_.display());
    LbMemoria->setText(engine_.memoryShown() ? QStringLiteral("M") : QString());
    for (const QString &line : out.logLines)
        mLog->appendPlainText(line);
    if (out.beep)
        QApplication::beep();
    if (!out.error.isEmpty())
        Messages::error(out.error);
    // Focus returns to the display after each press, including one that showed an error box.
    EdDisplay->setFocus();
}

void TForCalc::toggleLog()
{
    // Below kWideWidth the window widens to 522 and resizeEvent() shows the log; otherwise it
    // narrows to 313 and hides it. The log is emptied both ways.
    setFixedWidth(width() < kWideWidth ? kWideWidth : kNarrowWidth);
    mLog->clear();
    EdDisplay->setFocus();
}

void TForCalc::copyToTarget()
{
    // target_ is a QPointer, so it is null when nothing was recorded or the widget was destroyed;
    // T then closes the calculator.
    if (!target_) {
        close();
        return;
    }
    // Edit boxes, masked ones and the cell editor of a grid take the value;
    // a grid that is not editing and other controls take nothing.
    if (auto *edit = qobject_cast<QLineEdit *>(target_.data()); edit && !edit->isReadOnly())
        edit->setText(engine_.display().trimmed());
    EdDisplay->setFocus();
}

void TForCalc::focusChanged(QWidget *old, QWidget *now)
{
    // Only a move from another window into this one counts. The widget that lost the focus becomes
    // the target, unless it belongs to another calculator.
    if (!now || now->window() != this || !old || old->window() == this)
        return;
    if (!qobject_cast<TForCalc *>(old->window()))
        target_ = old;
}

bool TForCalc::filterKey(QKeyEvent *event)
{
    // The hook serves this window only while it is the active one.
    if (QApplication::activeWindow() != this)
        return hook_.passOn(event);
    QChar c;
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Tab, Return and Enter all act as "=", through the "\r" entry of the key table.
        c = QLatin1Char('\r');
        break;
    case Qt::Key_Escape:
        // Esc maps to the OFF button; Delete (below) maps to CE.
        c = QChar(0x1b);
        break;
    case Qt::Key_Backspace:
        // Ctrl+Backspace types character 127, which clears the entry.
        c = event->modifiers() & Qt::ControlModifier ? QChar(0x7f) : QLatin1Char('\b');
        break;
    case Qt::Key_Delete:
        c = QChar(0x7f);
        break;
    default:
        // Keys without exactly one character of text, such as arrows or a modifier alone, are
        // passed on.
        if (event->text().size() != 1)
            return false;
        c = event->text().at(0);
    }
    if (QPushButton *b = keys_.value(c)) {
        // click() runs the same slot as a mouse click.
        b->click();
        return true;
    }
    return true; // any other character is ignored
}

void TForCalc::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Each activation allows one close again and reinstalls the hook, so filterKey() receives keys
    // while this window is active.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        closeAllowed_ = true;
        hook_.install([this](QKeyEvent *key) { return filterKey(key); });
    }
}

void TForCalc::closeEvent(QCloseEvent *event)
{
    // One close per activation: a repeated Esc or OFF that arrives before
    // the window was active again is not taken for a second close.
    if (!closeAllowed_) {
        // closeAllowed_ starts false, so a close request that comes before the first activation is
        // refused too.
        event->ignore();
        return;
    }
    closeAllowed_ = false;
    // An accepted close deletes the window, because of WA_DeleteOnClose.
    QWidget::closeEvent(event);
}

void TForCalc::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    title_->setGeometry(0, 0, width(), kTitleHeight);
    // The X stays 16 pixels from the right edge at either width.
    BtSair->move(width() - (16 + BtSair->width()), 3);
    // 313 hides the log; both 522 and 532 pass the threshold of 353 and show it.
    const bool wide = width() > kNarrowWidth + 40;
    mLog->setVisible(wide);
    if (wide)
        mLog->setGeometry(kNarrowWidth, kTitleHeight + 4, width() - kNarrowWidth - 6, height() - kTitleHeight - 10);
}

void TForCalc::mousePressEvent(QMouseEvent *event)
{
    if (event->position().y() < kTitleHeight)
        dragFrom_ = event->globalPosition().toPoint() - pos();
    QWidget::mousePressEvent(event);
}

void TForCalc::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton) && !dragFrom_.isNull())
        move(event->globalPosition().toPoint() - dragFrom_);
    QWidget::mouseMoveEvent(event);
}
