/*
 * Runs the remetix-cli init and check commands end to end on a temporary installation, each run a
 * child process whose exit code and output are checked. One slot shows that init builds the
 * tables, that check then opens them without creating anything, and that a second init is refused.
 * Another makes the dictionary look one version old, starts four checks at once and verifies that
 * each change lands exactly once. A third adds two companies and shows that a company check puts
 * shared tables in its central company's folder and its own tables in its own.
 */
#include "storage/Table.h"
#include "storage/TableFile.h"
#include "testsupport/CliRun.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"

#include <QDir>
#include <QProcess>
#include <QTest>

#include <memory>

namespace {
using Run = CliRun;

// Puts --exe-dir and the installation's program folder before the given arguments so every run
// finds this test's program; callers still pass --data-root themselves.
Run cli(const TempInstallation &inst, const QStringList &arguments)
{
    return runCli(QStringList{QStringLiteral("--exe-dir"), inst.exeDir()} + arguments);
}
} // namespace

class InitCheckCommandTest : public QObject
{
    Q_OBJECT
private slots:
    void initThenCheckPasses()
    {
        TempInstallation inst;
        const Run init = cli(inst, {QStringLiteral("init"), QStringLiteral("--data-root"), inst.dataRoot()});
        QCOMPARE(init.exitCode, 0);
        QVERIFY(init.out.contains(QStringLiteral("Criando Cadastro de operadores")));
        // TbOprLog existing in the tables folder shows that init built the tables and did not just
        // print the message.
        QVERIFY(TableFile::exists(inst.tabelasDir(), QStringLiteral("TbOprLog")));

        const Run check = cli(inst, {QStringLiteral("check"), QStringLiteral("--data-root"), inst.dataRoot()});
        QCOMPARE(check.exitCode, 0);
        QVERIFY(check.out.contains(QString::fromUtf8("Abrindo Dicionário de Dados")));
        // After a whole init every table is already there, so any "Criando" line means check
        // rebuilt something; the output becomes the failure message.
        QVERIFY2(!check.out.contains(QStringLiteral("Criando")), qPrintable(check.out));

        const Run again = cli(inst, {QStringLiteral("init"), QStringLiteral("--data-root"), inst.dataRoot()});
        // A second init on the same data root exits with 1 and reports the existing installation
        // instead of overwriting it.
        QCOMPARE(again.exitCode, 1);
        QVERIFY(again.err.contains(QString::fromUtf8("Já existe uma instalação")));
    }

