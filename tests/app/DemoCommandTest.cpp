/*
 * Runs the remetix-cli tool with init --demo on a temporary installation and checks what it leaves
 * behind. It expects one demonstration company in TbEmp, with its options as the company register
 * writes them, and 200 varied clients in company 1's table folder. It also expects label models
 * with one, two and three columns, and a printer configuration that points into the data root. A
 * second demo run on the same data root must then exit with code 1.
 */
#include "companies/CompanyOptions.h"
#include "storage/Table.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"
#include "core/IniFile.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

class DemoCommandTest : public QObject
{
    Q_OBJECT

private slots:
    void initDemoBuildsACompanyToTryTheProgramOn()
    {
        TempInstallation inst;
        QProcess cli;
        cli.start(binaryPath(QStringLiteral("remetix-cli")), {QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("init"),
                                                              QStringLiteral("--demo"), QStringLiteral("--data-root"), inst.dataRoot()});
        // The tool gets up to 120 seconds; a timeout fails the test before the exit code is read.
        QVERIFY(cli.waitForFinished(120000));
        QCOMPARE(cli.exitCode(), 0);

        Table companies;
        companies.setDirectory(inst.tabelasDir());
        companies.setTableName(QStringLiteral("TbEmp"));
        companies.open();
        QCOMPARE(companies.recordCount(), 1);
        QCOMPARE(companies.asInt(QStringLiteral("cod_emp")), 1);
        QCOMPARE(companies.asString(QStringLiteral("nom_emp")), QStringLiteral("EMPRESA DEMONSTRACAO"));
        QVERIFY(companies.asString(QStringLiteral("cfg_emp")).startsWith(QLatin1Char('S')));
        // Written as the company register inserts a company.
        QCOMPARE(companies.asString(QStringLiteral("cfg_emp")).size(), CompanyOptions::cfgLength);
        QCOMPARE(companies.asString(QStringLiteral("lfc_emp")), CompanyOptions::forNewCompany().lfc());
        QCOMPARE(companies.asString(QStringLiteral("puloli_emp")), QStringLiteral("1/8"));
        QCOMPARE(companies.asString(QStringLiteral("tip_emp")), QStringLiteral("G"));

        Table clients;
        // Company 1's tables are read from the 001 folder under the tables directory.
        clients.setDirectory(inst.tabelasDir() + QStringLiteral("001"));
        clients.setTableName(QStringLiteral("TbCli"));
        clients.open();
        QCOMPARE(clients.recordCount(), 200);
        // Each optional field must be filled in some but not all of the 200 clients, so the counts
        // show varied data rather than one template.
        int withContact = 0, withoutNumber = 0, withComplement = 0, accented = 0;
        QSet<QString> names;
        // A CEP is five digits, a hyphen and three digits, for example 01310-100.
        const QRegularExpression cep(QStringLiteral("^\\d{5}-\\d{3}$"));
        for (clients.first(); !clients.eof(); clients.next()) {
            const QString name = clients.asString(QStringLiteral("nom_cli"));
            names << name;
            withContact += clients.asString(QStringLiteral("con_cli")).isEmpty() ? 0 : 1;
            withoutNumber += clients.asString(QStringLiteral("num_cli")).isEmpty() ? 1 : 0;
            withComplement += clients.asString(QStringLiteral("com_cli")).isEmpty() ? 0 : 1;
            // Latin-1 and UTF-8 give the same bytes only for ASCII, so a difference means the name
            // has an accented letter, as in "São".
            accented += name.toLatin1() != name.toUtf8() ? 1 : 0;
            QVERIFY(cep.match(clients.asString(QStringLiteral("cep_cli"))).hasMatch());
            QVERIFY(!clients.asString(QStringLiteral("cid_cli")).isEmpty());
        }
        QVERIFY(withContact > 0 && withContact < 200);
        QVERIFY(withoutNumber > 0 && withoutNumber < 200);
        QVERIFY(withComplement > 0 && withComplement < 200);
        QVERIFY(accented > 0);
        // More than 150 distinct names among the 200 clients.
        QVERIFY(names.size() > 150);

        Table models;
        models.setDirectory(inst.tabelasDir());
        models.setTableName(QStringLiteral("TbEtq"));
        models.open();
        QSet<qlonglong> columns;
        for (models.first(); !models.eof(); models.next())
            columns << models.asInt(QStringLiteral("qcl_etq"));
        // The set collapses duplicates, so the models together must use exactly the column counts
        // 1, 2 and 3.
        QCOMPARE(columns, (QSet<qlonglong>{1, 2, 3}));

        IniFile printers(inst.exeDir() + QStringLiteral("Impressoras.ini"));
        QVERIFY(printers.load());
        QCOMPARE(printers.value(QStringLiteral("CONFIGURACOES"), QStringLiteral("ESTACAO")), QStringLiteral("S"));
        QVERIFY(printers.value(QStringLiteral("CONFIGURACOES"), QStringLiteral("ENDERECO")).startsWith(inst.dataRoot()));

        // A second demo on the same data root is refused.
        cli.start(binaryPath(QStringLiteral("remetix-cli")),
                  {QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("demo"), QStringLiteral("--data-root"), inst.dataRoot()});
        QVERIFY(cli.waitForFinished(120000));
        // The second run uses the demo command on a data root that already holds the demo, and it
        // must exit with 1.
        QCOMPARE(cli.exitCode(), 1);
    }
};

REMETIX_TEST(DemoCommandTest)
#include "DemoCommandTest.moc"
