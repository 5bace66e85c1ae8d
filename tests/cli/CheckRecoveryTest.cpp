#include "../storage/KilledPeer.h"

#include "storage/Table.h"
#include "storage/TableFile.h"
#include "testsupport/CliRun.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"
#include "testsupport/TestTables.h"

#include <QDir>
#include <QFile>
#include <QTest>

// remetix-cli check over tables that a killed program or a bad disk left behind.
class CheckRecoveryTest : public QObject
{
    Q_OBJECT

    static CliRun check(const TempInstallation &inst)
    {
        return runCli({QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("check"), QStringLiteral("--data-root"), inst.dataRoot()});
    }
    static QString killWriter(const TempInstallation &inst, const QString &table)
    {
        return runPeerAndKill({QStringLiteral("crash"), inst.tabelasDir(), table, QStringLiteral("20000")});
    }

private slots:
    // A killed server transaction leaves nothing to undo; a killed import
    // (ImportClientsTest) shows that on both engines.
    void killedWriteIsUndoneAndReported()
    {
        REMETIX_FILES_ONLY("o diário de uma gravação interrompida");
        TempInstallation inst;
        QVERIFY(inst.initData());
        QCOMPARE(killWriter(inst, QStringLiteral("TbEmp")), QStringLiteral("WRITING"));
        const CliRun run = check(inst);
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains(TableFile::path(inst.tabelasDir(), QStringLiteral("TbEmp"))
                                  + QString::fromUtf8(": uma gravação interrompida foi desfeita.")),
                 qPrintable(run.out));
        QVERIFY(!QFile::exists(inst.exeDir() + QStringLiteral("RXIntDB.log")));
        Table companies;
        companies.setDirectory(inst.tabelasDir());
        companies.setTableName(QStringLiteral("TbEmp"));
        companies.open();
        QCOMPARE(companies.recordCount(), 0);
    }

    // A table the program cannot use fails the check (exit 1) and is named:
    // on the files one whose journal cannot be rolled back or that is no
    // database; on the server one that is not of its structure.
    void unusableTableFailsTheCheck_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("fault"); // "killed", "garbage" or a statement run on the table
        QTest::addColumn<QString>("finding");
        if (TestEngine::server()) {
            QTest::newRow("dictionary table without its row identity")
                << "TbStrD" << "ALTER TABLE TbStrD DROP COLUMN rowid" << QString::fromUtf8(": a tabela não tem a identidade de registro rowid");
            QTest::newRow("global table column of another kind")
                << "TbJur" << "ALTER TABLE TbJur ALTER COLUMN cod_jur TYPE text" << QString::fromUtf8(": a coluna cod_jur é text");
            return;
        }
        QTest::newRow("write that cannot be undone") << "TbNiv" << "killed" << QString::fromUtf8(": uma gravação interrompida não pôde ser desfeita");
        QTest::newRow("dictionary table not a database") << "TbStrD" << "garbage" << QString::fromUtf8(": arquivo danificado");
        QTest::newRow("global table not a database") << "TbJur" << "garbage" << QString::fromUtf8(": arquivo danificado");
    }

    void unusableTableFailsTheCheck()
    {
        QFETCH(QString, table);
        QFETCH(QString, fault);
        QFETCH(QString, finding);
        TempInstallation inst;
        QVERIFY(inst.initData());
        const QString path = TableFile::path(inst.tabelasDir(), table);
        if (fault == QLatin1String("killed")) {
            QCOMPARE(killWriter(inst, table), QStringLiteral("WRITING"));
            // A journal that cannot be read back stands for any that cannot be undone.
            QVERIFY(QFile::remove(path + QStringLiteral("-journal")));
            QVERIFY(QDir().mkdir(path + QStringLiteral("-journal")));
        } else if (fault == QLatin1String("garbage")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(8192, 'x'));
        } else {
            QVERIFY(TestTables::execute(inst.tabelasDir(), table, fault));
        }
        const CliRun run = check(inst);
        QVERIFY2(run.exitCode == 1, qPrintable(run.out + run.err));
        QVERIFY2((run.out + run.err).contains(path + finding), qPrintable(run.out + run.err));
    }
};

REMETIX_TEST(CheckRecoveryTest)
#include "CheckRecoveryTest.moc"
