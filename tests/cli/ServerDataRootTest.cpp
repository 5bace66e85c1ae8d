#include "core/AppCodes.h"
#include "core/DataDictionary.h"
#include "core/GlobalStructure.h"
#include "core/IntegrityChecker.h"
#include "core/Session.h"
#include "core/SqlErrorLog.h"
#include "testsupport/CliRun.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"
#include "testsupport/TestTables.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

// A server installation keeps nothing in its data root's folder: a day's
// work on it (an installation made, clients imported, labels printed, the
// postal table replaced, the tables checked, the applications list written,
// a statement that fails and is logged) leaves no file there.
class ServerDataRootTest : public QObject
{
    Q_OBJECT

    static CliRun cli(const TempInstallation &inst, const QStringList &arguments)
    {
        return runCli(QStringList{QStringLiteral("--exe-dir"), inst.exeDir(), arguments.first(), QStringLiteral("--data-root"), inst.dataRoot()}
                      + arguments.mid(1));
    }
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
        if (!TestEngine::server())
            QSKIP("a folder installation keeps its tables and shared files in its folder");
        TempInstallation inst;
        inst.writeStandardConfig();
        const QList<QStringList> commands{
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
        for (const QStringList &command : commands) {
            const CliRun run = cli(inst, command);
            QVERIFY2(run.exitCode == 0, qPrintable(command.first() + QStringLiteral(": ") + run.err));
        }

        // The program's own start with a check pending, its applications
        // list, and a statement that fails.
        ScriptedMessages messages;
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
            QVERIFY(IntegrityChecker::readReport().contains(QStringLiteral("TbEmp.db: OK")));
            QVERIFY(TestTables::remove(inst.tabelasDir(), QStringLiteral("TbStrD")));
            QVERIFY(!dictionary.loadIndexDescriptions(inst.tabelasDir()));
        }
        QVERIFY(SqlErrorLog::read().startsWith("Consulta  : QDesCampo"));
        Session::reset();

        QStringList files;
        QDirIterator it(inst.dataRoot(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        QCOMPARE(files, QStringList());
    }
};

REMETIX_TEST(ServerDataRootTest)
#include "ServerDataRootTest.moc"
