#include "app/UniPri.h"

#include "app/AppLifetime.h"
#include "ui/Background.h"
#include "app/MainMenu.h"
#include "ui/Theme.h"
#include "ui/WindowPlacement.h"
#include "app/UniDesligar.h"
#include "core/Messages.h"
#include "core/OperatorService.h"
#include "core/ModuleRights.h"
#include "core/Session.h"
#include "core/SessionEvents.h"
#include "core/SoundPlayer.h"
#include "core/SystemPower.h"
#include "core/UniTabPadroes.h"
#include "core/WorkingCompany.h"
#include "storage/DbError.h"
#include "utilities_ui/UniFrase.h"
#include "utilities_ui/Unisob.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace MainMenu;

namespace {

TForPri *g_main = nullptr;
bool g_personalSetup = true;

const char *const kNoCompany = "Nenhuma empresa selecionada";

} // namespace

TForPri::TForPri() : previousProgress_(Seam<ProgressTarget>::install(this))
{
    g_main = this;
    g_personalSetup = true;
    setObjectName(QStringLiteral("ForPri"));
    setWindowTitle(QCoreApplication::applicationName());

    mdi_ = new QMdiArea(this);
    mdi_->setObjectName(QStringLiteral("ClientArea"));
    mdi_->viewport()->installEventFilter(this);
    setCentralWidget(mdi_);

    auto *bar = statusBar();
    bar->setObjectName(QStringLiteral("Barra"));
    const int screenWidth = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry().width() : 800;
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setFrameShape(QFrame::Panel);
        panels_[i]->setFrameShadow(QFrame::Sunken);
        panels_[i]->setContentsMargins(4, 0, 4, 0);
    }
    panels_[0]->setText(QString::fromUtf8(kNoCompany));
    panels_[0]->setFixedWidth(screenWidth * 30 / 100);
    panels_[1]->setFixedWidth(screenWidth * 50 / 100);
    panels_[1]->setAlignment(Qt::AlignCenter);
    bar->addWidget(panels_[0]);
    bar->addWidget(panels_[1]);
    bar->addWidget(panels_[2], 1);

    buildMenu();
    buildToolBar();

    connect(&SessionEvents::instance(), &SessionEvents::companyChanged, this, [this](const QString &text) {
        panels_[0]->setText(text.isEmpty() ? QString::fromUtf8(kNoCompany) : text);
    });
    connect(&SessionEvents::instance(), &SessionEvents::companyModuleCreated, this, &TForPri::updateCompanyCommands);
    attachHooks();
    updateCompanyCommands();
}

TForPri::~TForPri()
{
    // Child windows put back the filter they found when they go, which may
    // be this window's own: they go first, and no filter outlives the window.
    qDeleteAll(mdi_->subWindowList());
    detachHooks();
    KeyHook::restore(nullptr);
    KeyHook::remove();
    Seam<ProgressTarget>::install(previousProgress_);
    if (g_main == this)
        g_main = nullptr;
}

TForPri *TForPri::instance() { return g_main; }

void TForPri::setPersonalSetupPending(bool pending) { g_personalSetup = pending; }

QAction *TForPri::addEntry(QMenu *menu, const char *name)
{
    const MenuEntry *entry = entryNamed(QString::fromLatin1(name));
    Q_ASSERT(entry);
    auto *a = new QAction(QString::fromUtf8(entry->caption), this);
    a->setObjectName(QString::fromLatin1(name));
    if (entry->key)
        a->setShortcut(QKeySequence(entry->key));
    if (menu)
        menu->addAction(a);
    else
        menuBar()->addAction(a);
    actions_.insert(a->objectName(), a);
    connect(a, &QAction::triggered, this, [this, name] { openEntry(QString::fromLatin1(name)); });
    return a;
}

