/*
 * Builds the frameless opening window, which shows progress texts in its bottom panel while the
 * program starts and then a password panel for choosing an operator and typing the password. The
 * window installs itself as the progress target when it is constructed and puts the previous
 * target back when it is destroyed. Once showPasswordPanel has run, Ok hands the name and password
 * to login_. The outcome either ends the program through endProgram, keeps the panel open for
 * another try, or hides the panel, runs the integrity-check result window when the session asks
 * for it, shows the main window and closes.
 */
#include "app/UniApr.h"

#include "access/PasswordForm.h"
#include "app/AppLifetime.h"
#include "utilities/ProgramVersion.h"
#include "app/SessionMarker.h"
#include "app/UniPri.h"
#include "app/UniVerResult.h"
#include "core/OperatorService.h"
#include "core/Messages.h"
#include "core/Session.h"
#include "core/UniTabPadroes.h"
#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TForApr::TForApr(TForPri *mainWindow)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), main_(mainWindow),
      previousProgress_(Seam<ProgressTarget>::install(this))
{
    setObjectName(QStringLiteral("ForApr"));
    // The window deletes itself once a close is accepted, so the destructor's hook release and
    // progress restore run when the login ends.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QCoreApplication::applicationName());
    // The fixed size matches the fixed coordinates that paintEvent draws at.
    setFixedSize(520, 330);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch pushes the version, the password panel and the bar to the bottom, which leaves
    // the top free for the painted picture.
    layout->addStretch();

    Lb_Versao = new QLabel(QStringLiteral("Versão ") + ProgramVersion::current(), this);
    Lb_Versao->setObjectName(QStringLiteral("Lb_Versao"));
    Lb_Versao->setStyleSheet(QStringLiteral("color: #000080; font-weight: bold;"));
    auto *versionRow = new QHBoxLayout;
    versionRow->setContentsMargins(16, 0, 16, 4);
    versionRow->addStretch();
    versionRow->addWidget(Lb_Versao);
    layout->addLayout(versionRow);

    Barra_Senha = new QFrame(this);
    Barra_Senha->setObjectName(QStringLiteral("Barra_Senha"));
    Barra_Senha->setFrameShape(QFrame::StyledPanel);
    Barra_Senha->setAutoFillBackground(true);
    auto *grid = new QGridLayout(Barra_Senha);
    Ed_Nome = new QComboBox(Barra_Senha);
    Ed_Nome->setObjectName(QStringLiteral("Ed_Nome"));
    Ed_Nome->setEditable(false);
    Ed_Senha = PasswordForm::passwordBox(Barra_Senha, QStringLiteral("Ed_Senha"));
    BtSen1 = new QPushButton(QStringLiteral("&Ok"), Barra_Senha);
    BtSen1->setObjectName(QStringLiteral("BtSen1"));
    BtSen2 = new QPushButton(QStringLiteral("&Cancela"), Barra_Senha);
    BtSen2->setObjectName(QStringLiteral("BtSen2"));
    // The buttons are not defaults because Enter is routed by eventFilter: in the name box it
    // moves to the password, and in the password box it presses Ok.
    for (QPushButton *b : {BtSen1, BtSen2})
        b->setAutoDefault(false);
    grid->addWidget(new QLabel(QStringLiteral("Operador:"), Barra_Senha), 0, 0);
    grid->addWidget(Ed_Nome, 0, 1);
    grid->addWidget(BtSen1, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Senha:"), Barra_Senha), 1, 0);
    grid->addWidget(Ed_Senha, 1, 1);
    grid->addWidget(BtSen2, 1, 2);
    grid->setColumnStretch(1, 1);
    // The panel stays hidden until showPasswordPanel runs, and both button handlers return at once
    // while it is hidden.
    Barra_Senha->hide();
    layout->addWidget(Barra_Senha);

    Barra = new QLabel(this);
    Barra->setObjectName(QStringLiteral("Barra"));
    Barra->setFrameShape(QFrame::Panel);
    Barra->setFrameShadow(QFrame::Sunken);
    Barra->setAutoFillBackground(true);
    Barra->setMinimumHeight(22);
    Barra->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(Barra);

    connect(BtSen1, &QPushButton::clicked, this, &TForApr::BtSen1Click);
    connect(BtSen2, &QPushButton::clicked, this, &TForApr::BtSen2Click);
    // One filter serves all three widgets, which gives Esc, Enter and Up their meaning and makes a
    // click on the empty bar go to the password.
    for (QWidget *w : {static_cast<QWidget *>(Ed_Nome), static_cast<QWidget *>(Ed_Senha), static_cast<QWidget *>(Barra)})
        w->installEventFilter(this);

    // Centres the window on the primary screen: a 1920x1080 screen has centre (959,539) and the
    // window's rect has centre (259,164), so the window moves to (700,375).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

TForApr::~TForApr()
{
    // The hook is released here as well as in closeEvent, so the F-key filter does not outlive the
    // window.
    hook_.release();
    Seam<ProgressTarget>::install(previousProgress_);
}

void TForApr::showProgress(const QString &text)
{
    Barra->setText(text);
    // repaint() draws at once, so a text set during long start-up work shows before control
    // returns to the event loop.
    Barra->repaint();
}

void TForApr::showPasswordPanel()
{
    Barra_Senha->show();
    Barra_Senha->raise();
    // Both boxes are cleared first, so calling this again does not append the operators a second
    // time.
    Ed_Nome->clear();
    Ed_Senha->clear();
    // Without the global table the panel is shown with an empty operator list.
    if (!TTabPadroes::instance())
        return;
    const OperatorService::OperatorList list = OperatorService::operatorList(true);
    Ed_Nome->addItems(list.names);
    Ed_Nome->setCurrentIndex(list.selected);
    // Focus is only taken when the window is already on screen.
    if (Ed_Senha->isVisible())
        Ed_Senha->setFocus();
}

void TForApr::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs from navy at the top-right corner to white at the bottom-left.
    QLinearGradient fill(width(), 0, 0, height());
    fill.setColorAt(0, QColor(0, 0, 128));
    fill.setColorAt(1, Qt::white);
    p.fillRect(rect(), fill);

    // The program's picture: an envelope with an address label.
    const QRectF envelope(36, 40, 150, 96);
    p.setPen(QPen(QColor(0, 0, 90), 3));
    p.setBrush(QColor(255, 250, 235));
    p.drawRoundedRect(envelope, 6, 6);
    QPainterPath flap;
    flap.moveTo(envelope.topLeft());
    // The flap's point lies at the envelope's middle, 52 px below its top edge, which draws the V
    // of the closed flap.
    flap.lineTo(envelope.center().x(), envelope.top() + 52);
    flap.lineTo(envelope.topRight());
    p.drawPath(flap);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 128));
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(envelope.left() + 40, envelope.top() + 66 + i * 8, 70 - i * 14, 4));

    QFont title = font();
    title.setPointSize(30);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(0, 0, 128));
    p.drawText(QRectF(200, 48, width() - 210, 60), Qt::AlignLeft | Qt::AlignVCenter, QCoreApplication::applicationName());
    QFont subtitle = font();
    subtitle.setPointSize(11);
    p.setFont(subtitle);
    p.drawText(QRectF(204, 104, width() - 210, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Mala direta e etiquetas"));
}

void TForApr::installKeyFilter()
{
    // The filter returns true for F1 to F12, using Qt's consecutive key codes for that range.
    hook_.install([](QKeyEvent *key) { return key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F12; });
}

void TForApr::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The filter is installed again on every show and activation, so it comes back after another
    // window has installed its own.
    installKeyFilter();
    if (!shownOnce_) {
        shownOnce_ = true;
        // Attempts are reset only on the first show, so a hide and show does not restart the count
        // that leads to TooManyFailures.
        login_.resetAttempts();
    }
}

