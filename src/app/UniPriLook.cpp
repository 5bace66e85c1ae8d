// The main window's look: the operator's background, the tool bar with its
// theme icons and place, and the theme's sounds.
#include "app/UniPri.h"

#include "app/MainMenu.h"
#include "core/Messages.h"
#include "core/ModuleRights.h"
#include "core/Session.h"
#include "core/SoundPlayer.h"
#include "core/UniTabPadroes.h"
#include "core/WorkingCompany.h"
#include "ui/Background.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

using namespace MainMenu;

// Built-in icons are numbered by a button's place among the tool buttons only, because separators
// take no index.
QIcon TForPri::builtInImage(int index) const { return Theme::builtInButton(index); }

void TForPri::buildToolBar()
{
    // The bar is built once here. applyToolBar and setToolBarPosition later only show, hide, move
    // and re-icon it, so they depend on buttons_ holding the buttons in this same order.
    BarraBotoes = new QToolBar(this);
    BarraBotoes->setObjectName(QStringLiteral("BarraBotoes"));
    BarraBotoes->setToolTip(QStringLiteral("Barra de Botões"));
    BarraBotoes->setIconSize(QSize(32, 32));
    // A right click on the bar opens toolBarMenu, which maps the click point to global
    // coordinates.
    BarraBotoes->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(BarraBotoes, &QWidget::customContextMenuRequested, this, &TForPri::toolBarMenu);
    addToolBar(Qt::TopToolBarArea, BarraBotoes);
    int image = 0;
    for (const ButtonDef &def : buttons()) {
        const QString name = QString::fromLatin1(def.name);
        // An entry whose name begins with "Separador" becomes a 5×5 blank widget. It takes no
        // image index and is never put in buttons_ or buttonEntry_.
        if (name.startsWith(QLatin1String("Separador"))) {
            auto *gap = new QWidget(BarraBotoes);
            gap->setObjectName(name);
            gap->setFixedSize(5, 5);
            BarraBotoes->addWidget(gap);
            continue;
        }
        auto *b = new QToolButton(BarraBotoes);
        b->setObjectName(name);
        b->setToolTip(QString::fromUtf8(def.hint));
        b->setFixedSize(39, 38);
        b->setIconSize(QSize(32, 32));
        // image counts real buttons only, so the third button after one separator still gets image
        // 2. applyToolBar walks buttons_ with the same kind of counter, so it falls back on the
        // same picture.
        b->setIcon(builtInImage(image++));
        // updateCompanyCommands reads this tag and keeps buttons tagged 1 to 3 usable under a
        // level restriction.
        b->setProperty("tag", def.tag);
        BarraBotoes->addWidget(b);
        buttons_ << b;
        const QString entry = QString::fromLatin1(def.entry);
        // buttonEntry_ maps the button's object name to its menu entry name. updateCompanyCommands
        // uses it to ask entryEnabled about each button.
        buttonEntry_.insert(name, entry);
        connect(b, &QToolButton::clicked, this, [this, entry] { openEntry(entry); });
    }
}

// A linear search by object name over buttons_. It returns null for a separator's name or for any
// unknown name.
QToolButton *TForPri::button(const QString &name) const
{
    for (QToolButton *b : buttons_)
        if (b->objectName() == name)
            return b;
    return nullptr;
}

// Positions the session operator's record and copies its preferences into out. On failure out is
// left untouched, and an error naming the operator is shown only when tell is set.
bool TForPri::readSessionPreferences(OperatorService::Preferences *out, bool tell)
{
    if (!WorkingCompany::LocateSessionOperator()) {
        if (tell)
            Messages::error(QStringLiteral("Operador não encontrado:") + Session::values().OperatorName
                            + QStringLiteral("\r\nProcesso cancelado."));
        return false;
    }
    *out = OperatorService::preferences(TTabPadroes::instance()->TbOpr);
    return true;
}

void TForPri::applyBackground()
{
    // The dark palette brush goes in first, so it remains whenever the preferences cannot be read
    // or the operator's look yields no brush.
    mdi_->setBackground(palette().brush(QPalette::Dark));
    OperatorService::Preferences own;
    if (!TTabPadroes::instance() || !readSessionPreferences(&own, true))
        return;
    // The brush is sized to the viewport as it is at this call.
    const QBrush brush = Background::brush(Background::Look::fromOperator(own), mdi_->viewport()->size());
    if (brush.style() != Qt::NoBrush)
        mdi_->setBackground(brush);
    // The application icon changes only with themeIcons "S" and an existing "Icones/ForPri" file
    // in the theme; otherwise the current icon stays.
    if (own.themeIcons == QLatin1String("S")) {
        const QString icon = Theme(own.theme).file(QStringLiteral("Icones"), QStringLiteral("ForPri"));
        if (!icon.isEmpty())
            QApplication::setWindowIcon(QIcon(icon));
    }
}

