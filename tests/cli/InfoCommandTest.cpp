/*
 * Checks the info subcommand of remetix-cli, which prints key: value lines naming the program
 * folder, configuration file, data root, locking mode, storage engine and the other files the
 * program uses. It also checks that command-line runs can go alongside a running copy of the
 * program. Each slot builds its own TempInstallation; the per-user row also sets up a UserLayout,
 * and the configuration is then written and expected in that user's folders rather than beside the
 * program.
 */
#include "core/Installation.h"
#include "testsupport/CliRun.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"
#include "testsupport/UserLayout.h"

#include <optional>

#include <QDir>
#include <QProcess>
#include <QTest>

namespace {
using Run = CliRun;

// Unlike the import tests, the caller passes --exe-dir itself.
Run cli(const QStringList &arguments) { return runCli(arguments); }
} // namespace

class InfoCommandTest : public QObject
{
    Q_OBJECT
private slots:
    // Which files the program uses, beside it or the user's own.
    void printsKeyValueLines_data()
    {
        QTest::addColumn<bool>("perUser");
        QTest::newRow("beside the program") << false;
        QTest::newRow("per user") << true;
    }
    void printsKeyValueLines()
    {
        QFETCH(bool, perUser);
        // Created only in the per-user row and dereferenced only under the same condition.
        std::optional<UserLayout> user;
        if (perUser)
            user.emplace();
        TempInstallation inst;
        inst.makeTabelas();
        const QString config = perUser ? user->configFile() : inst.configFile();
        // The same content goes either beside the program or into the user's config file, so only
        // the location differs between the rows.
        UserLayout::writeFile(config, "[BD]\nLOCAL=" + inst.dataRoot().toUtf8() + "\n[CONFIG]\nTRAVAMENTO=ATIVO\n");
        const Run run = cli({QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("info")});
        QCOMPARE(run.exitCode, 0);
        const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Six lines are the same in both layouts, and the last five depend on where the files
        // live, 11 in all.
        QCOMPARE(lines.size(), 11);
        QVERIFY(lines[0].startsWith(QStringLiteral("versão: ")));
        QCOMPARE(lines[1], QStringLiteral("pasta-do-programa: ") + inst.exeDir());
        QCOMPARE(lines[2], QStringLiteral("arquivo-de-configuração: ") + config);
        QCOMPARE(lines[3], QStringLiteral("raiz-de-dados: ") + inst.dataRoot());
        QCOMPARE(lines[4], QStringLiteral("travamento: ATIVO"));
        QCOMPARE(lines[5], QStringLiteral("motor: arquivos"));
        const QStringList files = perUser
            ? QStringList{QStringLiteral("arquivos: por usuário"), QStringLiteral("configuração-do-computador: ") + user->computerFile(),
                          QStringLiteral("impressoras: ") + user->path(QStringLiteral("config/remetix/Impressoras.ini")),
                          QStringLiteral("pasta-temporária: ") + user->runtimeTemp(),
                          QStringLiteral("pasta-de-relatórios: ") + user->reportsDir()}
            : QStringList{QStringLiteral("arquivos: junto ao programa"), QStringLiteral("configuração-do-computador: nenhuma"),
                          QStringLiteral("impressoras: ") + inst.exeDir() + QStringLiteral("Impressoras.ini"),
                          QStringLiteral("pasta-temporária: ") + inst.exeDir() + QStringLiteral("Temp/"),
                          QStringLiteral("pasta-de-relatórios: ") + inst.exeDir()};
        // Beside the program there is no per-computer file, and temp, printers and reports all sit
        // in the program folder.
        QCOMPARE(lines.mid(6), files);
        QVERIFY(run.err.isEmpty());
        // In the per-user layout nothing at all is created beside the program.
        if (perUser)
            QCOMPARE(QDir(inst.exeDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // Without a data root the files the program would use are still told
    // (what a person setting it up looks for); the data root is not.
    void startupFailurePrintsTheMessageAndFails()
    {
        // No config and no tables are made, so startup fails on the missing system tables.
        TempInstallation inst;
        const Run run = cli({QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("info")});
        QVERIFY(run.exitCode != 0);
        QVERIFY(run.out.contains(QString::fromUtf8("arquivo-de-configuração: ")));
        QVERIFY(run.out.contains(QStringLiteral("impressoras: ")));
        QVERIFY(!run.out.contains(QStringLiteral("raiz-de-dados")));
        // The error names exeDir followed by Tabelas, after a line break.
        QVERIFY(run.err.contains(QString::fromUtf8("Tabelas do sistema não encontradas em: \n") + inst.exeDir() + QStringLiteral("Tabelas")));
    }

    // The program runs in this process and holds its single-copy guard; the
    // command line beside it (two runs at once) neither stops at the guard nor
    // takes the program's control files from it.
    void commandLineRunsBesideTheProgram()
    {
        TempInstallation inst;
        // The standard config and then init give a complete installation that the program can
        // start on.
        inst.writeStandardConfig();
        QCOMPARE(cli({QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("init"), QStringLiteral("--data-root"),
                      inst.dataRoot()})
                     .exitCode,
                 0);
        // Captures the program's messages so the refusal text can be read below.
        ScriptedMessages messages;
        Installation program(inst.programPath());
        QVERIFY(program.start());

        // Both runs start before either is waited on, so they overlap each other and the running
        // program.
        QProcess runs[2];
        for (QProcess &run : runs)
            run.start(binaryPath(QStringLiteral("remetix-cli")), {QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("info")});
        for (QProcess &run : runs) {
            QVERIFY(run.waitForFinished(60000));
            QCOMPARE(run.exitCode(), 0);
            QVERIFY(run.readAllStandardOutput().contains("raiz-de-dados: "));
        }
        // check also runs while the program holds its guard, and writes nothing to stderr.
        const Run checked = cli({QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("check")});
        QCOMPARE(checked.exitCode, 0);
        QVERIFY2(checked.err.isEmpty(), qPrintable(checked.err));

        // Still the program's: another copy of it is refused.
        Installation second(inst.programPath());
        QVERIFY(!second.start());
        // The refusal names the program's lock file under Temp/remetix, which shows the
        // command-line runs did not take it.
        QVERIFY(messages.lastText().contains(inst.exeDir() + QStringLiteral("Temp/remetix/Paradox.lck")));
        // The refused copy is finished first, and then the running program.
        second.finish();
        program.finish();
    }
};

REMETIX_TEST(InfoCommandTest)
#include "InfoCommandTest.moc"