    // Computers starting together on an installation whose dictionary is
    // older than the program's: each brings it up or finds it brought up,
    // and the dictionary takes each change once.
    void computersStartingTogetherBringAnOlderDictionaryUpOnce()
    {
        TempInstallation inst;
        QCOMPARE(cli(inst, {QStringLiteral("init"), QStringLiteral("--data-root"), inst.dataRoot()}).exitCode, 0);
        int shipped = 0;
        {
            Table heads;
            heads.setDirectory(inst.tabelasDir());
            heads.setTableName(QStringLiteral("TbStr"));
            heads.open();
            // The version is read from the current row, then every row is set one lower; if
            // shipped is 5, every TbStr row holds 4 and the checks must bring all of them back to
            // 5.
            shipped = int(heads.asInt(QStringLiteral("ver_str")));
            for (heads.first(); !heads.eof(); heads.next()) {
                heads.edit();
                heads.setValue(QStringLiteral("ver_str"), shipped - 1);
                heads.post();
            }
            Table rows;
            rows.setDirectory(inst.tabelasDir());
            rows.setTableName(QStringLiteral("TbStrD"));
            rows.open();
            QVERIFY(rows.locate(QStringLiteral("Tab_Str;Tip_Str;Cam_Str"), {QStringLiteral("TBEMP"), QStringLiteral("C"), QStringLiteral("fon_emp")}));
            rows.edit();
            // Shrinking fon_emp to 12 and deleting sit_emp give the upgrade one column to resize
            // and one to add back.
            rows.setValue(QStringLiteral("Tam_Cam"), 12);
            rows.post();
            QVERIFY(rows.locate(QStringLiteral("Tab_Str;Tip_Str;Cam_Str"), {QStringLiteral("TBEMP"), QStringLiteral("C"), QStringLiteral("sit_emp")}));
            rows.remove();
        }
        // All four processes start before any is waited on, so their checks overlap; started
        // directly rather than through runCli, each must be given the server address itself when
        // there is one.
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int i = 0; i < 4; ++i) {
            runs.push_back(std::make_unique<QProcess>());
            QStringList check{QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("check"), QStringLiteral("--data-root"), inst.dataRoot()};
            if (!inst.serverAddress().isEmpty())
                check << QStringLiteral("--server") << inst.serverAddress();
            runs.back()->start(binaryPath(QStringLiteral("remetix-cli")), check);
        }
        for (const auto &run : runs) {
            QVERIFY(run->waitForFinished(120000));
            // A failed run's stderr becomes the failure message.
            QVERIFY2(run->exitCode() == 0, run->readAllStandardError().constData());
        }
        Table rows;
        rows.setDirectory(inst.tabelasDir());
        rows.setTableName(QStringLiteral("TbStrD"));
        rows.open();
        rows.setFilter(QStringLiteral("Tab_Str = 'TBEMP' and Tip_Str = 'C'"));
        rows.setFiltered(true);
        QStringList columns;
        for (rows.first(); !rows.eof(); rows.next())
            columns << rows.asString(QStringLiteral("Cam_Str")).toLower() + QLatin1Char(':') + rows.asString(QStringLiteral("Tam_Cam"));
        // Two concurrent upgrades that both applied a change would leave sit_emp:40 twice, so the
        // count must be exactly 1.
        QCOMPARE(columns.count(QStringLiteral("sit_emp:40")), 1);
        QCOMPARE(columns.count(QStringLiteral("fon_emp:20")), 1);
        // A single fon_emp row of any size rules out the old fon_emp:12 surviving beside the new
        // fon_emp:20.
        QCOMPARE(columns.filter(QStringLiteral("fon_emp:")).size(), 1);
        Table heads;
        heads.setDirectory(inst.tabelasDir());
        heads.setTableName(QStringLiteral("TbStr"));
        heads.open();
        for (heads.first(); !heads.eof(); heads.next())
            QCOMPARE(int(heads.asInt(QStringLiteral("ver_str"))), shipped);
    }

    void companyCheckCreatesItsTablesWhereTheyBelong()
    {
        TempInstallation inst;
        QCOMPARE(cli(inst, {QStringLiteral("init"), QStringLiteral("--data-root"), inst.dataRoot()}).exitCode, 0);
        {
            Table companies;
            companies.setDirectory(inst.tabelasDir());
            companies.setTableName(QStringLiteral("TbEmp"));
            companies.open();
            // Company 3 has no central company (0), and company 12 names 3 as its central one.
            for (const auto &[code, central] : {std::pair{3, 0}, std::pair{12, 3}}) {
                companies.append();
                companies.setValue(QStringLiteral("cod_emp"), code);
                companies.setValue(QStringLiteral("nom_emp"), QStringLiteral("EMPRESA %1").arg(code));
                companies.setValue(QStringLiteral("cen_emp"), central);
                companies.post();
            }
        }
        const Run run = cli(inst, {QStringLiteral("check"), QStringLiteral("--data-root"), inst.dataRoot(),
                                   QStringLiteral("--company"), QStringLiteral("12")});
        QCOMPARE(run.exitCode, 0);
        // Company folders use three-digit zero-padded codes: code 12 becomes "012/" and code 3
        // becomes "003/".
        const QString own = inst.tabelasDir() + QStringLiteral("012/");
        const QString central = inst.tabelasDir() + QStringLiteral("003/");
        QVERIFY(TableFile::exists(central, QStringLiteral("TbCli")));
        QVERIFY(TableFile::exists(central, QStringLiteral("TbCli2")));
        QVERIFY(TableFile::exists(own, QStringLiteral("TbTit")));
        QVERIFY(TableFile::exists(own, QStringLiteral("TbLog")));
        // TbCli belongs in the central company's folder, so it must not also appear under 012.
        QVERIFY(!TableFile::exists(own, QStringLiteral("TbCli")));

        const Run missing = cli(inst, {QStringLiteral("check"), QStringLiteral("--data-root"), inst.dataRoot(),
                                       QStringLiteral("--company"), QStringLiteral("7")});
        // Company 7 was never added to TbEmp, so check exits with 1 and names it with the padded
        // code 007.
        QCOMPARE(missing.exitCode, 1);
        QVERIFY(missing.err.contains(QString::fromUtf8("Empresa 007 não cadastrada.")));
    }
};

REMETIX_TEST(InitCheckCommandTest)
#include "InitCheckCommandTest.moc"