void TForApr::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        installKeyFilter();
}

void TForApr::closeEvent(QCloseEvent *event)
{
    // A close is refused while the bar holds a text (spaces alone count as empty). endProgram and
    // the login path clear the bar first, so their close() passes.
    if (!Barra->text().trimmed().isEmpty()) {
        event->ignore();
        return;
    }
    hook_.release();
    // The main window takes key handling back when the login window goes.
    if (main_)
        main_->installKeyFilter();
    event->accept();
}

bool TForApr::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Barra && event->type() == QEvent::MouseButtonPress) {
        // isVisibleTo is used rather than isVisible, so the panel's own hidden state decides, not
        // whether the window is on screen yet.
        if (Barra->text().isEmpty() && Barra_Senha->isVisibleTo(this)) {
            Barra_Senha->raise();
            Ed_Senha->setFocus();
        }
        return false;
    }
    if (watched == Ed_Senha && event->type() == QEvent::FocusIn) {
        // The password field is emptied on every focus-in, so returning to it by Enter from the
        // name box always starts empty.
        Ed_Senha->clear();
        return false;
    }
    // Mouse and focus events that were not handled above pass through untouched.
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Escape) {
        // Esc in any watched widget acts as Cancel and is consumed. While the panel is hidden,
        // BtSen2Click returns without doing anything.
        BtSen2->click();
        return true;
    }
    if (watched == Ed_Nome && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        Ed_Senha->setFocus();
        return true;
    }
    if (watched == Ed_Senha && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        BtSen1->click();
        return true;
    }
    if (watched == Ed_Senha && key == Qt::Key_Up) {
        Ed_Nome->setFocus();
        return true;
    }
    return false;
}

