#include "../storage/KilledPeer.h"

#include "storage/Table.h"
#include "storage/TableFile.h"
#include "testsupport/CliRun.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"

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
    void killedWriteIsUndoneAndReported()
    {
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

    void unusableTableFailsTheCheck_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("killed");
        QTest::addColumn<QString>("finding");
        QTest::newRow("write that cannot be undone") << "TbNiv" << true << QString::fromUtf8(": uma gravação interrompida não pôde ser desfeita");
        QTest::newRow("dictionary table not a database") << "TbStrD" << false << QString::fromUtf8(": arquivo danificado");
        QTest::newRow("global table not a database") << "TbJur" << false << QString::fromUtf8(": arquivo danificado");
    }

    void unusableTableFailsTheCheck()
    {
        QFETCH(QString, table);
        QFETCH(bool, killed);
        QFETCH(QString, finding);
        TempInstallation inst;
        QVERIFY(inst.initData());
        const QString path = TableFile::path(inst.tabelasDir(), table);
        if (killed) {
            QCOMPARE(killWriter(inst, table), QStringLiteral("WRITING"));
            // A journal that cannot be read back stands for any that cannot be undone.
            QVERIFY(QFile::remove(path + QStringLiteral("-journal")));
            QVERIFY(QDir().mkdir(path + QStringLiteral("-journal")));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(8192, 'x'));
        }
        const CliRun run = check(inst);
        QVERIFY2(run.exitCode == 1, qPrintable(run.out + run.err));
        QVERIFY2((run.out + run.err).contains(path + finding), qPrintable(run.out + run.err));
    }
};

REMETIX_TEST(CheckRecoveryTest)
#include "CheckRecoveryTest.moc"
