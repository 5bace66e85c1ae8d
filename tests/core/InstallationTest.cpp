/*
 * Tests Installation::start, which picks the data root from BD LOCAL in the configuration file or
 * falls back to the executable's folder. It then checks for the Tabelas folder, reads CONFIG
 * TRAVAMENTO and fills the Session values, which finish clears. Each test builds a
 * TempInstallation and captures shown messages with ScriptedMessages. It then checks the message
 * text and icon, what ends up in the configuration file and which folders exist. Cases cover a
 * missing or blank LOCAL, a configuration holding a NUL, path separators and letter case, missing
 * tables, temporary file names and a second start in one process.
 */
#include "core/Installation.h"
#include "core/Session.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

class InstallationTest : public QObject
{
    Q_OBJECT
private slots:
    // Session values are global, so each test resets them to keep ProgramDir and LockingActive
    // from leaking into the next test.
    void cleanup() { Session::reset(); }

    // Without a configuration file, start takes ExeDir as the program folder, shows nothing and
    // writes no file. It does create Temp/remetix under ExeDir, and finish empties ProgramDir
    // again.
    void noConfigurationFileUsesExeDirAndCreatesNothing()
    {
        TempInstallation inst;
        QDir().mkpath(inst.exeDir() + QStringLiteral("Tabelas"));
        ScriptedMessages messages;
        Installation installation(inst.programPath());
        QVERIFY(installation.start());
        QCOMPARE(installation.programDir(), inst.exeDir());
        QCOMPARE(Session::values().ProgramDir, inst.exeDir());
        QCOMPARE(Session::values().ExeDir, inst.exeDir());
        QVERIFY(messages.shown().isEmpty());
        QVERIFY(!QFile::exists(inst.configFile()));
        QVERIFY(QFileInfo(inst.exeDir() + QStringLiteral("Temp/remetix")).isDir());
        installation.finish();
        QVERIFY(Session::values().ProgramDir.isEmpty());
    }

