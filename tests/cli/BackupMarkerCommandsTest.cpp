/*
 * Runs three CLI commands against a demo installation while a BackupMarker::Hold holds a marker
 * file, and checks that each one exits with 1 and the backup message, writes no CSV and leaves the
 * TbCli and Cep row counts alone. The marker in the global tables directory is expected to stop
 * all three commands, and the one in company 001's directory only the two company commands. After
 * the loop the same commands are run again and must succeed.
 */
#include "core/BackupMarker.h"
#include "storage/Table.h"
#include "testsupport/CliRun.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"

#include <QFile>
#include <QTest>

#include <memory>

// The commands that read or write a company's tables or the global ones
// keep off them while a backup or restore holds their marker, as the windows
// and the label run do; nothing is read or written then.
class BackupMarkerCommandsTest : public QObject
{
    Q_OBJECT

    static int rows(const QString &dir, const QString &table)
    {
        // A fresh Table on each call, so each count is taken after the CLI run has ended rather
        // than through a handle opened before it.
        Table t;
        t.setDirectory(dir);
        t.setTableName(table);
        t.open();
        return t.recordCount();
    }

private slots:
    void commandsWaitForARunningBackup()
    {
        TempInstallation inst;
        const QStringList exe{QStringLiteral("--exe-dir"), inst.exeDir()};
        QCOMPARE(runCli(exe + QStringList{QStringLiteral("init"), QStringLiteral("--demo"), QStringLiteral("--data-root"), inst.dataRoot()}).exitCode, 0);
        // Company 1's tables live in the "001" subdirectory of the tables directory.
        const QString company = inst.tabelasDir() + QStringLiteral("001");
        const QString exported = inst.root() + QStringLiteral("clientes.csv");
        QFile csv(inst.root() + QStringLiteral("novos.csv"));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        // One client row under a header, so a successful import raises TbCli by exactly one, as
        // checked at the end.
        csv.write("Nome;Cidade\nCLIENTE NOVO;CURITIBA\n");
        csv.close();
        QFile ceps(inst.root() + QStringLiteral("ceps.csv"));
        QVERIFY(ceps.open(QIODevice::WriteOnly));
        ceps.write("cep;uf;cid;desc\n01310-100;SP;SAO PAULO;PAULISTA\n");
        ceps.close();
        const QStringList root{QStringLiteral("--data-root"), inst.dataRoot()};
        const QStringList companyOne{QStringLiteral("--company"), QStringLiteral("1")};
        const QStringList exportCsv = exe + QStringList{QStringLiteral("export-csv")} + root + companyOne
                                      + QStringList{QStringLiteral("--fields"), QStringLiteral("nom_cli"), exported};
        const QStringList importClients = exe + QStringList{QStringLiteral("import-clients")} + root + companyOne + QStringList{csv.fileName()};
        const QStringList importCep = exe + QStringList{QStringLiteral("import-cep")} + root + QStringList{ceps.fileName()};
        // Baselines taken before any command runs; every refused run must leave these counts
        // unchanged.
        const int clients = rows(company, QStringLiteral("TbCli"));
        const int streets = rows(inst.tabelasDir(), QStringLiteral("Cep"));

        struct Case
        {
            QString marker;
            QList<QStringList> refused;
        };
        // import-cep touches only global tables, so it appears only under the global marker and is
        // not run under the company marker.
        const QList<Case> cases{{inst.tabelasDir() + QStringLiteral("Trava.bkp"), {exportCsv, importClients, importCep}},
                                {company + QStringLiteral("/Trava.bkp"), {exportCsv, importClients}}};
        for (const Case &c : cases) {
            // Held through a unique_ptr scoped to the loop body, so each case's Hold is destroyed
            // before the next case claims its own marker.
            auto backup = std::make_unique<BackupMarker::Hold>();
            QCOMPARE(backup->claim(c.marker), BackupMarker::Hold::Result::Created);
            for (const QStringList &arguments : c.refused) {
                const CliRun run = runCli(arguments);
                // Element 2 is the command name, since the exe-dir option and its value come
                // first, e.g. "export-csv".
                QVERIFY2(run.exitCode == 1, qPrintable(arguments.at(2) + QLatin1Char(' ') + run.err));
                QVERIFY2(run.err.contains(QStringLiteral("Backup está sendo processado. Acesso não disponível!")), qPrintable(run.err));
            }
            // The export target must not exist after a refusal, because no command has yet
            // succeeded.
            QVERIFY(!QFile::exists(exported));
            QCOMPARE(rows(company, QStringLiteral("TbCli")), clients);
            QCOMPARE(rows(inst.tabelasDir(), QStringLiteral("Cep")), streets);
        }
        // Once the backup ends, the same commands run.
        QCOMPARE(runCli(exportCsv).exitCode, 0);
        QVERIFY(QFile::exists(exported));
        QCOMPARE(runCli(importClients).exitCode, 0);
        QCOMPARE(rows(company, QStringLiteral("TbCli")), clients + 1);
        // Only the exit code is checked here; the Cep count is not compared after this import.
        QCOMPARE(runCli(importCep).exitCode, 0);
    }
};

REMETIX_TEST(BackupMarkerCommandsTest)
#include "BackupMarkerCommandsTest.moc"