void TForPri::buildMenu()
{
    addEntry(nullptr, "CadMen");
    addEntry(nullptr, "EtqMen");

    QMenu *arq = menuBar()->addMenu(QStringLiteral("&Arquivos"));
    arq->setObjectName(QStringLiteral("ArqMen"));
    arq->menuAction()->setObjectName(QStringLiteral("ArqMen"));
    actions_.insert(QStringLiteral("ArqMen"), arq->menuAction());

    for (const char *name : {"EmpArq", "BacArq", "CalcArq", "Cld_Arq", "OprArq", "NivArq"})
        addEntry(arq, name);

    QMenu *con = arq->addMenu(QStringLiteral("Con&figurações"));
    con->menuAction()->setObjectName(QStringLiteral("ConArq"));
    actions_.insert(QStringLiteral("ConArq"), con->menuAction());
    for (const char *name : {"ImpArq", "PerArq", "TitArq"})
        addEntry(con, name);
    QAction *phrase = new QAction(QStringLiteral("Frase do Dia"), this);
    phrase->setObjectName(QStringLiteral("Fra_Arq"));
    phrase->setCheckable(true);
    con->addAction(phrase);
    actions_.insert(QStringLiteral("Fra_Arq"), phrase);
    connect(phrase, &QAction::triggered, this, &TForPri::togglePhrase);
    QAction *bar = new QAction(QStringLiteral("Barra de Botões"), this);
    bar->setObjectName(QStringLiteral("Bot_Arq"));
    bar->setCheckable(true);
    con->addAction(bar);
    actions_.insert(QStringLiteral("Bot_Arq"), bar);
    connect(bar, &QAction::triggered, this, &TForPri::toggleToolBar);
    addEntry(con, "Trv_con");

    QMenu *jan = arq->addMenu(QStringLiteral("&Janelas"));
    jan->menuAction()->setObjectName(QStringLiteral("JanArq"));
    actions_.insert(QStringLiteral("JanArq"), jan->menuAction());
    const auto windowCommand = [&](const char *name, const char *caption, const QKeySequence &key, auto slot) {
        QAction *a = jan->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        actions_.insert(a->objectName(), a);
        connect(a, &QAction::triggered, this, slot);
    };
    windowCommand("JanArr", "&Arranjar", {}, [this] { arrangeIcons(); });
    windowCommand("JanCas", "&Cascata", Qt::Key_F5, [this] { mdi_->cascadeSubWindows(); });
    windowCommand("JanMin", "&Minimizar", Qt::Key_F6, [this] {
        for (QMdiSubWindow *w : mdi_->subWindowList())
            w->showMinimized();
    });
    windowCommand("JanOrd", "&Ordenar", Qt::Key_F7, [this] { mdi_->tileSubWindows(); });
    windowCommand("JanFec", "&Fechar", Qt::Key_F8, [this] { closeAllChildren(); });

    QMenu *exp = arq->addMenu(QStringLiteral("Ser&viços"));
    exp->menuAction()->setObjectName(QStringLiteral("ExpArq"));
    actions_.insert(QStringLiteral("ExpArq"), exp->menuAction());
    addEntry(exp, "ExpOut");

    addEntry(arq, "Sobre1");
    addEntry(arq, "Sair1");
}

QIcon TForPri::builtInImage(int index) const { return Theme::builtInButton(index); }

void TForPri::buildToolBar()
{
    BarraBotoes = new QToolBar(this);
    BarraBotoes->setObjectName(QStringLiteral("BarraBotoes"));
    BarraBotoes->setToolTip(QStringLiteral("Barra de Botões"));
    BarraBotoes->setIconSize(QSize(32, 32));
    BarraBotoes->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(BarraBotoes, &QWidget::customContextMenuRequested, this, &TForPri::toolBarMenu);
    addToolBar(Qt::TopToolBarArea, BarraBotoes);
    int image = 0;
    for (const ButtonDef &def : buttons()) {
        const QString name = QString::fromLatin1(def.name);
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
        b->setIcon(builtInImage(image++));
        b->setProperty("tag", def.tag);
        BarraBotoes->addWidget(b);
        buttons_ << b;
        const QString entry = QString::fromLatin1(def.entry);
        buttonEntry_.insert(name, entry);
        connect(b, &QToolButton::clicked, this, [this, entry] { openEntry(entry); });
    }
}

