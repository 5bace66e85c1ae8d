#include "ClientFixture.h"

#include "clients/FieldTitles.h"
#include "core/Session.h"
#include "storage/SqlConnection.h"
#include "storage/Table.h"
#include "storage/TableFile.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"

#include <QProcess>
#include <QTest>

#include <memory>

class FieldTitlesTest : public QObject
{
    Q_OBJECT
private slots:
    void titlesAndMarksAreStoredAsGiven()
    {
        ClientFixture f;
        QVERIFY(f.start());
        QVERIFY(!FieldTitles::read(f.centralDir()).exists);
        FieldTitles::Titles t;
        t.text.insert(QStringLiteral("C03_Tit"), QStringLiteral(" tamanho "));
        t.text.insert(QStringLiteral("C07_Tit"), QStringLiteral("COR"));
        t.text.insert(QStringLiteral("p02_tit"), QStringLiteral("Atacado"));
        t.filter[0] = 3;
        t.filter[1] = 7;
        QCOMPARE(FieldTitles::save(f.centralDir(), t), FieldTitles::Saved::Written);
        t.text.insert(QStringLiteral("C07_Tit"), QStringLiteral("COR2"));
        QCOMPARE(FieldTitles::save(f.centralDir(), t), FieldTitles::Saved::Written);
        QCOMPARE(f.count(QStringLiteral("TbTit")), 1);
        const FieldTitles::Titles back = FieldTitles::read(f.centralDir());
        QVERIFY(back.exists);
        QCOMPARE(back.title(3), QStringLiteral(" tamanho "));
        QCOMPARE(back.title(7), QStringLiteral("COR2"));
        QCOMPARE(back.text.value(QStringLiteral("p02_tit")).toString(), QStringLiteral("Atacado"));
        QCOMPARE(back.filter[0], 3);
        QCOMPARE(back.filter[1], 7);
    }

    // A damaged or foreign table may hold any number in the marks.
    void marksOutsideTheTenFieldsAreNoFilter()
    {
        ClientFixture f;
        QVERIFY(f.start());
        const struct
        {
            qlonglong stored;
            int field;
        } cases[] = {{1, 1}, {10, 10}, {0, 0}, {11, 0}, {-1, 0}, {4000000000LL, 0}};
        for (const auto &c : cases) {
            Table t;
            t.setDirectory(f.centralDir());
            t.setTableName(QStringLiteral("TbTit"));
            t.open();
            if (t.isEmpty())
                t.append();
            else
                t.edit();
            t.setValue(QStringLiteral("M01_Tit"), c.stored);
            t.setValue(QStringLiteral("M02_Tit"), c.stored);
            t.post();
            const FieldTitles::Titles back = FieldTitles::read(f.centralDir());
            QCOMPARE(back.filter[0], c.field);
            QCOMPARE(back.filter[1], c.field);
        }
    }

    // Another computer's row lands while this one waits for the semaphore:
    // the save must update that row, not add a second one.
    void aRowAppendedWhileWaitingIsUpdatedNotDoubled()
    {
        ClientFixture f;
        QVERIFY(f.start());
        Session::values().LockingActive = true;
        Session::values().OperatorCode = 1;
        QProcess peer;
        peer.start(binaryPath(QStringLiteral("titles_peer")),
                   {QStringLiteral("hold"), f.installation().dataRoot(), f.centralDir()});
        QVERIFY(peer.waitForStarted());
        QVERIFY(peer.waitForReadyRead(30000));
        QCOMPARE(peer.readLine().trimmed(), QByteArray("held"));
        FieldTitles::Titles t;
        t.text.insert(QStringLiteral("C01_Tit"), QStringLiteral("MEU"));
        QCOMPARE(FieldTitles::save(f.centralDir(), t), FieldTitles::Saved::Written);
        QVERIFY(peer.state() == QProcess::NotRunning || peer.waitForFinished(60000));
        QCOMPARE(peer.exitCode(), 0);
        QCOMPARE(f.count(QStringLiteral("TbTit")), 1);
        QCOMPARE(FieldTitles::read(f.centralDir()).title(1), QStringLiteral("MEU"));
    }

    // Two computers save the titles at once into a company without a titles
    // row, round after round: one row results, with locking on and off.
    void concurrentFirstSavesLeaveOneRow_data()
    {
        QTest::addColumn<QString>("locking");
        QTest::newRow("locking on") << QStringLiteral("on");
        QTest::newRow("locking off") << QStringLiteral("off");
    }
    void concurrentFirstSavesLeaveOneRow()
    {
        QFETCH(QString, locking);
        ClientFixture f;
        QVERIFY(f.start());
        const QStringList texts{QStringLiteral("UM"), QStringLiteral("DOIS")};
        for (int round = 0; round < 20; ++round) {
            {
                SqlConnection db(TableFile::path(f.centralDir(), QStringLiteral("TbTit")));
                db.exec(QStringLiteral("DELETE FROM \"TbTit\""));
            }
            QCOMPARE(f.count(QStringLiteral("TbTit")), 0);
            QList<std::shared_ptr<QProcess>> peers;
            for (const QString &text : texts) {
                auto peer = std::make_shared<QProcess>();
                peer->start(binaryPath(QStringLiteral("titles_peer")),
                            {QStringLiteral("save"), f.installation().dataRoot(), f.centralDir(), text, locking});
                QVERIFY(peer->waitForReadyRead(60000));
                QCOMPARE(peer->readLine().trimmed(), QByteArray("ready"));
                peers << peer;
            }
            // Both start together: the first line must not wait in its
            // buffer until the other peer is done.
            for (const auto &peer : peers) {
                peer->write("go\n");
                QVERIFY(peer->waitForBytesWritten(10000));
            }
            for (const auto &peer : peers) {
                QVERIFY2(peer->waitForFinished(60000), "a save stalled");
                QVERIFY2(peer->exitCode() == 0, peer->readAllStandardError().constData());
            }
            QCOMPARE(f.count(QStringLiteral("TbTit")), 1);
            QVERIFY(texts.contains(FieldTitles::read(f.centralDir()).title(1)));
        }
    }
};

REMETIX_TEST(FieldTitlesTest)
#include "FieldTitlesTest.moc"