    // A LOCAL of only spaces counts as blank. One warning names ExeDir, and the configuration is
    // rewritten with LOCAL set to ExeDir. The rewrite keeps CONFIG's TRAVAMENTO, so locking stays
    // active.
    void blankLocalWarnsAndWritesExeDirBack()
    {
        TempInstallation inst;
        QDir().mkpath(inst.exeDir() + QStringLiteral("Tabelas"));
        inst.writeConfig("[CONFIG]\r\nTRAVAMENTO=ATIVO\r\n[BD]\r\nLOCAL=   \r\n");
        ScriptedMessages messages;
        Installation installation(inst.programPath());
        QVERIFY(installation.start());
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown()[0].icon, MsgIcon::Warning);
        QCOMPARE(messages.lastText(),
                 QString::fromUtf8("Não foi especificado o local do banco de dados no arquivo de inicialização.\r\n"
                                   "O sistema assumirá o seguinte local: \r\n") + inst.exeDir());
        const QByteArray written = inst.readConfig();
        QVERIFY(written.contains("LOCAL=" + inst.exeDir().toUtf8()));
        QVERIFY(written.contains("TRAVAMENTO=ATIVO"));
        QVERIFY(installation.lockingActive());
    }

    // A NUL byte ended the parse early: LOCAL read blank, the file rewritten
    // with ExeDir and everything after the NUL (TRAVAMENTO=ATIVO) lost. The
    // command line (its own data root given) stops the same way, rather than
    // run with locking silently off.
    void configurationThatIsNotCleanTextStopsAndIsKept_data()
    {
        // Both rows must fail the same way: the companion mode with its own data root given still
        // stops on the broken configuration.
        QTest::addColumn<bool>("commandLine");
        QTest::newRow("program") << false;
        QTest::newRow("command line with --data-root") << true;
    }
    void configurationThatIsNotCleanTextStopsAndIsKept()
    {
        QFETCH(bool, commandLine);
        TempInstallation inst;
        QDir().mkpath(inst.exeDir() + QStringLiteral("Tabelas"));
        QDir().mkpath(inst.dataRoot() + QStringLiteral("Tabelas"));
        const QByteArray withNul = "[BD]\r\n" + QByteArray(1, '\0') + "LOCAL=" + inst.dataRoot().toUtf8()
            + "\r\n[CONFIG]\r\nTRAVAMENTO=ATIVO\r\n";
        inst.writeConfig(withNul);
        ScriptedMessages messages;
        Installation installation(inst.programPath());
        if (commandLine) {
            installation.setCompanion(QStringLiteral("remetix-cli"));
            installation.setDataRoot(inst.dataRoot());
        }
        QVERIFY(!installation.start());
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown()[0].icon, MsgIcon::Error);
        QVERIFY2(messages.lastText().contains(inst.configFile() + QStringLiteral(", linha 2:")), qPrintable(messages.lastText()));
        // An exact byte match plus an empty ProgramDir show that nothing was rewritten and the
        // session was never filled.
        QCOMPARE(inst.readConfig(), withNul);
        QVERIFY(Session::values().ProgramDir.isEmpty());
    }

    // LOCAL is written without its trailing separator and the folder is created as TABELAS. start
    // must restore the separator, since dataRoot ends in one. It must also find the folder
    // regardless of case and report it with its on-disk spelling.
    void dataRootGetsTrailingSeparatorAndTabelasFoundInAnyCase()
    {
        TempInstallation inst;
        QDir().mkpath(inst.dataRoot() + QStringLiteral("TABELAS"));
        QString root = inst.dataRoot();
        // chop(1) drops dataRoot's final separator.
        root.chop(1);
        inst.writeConfig("[BD]\nLOCAL=" + root.toUtf8() + "\n");
        ScriptedMessages messages;
        Installation installation(inst.programPath());
        QVERIFY(installation.start());
        QCOMPARE(installation.programDir(), inst.dataRoot());
        QCOMPARE(installation.tabelasDir(), inst.dataRoot() + QStringLiteral("TABELAS/"));
        QVERIFY(messages.shown().isEmpty());
    }

    // The data root exists but holds no Tabelas, so start fails with exactly one error. It leaves
    // programDir and ProgramDir empty and creates no Temp folder under ExeDir. A server
    // installation words the message around a server name, so only its start and end are compared.
    void missingTabelasEndsWithItsMessage()
    {
        TempInstallation inst;
        inst.writeStandardConfig();
        QDir().mkpath(inst.dataRoot());
        ScriptedMessages messages;
        Installation installation(inst.programPath());
        QVERIFY(!installation.start());
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown()[0].icon, MsgIcon::Error);
        if (TestEngine::server()) {
            // The data root's folder is there; its tables are not on the server.
            const QString text = messages.lastText();
            QVERIFY2(text.startsWith(QString::fromUtf8("Tabelas do sistema não encontradas no servidor "))
                         && text.endsWith(QString::fromUtf8(" (crie a instalação com remetix-cli init --server).\r\n"
                                                            "Impossível continuar a execução da aplicação!")),
                     qPrintable(text));
        } else {
            QCOMPARE(messages.lastText(), QString::fromUtf8("Tabelas do sistema não encontradas em: \r\n") + inst.dataRoot()
                         + QString::fromUtf8("Tabelas\r\nImpossível continuar a execução da aplicação!"));
        }
        QVERIFY(installation.programDir().isEmpty());
        QVERIFY(Session::values().ProgramDir.isEmpty());
        QVERIFY(!QFileInfo::exists(inst.exeDir() + QStringLiteral("Temp")));
    }

    // Only the exact upper-case ATIVO turns locking on; lower case, INATIVO or a missing key all
    // leave it off.
    void lockingSetting_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("active");
        QTest::newRow("upper") << QByteArray("TRAVAMENTO=ATIVO") << true;
        QTest::newRow("lower") << QByteArray("TRAVAMENTO=ativo") << false;
        QTest::newRow("inactive") << QByteArray("TRAVAMENTO=INATIVO") << false;
        QTest::newRow("absent") << QByteArray() << false;
    }
    void lockingSetting()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, active);
        TempInstallation inst;
        inst.makeTabelas();
        // For the absent row, line is empty, so CONFIG ends up with only a blank line.
        inst.writeConfig("[BD]\nLOCAL=" + inst.dataRoot().toUtf8() + "\n[CONFIG]\n" + line + "\n");
        ScriptedMessages messages;
        Installation installation(inst.programPath());
        QVERIFY(installation.start());
        QCOMPARE(installation.lockingActive(), active);
        QCOMPARE(Session::values().LockingActive, active);
    }

    // The code follows the RX prefix padded to at least three digits: 7 gives RX007 and 0 gives
    // RX000, while 1234 keeps all four digits.
    void temporaryFileNames_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("7") << 7 << "RX007.tmp";
        QTest::newRow("1234") << 1234 << "RX1234.tmp";
        QTest::newRow("0") << 0 << "RX000.tmp";
    }
    // temporaryFileName is called without start and must still create Temp/remetix itself.
    void temporaryFileNames()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        TempInstallation inst;
        Installation installation(inst.programPath());
        QCOMPARE(installation.temporaryFileName(code), inst.exeDir() + QStringLiteral("Temp/remetix/") + name);
        QVERIFY(QFileInfo(inst.exeDir() + QStringLiteral("Temp/remetix")).isDir());
    }

    // Two Installation objects in one process: the second start fails because the first still
    // holds Temp/remetix/Paradox.lck, and the message reports that the file could not be deleted.
    // After first.finish, the same second object starts.
    void secondCopyInOneProcessIsRefusedUntilTheFirstEnds()
    {
        TempInstallation inst;
        // A server installation starts only where its tables are.
        if (TestEngine::server())
            QVERIFY(inst.initData());
        else
            inst.makeTabelas();
        inst.writeStandardConfig();
        ScriptedMessages messages;
        Installation first(inst.programPath());
        QVERIFY(first.start());
        Installation second(inst.programPath());
        QVERIFY(!second.start());
        QVERIFY(messages.lastText().contains(QString::fromUtf8("Não foi possível apagar arquivo de controle: ")
                                             + inst.exeDir() + QStringLiteral("Temp/remetix/Paradox.lck\r\n")));
        first.finish();
        QVERIFY(second.start());
    }
};

REMETIX_TEST(InstallationTest)
#include "InstallationTest.moc"