void TForPri::applyToolBar()
{
    OperatorService::Preferences own;
    if (!TTabPadroes::instance() || !readSessionPreferences(&own, true))
        return;
    const QString bot = own.toolBar;
    // Code "N" hides the bar and leaves its icons and place as they were.
    if (bot == QLatin1String("N")) {
        BarraBotoes->hide();
        return;
    }
    BarraBotoes->show();
    // Themed icons need both a theme name and themeIcons "S"; otherwise every button gets its
    // built-in image.
    const bool themed = !own.theme.isEmpty() && own.themeIcons == QLatin1String("S");
    const Theme theme(own.theme);
    int image = 0;
    for (QToolButton *b : buttons_) {
        // The theme icon is looked up under the button's name without its first character, e.g.
        // "bForCep" → "ForCep". When it is missing, the built-in image of the same index is used,
        // so image must advance for every button.
        const QString file = themed && theme.exists() ? theme.file(QStringLiteral("Icones"), b->objectName().mid(1)) : QString();
        b->setIcon(file.isEmpty() ? builtInImage(image) : QIcon(file));
        ++image;
    }
    setToolBarPosition(bot);
}

void TForPri::setToolBarPosition(const QString &bot)
{
    // An unrecognised code keeps the last area, and an empty or blank code means top. For example,
    // "B" → bottom, while "X" → wherever the bar last was.
    Qt::ToolBarArea area = barArea_;
    if (bot.trimmed().isEmpty())
        area = Qt::TopToolBarArea;
    else if (bot == QLatin1String("B"))
        area = Qt::BottomToolBarArea;
    else if (bot == QLatin1String("L"))
        area = Qt::LeftToolBarArea;
    else if (bot == QLatin1String("R"))
        area = Qt::RightToolBarArea;
    barArea_ = area;
    const bool vertical = area == Qt::LeftToolBarArea || area == Qt::RightToolBarArea;
    // The limits are reset before one dimension is fixed. Otherwise the fixed 44 height of a top
    // bar would survive a move to the left, or the fixed 80 width would survive the move back.
    BarraBotoes->setMinimumSize(0, 0);
    BarraBotoes->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (vertical)
        BarraBotoes->setFixedWidth(80);
    else
        BarraBotoes->setFixedHeight(44);
    // Removing the bar and adding it again is what moves it to the new area.
    removeToolBar(BarraBotoes);
    addToolBar(area, BarraBotoes);
    BarraBotoes->show();
}

void TForPri::toggleToolBar(bool checked)
{
    QAction *bar = actions_.value(QStringLiteral("Bot_Arq"));
    // While a backup runs, the check is undone and nothing is stored.
    if (ModuleRights::backupRunning()) {
        bar->setChecked(!checked);
        return;
    }
    const QString notFound = QStringLiteral("Operador não encontrado : ") + Session::values().OperatorName;
    // Checking stores an empty code, which setToolBarPosition maps to top, so turning the bar back
    // on always puts it at the top. If the store fails, the check is undone.
    if (!OperatorService::updatePreferences(
            [checked](OperatorService::Preferences &p) { p.toolBar = checked ? QString() : QStringLiteral("N"); }, notFound)) {
        bar->setChecked(!checked);
        return;
    }
    if (checked) {
        applyToolBar();
        updateCompanyCommands();
    } else {
        BarraBotoes->hide();
    }
}

void TForPri::toolBarMenu(const QPoint &pos)
{
    QMenu menu(this);
    // Each place stores its code as the operator's toolBar; "Topo" stores the empty code, which
    // means top. "Ocultar" stores "N", hides the bar and unchecks Bot_Arq so the menu agrees. A
    // failed store changes nothing.
    const std::pair<const char *, const char *> places[] = {{"Topo", ""}, {"Baixo", "B"}, {"Esquerda", "L"}, {"Direita", "R"}, {"Ocultar", "N"}};
    for (const auto &[caption, code] : places) {
        const QString value = QString::fromLatin1(code);
        menu.addAction(QString::fromUtf8(caption), this, [this, value] {
            const QString notFound = QStringLiteral("Operador não encontrado : ") + Session::values().OperatorName;
            if (!OperatorService::updatePreferences([value](OperatorService::Preferences &p) { p.toolBar = value; }, notFound))
                return;
            if (value == QLatin1String("N")) {
                BarraBotoes->hide();
                actions_.value(QStringLiteral("Bot_Arq"))->setChecked(false);
                return;
            }
            applyToolBar();
            updateCompanyCommands();
        });
    }
    menu.exec(BarraBotoes->mapToGlobal(pos));
}

void TForPri::playThemeSound(const QString &key)
{
    OperatorService::Preferences own;
    // This path gives no message, because tell is false. A sound plays only with themeSounds "S"
    // and an existing Geral file for key.
    if (!TTabPadroes::instance() || !readSessionPreferences(&own, false) || own.themeSounds != QLatin1String("S"))
        return;
    const QString sound = Theme(own.theme).file(QStringLiteral("Geral"), key);
    if (!sound.isEmpty())
        Sounds::play(sound);
}
