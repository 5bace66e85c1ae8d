/*
 * Implements the main multiple-document window. It records itself in g_main and installs itself as
 * the progress target. A menu entry goes through openEntry, which checks the level, module and
 * backup rules, to openChild, which runs a registered command or creates or reuses a child window
 * from a factory. attachHooks connects focus changes and child activation to updateWatcher.
 * updateWatcher enables the window menu and installs the main key filter only when no child is
 * open and no other window is active; that filter closes the main window on Esc. Closing goes
 * through the exit window, and the first activation with g_personalSetup set applies the
 * operator's preferences.
 */
#include "app/UniPri.h"

#include "app/AppLifetime.h"
#include "app/MainMenu.h"
#include "app/UniDesligar.h"
#include "core/Messages.h"
#include "core/ModuleRights.h"
#include "core/Session.h"
#include "core/SessionEvents.h"
#include "core/SoundPlayer.h"
#include "core/SystemPower.h"
#include "core/UniTabPadroes.h"
#include "ui/Theme.h"
#include "ui/WindowPlacement.h"
#include "utilities_ui/UniFrase.h"
#include "utilities_ui/Unisob.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

using namespace MainMenu;

namespace {

// g_main is set by the constructor and cleared by the destructor only while it still points at
// that window.
TForPri *g_main = nullptr;
// The flag is set on construction and cleared by the first FormActivate, so the personal set-up
// runs once unless setPersonalSetupPending sets it again.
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
    // The viewport is watched for resizes so the background can be redrawn.
    mdi_->viewport()->installEventFilter(this);
    // A child larger than the area is scrolled to, never a reason to grow
    // this window past the screen.
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdi_);

    auto *bar = statusBar();
    bar->setObjectName(QStringLiteral("Barra"));
    // The width falls back to 800 without a screen. On a 1920-wide screen the panels get 576 and
    // 960 px, and the third panel takes what is left.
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
        // An empty company text shows kNoCompany again.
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
    // Checking first keeps a newer main window registered.
    if (g_main == this)
        g_main = nullptr;
}

TForPri *TForPri::instance() { return g_main; }

void TForPri::setPersonalSetupPending(bool pending) { g_personalSetup = pending; }

void TForPri::registerWindow(const QString &entry, const Factory &factory)
{
    factories_.insert(entry, factory);
    // Each registration re-runs the enabling, so entries registered after construction become
    // usable.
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
    // An empty module string skips the module-rights check.
    if (*entry->module && !ModuleRights::moduleRight(4, QString::fromLatin1(entry->module)))
        return;
    if (entry->backup && ModuleRights::backupRunning())
        return;
    openChild(name);
}

void TForPri::openChild(const QString &entry)
{
    // A command takes precedence over a factory registered under the same entry.
    if (const auto command = commands_.value(entry)) {
        command();
        return;
    }
    const Factory factory = factories_.value(entry);
    if (!factory)
        return;
    // The name is empty on the first open of an entry, so a new window is made.
    const QString known = windowNames_.value(entry);
    if (QMdiSubWindow *frame = known.isEmpty() ? nullptr : findChildFrame(known)) {
        const MenuEntry *def = entryNamed(entry);
        // An already active window whose entry is not marked front is left as it is.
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
    // The object name is recorded so a later open, including through another entry with the same
    // window class, finds this window.
    windowNames_.insert(entry, window->objectName());
    QMdiSubWindow *frame = mdi_->addSubWindow(window);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    WindowPlacement::trackChild(frame, window->objectName());
    // updateWatcher is deferred to a later event-loop pass, after the frame's destruction has
    // finished.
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
    // Minimized frames are lined up along the bottom in creation order: widths of 160 place them
    // at x 0, 160 and 320.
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
    // Frames close newest first. A child may refuse its close and stay open.
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
        (*it)->close();
}

void TForPri::installKeyFilter()
{
    KeyHook::install([this](QKeyEvent *event) { return mainKeyFilter(event); });
}

bool TForPri::mainKeyFilter(QKeyEvent *event)
{
    // Esc is only taken when no child window is open.
    if (event->key() != Qt::Key_Escape || !mdi_->subWindowList().isEmpty())
        return false;
    QWidget *active = QApplication::activeWindow();
    // Another active window, such as a dialog, keeps its own Esc.
    if (active && active != this)
        return false;
    if (!isVisible())
        return false;
    // The close is deferred out of key handling. closeEvent then opens the exit window.
    QTimer::singleShot(0, this, &QWidget::close);
    return true;
}

void TForPri::updateWatcher()
{
    // updateWatcher does nothing before attachHooks or after detachHooks.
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
        // The watching_ guard keeps repeated attachHooks calls from connecting the signals twice.
        connect(qApp, &QApplication::focusChanged, this, [this] { updateWatcher(); });
        connect(mdi_, &QMdiArea::subWindowActivated, this, [this] { updateWatcher(); });
    }
    watching_ = true;
    KeyHook::restore([this](QKeyEvent *event) { return mainKeyFilter(event); });
}

void TForPri::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Deferred so the activation state is settled: the method runs only if this window is active
    // or no window is.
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
    // activating_ stops re-entry, such as the ActivationChange that arrives when the phrase dialog
    // started below closes.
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
        // When the global table exists but the preferences cannot be read, the defaults are used.
        // Empty fields check both actions and show the phrase.
        if (TTabPadroes::instance() && !readSessionPreferences(&own, false))
            own = {};
        actions_.value(QStringLiteral("Fra_Arq"))->setChecked(own.phraseOfTheDay.isEmpty());
        actions_.value(QStringLiteral("Bot_Arq"))->setChecked(own.toolBar.isEmpty());
        applyToolBar();
        updateCompanyCommands();
        if (own.phraseOfTheDay.isEmpty())
            showPhrase();
        // The opening sound plays only when the theme sounds are "S" and the theme has the file.
        if (own.themeSounds == QLatin1String("S")) {
            const QString sound = Theme(own.theme).file(QStringLiteral("Geral"), QStringLiteral("abertura"));
            if (!sound.isEmpty())
                Sounds::play(sound);
        }
    }
    setPasswordLevelsEnabled();
    activating_ = false;
}

void TForPri::closeEvent(QCloseEvent *event)
{
    // After one accepted close, further close requests skip the exit window.
    if (!exitAccepted_) {
        TForDesligar exitWindow(this);
        exitWindow.exec();
        exitChoice_ = exitWindow.choice();
        // "N" is the exit window's choice when it was not confirmed, so the main window stays
        // open.
        if (exitChoice_ == QLatin1String("N")) {
            event->ignore();
            return;
        }
        exitAccepted_ = true;
        playThemeSound(QStringLiteral("saida"));
        // Key handling is removed before the end is requested and before any restart or shutdown.
        detachHooks();
        KeyHook::remove();
        AppLifetime::requestEnd(0);
        if (exitChoice_ == QLatin1String("R"))
            Seam<SystemPower>::get().restart();
        else if (exitChoice_ == QLatin1String("D"))
            Seam<SystemPower>::get().shutdown();
    }
    // Window placements are saved on every accepted close, including the later ones that skip the
    // exit window.
    WindowPlacement::saveChildren(mdi_);
    WindowPlacement::save(this, objectName());
    event->accept();
}