QToolButton *TForPri::button(const QString &name) const
{
    for (QToolButton *b : buttons_)
        if (b->objectName() == name)
            return b;
    return nullptr;
}

void TForPri::registerWindow(const QString &entry, const Factory &factory)
{
    factories_.insert(entry, factory);
    updateCompanyCommands();
}

void TForPri::registerCommand(const QString &entry, const std::function<void()> &command)
{
    commands_.insert(entry, command);
    updateCompanyCommands();
}

void TForPri::showProgress(const QString &text)
{
    panels_[1]->setText(text);
    panels_[1]->repaint();
}

QMdiSubWindow *TForPri::findChildFrame(const QString &objectName) const
{
    for (QMdiSubWindow *w : mdi_->subWindowList())
        if (w->widget() && w->widget()->objectName() == objectName)
            return w;
    return nullptr;
}

void TForPri::openEntry(const QString &name)
{
    const MenuEntry *entry = entryNamed(name);
    if (!entry)
        return;
    switch (entry->action) {
    case Action::Exit:
        close();
        return;
    case Action::About:
        showAbout();
        return;
    case Action::OpenWindow:
        break;
    }
    if (entry->rule == Rule::LevelZero && Session::values().OperatorLevel != 0) {
        Messages::plain(QStringLiteral("Cadastro de níveis só pode ser acessado por operadores de nível zero!"));
        return;
    }
    if (*entry->module && !ModuleRights::moduleRight(4, QString::fromLatin1(entry->module)))
        return;
    if (entry->backup && ModuleRights::backupRunning())
        return;
    openChild(name);
}

void TForPri::openChild(const QString &entry)
{
    if (const auto command = commands_.value(entry)) {
        command();
        return;
    }
    const Factory factory = factories_.value(entry);
    if (!factory)
        return;
    const QString known = windowNames_.value(entry);
    if (QMdiSubWindow *frame = known.isEmpty() ? nullptr : findChildFrame(known)) {
        const MenuEntry *def = entryNamed(entry);
        if (frame == mdi_->activeSubWindow() && !(def && def->front))
            return;
        if (frame->isMinimized() || frame->isMaximized())
            frame->showNormal();
        mdi_->setActiveSubWindow(frame);
        frame->raise();
        return;
    }
    QWidget *window = factory();
    if (!window)
        return;
    windowNames_.insert(entry, window->objectName());
    QMdiSubWindow *frame = mdi_->addSubWindow(window);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    WindowPlacement::trackChild(frame, window->objectName());
    connect(frame, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, &TForPri::updateWatcher); });
    frame->show();
    window->setFocus();
    updateWatcher();
}

void TForPri::showAbout()
{
    TForSob about(this);
    about.exec();
}

void TForPri::showPhrase()
{
    TForFrase phrase(this);
    phrase.exec();
}

void TForPri::arrangeIcons()
{
    int x = 0;
    const int bottom = mdi_->viewport()->height();
    for (QMdiSubWindow *w : mdi_->subWindowList(QMdiArea::CreationOrder)) {
        if (!w->isMinimized())
            continue;
        w->move(x, bottom - w->height());
        x += w->width();
    }
}

void TForPri::closeAllChildren()
{
    QList<QMdiSubWindow *> frames = mdi_->subWindowList(QMdiArea::CreationOrder);
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
        (*it)->close();
}

void TForPri::installKeyFilter()
{
    KeyHook::install([this](QKeyEvent *event) { return mainKeyFilter(event); });
}

bool TForPri::mainKeyFilter(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape || !mdi_->subWindowList().isEmpty())
        return false;
    QWidget *active = QApplication::activeWindow();
    if (active && active != this)
        return false;
    if (!isVisible())
        return false;
    QTimer::singleShot(0, this, &QWidget::close);
    return true;
}

void TForPri::updateWatcher()
{
    if (!watching_)
        return;
    const bool children = !mdi_->subWindowList().isEmpty();
    if (QAction *jan = actions_.value(QStringLiteral("JanArq")))
        jan->setEnabled(children);
    QWidget *active = QApplication::activeWindow();
    if (!children && (!active || active == this) && !QApplication::activeModalWidget())
        installKeyFilter();
}

