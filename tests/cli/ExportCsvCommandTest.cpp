/*
 * Builds a company with no clients and exports its clients with export-csv through the CLI, with
 * "," as the separator unless a test swaps it. makeCompany runs init, adds company 1 to TbEmp and
 * runs check for that company; addClient then writes TbCli rows directly. The tests cover the exit
 * code for an empty company, the file's exact bytes, refusals over an unknown field or an
 * unwritable path, and which separators are accepted.
 */
#include "storage/Table.h"
#include "testsupport/CliRun.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"

#include <QFile>
#include <QTest>

namespace {

CliRun cli(const TempInstallation &inst, const QStringList &arguments)
{
    // Every run gets the installation's executable directory ahead of its own arguments.
    return runCli(QStringList{QStringLiteral("--exe-dir"), inst.exeDir()} + arguments);
}

// A new installation with company 001 registered and its tables made.
bool makeCompany(const TempInstallation &inst)
{
    // Runs init without --demo, so company 001 starts with no clients.
    if (cli(inst, {QStringLiteral("init"), QStringLiteral("--data-root"), inst.dataRoot()}).exitCode != 0)
        return false;
    {
        // The block ends this Table's lifetime before the check command runs.
        Table companies;
        companies.setDirectory(inst.tabelasDir());
        companies.setTableName(QStringLiteral("TbEmp"));
        companies.open();
        companies.append();
        companies.setValue(QStringLiteral("cod_emp"), 1);
        companies.setValue(QStringLiteral("nom_emp"), QStringLiteral("EMPRESA UM"));
        companies.post();
    }
    // Returns true only if init and the company check both exit with 0.
    return cli(inst, {QStringLiteral("check"), QStringLiteral("--data-root"), inst.dataRoot(), QStringLiteral("--company"),
                      QStringLiteral("1")})
               .exitCode
        == 0;
}

void addClient(const TempInstallation &inst, int code, const QString &name, const QString &city)
{
    Table t;
    t.setDirectory(inst.tabelasDir() + QStringLiteral("001"));
    t.setTableName(QStringLiteral("TbCli"));
    t.open();
    t.append();
    t.setValue(QStringLiteral("cod_cli"), code);
    t.setValue(QStringLiteral("nom_cli"), name);
    t.setValue(QStringLiteral("cid_cli"), city);
    t.post();
}

QStringList exportArgs(const TempInstallation &inst, const QString &fields, const QString &out)
{
    return {QStringLiteral("export-csv"), QStringLiteral("--data-root"), inst.dataRoot(), QStringLiteral("--company"),
            QStringLiteral("1"),          QStringLiteral("--fields"),    fields,          QStringLiteral("--separator"),
            QStringLiteral(","),          out};
}

} // namespace

class ExportCsvCommandTest : public QObject
{
    Q_OBJECT
private slots:
    void exportsEveryClientWithTheDictionaryTitles()
    {
        TempInstallation inst;
        QVERIFY(makeCompany(inst));
        const QString out = inst.root() + QStringLiteral("clientes.csv");
        const CliRun none = cli(inst, exportArgs(inst, QStringLiteral("nom_cli"), out));
        // Exit code 2 with no clients, and no file is created.
        QCOMPARE(none.exitCode, 2);
        QVERIFY(!QFile::exists(out));

        // BETO is added before ANA, yet the expected file lists ANA first.
        addClient(inst, 2, QStringLiteral("BETO"), QStringLiteral("LONDRINA, PR"));
        addClient(inst, 1, QStringLiteral("ANA"), QStringLiteral("CURITIBA"));
        // Field names are given in mixed case, and CID_CLI is still accepted.
        const CliRun run = cli(inst, exportArgs(inst, QStringLiteral("nom_cli,CID_CLI"), out));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out.trimmed(), QStringLiteral("2 clientes → %1").arg(out));
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The header holds the dictionary titles, and each line ends with a separator and CRLF.
        // "LONDRINA, PR" contains the separator, so it is quoted.
        QCOMPARE(file.readAll(), QByteArray("Nome,Cidade,\r\nANA,CURITIBA,\r\nBETO,\"LONDRINA, PR\",\r\n"));
    }

    void refusalsWriteNothing()
    {
        TempInstallation inst;
        QVERIFY(makeCompany(inst));
        addClient(inst, 1, QStringLiteral("ANA"), QStringLiteral("CURITIBA"));
        const QString out = inst.root() + QStringLiteral("x.csv");
        const CliRun unknown = cli(inst, exportArgs(inst, QStringLiteral("nom_cli,xyz_cli"), out));
        QCOMPARE(unknown.exitCode, 1);
        QVERIFY(unknown.err.contains(QStringLiteral("xyz_cli")));
        // The "falta" directory does not exist, so the file cannot be created.
        const CliRun nowhere = cli(inst, exportArgs(inst, QStringLiteral("nom_cli"), inst.root() + QStringLiteral("falta/x.csv")));
        QCOMPARE(nowhere.exitCode, 1);
        QVERIFY(nowhere.err.contains(QStringLiteral("Não foi possível criar")));
        // Neither refusal left the default output file behind.
        QVERIFY(!QFile::exists(out));
    }

    // A separator that would give a file no spreadsheet reads back as written.
    void separatorsThatBreakTheFileAreRefused_data()
    {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("quote") << QStringLiteral("\"") << 1;
        QTest::newRow("line feed") << QStringLiteral("\n") << 1;
        QTest::newRow("carriage return") << QStringLiteral("\r") << 1;
        QTest::newRow("letter") << QStringLiteral("A") << 1;
        QTest::newRow("digit") << QStringLiteral("7") << 1;
        // A character the export's code page cannot hold is refused like the others.
        QTest::newRow("outside the code page") << QString::fromUtf8("→") << 1;
        QTest::newRow("tab") << QStringLiteral("\t") << 0;
        QTest::newRow("pipe") << QStringLiteral("|") << 0;
    }
    void separatorsThatBreakTheFileAreRefused()
    {
        QFETCH(QString, separator);
        QFETCH(int, exitCode);
        TempInstallation inst;
        QVERIFY(makeCompany(inst));
        addClient(inst, 1, QStringLiteral("ANA"), QStringLiteral("CURITIBA"));
        const QString out = inst.root() + QStringLiteral("x.csv");
        QStringList args = exportArgs(inst, QStringLiteral("nom_cli,cid_cli"), out);
        // Replaces the value after --separator in place, keeping the rest of the argument list
        // unchanged.
        args[args.indexOf(QStringLiteral("--separator")) + 1] = separator;
        const CliRun run = cli(inst, args);
        QCOMPARE(run.exitCode, exitCode);
        // The file exists exactly when the separator was accepted.
        QCOMPARE(QFile::exists(out), exitCode == 0);
        if (exitCode != 0)
            QVERIFY(run.err.contains(QStringLiteral("Separador inválido")));
    }
};

REMETIX_TEST(ExportCsvCommandTest)
#include "ExportCsvCommandTest.moc"
