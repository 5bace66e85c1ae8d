/*
 * Tests OperatorService against one temporary installation. Its global tables are held in a
 * TTabPadroes created once for the class, giving the MASTER operator code 1, plus ANA with code 2
 * added here. The slots run in declaration order on these shared tables. They cover password
 * checks, filling the session from the found operator and finding it again after a rename, and the
 * operator name list. Further slots cover creating the first operator, presence records contested
 * by another process and by a second cursor, and preferences written and read back. Several slots
 * depend on the TbOpr record the preceding check made current.
 */
#include "core/OperatorService.h"
#include "core/Session.h"
#include "core/UniKernix.h"
#include "core/UniTabPadroes.h"
#include "storage/Table.h"
#include "testsupport/FixedClock.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"

#include <QProcess>
#include <QTest>

#include <memory>

class OperatorServiceTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempInstallation> inst;
    // Shared by every slot; checkPassword leaves its TbOpr cursor on the operator it found.
    std::unique_ptr<TTabPadroes> global;

    // Stores the password in the transformed form that checkPassword compares against, with a
    // fixed month 07 and year 2025.
    void addOperator(int code, const QString &name, const QString &password, int level)
    {
        Table &opr = global->TbOpr;
        opr.append();
        opr.setValue(QStringLiteral("cod_opr"), code);
        opr.setValue(QStringLiteral("nom_opr"), name);
        opr.setValue(QStringLiteral("sen_opr"), OperatorService::storedPassword(password));
        opr.setValue(QStringLiteral("niv_opr"), level);
        opr.setValue(QStringLiteral("mes_opr"), QStringLiteral("07"));
        opr.setValue(QStringLiteral("ano_opr"), QStringLiteral("2025"));
        opr.post();
    }
    // Counts TbOprLog rows through a separate Table opened on the installation's Tabelas folder
    // instead of global's cursors.
    int presenceRecords()
    {
        Table log;
        log.setDirectory(inst->tabelasDir());
        log.setTableName(QStringLiteral("TbOprLog"));
        log.open();
        return log.recordCount();
    }

