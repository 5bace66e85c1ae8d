/*
 * Creates a demo installation through the CLI, then walks company 001's clients. It checks that
 * each CPF or CNPJ is empty or valid at its formatted length and that each address field starts
 * with the street field. It also checks that each client has a TbCli2 row and that the situation
 * names used match exactly those listed in TbSitua.
 */
#include "core/TChecaCGC.h"
#include "core/TChecaCPF.h"
#include "storage/Table.h"
#include "testsupport/CliRun.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"

#include <QSet>
#include <QTest>

// The demo company's clients are saved as the register saves them.
class DemoClientsTest : public QObject
{
    Q_OBJECT
private slots:
    void demoClientsAreWholeRegisterClients()
    {
        TempInstallation inst;
        QCOMPARE(runCli({QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("init"), QStringLiteral("--demo"),
                         QStringLiteral("--data-root"), inst.dataRoot()})
                     .exitCode,
                 0);
        const QString dir = inst.tabelasDir() + QStringLiteral("001");
        const auto open = [&](Table &t, const char *name) {
            t.setDirectory(dir);
            t.setTableName(QString::fromLatin1(name));
            t.open();
        };
        Table clients, extra, situations;
        open(clients, "TbCli");
        open(extra, "TbCli2");
        open(situations, "TbSitua");
        int cpfs = 0, cnpjs = 0;
        QSet<QString> used;
        for (clients.first(); !clients.eof(); clients.next()) {
            const QString cpf = clients.asString(QStringLiteral("cpf_cli"));
            const QString cnpj = clients.asString(QStringLiteral("cgc_cli"));
            // A filled CPF must be 12 characters and pass TChecaCPF; a filled CNPJ must be 18
            // characters and pass TChecaCGC.
            QVERIFY2(cpf.isEmpty() || (cpf.size() == 12 && TChecaCPF().Valida(cpf)), qPrintable(cpf));
            QVERIFY2(cnpj.isEmpty() || (cnpj.size() == 18 && TChecaCGC().Valida(cnpj)), qPrintable(cnpj));
            cpfs += cpf.isEmpty() ? 0 : 1;
            cnpjs += cnpj.isEmpty() ? 0 : 1;
            QVERIFY(clients.asString(QStringLiteral("edr_cli")).startsWith(clients.asString(QStringLiteral("end_cli"))));
            // Each client needs a TbCli2 row with the same code.
            QVERIFY(extra.locate(QStringLiteral("Cod_cli"), {clients.asInt(QStringLiteral("cod_cli"))}));
            used << clients.asString(QStringLiteral("sit_cli"));
        }
        // The demo data must contain at least one client of each document kind.
        QVERIFY(cpfs > 0 && cnpjs > 0);
        QSet<QString> listed;
        for (situations.first(); !situations.eof(); situations.next())
            listed << situations.asString(QStringLiteral("Nom_Situa"));
        // Set equality: no situation is used without being listed, and none is listed without
        // being used.
        QCOMPARE(listed, used);
    }
};

REMETIX_TEST(DemoClientsTest)
#include "DemoClientsTest.moc"
