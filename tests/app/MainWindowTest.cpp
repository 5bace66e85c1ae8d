/*
 * Exercises the main window after login: the version text, the tool bar and its stored setting,
 * and which commands the working company and operator level enable. It also covers theme icons and
 * sounds, the key hooks, the MDI child windows and how Esc moves between them, the exit dialog
 * with its power choices, the phrase of the day, the locking setting and the background brush.
 * Sound and power calls go to recording objects, and modal dialogs are answered by
 * ModalDriver::when callbacks registered before the action that opens them. Stored settings are
 * read back by opening TbOpr with a separate Table.
 */
#include "AppFixture.h"

#include "access/UniPer.h"
#include "app/AppLifetime.h"
#include "ui/Background.h"
#include "app/UniDesligar.h"
#include "app/UniPri.h"
#include "app/UniTrava.h"
#include "companies_ui/UniEmp.h"
#include "ui/KeyHook.h"
#include "core/Session.h"
#include "core/UniTabPadroes.h"
#include "core/WorkingCompany.h"
#include "core/SoundPlayer.h"
#include "core/SystemPower.h"
#include "storage/Table.h"
#include "testsupport/TestMain.h"
#include "utilities/ProgramVersion.h"
#include "utilities_ui/UniFrase.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

// Records each sound file it is asked for instead of playing it. The ScopedSeam member is
// constructed with this object, and the theme test builds one before the login so that the opening
// sound is caught.
class RecordingSounds : public SoundPlayer
{
public:
    RecordingSounds() : seam_(*this) {}
    void play(const QString &file) override { played << file; }
    QStringList played;

private:
    // Declared after played, so the list already exists when the seam is built with *this.
    ScopedSeam<SoundPlayer> seam_;
};

// Records restart and shutdown requests and returns true for both, so the exit test can check
// which power call followed the chosen option.
class RecordingPower : public SystemPower
{
public:
    RecordingPower() : seam_(*this) {}
    bool restart() override { calls << QStringLiteral("restart"); return true; }
    bool shutdown() override { calls << QStringLiteral("shutdown"); return true; }
    QStringList calls;

private:
    ScopedSeam<SystemPower> seam_;
};

// An empty widget with the command name as its object name, used as the window factory so a
// command opens it instead of its real window.
QWidget *namedWindow(const QString &name)
{
    auto *w = new QWidget;
    w->setObjectName(name);
    return w;
}