void TForApr::endProgram(int exitCode)
{
    // The bar is cleared first because closeEvent refuses to close while the bar shows text.
    showProgress(QString());
    AppLifetime::requestEnd(exitCode);
    close();
}

void TForApr::BtSen1Click()
{
    // Clicks and Enter are ignored while the panel is hidden.
    if (!Barra_Senha->isVisible())
        return;
    // A refusal ends the program with exit code 1, and too many failures end it with code 0.
    switch (login_.accept(Ed_Nome->currentText(), Ed_Senha->text())) {
    case Login::Outcome::Refused:
        endProgram(1);
        return;
    case Login::Outcome::TooManyFailures:
        endProgram(0);
        return;
    case Login::Outcome::WrongPassword:
        Ed_Senha->clear();
        Ed_Senha->setFocus();
        return;
    // The password is cleared and focus goes back to the name box so another operator can be
    // picked.
    case Login::Outcome::AlreadyLoggedIn:
        Ed_Senha->clear();
        Ed_Nome->setFocus();
        return;
    // Nothing changes here, and the panel stays open.
    case Login::Outcome::CompanyFailed:
        return;
    case Login::Outcome::Entered:
        break;
    }
    Barra_Senha->hide();
    SessionValues &session = Session::values();
    // TForLiberar sets this value: 1 means check and enter, 2 means check and leave, 0 means no
    // check. Mode 2 ends the program after the result window. Mode 1 is reset to 0 so the check
    // does not run a second time.
    if (session.IntegrityCheckMode != 0) {
        auto *result = new TForVerResult(this);
        result->exec();
        if (session.IntegrityCheckMode == 2) {
            endProgram(0);
            return;
        }
        session.IntegrityCheckMode = 0;
    }
    if (TTabPadroes *global = TTabPadroes::instance())
        global->TbOpr.flush();
    // The bar is emptied so that the close() below is accepted.
    showProgress(QString());
    if (main_) {
        // The company level check runs only after the main window is shown.
        WindowPlacement::showMainWindow(main_, main_->objectName());
        main_->applyCompanyLevel();
    }
    close();
}

void TForApr::BtSen2Click()
{
    if (!Barra_Senha->isVisible())
        return;
    SessionValues &session = Session::values();
    if (session.IntegrityCheckMode != 0
        && Messages::show(MsgIcon::Warning, MsgButtons::YesNo,
                          QStringLiteral("VERIFICAÇÃO DE INTEGRIDADE INCOMPLETA\r\n"
                                         "Se você abandonar o sistema neste momento, a verificação de \r\n"
                                         "integridade não terá sido executada em sua empresa de trabalho.\r\n"
                                         "Deseja realmente sair do sistema?"))
               != MsgAnswer::Yes)
        return;
    showProgress(QString());
    // The marker is kept while a check is pending, so the next start still sees an unfinished
    // session.
    if (session.IntegrityCheckMode == 0)
        SessionMarker::remove();
    endProgram(0);
}
