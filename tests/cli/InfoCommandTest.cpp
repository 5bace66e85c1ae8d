#include "core/Installation.h"
#include "testsupport/CliRun.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"

#include <QProcess>
#include <QTest>

namespace {
using Run = CliRun;

Run cli(const QStringList &arguments) { return runCli(arguments); }
} // namespace

class InfoCommandTest : public QObject
{
    Q_OBJECT
private slots:
    void printsKeyValueLines()
    {
        TempInstallation inst;
        inst.makeTabelas();
        inst.writeConfig("[BD]\nLOCAL=" + inst.dataRoot().toUtf8() + "\n[CONFIG]\nTRAVAMENTO=ATIVO\n");
        const Run run = cli({QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("info")});
        QCOMPARE(run.exitCode, 0);
        const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines[0].startsWith(QStringLiteral("versão: ")));
        QCOMPARE(lines[1], QStringLiteral("pasta-do-programa: ") + inst.exeDir());
        QCOMPARE(lines[2], QStringLiteral("arquivo-de-configuração: ") + inst.configFile());
        QCOMPARE(lines[3], QStringLiteral("raiz-de-dados: ") + inst.dataRoot());
        QCOMPARE(lines[4], QStringLiteral("travamento: ATIVO"));
        QVERIFY(run.err.isEmpty());
    }

    void startupFailurePrintsTheMessageAndFails()
    {
        TempInstallation inst;
        const Run run = cli({QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("info")});
        QVERIFY(run.exitCode != 0);
        QVERIFY(run.out.isEmpty());
        QVERIFY(run.err.contains(QString::fromUtf8("Tabelas do sistema não encontradas em: \n") + inst.exeDir() + QStringLiteral("Tabelas")));
    }

    // The program runs in this process and holds its single-copy guard; the
    // command line beside it (two runs at once) neither stops at the guard nor
    // takes the program's control files from it.
    void commandLineRunsBesideTheProgram()
    {
        TempInstallation inst;
        inst.writeStandardConfig();
        QCOMPARE(cli({QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("init"), QStringLiteral("--data-root"),
                      inst.dataRoot()})
                     .exitCode,
                 0);
        ScriptedMessages messages;
        Installation program(inst.programPath());
        QVERIFY(program.start());

        QProcess runs[2];
        for (QProcess &run : runs)
            run.start(binaryPath(QStringLiteral("remetix-cli")), {QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("info")});
        for (QProcess &run : runs) {
            QVERIFY(run.waitForFinished(60000));
            QCOMPARE(run.exitCode(), 0);
            QVERIFY(run.readAllStandardOutput().contains("raiz-de-dados: "));
        }
        const Run checked = cli({QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("check")});
        QCOMPARE(checked.exitCode, 0);
        QVERIFY2(checked.err.isEmpty(), qPrintable(checked.err));

        // Still the program's: another copy of it is refused.
        Installation second(inst.programPath());
        QVERIFY(!second.start());
        QVERIFY(messages.lastText().contains(inst.exeDir() + QStringLiteral("Temp/remetix/Paradox.lck")));
        second.finish();
        program.finish();
    }
};

REMETIX_TEST(InfoCommandTest)
#include "InfoCommandTest.moc"