void TForPri::detachHooks()
{
    if (watching_) {
        disconnect(qApp, &QApplication::focusChanged, this, nullptr);
        disconnect(mdi_, &QMdiArea::subWindowActivated, this, nullptr);
    }
    watching_ = false;
    KeyHook::remember();
}

void TForPri::attachHooks()
{
    if (!watching_) {
        connect(qApp, &QApplication::focusChanged, this, [this] { updateWatcher(); });
        connect(mdi_, &QMdiArea::subWindowActivated, this, [this] { updateWatcher(); });
    }
    watching_ = true;
    KeyHook::restore([this](QKeyEvent *event) { return mainKeyFilter(event); });
}

void TForPri::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    QTimer::singleShot(0, this, [this] {
        if (isActiveWindow() || !QApplication::activeWindow())
            FormActivate();
    });
}

void TForPri::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

bool TForPri::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == mdi_->viewport() && event->type() == QEvent::Resize && isVisible())
        QTimer::singleShot(0, this, &TForPri::applyBackground);
    return QMainWindow::eventFilter(watched, event);
}

void TForPri::FormActivate()
{
    if (activating_ || !isVisible())
        return;
    activating_ = true;
    attachHooks();
    updateWatcher();
    const SessionValues &session = Session::values();
    panels_[1]->clear();
    panels_[2]->setText(session.OperatorName);
    setWindowTitle(QCoreApplication::applicationName());
    applyBackground();

    if (g_personalSetup) {
        g_personalSetup = false;
        OperatorService::Preferences own;
        if (TTabPadroes::instance() && !readSessionPreferences(&own, false))
            own = {};
        actions_.value(QStringLiteral("Fra_Arq"))->setChecked(own.phraseOfTheDay.isEmpty());
        actions_.value(QStringLiteral("Bot_Arq"))->setChecked(own.toolBar.isEmpty());
        applyToolBar();
        updateCompanyCommands();
        if (own.phraseOfTheDay.isEmpty())
            showPhrase();
        if (own.themeSounds == QLatin1String("S")) {
            const QString sound = Theme(own.theme).file(QStringLiteral("Geral"), QStringLiteral("abertura"));
            if (!sound.isEmpty())
                Sounds::play(sound);
        }
    }
    setPasswordLevelsEnabled();
    activating_ = false;
}

void TForPri::setPasswordLevelsEnabled()
{
    actions_.value(QStringLiteral("NivArq"))->setEnabled(entryEnabled(QStringLiteral("NivArq")));
}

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
    mdi_->setBackground(palette().brush(QPalette::Dark));
    OperatorService::Preferences own;
    if (!TTabPadroes::instance() || !readSessionPreferences(&own, true))
        return;
    const QBrush brush = Background::brush(Background::Look::fromOperator(own), mdi_->viewport()->size());
    if (brush.style() != Qt::NoBrush)
        mdi_->setBackground(brush);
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
    if (bot == QLatin1String("N")) {
        BarraBotoes->hide();
        return;
    }
    BarraBotoes->show();
    const bool themed = !own.theme.isEmpty() && own.themeIcons == QLatin1String("S");
    const Theme theme(own.theme);
    int image = 0;
    for (QToolButton *b : buttons_) {
        const QString file = themed && theme.exists() ? theme.file(QStringLiteral("Icones"), b->objectName().mid(1)) : QString();
        b->setIcon(file.isEmpty() ? builtInImage(image) : QIcon(file));
        ++image;
    }
    setToolBarPosition(bot);
}

void TForPri::setToolBarPosition(const QString &bot)
{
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
    BarraBotoes->setMinimumSize(0, 0);
    BarraBotoes->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (vertical)
        BarraBotoes->setFixedWidth(80);
    else
        BarraBotoes->setFixedHeight(44);
    removeToolBar(BarraBotoes);
    addToolBar(area, BarraBotoes);
    BarraBotoes->show();
}

