/*
 * Tests the change-of-operator window (TForSen) over a logged-in session. openSwitch builds the
 * window and puts it in the main window's MDI area, and changeTo also picks a name, types a
 * password and presses Ok. The checks then read Session values, the status bar's operator panel,
 * the state of the NivArq action, TbOpr as stored on disk and the operators' presence records. A
 * separate app_peer process, given the presence argument, tries to take an operator's presence
 * record, so a test can tell which records this program still holds. Every test builds its fixture
 * and logs in before opening the window.
 */
#include "AppFixture.h"

#include "app/AppLifetime.h"
#include "app/Logout.h"
#include "app/UniPri.h"
#include "app/UniSen.h"
#include "backup/BackupEntries.h"
#include "core/BackupMarker.h"
#include "core/Session.h"
#include "storage/Table.h"
#include "testsupport/TestMain.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace {

TForSen *openSwitch(TForPri *main)
{
    // The window can refuse already while being built, as when the backup marker is held. It is
    // then deleted here and null is returned, so each caller has to QVERIFY the result.
    auto *window = new TForSen;
    if (window->refused()) {
        delete window;
        return nullptr;
    }
    main->area()->addSubWindow(window)->show();
    return window;
}

// Chooses name in a new change-of-operator window and presses "&Ok".
void changeTo(TForPri *main, const QString &name, const QString &password)
{
    TForSen *sen = openSwitch(main);
    // QVERIFY only returns from this helper. On failure the calling test goes on, and its own
    // checks of the session are what fail.
    QVERIFY(sen);
    // findText returns -1 for a name missing from the list, and setCurrentIndex(-1) leaves nothing
    // chosen.
    sen->Ed_Nome->setCurrentIndex(sen->Ed_Nome->findText(name));
    sen->Ed_senha->setText(password);
    sen->BtSen1->click();
}

// Another computer trying to take the operator's presence record: true
// when it could.
bool peerTakes(const AppFixture &f, int code)
{
    // The peer gets the tables folder and the operator code. Its input is closed at once, so it
    // can finish after one attempt. The tests that instead wait for its output close its input
    // only when they want it to let go.
    QProcess peer;
    peer.start(binaryPath(QStringLiteral("app_peer")), {QStringLiteral("presence"), f.inst.tabelasDir(), QString::number(code)});
    peer.closeWriteChannel();
    // A timeout, a crash or any non-zero exit code all count as "could not take".
    return peer.waitForFinished(10000) && peer.exitStatus() == QProcess::NormalExit && peer.exitCode() == 0;
}

int storedCompany(const AppFixture &f, const QString &name)
{
    // A Table of its own reads TbOpr from the tables folder on disk, so the value checked is what
    // was written, not what the session holds.
    Table t;
    t.setDirectory(f.inst.tabelasDir());
    t.setTableName(QStringLiteral("TbOpr"));
    t.open();
    t.locate(QStringLiteral("nom_opr"), {name});
    return int(t.asInt(QStringLiteral("emp_opr")));
}

} // namespace

