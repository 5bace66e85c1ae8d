/*
 * Drives the login window through AppFixture, which sets up operator and company records and
 * starts the program. Each slot types into the opening window's name and password fields, then
 * checks the Session values, the marker file, the presence record and whether AppLifetime was
 * asked to end. Each slot builds its own fixture, but switches outside it, such as the key hook
 * and the USER variable, stay set for the whole process. Message boxes are answered and recorded
 * by f.messages, so the tests read the texts shown instead of clicking dialogs.
 */
#include "AppFixture.h"

#include "app/AppLifetime.h"
#include "app/UniApr.h"
#include "app/UniPri.h"
#include "ui/KeyHook.h"
#include "core/Session.h"
#include "core/BackupMarker.h"
#include "testsupport/MarkerOnBusy.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"
#include "testsupport/TestMarkers.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {
// Expected text for a rejected password; the three-attempt test counts how many times exactly this
// string was shown.
const QString kWrong = QStringLiteral("A senha digitada está incorreta! Acesso negado.");
}

class LoginTest : public QObject
{
    Q_OBJECT

private slots:
    // Lower-case typing appears upper-case in the field, so the stored upper-case password
    // matches. The session then takes the operator's code, level and period from the MASTER record
    // prepared above.
    void lowerCasePasswordEntersAndFillsTheSession()
    {
        AppFixture f;
        f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("frs_opr"), QStringLiteral("N")},
                                                       {QStringLiteral("mes_opr"), QStringLiteral("09")},
                                                       {QStringLiteral("ano_opr"), QStringLiteral("2024")}});
        auto entry = f.start();
        TForApr *apr = entry->openingWindow();
        QVERIFY(apr && apr->Barra_Senha->isVisible());
        QCOMPARE(apr->Ed_Nome->currentText(), QStringLiteral("MASTER"));
        QTest::keyClicks(apr->Ed_Senha, QStringLiteral("zelnok"));
        QCOMPARE(apr->Ed_Senha->text(), QStringLiteral("ZELNOK"));
        QTest::keyClick(apr->Ed_Senha, Qt::Key_Return);
        const SessionValues &s = Session::values();
        QCOMPARE(s.OperatorName, QStringLiteral("MASTER"));
        QCOMPARE(s.OperatorCode, 1);
        QCOMPARE(s.OperatorLevel, 0);
        // The working period, two characters each, as the record holds it.
        QCOMPARE(s.OperatorMonth, QStringLiteral("09"));
        // The record holds 2024, and the session keeps its leading two characters, "20", not the
        // last two.
        QCOMPARE(s.OperatorYear, QStringLiteral("20"));
        QVERIFY(entry->mainWindow()->isVisible());
        // Polled, because the opening window goes away only after the main window is already
        // shown.
        QTRY_VERIFY(!entry->openingWindow());
        // Presence record for operator code 1; operatorHeldByAnotherProcessIsRefused checks what
        // happens when another process holds it.
        QVERIFY(f.presenceExists(1));
        QVERIFY(!AppLifetime::endRequested());
    }

    void computerUserIsPreselectedWhateverItsPlaceInTheTable()
    {
        AppFixture f;
        f.addOperator(7, QStringLiteral("ZULMIRA"), QStringLiteral("X"), 1);
        f.addOperator(3, QStringLiteral("ANTONIO"), QStringLiteral("X"), 1);
        // USER holds the lower-case login name, and ZULMIRA is still chosen, so the match ignores
        // case. Item 0 is ANTONIO although it was added second, so the list is not in insertion
        // order.
        qputenv("USER", "zulmira");
        auto entry = f.start();
        QCOMPARE(entry->openingWindow()->Ed_Nome->itemText(0), QStringLiteral("ANTONIO"));
        QCOMPARE(entry->openingWindow()->Ed_Nome->currentText(), QStringLiteral("ZULMIRA"));
    }

    void threeWrongPasswordsEndTheProgramAndDeleteTheMarker()
    {
        AppFixture f;
        auto entry = f.start();
        // The first two failures each show the message, keep the program running and clear the
        // password field for the next try.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            AppFixture::login(*entry, QStringLiteral("MASTER"), QStringLiteral("ERRADA"));
            QCOMPARE(f.messages.lastText(), kWrong);
            QVERIFY(!AppLifetime::endRequested());
            QVERIFY(entry->openingWindow()->Ed_Senha->text().isEmpty());
        }
        // The marker is still on disk before the third attempt, so it is the last failure that
        // removes it.
        QVERIFY(QFile::exists(f.markerPath()));
        AppFixture::login(*entry, QStringLiteral("MASTER"), QStringLiteral("ERRADA"));
        // A count of 3 shows one message per failure, the third included, before the program ends.
        QCOMPARE(f.messages.texts().count(kWrong), 3);
        QVERIFY(AppLifetime::endRequested());
        QVERIFY(!QFile::exists(f.markerPath()));
        QVERIFY(!entry->mainWindow()->isVisible());
    }

    void operatorHeldByAnotherProcessIsRefused()
    {
        AppFixture f;
        f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("frs_opr"), QStringLiteral("N")}});
        // A helper process is given "presence", the tables directory and operator code 1. It
        // prints "held" once it has that operator's presence, and the test waits up to 10 seconds
        // for that line.
        QProcess peer;
        peer.start(binaryPath(QStringLiteral("app_peer")), {QStringLiteral("presence"), f.inst.tabelasDir(), QStringLiteral("1")});
        QVERIFY(peer.waitForReadyRead(10000));
        QCOMPARE(peer.readLine().trimmed(), QByteArray("held"));

        auto entry = f.start();
        TForApr *apr = entry->openingWindow();
        AppFixture::login(*entry, QStringLiteral("MASTER"), QStringLiteral("ZELNOK"));
        // The refusal is an information box. The opening window stays up with an empty password,
        // and the main window stays hidden.
        QCOMPARE(f.messages.lastText(), QStringLiteral("Operador já está logado! Acesso negado."));
        QCOMPARE(f.messages.shown().last().icon, MsgIcon::Information);
        QVERIFY(apr->isVisible());
        QVERIFY(apr->Ed_Senha->text().isEmpty());
        QVERIFY(!entry->mainWindow()->isVisible());

        // Once the other process is gone, its lock goes with it.
        peer.closeWriteChannel();
        QVERIFY(peer.waitForFinished(10000));
        // The same login now succeeds through the same window, so the refusal left nothing behind
        // that blocks a retry.
        AppFixture::login(*entry, QStringLiteral("MASTER"), QStringLiteral("ZELNOK"));
        QVERIFY(entry->mainWindow()->isVisible());
    }

    // A backup of the company claims its marker after the login's company
    // step first looked for it: the login backs off before the company's
    // tables open, and goes on once the backup is over.
    void aBackupStartingDuringTheLoginKeepsTheCompanyClosed()
    {
        AppFixture f;
        f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("frs_opr"), QStringLiteral("N")}});
        f.addCompany(5, QStringLiteral("CINCO"));
        // Company 5 lives in a subdirectory of the tables directory named with three digits, 005.
        const QString dir = f.inst.tabelasDir() + QStringLiteral("005");
        auto entry = f.start();
        {
            // The block bounds the backup: leaving it releases the marker, and the second login
            // after the closing brace relies on that.
            MarkerOnBusy backup(dir + QStringLiteral("/Trava.bkp"));
            AppFixture::login(*entry, QStringLiteral("MASTER"), QStringLiteral("ZELNOK"));
            QVERIFY(backup.claimed);
            QCOMPARE(f.messages.lastText(), QStringLiteral("Empresa está em processo de backup. Seleção não disponível!"));
            QCOMPARE(BackupMarker::state(dir + QStringLiteral("/Trava.bkp")), BackupMarker::State::Held);
            // On a server engine the directory holds no files; otherwise Trava.bkp is its only
            // file, so the login created no company table there.
            QCOMPARE(QDir(dir).entryList(QDir::Files), TestEngine::server() ? QStringList() : QStringList{QStringLiteral("Trava.bkp")});
            QVERIFY(!entry->mainWindow()->isVisible());
            // CompanyCode 0 means no company was selected.
            QCOMPARE(Session::values().CompanyCode, 0);
        }
        AppFixture::login(*entry, QStringLiteral("MASTER"), QStringLiteral("ZELNOK"));
        QVERIFY(entry->mainWindow()->isVisible());
    }

    void markerFilesRefuseEntryWithExitCodeOne_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        // Each row gives a marker file in the tables directory and the refusal text expected for
        // it.
        QTest::newRow("backup") << QStringLiteral("trava.bkp") << QStringLiteral("Arquivos Padrões em processo de Backup! Acesso negado.");
        QTest::newRow("web") << QStringLiteral("Web.Ctr") << QStringLiteral("Arquivos em processo de envio para web! Acesso negado.");
        QTest::newRow("update") << QStringLiteral("AtualProd.Ctr")
                                << QStringLiteral("Arquivos em processo de Atualização de Produtos! Acesso negado.");
    }
    void markerFilesRefuseEntryWithExitCodeOne()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        AppFixture f;
        auto entry = f.start();
        // A backup marker counts while a running backup holds it.
        BackupMarker::Hold backup;
        if (file == QStringLiteral("trava.bkp")) {
            // Created confirms this test made and holds the marker, so the refusal comes from a
            // held backup and not from a leftover file.
            QCOMPARE(backup.claim(f.inst.tabelasDir() + file), BackupMarker::Hold::Result::Created);
        } else {
            // Another program's: it counts whether or not anybody holds it.
            QVERIFY(TestMarkers::leaveStale(f.inst.tabelasDir() + file));
        }
        AppFixture::login(*entry, QStringLiteral("MASTER"), QStringLiteral("ZELNOK"));
        QCOMPARE(f.messages.lastText(), message);
        QCOMPARE(f.messages.shown().last().icon, MsgIcon::Information);
        // Each refusal ends the program with exit code 1 before the session is filled or a
        // presence record written.
        QVERIFY(AppLifetime::endRequested());
        QCOMPARE(AppLifetime::exitCode(), 1);
        QVERIFY(Session::values().OperatorName.isEmpty());
        QVERIFY(!f.presenceExists(1));
    }

    void cancelDeletesTheMarkerUnlessACheckIsPending_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<bool>("markerKept");
        QTest::addColumn<int>("questions");
        // LIBERAR among the arguments leaves an integrity check pending. Without it, Esc ends at
        // once and deletes the marker. With it, the question is asked once, the marker is kept
        // either way, and only Yes ends the program.
        QTest::newRow("no check") << QStringList() << int(MsgAnswer::Yes) << true << false << 0;
        QTest::newRow("check pending, yes") << QStringList{QStringLiteral("LIBERAR")} << int(MsgAnswer::Yes) << true << true << 1;
        QTest::newRow("check pending, no") << QStringList{QStringLiteral("LIBERAR")} << int(MsgAnswer::No) << false << true << 1;
    }
    void cancelDeletesTheMarkerUnlessACheckIsPending()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, answer);
        QFETCH(bool, ends);
        QFETCH(bool, markerKept);
        QFETCH(int, questions);
        AppFixture f;
        auto entry = f.start(arguments);
        // Start-up messages are cleared so the count below sees only what Esc caused.
        f.messages.clear();
        f.messages.answer(MsgAnswer(answer));
        QTest::keyClick(entry->openingWindow()->Ed_Nome, Qt::Key_Escape);
        int asked = 0;
        // Only the integrity question counts, recognised by its first line ending in CR LF.
        for (const MessageRequest &r : f.messages.shown())
            asked += r.text.startsWith(QStringLiteral("VERIFICAÇÃO DE INTEGRIDADE INCOMPLETA\r\n")) ? 1 : 0;
        QCOMPARE(asked, questions);
        QCOMPARE(AppLifetime::endRequested(), ends);
        QCOMPARE(QFile::exists(f.markerPath()), markerKept);
    }

    void functionKeysAreSwallowedWhileTheOpeningWindowStands()
    {
        AppFixture f;
        auto entry = f.start();
        TForApr *apr = entry->openingWindow();
        // An application-wide F1 shortcut would fire from any focused widget, so a zero count
        // means the hook swallowed the key before shortcut handling.
        QAction help(apr);
        help.setShortcut(Qt::Key_F1);
        help.setShortcutContext(Qt::ApplicationShortcut);
        apr->addAction(&help);
        QSignalSpy triggered(&help, &QAction::triggered);
        QVERIFY(KeyHook::active());
        QTest::keyClick(apr->Ed_Senha, Qt::Key_F1);
        // F12 is pressed too, checking a second function key against the same shortcut.
        QTest::keyClick(apr->Ed_Senha, Qt::Key_F12);
        QCOMPARE(triggered.count(), 0);
        // The same key with the filter gone reaches the shortcut: the test
        // would see it.
        KeyHook::remove();
        QTest::keyClick(apr->Ed_Senha, Qt::Key_F1);
        QCOMPARE(triggered.count(), 1);
    }
};

REMETIX_TEST(LoginTest)
#include "LoginTest.moc"
