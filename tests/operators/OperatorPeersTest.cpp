// Two computers insert operators at once through the register's save.
#include "OperatorFixture.h"

#include "storage/Table.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"

#include <QMap>
#include <QProcess>
#include <QTest>

#include <memory>

namespace {
// Name prefixes of the two peers; each peer inserts its prefix followed by 1 up to perPeer, as in
// ANA1.
const QStringList kPrefixes{QStringLiteral("ANA"), QStringLiteral("BIA")};
}

class OperatorPeersTest : public QObject
{
    Q_OBJECT

private slots:
    // Every operator lands once and the codes run on from MASTER's with no
    // gap and none taken twice, with locking on and off.
    void concurrentInsertsTakeEveryCodeOnce_data()
    {
        // The value is passed to the peer as its last argument, which turns record locking on or
        // off there.
        QTest::addColumn<QString>("locking");
        QTest::newRow("locking on") << QStringLiteral("on");
        QTest::newRow("locking off") << QStringLiteral("off");
    }
    void concurrentInsertsTakeEveryCodeOnce()
    {
        QFETCH(QString, locking);
        OperatorFixture fx;
        // With MASTER, 30 per peer makes 61 operators, so the codes must be exactly 1 to 61.
        const int perPeer = 30;
        QList<std::shared_ptr<QProcess>> peers;
        for (const QString &prefix : kPrefixes) {
            // The QProcess objects are kept through shared pointers because QProcess cannot be
            // copied into the list.
            auto peer = std::make_shared<QProcess>();
            peer->start(binaryPath(QStringLiteral("operators_peer")),
                        {QStringLiteral("insert"), fx.inst.dataRoot(), prefix, QString::number(perPeer), locking});
            QVERIFY(peer->waitForReadyRead(60000));
            // Each peer reports ready before it inserts anything, and then waits for go.
            QCOMPARE(peer->readLine().trimmed(), QByteArray("ready"));
            peers << peer;
        }
        // Both start together: the first peer's line must not wait in its
        // buffer until the second one is done.
        for (const auto &peer : peers) {
            peer->write("go\n");
            QVERIFY(peer->waitForBytesWritten(10000));
        }
        for (const auto &peer : peers) {
            // Up to 120 s per peer for all of its inserts.
            QVERIFY2(peer->waitForFinished(120000), "a peer stalled");
            // The peer's standard error becomes the failure message.
            QVERIFY2(peer->exitCode() == 0, peer->readAllStandardError().constData());
        }

        // A map keyed by code catches duplicates; with 61 distinct keys running from 1 to 61 there
        // can be no gap.
        QMap<int, QString> byCode;
        Table operators;
        operators.setDirectory(fx.inst.tabelasDir());
        operators.setTableName(QStringLiteral("TbOpr"));
        operators.open();
        for (operators.first(); !operators.eof(); operators.next()) {
            const int code = int(operators.asInt(QStringLiteral("cod_opr")));
            QVERIFY2(!byCode.contains(code), qPrintable(QStringLiteral("code %1 twice").arg(code)));
            byCode.insert(code, operators.asString(QStringLiteral("nom_opr")).trimmed());
        }
        QCOMPARE(byCode.size(), 1 + 2 * perPeer);
        QCOMPARE(byCode.firstKey(), 1);
        QCOMPARE(byCode.lastKey(), 1 + 2 * perPeer);
        QStringList names = byCode.values();
        names.sort();
        // MASTER's name is read from code 1, so the expected list holds whatever name the
        // installation gave it.
        QStringList expected{byCode.value(1)};
        for (const QString &prefix : kPrefixes)
            for (int i = 1; i <= perPeer; ++i)
                expected << prefix + QString::number(i);
        expected.sort();
        QCOMPARE(names, expected);
    }
};

REMETIX_TEST(OperatorPeersTest)
#include "OperatorPeersTest.moc"