bool TForPri::entryEnabled(const QString &name) const
{
    const MenuEntry *entry = entryNamed(name);
    if (!entry)
        return false;
    if (entry->level && levelRestricted_)
        return false;
    TTabPadroes *global = TTabPadroes::instance();
    switch (entry->rule) {
    case Rule::Always:
        return true;
    case Rule::Window:
        return windowAvailable(name);
    case Rule::Company:
        return windowAvailable(name) && !Session::values().CompanyDir.isEmpty();
    case Rule::CepTable:
        return windowAvailable(name) && global && global->TbCep.isOpen();
    case Rule::LevelZero:
        return windowAvailable(name) && Session::values().OperatorLevel == 0;
    }
    return false;
}

void TForPri::updateCompanyCommands()
{
    if (BarraBotoes->isVisible() || !isVisible()) {
        // The company level check leaves only the buttons tagged 1 to 3.
        for (QToolButton *b : buttons_) {
            const QString entry = buttonEntry_.value(b->objectName());
            const int tag = b->property("tag").toInt();
            b->setEnabled(entryEnabled(entry) && (!levelRestricted_ || (tag >= 1 && tag <= 3)));
        }
    }
    for (const MenuEntry &entry : entries())
        if (QAction *a = actions_.value(QString::fromLatin1(entry.name)))
            a->setEnabled(entryEnabled(a->objectName()));
    actions_.value(QStringLiteral("ArqMen"))->setEnabled(true);
}

void TForPri::applyCompanyLevel()
{
    TTabPadroes *global = TTabPadroes::instance();
    const SessionValues &session = Session::values();
    levelRestricted_ = false;
    if (global && !session.CompanyDir.isEmpty()) {
        Table &companies = global->TbEmp;
        companies.setIndexFieldNames(QStringLiteral("cod_emp"));
        if (companies.locate(QStringLiteral("cod_emp"), {session.CompanyCode})
            && companies.asInt(QStringLiteral("niv_emp")) < session.OperatorLevel) {
            Messages::plain(QStringLiteral("Operador com Nível não permitido para acessar esta empresa, Selecione outra empresa!"));
            levelRestricted_ = true;
        }
    }
    updateCompanyCommands();
}

void TForPri::toggleToolBar(bool checked)
{
    QAction *bar = actions_.value(QStringLiteral("Bot_Arq"));
    if (ModuleRights::backupRunning()) {
        bar->setChecked(!checked);
        return;
    }
    const QString notFound = QStringLiteral("Operador não encontrado : ") + Session::values().OperatorName;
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

void TForPri::togglePhrase(bool checked)
{
    if (!OperatorService::updatePreferences(
            [checked](OperatorService::Preferences &p) { p.phraseOfTheDay = checked ? QString() : QStringLiteral("N"); },
            QStringLiteral("Operador não encontrado!")))
        actions_.value(QStringLiteral("Fra_Arq"))->setChecked(!checked);
}

void TForPri::playThemeSound(const QString &key)
{
    OperatorService::Preferences own;
    if (!TTabPadroes::instance() || !readSessionPreferences(&own, false) || own.themeSounds != QLatin1String("S"))
        return;
    const QString sound = Theme(own.theme).file(QStringLiteral("Geral"), key);
    if (!sound.isEmpty())
        Sounds::play(sound);
}

void TForPri::closeEvent(QCloseEvent *event)
{
    if (!exitAccepted_) {
        TForDesligar exitWindow(this);
        exitWindow.exec();
        exitChoice_ = exitWindow.choice();
        if (exitChoice_ == QLatin1String("N")) {
            event->ignore();
            return;
        }
        exitAccepted_ = true;
        playThemeSound(QStringLiteral("saida"));
        detachHooks();
        KeyHook::remove();
        AppLifetime::requestEnd(0);
        if (exitChoice_ == QLatin1String("R"))
            Seam<SystemPower>::get().restart();
        else if (exitChoice_ == QLatin1String("D"))
            Seam<SystemPower>::get().shutdown();
    }
    WindowPlacement::save(this, objectName());
    event->accept();
}