// With frs_opr set to N the phrase of the day does not open at login, so no modal window
// interrupts the test. phraseOfTheDayOpensOnceWhenTheOperatorWantsIt leaves the field alone and
// does get the window.
void noPhrase(AppFixture &f) { f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("frs_opr"), QStringLiteral("N")}}); }

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void versionText_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("text");
        // The major part gets two digits and a dot, and each later part is padded to two digits
        // with no separator: 4.3.4 gives 04 then 03 and 04. A fourth part such as 456 is dropped.
        QTest::newRow("4.3.4") << QStringLiteral("4.3.4") << QStringLiteral("04.0304");
        QTest::newRow("two digits") << QStringLiteral("12.10.0") << QStringLiteral("12.1000");
        QTest::newRow("build left out") << QStringLiteral("1.2.3.456") << QStringLiteral("01.0203");
    }
    void versionText()
    {
        QFETCH(QString, version);
        QFETCH(QString, text);
        QCOMPARE(ProgramVersion::text(version), text);
    }

    void toolBarOnTheLeftAndBackToTheTop()
    {
        AppFixture f;
        // bot_opr L places the tool bar on the left, 80 pixels wide. Triggering Bot_Arq moves it
        // to the top, 44 pixels high, and clears bot_opr in the stored record instead of writing a
        // new value.
        f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("bot_opr"), QStringLiteral("L")}, {QStringLiteral("frs_opr"), QStringLiteral("N")}});
        auto entry = f.loggedIn();
        TForPri *main = entry->mainWindow();
        QTRY_COMPARE(main->toolBarArea(main->toolBar()), Qt::LeftToolBarArea);
        QCOMPARE(main->toolBar()->width(), 80);
        QAction *bar = main->action(QStringLiteral("Bot_Arq"));
        QVERIFY(!bar->isChecked());
        bar->trigger();
        QVERIFY(bar->isChecked());
        QCOMPARE(main->toolBarArea(main->toolBar()), Qt::TopToolBarArea);
        QCOMPARE(main->toolBar()->height(), 44);
        // A separate Table reopens TbOpr, so the check sees the stored record and not the window's
        // own copy.
        Table check;
        check.setDirectory(f.inst.tabelasDir());
        check.setTableName(QStringLiteral("TbOpr"));
        check.open();
        QVERIFY(check.locate(QStringLiteral("nom_opr"), {QStringLiteral("MASTER")}));
        QVERIFY(check.asString(QStringLiteral("bot_opr")).isEmpty());
    }

    void companyDependentCommands_data()
    {
        QTest::addColumn<int>("storedCompany");
        QTest::addColumn<bool>("company");
        QTest::newRow("no working company") << 0 << false;
        QTest::newRow("working company") << 1 << true;
    }
    void companyDependentCommands()
    {
        QFETCH(int, storedCompany);
        QFETCH(bool, company);
        AppFixture f;
        f.addCompany(1, QStringLiteral("EMPRESA UM"));
        // emp_opr holds the operator's stored company, and 0 means none. With none, CompanyDir
        // stays empty and the status panel says no company is selected.
        f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("emp_opr"), storedCompany}, {QStringLiteral("frs_opr"), QStringLiteral("N")}});
        auto entry = f.loggedIn();
        TForPri *main = entry->mainWindow();
        // Factories registered under these names make the matching commands open empty named
        // widgets.
        for (const char *e : {"CadMen", "EtqMen", "BacArq", "TitArq", "EmpArq", "CalcArq", "OprArq"})
            main->registerWindow(QString::fromLatin1(e), [e] { return namedWindow(QString::fromLatin1(e)); });
        QCOMPARE(Session::values().CompanyDir.isEmpty(), !company);
        QCOMPARE(main->panel(0)->text(), company ? QStringLiteral("001 - EMPRESA UM") : QStringLiteral("Nenhuma empresa selecionada"));
        // Commands and buttons that need company data follow the company, while the four buttons
        // in the next list stay enabled either way.
        for (const char *name : {"CadMen", "EtqMen", "BacArq", "TitArq"})
            QVERIFY2(main->action(QString::fromLatin1(name))->isEnabled() == company, name);
        for (const char *name : {"bForCli", "bForEtq", "bForBac"})
            QVERIFY2(main->button(QString::fromLatin1(name))->isEnabled() == company, name);
        for (const char *name : {"bForEmp", "bForCalc", "bForPer", "bForOpr"})
            QVERIFY2(main->button(QString::fromLatin1(name))->isEnabled(), name);
        QVERIFY(main->action(QStringLiteral("ArqMen"))->isEnabled());
        // Without a postal table the lookup stays disabled whatever the company.
        QVERIFY(!main->button(QStringLiteral("bForCep"))->isEnabled());
    }

    void themeGivesButtonIconsAndTheOpeningSound()
    {
        AppFixture f;
        // Theme icons and sounds are looked up in a bitmaps folder beside the executable.
        QDir().mkpath(f.inst.exeDir() + QStringLiteral("bitmaps"));
        QImage red(32, 32, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(f.inst.exeDir() + QStringLiteral("bitmaps/clientes.png")));
        QFile wave(f.inst.exeDir() + QStringLiteral("bitmaps/Abertura.wav"));
        QVERIFY(wave.open(QIODevice::WriteOnly));
        wave.close();
        const QString theme = f.inst.root() + QStringLiteral("verde.tat");
        QFile themeFile(theme);
        QVERIFY(themeFile.open(QIODevice::WriteOnly));
        // [Icones] maps ForCli to the red image and ForEtq to a file that does not exist. [Geral]
        // names an opening and a closing sound, and only the opening file is created.
        themeFile.write("[Icones]\r\nForCli=clientes.png\r\nForEtq=nao-existe.png\r\n[Geral]\r\nabertura=abertura.wav\r\nsaida=saida.wav\r\n");
        themeFile.close();
        f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("frs_opr"), QStringLiteral("N")}, {QStringLiteral("tem_opr"), theme},
                                                       {QStringLiteral("cit_opr"), QStringLiteral("S")}, {QStringLiteral("cst_opr"), QStringLiteral("S")}});
        RecordingSounds sounds;
        auto entry = f.loggedIn();
        TForPri *main = entry->mainWindow();
        QTRY_COMPARE(sounds.played.size(), 1);
        // The theme says abertura.wav and the played path ends in Abertura.wav, so the sound file
        // is found regardless of case.
        QVERIFY(sounds.played.first().endsWith(QStringLiteral("bitmaps/Abertura.wav")));
        // Samples the middle pixel of a button's icon drawn at 32x32.
        const auto centre = [&](const char *button) {
            return main->button(QString::fromLatin1(button))->icon().pixmap(32, 32).toImage().pixelColor(16, 16);
        };
        QCOMPARE(centre("bForCli"), QColor(Qt::red));
        // A missing icon file leaves the button without the red image.
        QVERIFY(centre("bForEtq") != QColor(Qt::red));
        // Without its file the closing sound stays silent.
        auto leave = ModalDriver::when<TForDesligar>([](TForDesligar *d) { d->BtOk->click(); });
        main->close();
        QVERIFY(leave->seen());
        // Still one sound, the opening one.
        QCOMPARE(sounds.played.size(), 1);
    }

    void companyAboveTheOperatorsLevelLeavesOnlyTaggedCommands()
    {
        AppFixture f;
        f.addCompany(1, QStringLiteral("RESTRITA"), 1);
        f.addOperator(2, QStringLiteral("JOSE"), QStringLiteral("JJ"), 5);
        f.setOperatorFields(QStringLiteral("JOSE"), {{QStringLiteral("emp_opr"), 1}});
        // Started without logging in, so the factories below are registered before the login runs.
        auto entry = f.start();
        TForPri *main = entry->mainWindow();
        for (const char *e : {"CadMen", "EmpArq", "CalcArq"})
            main->registerWindow(QString::fromLatin1(e), [e] { return namedWindow(QString::fromLatin1(e)); });
        AppFixture::login(*entry, QStringLiteral("JOSE"), QStringLiteral("JJ"));
        QVERIFY(main->isVisible());
        // The login warns about the level and still shows the main window. Afterwards only ArqMen,
        // bForEmp and bForCalc among the checked commands stay enabled.
        QVERIFY(f.messages.texts().contains(QStringLiteral("Operador com Nível não permitido para acessar esta empresa, Selecione outra empresa!")));
        QVERIFY(!main->action(QStringLiteral("CadMen"))->isEnabled());
        QVERIFY(main->action(QStringLiteral("ArqMen"))->isEnabled());
        QVERIFY(main->button(QStringLiteral("bForEmp"))->isEnabled());
        QVERIFY(main->button(QStringLiteral("bForCalc"))->isEnabled());
        QVERIFY(!main->button(QStringLiteral("bForCli"))->isEnabled());
        QVERIFY(!main->button(QStringLiteral("bForPer"))->isEnabled());
    }

    // Selecting a company the operator may work on lifts the restriction the
    // login put on; working again on one above his level brings it back.
    void levelRestrictionFollowsTheWorkingCompany()
    {
        AppFixture f;
        f.addCompany(1, QStringLiteral("RESTRITA"), 1);
        f.addCompany(2, QStringLiteral("ABERTA"), 9);
        f.addOperator(2, QStringLiteral("JOSE"), QStringLiteral("JJ"), 5);
        f.setOperatorFields(QStringLiteral("JOSE"), {{QStringLiteral("emp_opr"), 1}, {QStringLiteral("frs_opr"), QStringLiteral("N")}});
        f.addLevel(5, QStringLiteral("CAD_EMP"), QStringLiteral("SSSS"));
        auto entry = f.start();
        TForPri *main = entry->mainWindow();
        AppFixture::login(*entry, QStringLiteral("JOSE"), QStringLiteral("JJ"));
        QVERIFY(main->isVisible());
        // Enabled states, in order, of CadMen, EtqMen, bForCli and bForEtq.
        const auto companyCommands = [main] {
            QList<bool> on;
            for (const char *entry : {"CadMen", "EtqMen"})
                on << main->action(QString::fromLatin1(entry))->isEnabled();
            for (const char *button : {"bForCli", "bForEtq"})
                on << main->button(QString::fromLatin1(button))->isEnabled();
            return on;
        };
        QCOMPARE(companyCommands(), QList<bool>(4, false));

        main->action(QStringLiteral("EmpArq"))->trigger();
        QMdiSubWindow *frame = main->area()->activeSubWindow();
        auto *companies = frame ? qobject_cast<TForEmp *>(frame->widget()) : nullptr;
        QVERIFY(companies);
        // The register acts on TbEmp's current record, so company 2 is located before BtEmp4 is
        // pressed.
        QVERIFY(TTabPadroes::instance()->TbEmp.locate(QStringLiteral("cod_emp"), {2}));
        companies->button(QStringLiteral("BtEmp4"))->click();
        QCOMPARE(Session::values().CompanyCode, 2);
        QCOMPARE(companyCommands(), QList<bool>(4, true));

        // Moving TbEmp back to company 1 and selecting it through WorkingCompany, not through the
        // register, brings the restriction back.
        QVERIFY(TTabPadroes::instance()->TbEmp.locate(QStringLiteral("cod_emp"), {1}));
        QVERIFY(WorkingCompany::SelectCurrentCompany());
        QCOMPARE(companyCommands(), QList<bool>(4, false));
    }

    void hidingTheToolBarIsStored()
    {
        AppFixture f;
        noPhrase(f);
        auto entry = f.loggedIn();
        TForPri *main = entry->mainWindow();
        QAction *bar = main->action(QStringLiteral("Bot_Arq"));
        QVERIFY(bar->isChecked());
        // With the bar shown, Bot_Arq hides it and writes N to bot_opr.
        bar->trigger();
        QVERIFY(!main->toolBar()->isVisible());
        Table check;
        check.setDirectory(f.inst.tabelasDir());
        check.setTableName(QStringLiteral("TbOpr"));
        check.open();
        QVERIFY(check.locate(QStringLiteral("nom_opr"), {QStringLiteral("MASTER")}));
        QCOMPARE(check.asString(QStringLiteral("bot_opr")), QStringLiteral("N"));

        QAction *phrase = main->action(QStringLiteral("Fra_Arq"));
        QVERIFY(!phrase->isChecked());
        // Fra_Arq toggles frs_opr between empty and N, and refresh rereads the record after each
        // change.
        phrase->trigger();
        check.refresh();
        QVERIFY(check.asString(QStringLiteral("frs_opr")).isEmpty());
        phrase->trigger();
        check.refresh();
        QCOMPARE(check.asString(QStringLiteral("frs_opr")), QStringLiteral("N"));
    }

    void hooksLentToOutsideCode()
    {
        AppFixture f;
        noPhrase(f);
        auto entry = f.loggedIn();
        TForPri *main = entry->mainWindow();
        QVERIFY(KeyHook::active());
        // detachHooks turns KeyHook off, so Esc on the main window opens no exit dialog.
        // attachHooks turns it back on, and the next Esc opens the dialog.
        main->detachHooks();
        QVERIFY(!KeyHook::active());
        int dialogs = 0;
        auto driver = ModalDriver::when<TForDesligar>([&](TForDesligar *d) {
            ++dialogs;
            d->BtCancelar->click();
        });
        QTest::keyClick(main, Qt::Key_Escape);
        // The wait gives a queued dialog time to appear before zero is asserted.
        QTest::qWait(50);
        QCOMPARE(dialogs, 0);
        main->attachHooks();
        QTest::keyClick(main, Qt::Key_Escape);
        QTRY_COMPARE(dialogs, 1);
    }

    void companiesEntryOpensOneCompanyRegister()
    {
        AppFixture f;
        noPhrase(f);
        auto entry = f.loggedIn();
        TForPri *main = entry->mainWindow();
        QVERIFY(main->action(QStringLiteral("EmpArq"))->isEnabled());
        main->action(QStringLiteral("EmpArq"))->trigger();
        main->action(QStringLiteral("EmpArq"))->trigger();
        // Two triggers leave one subwindow, so the second request does not open a second register.
        QCOMPARE(main->area()->subWindowList().size(), 1);
        QVERIFY(qobject_cast<TForEmp *>(main->area()->subWindowList().first()->widget()));
    }

    // Windows closed out of the order they were opened in: each takes its own
    // keys away only, and the register keeps its keys once the calendar goes.
    void windowsClosedOutOfOrderKeepTheirKeys()
    {
        AppFixture f;
        noPhrase(f);
        auto entry = f.loggedIn();
        TForPri *main = entry->mainWindow();
        // Shown so that activation and focus work for the key clicks below.
        main->show();
        // Triggers the command and returns the subwindow it made active.
        const auto frameOf = [main](const char *action) {
            main->action(QString::fromLatin1(action))->trigger();
            return main->area()->activeSubWindow();
        };
        QMdiSubWindow *calendar = frameOf("Cld_Arq");
        QMdiSubWindow *reg = frameOf("EmpArq");
        QVERIFY(qobject_cast<TForEmp *>(reg->widget()));
        calendar->close();
        QTRY_COMPARE(main->area()->subWindowList().size(), 1);
        main->area()->setActiveSubWindow(reg);
        // Esc goes to the focused widget inside the register, as a user's key would.
        QWidget *inside = QApplication::focusWidget();
        QVERIFY(inside && reg->isAncestorOf(inside));
        QTest::keyClick(inside, Qt::Key_Escape);
        QTRY_VERIFY(main->area()->subWindowList().isEmpty());

        calendar = frameOf("Cld_Arq");
        reg = frameOf("EmpArq");
        // Second round with three windows, the two older ones closed while the locking window
        // stays in front.
        QMdiSubWindow *locking = frameOf("Trv_con");
        calendar->close();
        reg->close();
        QTRY_COMPARE(main->area()->subWindowList().size(), 1);
        // The calendar's Esc would close the window in front.
        QTest::keyClick(locking->widget(), Qt::Key_Escape);
        // After a short wait the locking window must still be the only subwindow.
        QTest::qWait(20);
        QCOMPARE(main->area()->subWindowList().size(), 1);
    }

    void escapeWithoutChildrenAsksToLeaveAndCancelKeepsTheSession()
    {
        AppFixture f;
        noPhrase(f);
        auto entry = f.loggedIn();
        TForPri *main = entry->mainWindow();
        // JanArq is enabled only while at least one child window is open.
        QVERIFY(!main->action(QStringLiteral("JanArq"))->isEnabled());
        main->action(QStringLiteral("Cld_Arq"))->trigger();
        QCOMPARE(main->area()->subWindowList().size(), 1);
        QVERIFY(main->action(QStringLiteral("JanArq"))->isEnabled());
        int dialogs = 0;
        auto unexpected = ModalDriver::when<TForDesligar>([&](TForDesligar *d) {
            ++dialogs;
            d->BtCancelar->click();
        });
        // With a child open Esc belongs to the child: the calendar closes.
        QTest::keyClick(main->area()->subWindowList().first()->widget(), Qt::Key_Escape);
        QTRY_VERIFY(main->area()->subWindowList().isEmpty());
        QTest::qWait(50);
        QCOMPARE(dialogs, 0);
        // Removes the handler that fails the test, so the next Esc is answered by cancel.
        unexpected.reset();

        auto cancel = ModalDriver::when<TForDesligar>([&](TForDesligar *d) {
            ++dialogs;
            // Esc on the first option cancels the dialog.
            QTest::keyClick(d->Rd_Desligar->button(0), Qt::Key_Escape);
        });
        QTest::keyClick(main, Qt::Key_Escape);
        QTRY_VERIFY(cancel->seen());
        QCOMPARE(dialogs, 1);
        QVERIFY(main->isVisible());
        // After a cancel, exitChoice is N, and the presence record and the marker both remain.
        QCOMPARE(main->exitChoice(), QStringLiteral("N"));
        QVERIFY(f.presenceExists(1));
        QVERIFY(QFile::exists(f.markerPath()));
        QVERIFY(!AppLifetime::endRequested());
    }

    void confirmedExitLogsOutAndRemovesTheMarker_data()
    {
        QTest::addColumn<int>("downs");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QStringList>("power");
        // downs is the number of Down presses from the first option. S leaves, R leaves with a
        // restart call, and D leaves with a shutdown call.
        QTest::newRow("leave") << 0 << QStringLiteral("S") << QStringList();
        QTest::newRow("restart") << 1 << QStringLiteral("R") << QStringList{QStringLiteral("restart")};
        QTest::newRow("shut down") << 2 << QStringLiteral("D") << QStringList{QStringLiteral("shutdown")};
    }
    void confirmedExitLogsOutAndRemovesTheMarker()
    {
        QFETCH(int, downs);
        QFETCH(QString, choice);
        QFETCH(QStringList, power);
        AppFixture f;
        noPhrase(f);
        RecordingPower recorded;
        auto entry = f.loggedIn();
        TForPri *main = entry->mainWindow();
        QVERIFY(f.presenceExists(1));
        bool loggedOutFirst = false;
        auto driver = ModalDriver::when<TForDesligar>([&](TForDesligar *d) {
            // Arrow keys move between the choices only in the active window;
            // on a loaded machine the dialog may not be active yet.
            d->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(d));
            for (int i = 0; i < downs; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            // Tab acts as "&Ok" here.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // True only if the presence record is gone before any power call, checked inside the
            // callback right after Tab.
            loggedOutFirst = !f.presenceExists(1) && recorded.calls.isEmpty();
        });
        main->action(QStringLiteral("Sair1"))->trigger();
        QVERIFY(driver->seen());
        QCOMPARE(main->exitChoice(), choice);
        QVERIFY(loggedOutFirst);
        QVERIFY(!f.presenceExists(1));
        QVERIFY(!QFile::exists(f.markerPath()));
        QVERIFY(AppLifetime::endRequested());
        QCOMPARE(recorded.calls, power);
        QVERIFY(!main->isVisible());
    }

    void phraseOfTheDayOpensOnceWhenTheOperatorWantsIt()
    {
        AppFixture f;
        int shown = 0;
        auto driver = ModalDriver::when<TForFrase>([&](TForFrase *w) {
            ++shown;
            w->Bot_Sair->click();
        });
        // frs_opr is not set to N here, so the phrase window opens at login, and the driver closes
        // it with Bot_Sair.
        auto entry = f.loggedIn();
        QTRY_VERIFY(driver->seen());
        TForPri *main = entry->mainWindow();
        QVERIFY(main->action(QStringLiteral("Fra_Arq"))->isChecked());
        // A later activation must not open the phrase again; the wait gives a second window time
        // to appear.
        main->FormActivate();
        QTest::qWait(50);
        QCOMPARE(shown, 1);
    }

    void lockingWindowWritesTheSetting()
    {
        AppFixture f;
        noPhrase(f);
        auto entry = f.loggedIn();
        TForPri *main = entry->mainWindow();
        main->action(QStringLiteral("Trv_con"))->trigger();
        auto *trava = qobject_cast<TForTrava *>(main->area()->subWindowList().first()->widget());
        QVERIFY(trava);
        QVERIFY(!trava->Cb_Travamento->isChecked());
        // A second request brings the same window forward.
        main->action(QStringLiteral("Trv_con"))->trigger();
        QCOMPARE(main->area()->subWindowList().size(), 1);
        // Confirming sets LockingActive, writes TRAVAMENTO=ATIVO and a LOCAL= line to the
        // configuration, and closes the window.
        trava->Cb_Travamento->setChecked(true);
        trava->BtOk->click();
        QVERIFY(Session::values().LockingActive);
        QVERIFY(f.inst.readConfig().contains("TRAVAMENTO=ATIVO"));
        QVERIFY(f.inst.readConfig().contains("LOCAL="));
        QTRY_VERIFY(main->area()->subWindowList().isEmpty());
    }

    void background_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("image");
        QTest::addColumn<int>("brushStyle");
        QTest::addColumn<QColor>("topLeft");
        // Rows pair look settings with the expected brush style and top-left colour. Transparente,
        // a missing image or an empty kind give no brush, an unknown pattern falls back to solid
        // blue, and a gradient starts blue unless it runs from the bottom right, where it starts
        // black.
        QTest::newRow("solid default") << QStringLiteral("Cor sólida") << QString() << QString() << int(Qt::SolidPattern) << QColor(0, 0, 255);
        QTest::newRow("solid transparent") << QStringLiteral("Cor sólida") << QStringLiteral("Transparente") << QString() << int(Qt::NoBrush) << QColor();
        QTest::newRow("unknown pattern") << QStringLiteral("Cor sólida") << QStringLiteral("Xadrez") << QString() << int(Qt::SolidPattern) << QColor(0, 0, 255);
        QTest::newRow("gradient vertical") << QStringLiteral("Degradê") << QString() << QString() << int(Qt::TexturePattern) << QColor(0, 0, 255);
        QTest::newRow("gradient from bottom right") << QStringLiteral("Degradê") << QStringLiteral("Inferior Direito") << QString()
                                                    << int(Qt::TexturePattern) << QColor(0, 0, 0);
        QTest::newRow("missing image") << QStringLiteral("Imagem") << QString() << QStringLiteral("/nao/existe.png") << int(Qt::NoBrush) << QColor();
        QTest::newRow("none") << QString() << QString() << QString() << int(Qt::NoBrush) << QColor();
    }
    void background()
    {
        QFETCH(QString, kind);
        QFETCH(QString, style);
        QFETCH(QString, image);
        QFETCH(int, brushStyle);
        QFETCH(QColor, topLeft);
        Background::Look look;
        look.tpf = kind;
        look.esl = look.esd = style;
        look.ima = image;
        // Gradients and images are painted to this size, 64x48.
        const QBrush brush = Background::brush(look, QSize(64, 48));
        QCOMPARE(int(brush.style()), brushStyle);
        if (brush.style() == Qt::SolidPattern)
            QCOMPARE(brush.color(), topLeft);
        if (brush.style() == Qt::TexturePattern) {
            const QImage picture = brush.textureImage();
            QCOMPARE(picture.size(), QSize(64, 48));
            const QColor corner = picture.pixelColor(0, 0);
            // The first pixel is sampled at its centre, a step into the gradient.
            QVERIFY(qAbs(corner.red() - topLeft.red()) + qAbs(corner.green() - topLeft.green()) + qAbs(corner.blue() - topLeft.blue()) <= 8);
        }
    }

    void hatchPatternsAndPictureModes()
    {
        QCOMPARE(Background::solidPattern(QStringLiteral("Diagonal Esquerda")), Qt::FDiagPattern);
        QCOMPARE(Background::solidPattern(QStringLiteral("Cruz Diagonal")), Qt::DiagCrossPattern);
        QTemporaryDir dir;
        QImage red(10, 10, QImage::Format_RGB32);
        red.fill(Qt::red);
        const QString file = dir.filePath(QStringLiteral("fundo.png"));
        QVERIFY(red.save(file));
        Background::Look look;
        look.tpf = QStringLiteral("Imagem");
        look.ima = file;
        look.eim = QStringLiteral("Centralizado");
        // Centralizado puts the 10x10 red image in the middle of a 30x30 texture with a white
        // border. Without eim the texture is the image at its own size.
        const QImage centred = Background::brush(look, QSize(30, 30)).textureImage();
        QCOMPARE(centred.pixelColor(0, 0), QColor(Qt::white));
        QCOMPARE(centred.pixelColor(15, 15), QColor(Qt::red));
        look.eim = QString();
        QCOMPARE(Background::brush(look, QSize(30, 30)).textureImage().size(), QSize(10, 10));
    }
};

REMETIX_TEST(MainWindowTest)
#include "MainWindowTest.moc"
