/*
 * Runs a server installation through a series of command-line commands and in-process library
 * calls, then walks its data root and requires that it holds nothing and does not exist. The
 * command-line part goes through cli, which places --exe-dir before the command name and
 * --data-root right after it. The in-process part logs in as master to choose company 1. It then
 * resets Session and fills it by hand before writing the applications list, running the global
 * structure with an integrity check and making an index load fail. ScriptedMessages collects the
 * messages shown along the way so that a failed check can print them.
 */
#include "core/AppCodes.h"
#include "core/DataDictionary.h"
#include "core/GlobalStructure.h"
#include "core/IntegrityChecker.h"
#include "core/Session.h"
#include "core/SqlErrorLog.h"
#include "core/WorkingCompany.h"
#include "testsupport/CliRun.h"
#include "testsupport/MasterLogin.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"
#include "testsupport/TestTables.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

// A server installation keeps nothing in its data root's folder: a day's
// work on it (an installation made, clients imported, labels printed, the
// postal table replaced, the tables checked, a backup made and restored, the
// program's start, the applications list written, a company chosen, a
// statement that fails and is logged) neither needs the folder nor makes it.
class ServerDataRootTest : public QObject
{
    Q_OBJECT

    static CliRun cli(const TempInstallation &inst, const QStringList &arguments)
    {
        // arguments must not be empty, because its first element, the command name, is taken
        // unconditionally and the rest follow the data root.
        return runCli(QStringList{QStringLiteral("--exe-dir"), inst.exeDir(), arguments.first(), QStringLiteral("--data-root"), inst.dataRoot()}
                      + arguments.mid(1));
    }
    // Returns the full path of the written file so the call can sit inline in a command's argument
    // list.
    static QString write(const TempInstallation &inst, const QString &name, const QByteArray &bytes)
    {
        QFile file(inst.root() + name);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }

private slots:
    void aDaysWorkLeavesNoFileInTheDataRoot()
    {
        // Only the server engine is expected to leave the data root unmade; a folder installation
        // skips the test.
        if (!TestEngine::server())
            QSKIP("a folder installation keeps its tables and shared files in its folder");
        TempInstallation inst;
        inst.writeStandardConfig();
        // The commands run in order: init --demo comes first, since the later commands work on
        // company 1 and its tables.
        QList<QStringList> commands{
            {QStringLiteral("init"), QStringLiteral("--demo")},
            {QStringLiteral("import-clients"), QStringLiteral("--company"), QStringLiteral("1"),
             write(inst, QStringLiteral("clientes.csv"), "nom_cli;cid_cli\nANA NOVA;RECIFE\n")},
            {QStringLiteral("labels"), QStringLiteral("--company"), QStringLiteral("1"), QStringLiteral("--model"),
             QStringLiteral("ETIQUETA 1 COLUNA"), QStringLiteral("--printer"), QStringLiteral("Olivia"), QStringLiteral("--address"),
             inst.root() + QStringLiteral("etiquetas.txt")},
            {QStringLiteral("import-cep"), write(inst, QStringLiteral("ceps.csv"), "cep;uf;cid;desc\n01310-100;SP;SAO PAULO;PAULISTA\n")},
            {QStringLiteral("export-csv"), QStringLiteral("--company"), QStringLiteral("1"), QStringLiteral("--fields"),
             QStringLiteral("cod_cli,nom_cli"), inst.root() + QStringLiteral("clientes-saida.csv")},
            {QStringLiteral("check")},
            {QStringLiteral("info")},
        };
        // The archive holds the tables however the installation keeps them.
        const QString archive = inst.root() + QStringLiteral("copia.mbk");
        // Backup and restore share one entry list and one archive, so the restore reads back
        // exactly what the backup just wrote.
        const QStringList entries{QStringLiteral("--entry"), QStringLiteral("000"), QStringLiteral("--entry"), QStringLiteral("001"), archive};
        // Backup and restore, followed by another check, are added only when a 7zz executable is
        // on the PATH.
        const bool archiver = !QStandardPaths::findExecutable(QStringLiteral("7zz")).isEmpty();
        if (archiver)
            commands << (QStringList{QStringLiteral("backup")} + entries) << (QStringList{QStringLiteral("restore")} + entries)
                     << QStringList{QStringLiteral("check")};
        for (const QStringList &command : commands) {
            const CliRun run = cli(inst, command);
            // Every command must exit 0; a failure message names the command and carries its
            // standard error.
            QVERIFY2(run.exitCode == 0, qPrintable(command.first() + QStringLiteral(": ") + run.err));
        }

        // The program's choice of a company; its own start with a check
        // pending, its applications list, and a statement that fails.
        ScriptedMessages messages;
        {
            // The master login lives only inside this block and is released before Session is
            // reset below.
            const std::unique_ptr<TTabPadroes> global = loginMaster(inst);
            QVERIFY(global);
            // Positions the companies table on company 1 so that SelectCurrentCompany picks it;
            // the choice is then read back from Session.
            QVERIFY(global->TbEmp.locate(QStringLiteral("cod_emp"), {1}));
            QVERIFY2(WorkingCompany::SelectCurrentCompany(), qPrintable(messages.texts().join(QLatin1Char('\n'))));
            QCOMPARE(Session::values().CompanyCode, 1);
            WorkingCompany::CloseWorkingCompany();
        }
        // Session is cleared and given only the two folders and integrity check mode 1, so the
        // next steps run as the program's own start instead of under the master login.
        Session::reset();
        Session::values().ExeDir = inst.exeDir();
        Session::values().ProgramDir = inst.dataRoot();
        Session::values().IntegrityCheckMode = 1;
        QString error;
        QVERIFY2(InstalledApplications::write(inst.tabelasDir(), {QStringLiteral("TD")}, &error), qPrintable(error));
        QVERIFY(InstalledApplications::load(inst.tabelasDir()).contains(QStringLiteral("TD")));
        {
            DataDictionary dictionary;
            GlobalStructure structure(dictionary, inst.dataRoot());
            QVERIFY2(structure.runGlobal(), qPrintable(messages.texts().join(QLatin1Char('\n'))));
            // The integrity report written during runGlobal must list the companies table as OK.
            QVERIFY(IntegrityChecker::readReport().contains(QStringLiteral("TbEmp.db: OK")));
            // Removing TbStrD makes loadIndexDescriptions fail, and its query must then head the
            // SQL error log.
            QVERIFY(TestTables::remove(inst.tabelasDir(), QStringLiteral("TbStrD")));
            QVERIFY(!dictionary.loadIndexDescriptions(inst.tabelasDir()));
        }
        QVERIFY(SqlErrorLog::read().startsWith("Consulta  : QDesCampo"));
        Session::reset();

        QStringList entriesLeft;
        // Walks everything under the data root, hidden and system entries included, so any
        // leftover path appears in the failure message; the data root itself must not exist
        // either.
        QDirIterator it(inst.dataRoot(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entriesLeft << it.next();
        QVERIFY2(entriesLeft.isEmpty(), qPrintable(entriesLeft.join(QLatin1Char('\n'))));
        QVERIFY(!QFileInfo::exists(inst.dataRoot()));
        // The skip comes only after every check has passed, so a run without 7-Zip still tests the
        // rest of the day's work.
        if (!archiver)
            QSKIP("no 7-Zip here: the backup and the restore were left out");
    }
};

REMETIX_TEST(ServerDataRootTest)
#include "ServerDataRootTest.moc"