private slots:
    // The FixedClock in effect while create runs sets the month 03 that preferencesRoundTrip later
    // reads back for MASTER.
    void initTestCase()
    {
        inst = std::make_unique<TempInstallation>();
        QVERIFY(inst->initData());
        Session::values().ExeDir = inst->exeDir();
        Session::values().ProgramDir = inst->dataRoot();
        FixedClock clock(QDateTime(QDate(2026, 3, 9), QTime(8, 0)));
        ScriptedMessages messages; // the first start says MASTER was created
        global = std::make_unique<TTabPadroes>();
        QVERIFY(global->create());
        addOperator(2, QStringLiteral("ANA"), QStringLiteral("SOL"), 3);
    }
    void cleanupTestCase()
    {
        global.reset();
        Session::reset();
    }

    // Names must match exactly, while the typed password is upper-cased before the transform. So
    // zelnok passes and master in lower case fails, and an empty password or another operator's
    // password is refused. code is the cod_opr the TbOpr cursor must rest on after a success.
    void passwordCheckFindsTheOperatorByNameAndTypedPassword_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("code"); // 0: refused
        QTest::newRow("master") << "MASTER" << "ZELNOK" << 1;
        QTest::newRow("typed in lower case") << "MASTER" << "zelnok" << 1;
        QTest::newRow("another operator") << "ANA" << "SOL" << 2;
        QTest::newRow("wrong password") << "MASTER" << "ZELNOX" << 0;
        QTest::newRow("another's password") << "ANA" << "ZELNOK" << 0;
        QTest::newRow("name in another case") << "master" << "ZELNOK" << 0;
        QTest::newRow("empty password") << "MASTER" << "" << 0;
    }
    void passwordCheckFindsTheOperatorByNameAndTypedPassword()
    {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(int, code);
        // storedPassword upper-cases its input before Converte and keeps 8 characters.
        QCOMPARE(OperatorService::storedPassword(QStringLiteral("zelnok")), Kernix::Converte(QStringLiteral("ZELNOK"), 8).left(8));
        QCOMPARE(OperatorService::checkPassword(name, typed), code != 0);
        if (code)
            QCOMPARE(global->TbOpr.asInt(QStringLiteral("cod_opr")), code);
    }

    // fillSession copies the current TbOpr record. The password stays in stored form, and the year
    // keeps only its first two characters, so 2025 gives 20.
    void sessionValuesComeFromTheOperatorFound()
    {
        QVERIFY(OperatorService::checkPassword(QStringLiteral("ANA"), QStringLiteral("sol")));
        OperatorService::fillSession();
        const SessionValues &s = Session::values();
        QCOMPARE(s.OperatorName, QStringLiteral("ANA"));
        QCOMPARE(s.OperatorPassword, OperatorService::storedPassword(QStringLiteral("SOL")));
        QCOMPARE(s.OperatorCode, 2);
        QCOMPARE(s.OperatorLevel, 3);
        QCOMPARE(s.OperatorMonth, QStringLiteral("07"));
        QCOMPARE(s.OperatorYear, QStringLiteral("20"));

        // Moving the cursor off ANA forces findSessionOperator to search rather than accept the
        // current record.
        global->TbOpr.first(); // elsewhere
        QVERIFY(OperatorService::findSessionOperator());
        QCOMPARE(global->TbOpr.asInt(QStringLiteral("cod_opr")), 2);
        // Renamed with a new password on another computer: still found by his code.
        const auto rename = [this](const QString &name, const QString &password) {
            Table other;
            other.setDirectory(inst->tabelasDir());
            other.setTableName(QStringLiteral("TbOpr"));
            other.open();
            QVERIFY(other.locate(QStringLiteral("cod_opr"), {2}));
            other.edit();
            other.setValue(QStringLiteral("nom_opr"), name);
            other.setValue(QStringLiteral("sen_opr"), OperatorService::storedPassword(password));
            other.post();
        };
        rename(QStringLiteral("ANA MARIA"), QStringLiteral("LUA"));
        global->TbOpr.first();
        const bool found = OperatorService::findSessionOperator();
        const qlonglong code = global->TbOpr.asInt(QStringLiteral("cod_opr"));
        // The rename is undone before the checks, so a failing assertion does not leave later
        // slots with a changed ANA.
        rename(QStringLiteral("ANA"), QStringLiteral("SOL"));
        QVERIFY(found);
        QCOMPARE(code, 2);
        // Without a code (the command line) the name and password decide.
        Session::values().OperatorCode = 0;
        Session::values().OperatorPassword = OperatorService::storedPassword(QStringLiteral("ZELNOK"));
        QVERIFY(!OperatorService::findSessionOperator());
    }

    // The computer's user picks the entry (letter case ignored), else the first.
    void operatorListIsInTableOrderOrSorted()
    {
        // USER is saved here and restored at the end. In cod_opr order MASTER comes first, so ana
        // selects index 1. Sorted by name ANA is first, so ana selects index 0, and an unknown
        // user also selects index 0.
        const QByteArray user = qgetenv("USER");
        qputenv("USER", "ana");
        global->TbOpr.setIndexFieldNames(QStringLiteral("cod_opr"));
        const OperatorService::OperatorList inOrder = OperatorService::operatorList(false);
        QCOMPARE(inOrder.names, (QStringList{QStringLiteral("MASTER"), QStringLiteral("ANA")}));
        QCOMPARE(inOrder.selected, 1);
        const OperatorService::OperatorList sorted = OperatorService::operatorList(true);
        QCOMPARE(sorted.names, (QStringList{QStringLiteral("ANA"), QStringLiteral("MASTER")}));
        QCOMPARE(sorted.selected, 0);
        qputenv("USER", "outro");
        QCOMPARE(OperatorService::operatorList(false).selected, 0);
        qputenv("USER", user);
    }

    // A fresh installation gives an empty TbOpr, and the second call must refuse because a record
    // now exists. The new MASTER gets level 0, company 1, port LPT1 and the month and year of the
    // FixedClock.
    void firstOperatorIsCreatedOnlyInAnEmptyTable()
    {
        FixedClock clock(QDateTime(QDate(2027, 11, 2), QTime(8, 0)));
        TempInstallation fresh;
        QVERIFY(fresh.initData());
        Table opr;
        opr.setDirectory(fresh.tabelasDir());
        opr.setTableName(QStringLiteral("TbOpr"));
        opr.open();
        QVERIFY(opr.isEmpty());
        QVERIFY(OperatorService::createFirstOperator(opr, 1));
        QVERIFY(!OperatorService::createFirstOperator(opr, 1));
        opr.refresh();
        QCOMPARE(opr.recordCount(), 1);
        opr.first();
        QCOMPARE(opr.asString(QStringLiteral("nom_opr")), QStringLiteral("MASTER"));
        QCOMPARE(opr.asString(QStringLiteral("sen_opr")), OperatorService::storedPassword(QStringLiteral("ZELNOK")));
        QCOMPARE(opr.asInt(QStringLiteral("cod_opr")), 1);
        QCOMPARE(opr.asInt(QStringLiteral("niv_opr")), 0);
        QCOMPARE(opr.asInt(QStringLiteral("emp_opr")), 1);
        QCOMPARE(opr.asString(QStringLiteral("lpt_opr")), QStringLiteral("LPT1"));
        QCOMPARE(opr.asString(QStringLiteral("mes_opr")), QStringLiteral("11"));
        QCOMPARE(opr.asString(QStringLiteral("ano_opr")), QStringLiteral("2027"));
    }

    // The presence record held by another process refuses the operator; once
    // that process lets go it is taken, and giving it back deletes it.
    void presenceHeldElsewhereIsRefused()
    {
        Table &mine = global->TbOprLog;
        // On an empty log, takePresence creates the operator's record and leaves the cursor
        // editing; cancel ends that edit while the row stays in the file.
        QVERIFY(OperatorService::takePresence(mine, 1)); // creates the record
        mine.cancel();
        QCOMPARE(presenceRecords(), 1);

        QProcess other;
        // core_peer is started on TbOprLog with sis_opr and RX and prints held once it holds the
        // record; closing its input lets it end with exit code 0.
        other.start(binaryPath(QStringLiteral("core_peer")),
                    {QStringLiteral("hold"), inst->tabelasDir(), QStringLiteral("TbOprLog"), QStringLiteral("sis_opr"), QStringLiteral("RX")});
        QVERIFY(other.waitForReadyRead(60000));
        QCOMPARE(other.readLine().trimmed(), QByteArray("held"));
        // While the peer holds the record, both of this process's cursors are refused and no
        // duplicate row is added.
        QVERIFY(!OperatorService::takePresence(mine, 1));
        QVERIFY(!OperatorService::takePresence(global->TbOprLog1, 1));
        QCOMPARE(presenceRecords(), 1); // no second record for the same operator
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(60000));
        QCOMPARE(other.exitCode(), 0);

        QVERIFY(OperatorService::takePresence(mine, 1));
        // After the peer exits the take succeeds and leaves mine in Edit state on the record.
        QCOMPARE(mine.state(), Table::State::Edit);
        // A second cursor of this process conflicts too: the record is held.
        QVERIFY(!OperatorService::takePresence(global->TbOprLog1, 1));
        // Operator 2 has no record yet, so the second cursor can take one for it.
        QVERIFY(OperatorService::takePresence(global->TbOprLog1, 2));

        // Giving each presence back deletes its record, leaving TbOprLog empty.
        OperatorService::givePresence(mine, 1);
        OperatorService::givePresence(global->TbOprLog1, 2);
        QCOMPARE(presenceRecords(), 0);
    }

    // readPreferences and updatePreferences act on the session operator, MASTER after fillSession.
    // The callback changes four fields, and a separate Table then shows them stored, with port,
    // name and the clock-set month untouched.
    void preferencesRoundTrip()
    {
        QVERIFY(OperatorService::checkPassword(QStringLiteral("MASTER"), QStringLiteral("ZELNOK")));
        OperatorService::fillSession();
        OperatorService::Preferences before;
        QVERIFY(OperatorService::readPreferences(&before));
        QCOMPARE(before.port, QStringLiteral("LPT1"));

        QVERIFY(OperatorService::updatePreferences(
            [](OperatorService::Preferences &p) {
                p.toolBar = QStringLiteral("L");
                p.phraseOfTheDay = QStringLiteral("N");
                p.theme = QStringLiteral("Azul");
                p.printer = QStringLiteral("Epson FX");
            },
            QStringLiteral("Operador não encontrado!")));
        Table opr;
        opr.setDirectory(inst->tabelasDir());
        opr.setTableName(QStringLiteral("TbOpr"));
        opr.open();
        QVERIFY(opr.locate(QStringLiteral("cod_opr"), {1}));
        const OperatorService::Preferences stored = OperatorService::preferences(opr);
        QCOMPARE(stored.toolBar, QStringLiteral("L"));
        QCOMPARE(stored.phraseOfTheDay, QStringLiteral("N"));
        QCOMPARE(stored.theme, QStringLiteral("Azul"));
        QCOMPARE(stored.printer, QStringLiteral("Epson FX"));
        QCOMPARE(stored.port, QStringLiteral("LPT1"));
        QCOMPARE(opr.asString(QStringLiteral("nom_opr")), QStringLiteral("MASTER"));
        QCOMPARE(opr.asString(QStringLiteral("mes_opr")), QStringLiteral("03"));

        // With an operator that is not in TbOpr, the callback never runs and the given text is
        // shown once. Reading preferences fails as well.
        ScriptedMessages messages;
        Session::values().OperatorName = QStringLiteral("NINGUEM");
        Session::values().OperatorCode = 99;
        bool called = false;
        QVERIFY(!OperatorService::updatePreferences([&](OperatorService::Preferences &) { called = true; },
                                                    QStringLiteral("Operador não encontrado!")));
        QVERIFY(!called);
        QCOMPARE(messages.texts(), QStringList{QString::fromUtf8("Operador não encontrado!")});
        OperatorService::Preferences none;
        QVERIFY(!OperatorService::readPreferences(&none));
    }
};

REMETIX_TEST(OperatorServiceTest)
#include "OperatorServiceTest.moc"
