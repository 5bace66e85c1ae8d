/*
 * Tests program start through AppFixture::start, with the fixture's clock fixing the times. A
 * start writes a session marker file holding its start time. A later start that finds the marker
 * shows TForLiberar, unless it is given the liberar argument. The choice made there sets Session's
 * IntegrityCheckMode or ends the program. Also covered: leftover restore folders removed at start,
 * the integrity report window, and a marker that cannot be written.
 */
#include "AppFixture.h"

#include "app/AppLifetime.h"
#include "app/UniApr.h"
#include "app/UniLiberar.h"
#include "app/UniPri.h"
#include "app/UniVerResult.h"
#include "backup/Backup.h"
#include "core/IntegrityChecker.h"
#include "core/Session.h"
#include "testsupport/TestMain.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

class StartTest : public QObject
{
    Q_OBJECT

private slots:
    void restoreLeftByAKilledProcessIsClearedAtStart()
    {
        AppFixture f;
        // The child exits at once and is reaped, so its process id no longer belongs to a running
        // process. The folder named after it looks like one left by a killed restore.
        const pid_t dead = ::fork();
        if (dead == 0)
            ::_exit(0);
        ::waitpid(dead, nullptr, 0);
        // As the killed restore left it: its work folder below a base folder
        // that only this user may enter.
        const QString base = TBackupFile().temporaryFolder();
        QVERIFY(QDir().mkpath(base));
        // The base folder is open to its owner only.
        QVERIFY(QFile::setPermissions(base, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        const QString work = QDir(base).filePath(QStringLiteral("RestTemp.%1.1").arg(dead));
        QVERIFY(QDir().mkpath(work + QStringLiteral("/Tabelas/001")));
        QFile copy(work + QStringLiteral("/Tabelas/001/TbCli.db"));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.close();
        // The start must remove that work folder and still reach the opening window.
        auto entry = f.start();
        QVERIFY(entry->openingWindow());
        QVERIFY(!QFileInfo::exists(work));
    }

    void twoStartsWithoutExitShowTheFirstStartTime()
    {
        AppFixture f;
        {
            // The first entry is destroyed without an exit, so its marker stays. The marker holds
            // the fixture clock's time at that start.
            auto first = f.start();
            QVERIFY(first->openingWindow());
            QVERIFY(QFile::exists(f.markerPath()));
        }
        const QString firstStart = QStringLiteral("11/12/26 09:30:00");
        QCOMPARE(f.readMarker(), firstStart);

        // The clock moves on, so any rewrite of the marker would show a different time.
        f.clock.set(QDateTime(QDate(2026, 12, 12), QTime(8, 0, 0)));
        QString label;
        auto driver = ModalDriver::when<TForLiberar>([&](TForLiberar *d) {
            label = d->lb_encerrado->text();
            // Esc on the dialog is taken as ending the program. The opening window never appears
            // and the marker keeps the first time.
            QTest::keyClick(d->Rd_Liberar->button(0), Qt::Key_Escape);
        });
        auto second = f.start();
        QVERIFY(driver->seen());
        QCOMPARE(label, QStringLiteral("O sistema não foi encerrado corretamente na sessão iniciada em ") + firstStart);
        QVERIFY(AppLifetime::endRequested());
        QVERIFY(!second->openingWindow());
        QCOMPARE(f.readMarker(), firstStart);
    }

    void liberarSkipsTheDialogAndRewritesTheMarker_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::newRow("lower case") << QStringLiteral("liberar");
        QTest::newRow("mixed case") << QStringLiteral("Liberar");
    }
    void liberarSkipsTheDialogAndRewritesTheMarker()
    {
        QFETCH(QString, argument);
        AppFixture f;
        // This first start only leaves a marker behind.
        f.start().reset();
        f.clock.set(QDateTime(QDate(2027, 1, 2), QTime(7, 5, 9)));
        // Any dialog would be rejected and recorded, so the start must show none. It must rewrite
        // the marker with the new time, set mode 1 and set LiberarSwitch.
        auto driver = ModalDriver::when<QDialog>([](QDialog *d) { d->reject(); });
        auto entry = f.start({argument});
        QVERIFY(!driver->seen());
        QVERIFY(entry->openingWindow());
        QCOMPARE(f.readMarker(), QStringLiteral("02/01/27 07:05:09"));
        QCOMPARE(Session::values().IntegrityCheckMode, 1);
        QVERIFY(Session::values().LiberarSwitch);
    }

    void dialogChoices_data()
    {
        QTest::addColumn<int>("downs");
        QTest::addColumn<bool>("continues");
        QTest::addColumn<int>("mode");
        // Each Down press moves one choice from the first. Zero presses gives mode 1, one gives 2,
        // two gives 0, and three ends the program. Every row keeps the first start's time in the
        // marker.
        QTest::newRow("check and enter") << 0 << true << 1;
        QTest::newRow("check and leave") << 1 << true << 2;
        QTest::newRow("enter without check") << 2 << true << 0;
        QTest::newRow("end") << 3 << false << 0;
    }
    void dialogChoices()
    {
        QFETCH(int, downs);
        QFETCH(bool, continues);
        QFETCH(int, mode);
        AppFixture f;
        f.start().reset();
        int checkedAfterLetter = -1;
        auto driver = ModalDriver::when<TForLiberar>([&](TForLiberar *d) {
            QWidget *focus = d->Rd_Liberar->button(0);
            // Letters are swallowed, even the mnemonics of the choices.
            QTest::keyClick(focus, Qt::Key_E);
            // After the two letters the first choice (id 0) must still be checked.
            QTest::keyClick(focus, Qt::Key_A);
            checkedAfterLetter = d->Rd_Liberar->checkedId();
            // Arrow keys move between the choices only in the active window;
            // on a loaded machine the dialog may not be active yet.
            d->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(d));
            for (int i = 0; i < downs; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        auto entry = f.start();
        QVERIFY(driver->seen());
        QCOMPARE(checkedAfterLetter, 0);
        QCOMPARE(AppLifetime::endRequested(), !continues);
        QCOMPARE(bool(entry->openingWindow()), continues);
        if (continues)
            QCOMPARE(Session::values().IntegrityCheckMode, mode);
        QCOMPARE(f.readMarker(), QStringLiteral("11/12/26 09:30:00"));
    }

    void checkAndLeaveShowsTheReportThenEndsKeepingTheMarker()
    {
        AppFixture f;
        f.start().reset();
        auto choose = ModalDriver::when<TForLiberar>([](TForLiberar *d) {
            // Choice 1 means check and leave, which gives mode 2. No wrong-password message may
            // appear before login.
            d->Rd_Liberar->button(1)->setChecked(true);
            d->BtOk->click();
        });
        auto entry = f.start();
        QVERIFY(choose->seen());
        QCOMPARE(Session::values().IntegrityCheckMode, 2);
        QVERIFY(!f.messages.texts().contains(QStringLiteral("A senha digitada está incorreta! Acesso negado.")));

        QFile report(IntegrityChecker::reportPath());
        // A line is added to the report so that its display can be recognized.
        QVERIFY(report.open(QIODevice::WriteOnly | QIODevice::Append));
        report.write("linha de teste\r\n");
        report.close();
        QString shown;
        auto result = ModalDriver::when<TForVerResult>([&](TForVerResult *w) {
            shown = w->Memo->toPlainText();
            w->BtSair->click();
        });
        // After login in mode 2 the report window is shown. Then the program ends without showing
        // the main window and keeps the marker.
        AppFixture::login(*entry, QStringLiteral("MASTER"), QStringLiteral("ZELNOK"));
        QVERIFY(result->seen());
        QVERIFY(shown.contains(QStringLiteral("linha de teste")));
        QVERIFY(AppLifetime::endRequested());
        QVERIFY(!entry->mainWindow()->isVisible());
        QVERIFY(QFile::exists(f.markerPath()));
    }

    void resultWindowClearDeletesTheReport()
    {
        AppFixture f;
        // ExeDir is set here, since the window is used without a login.
        Session::values().ExeDir = f.inst.exeDir();
        QFile report(IntegrityChecker::reportPath());
        QVERIFY(report.open(QIODevice::WriteOnly));
        report.write("primeira\nsegunda\n");
        report.close();
        TForVerResult window;
        window.show();
        // A file of "primeira\nsegunda\n" shows without its final line break.
        QCOMPARE(window.Memo->toPlainText(), QStringLiteral("primeira\nsegunda"));
        window.BtLimpar->click();
        QVERIFY(!QFile::exists(IntegrityChecker::reportPath()));
        QVERIFY(window.Memo->toPlainText().isEmpty());
        Session::reset();
    }

    void markerThatCannotBeWrittenEndsBeforeTheOpeningWindow()
    {
        AppFixture f;
        // A folder already sits where the marker file goes, so it cannot be written. The start
        // must end with code 1 before the opening window, showing an error framed by the CRLF
        // lines checked below.
        QDir().mkpath(f.markerPath()); // a directory where the file should go
        auto entry = f.start();
        QVERIFY(!entry->openingWindow());
        QVERIFY(AppLifetime::endRequested());
        QCOMPARE(AppLifetime::exitCode(), 1);
        QVERIFY(f.messages.lastText().startsWith(QStringLiteral("Impossível criar arquivo de log de sessão:\r\n")));
        QVERIFY(f.messages.lastText().endsWith(QStringLiteral("\r\nAplicação será encerrada.")));
        QCOMPARE(f.messages.shown().last().icon, MsgIcon::Error);
    }
};

REMETIX_TEST(StartTest)
#include "StartTest.moc"