class OperatorSwitchTest : public QObject
{
    Q_OBJECT

private slots:
    // USER is set to beatriz before login, and the window is expected to open with BEATRIZ already
    // chosen.
    void anotherOperatorTakesOverTheSession()
    {
        AppFixture f;
        f.addCompany(1, QStringLiteral("EMPRESA UM"));
        f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("emp_opr"), 1}, {QStringLiteral("frs_opr"), QStringLiteral("N")}});
        f.addOperator(2, QStringLiteral("BEATRIZ"), QStringLiteral("BB"), 2);
        qputenv("USER", "beatriz");
        auto entry = f.loggedIn();
        TForPri *main = entry->mainWindow();
        TForSen *sen = openSwitch(main);
        QVERIFY(sen);
        QCOMPARE(sen->Ed_Nome->currentText(), QStringLiteral("BEATRIZ"));

        // A wrong password confirmed with Return gives the error message and leaves MASTER in
        // charge.
        QTest::keyClicks(sen->Ed_senha, QStringLiteral("xx"));
        QTest::keyClick(sen->Ed_senha, Qt::Key_Return);
        QCOMPARE(f.messages.lastText(), QStringLiteral("Senha Inválida!"));
        QCOMPARE(Session::values().OperatorName, QStringLiteral("MASTER"));

        // Lower-case bb against the stored BB, confirmed with PageDown, is expected to be
        // accepted.
        QTest::keyClicks(sen->Ed_senha, QStringLiteral("bb"));
        QTest::keyClick(sen->Ed_senha, Qt::Key_PageDown);
        const SessionValues &s = Session::values();
        QCOMPARE(s.OperatorName, QStringLiteral("BEATRIZ"));
        QCOMPARE(s.OperatorCode, 2);
        QCOMPARE(s.OperatorLevel, 2);
        QCOMPARE(main->panel(2)->text(), QStringLiteral("BEATRIZ"));
        // BEATRIZ has level 2, so the password-levels command is disabled. For the level-0 MASTER
        // it is enabled again.
        QVERIFY(!main->action(QStringLiteral("NivArq"))->isEnabled());
        // The session's company 1 is written into the record of the new operator.
        QCOMPARE(storedCompany(f, QStringLiteral("BEATRIZ")), 1);
        QVERIFY(f.presenceExists(2));
        // QTRY_VERIFY keeps retrying for a while, since the windows may close only once the event
        // loop runs.
        QTRY_VERIFY(main->area()->subWindowList().isEmpty());
    }

    void exitAfterASwitchDeletesThePresenceOfTheOperatorInCharge()
    {
        AppFixture f;
        f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("frs_opr"), QStringLiteral("N")}});
        f.addOperator(2, QStringLiteral("BEATRIZ"), QStringLiteral("BB"), 2);
        auto entry = f.loggedIn();
        TForPri *main = entry->mainWindow();
        TForSen *sen = openSwitch(main);
        QVERIFY(sen);
        sen->Ed_Nome->setCurrentText(QStringLiteral("BEATRIZ"));
        QTest::keyClicks(sen->Ed_senha, QStringLiteral("bb"));
        sen->BtSen1->click();
        QCOMPARE(Session::values().OperatorCode, 2);
        QVERIFY(f.presenceExists(2));
        // Logout must delete the presence of operator 2, now in charge, and not that of MASTER,
        // who logged in.
        Logout::run();
        QVERIFY(!f.presenceExists(2));
    }

    // The copy holds one presence record: the change gives back the old
    // operator's, so the first one can come back, and the exit deletes the
    // one in charge.
    void changingBackToTheFirstOperator()
    {
        AppFixture f;
        f.addCompany(1, QStringLiteral("EMPRESA UM"));
        f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("emp_opr"), 1}, {QStringLiteral("frs_opr"), QStringLiteral("N")}});
        f.addOperator(2, QStringLiteral("BEATRIZ"), QStringLiteral("BB"), 2);
        auto entry = f.loggedIn();
        TForPri *main = entry->mainWindow();
        changeTo(main, QStringLiteral("BEATRIZ"), QStringLiteral("BB"));
        QCOMPARE(Session::values().OperatorCode, 2);
        // After the change MASTER's record is given back and BEATRIZ's is held, so the peer cannot
        // take code 2.
        QVERIFY(!f.presenceExists(1));
        QVERIFY(!peerTakes(f, 2));

        changeTo(main, QStringLiteral("MASTER"), QStringLiteral("ZELNOK"));
        // On failure the shown messages are printed joined by '|'.
        QVERIFY2(f.messages.texts().isEmpty(), qPrintable(f.messages.texts().join(QLatin1Char('|'))));
        QCOMPARE(Session::values().OperatorCode, 1);
        QCOMPARE(main->panel(2)->text(), QStringLiteral("MASTER"));
        QVERIFY(main->action(QStringLiteral("NivArq"))->isEnabled());
        // The same exchange in reverse: 2 is freed and 1 is held, so the peer takes 2 but not 1.
        QVERIFY(!f.presenceExists(2));
        QVERIFY(!peerTakes(f, 1));
        QVERIFY(peerTakes(f, 2));

        // Choosing the operator in charge keeps his record.
        changeTo(main, QStringLiteral("MASTER"), QStringLiteral("ZELNOK"));
        QVERIFY(f.messages.texts().isEmpty());
        QVERIFY(!peerTakes(f, 1));

        Logout::run();
        QVERIFY(!f.presenceExists(1));
    }

    // The backup's check of operators at work passes over this copy's own
    // session after a change, and names an operator of another running copy.
    void backupCheckCountsOnlyOtherCopies_data()
    {
        // Each row runs once with locking on and once with it off. The value is set after login
        // and before the switch.
        QTest::addColumn<bool>("locking");
        QTest::newRow("locking on") << true;
        QTest::newRow("locking off") << false;
    }
    void backupCheckCountsOnlyOtherCopies()
    {
        QFETCH(bool, locking);
        AppFixture f;
        f.addCompany(1, QStringLiteral("EMPRESA UM"));
        f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("emp_opr"), 1}, {QStringLiteral("frs_opr"), QStringLiteral("N")}});
        f.addOperator(2, QStringLiteral("BEATRIZ"), QStringLiteral("BB"), 2);
        f.addOperator(3, QStringLiteral("CARLOS"), QStringLiteral("CC"), 2);
        auto entry = f.loggedIn();
        Session::values().LockingActive = locking;
        changeTo(entry->mainWindow(), QStringLiteral("BEATRIZ"), QStringLiteral("BB"));
        const SessionValues &s = Session::values();
        QCOMPARE(s.OperatorCode, 2);
        {
            // Each BackupEntries lives in its own block. With no other copy running, prepare is
            // expected to succeed even though this copy holds BEATRIZ's record.
            BackupEntries entries(s.ProgramDir, s.OperatorCode, 0);
            QVERIFY(entries.prepare(0));
        }
        QVERIFY2(f.messages.texts().isEmpty(), qPrintable(f.messages.texts().join(QLatin1Char('|'))));

        QProcess peer;
        // The peer holds CARLOS's record (code 3) for as long as its input stays open. The test
        // waits up to 10 s for its first output before checking.
        peer.start(binaryPath(QStringLiteral("app_peer")), {QStringLiteral("presence"), f.inst.tabelasDir(), QStringLiteral("3")});
        QVERIFY(peer.waitForReadyRead(10000));
        {
            BackupEntries entries(s.ProgramDir, s.OperatorCode, 0);
            QVERIFY(!entries.prepare(0));
        }
        // The refusal names the operator held by the other copy: code 3 becomes CARLOS.
        QVERIFY(f.messages.lastText().startsWith(QStringLiteral("O operador CARLOS está usando o sistema atualmente.")));
        // Closing the input lets the peer release the record and end.
        peer.closeWriteChannel();
        QVERIFY(peer.waitForFinished(10000));
    }

    void sessionOperatorGoneIsNamed()
    {
        AppFixture f;
        f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("frs_opr"), QStringLiteral("N")}});
        auto entry = f.loggedIn();
        // Code 99 has no TbOpr record. The window still opens and reports the session's name as
        // not found.
        Session::values().OperatorCode = 99;
        Session::values().OperatorName = QStringLiteral("FULANO");
        TForSen *sen = openSwitch(entry->mainWindow());
        QVERIFY(sen);
        QCOMPARE(f.messages.lastText(), QStringLiteral("Operador FULANO não encontrado!"));
    }

    void operatorHeldElsewhereCannotTakeOver()
    {
        AppFixture f;
        f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("frs_opr"), QStringLiteral("N")}});
        f.addOperator(2, QStringLiteral("BEATRIZ"), QStringLiteral("BB"), 2);
        QProcess peer;
        // The peer holds BEATRIZ (code 2) before this program even logs in.
        peer.start(binaryPath(QStringLiteral("app_peer")), {QStringLiteral("presence"), f.inst.tabelasDir(), QStringLiteral("2")});
        QVERIFY(peer.waitForReadyRead(10000));
        auto entry = f.loggedIn();
        TForSen *sen = openSwitch(entry->mainWindow());
        sen->Ed_Nome->setCurrentIndex(sen->Ed_Nome->findText(QStringLiteral("BEATRIZ")));
        sen->Ed_senha->setText(QStringLiteral("BB"));
        sen->BtSen1->click();
        QCOMPARE(f.messages.lastText(), QStringLiteral("Operador já está logado! Acesso negado."));
        QCOMPARE(Session::values().OperatorName, QStringLiteral("MASTER"));
        // The refused change keeps MASTER's record held.
        QVERIFY(!peerTakes(f, 1));
        peer.closeWriteChannel();
        QVERIFY(peer.waitForFinished(10000));
    }

    void runningBackupOfTheGlobalFilesEndsTheProgram()
    {
        AppFixture f;
        f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("frs_opr"), QStringLiteral("N")}});
        auto entry = f.loggedIn();
        BackupMarker::Hold backup;
        // Holding Trava.bkp in the tables folder makes the window refuse as it is built. The
        // program is then asked to end with exit code 1.
        QCOMPARE(backup.claim(f.inst.tabelasDir() + QStringLiteral("Trava.bkp")), BackupMarker::Hold::Result::Created);
        QVERIFY(!openSwitch(entry->mainWindow()));
        QCOMPARE(f.messages.lastText(), QStringLiteral("Atenção. Está sendo processado backup dos arquivos padrões. Acesso negado!"));
        QVERIFY(AppLifetime::endRequested());
        QCOMPARE(AppLifetime::exitCode(), 1);
    }
};

REMETIX_TEST(OperatorSwitchTest)
#include "OperatorSwitchTest.moc"
