// Two computers appending to one print log at once.
#include "core/DictionaryText.h"
#include "labels/LabelLog.h"
#include "storage/TableFile.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Two log_peer processes append to one freshly created TbLog table. Each peer is held at a "ready"
// handshake until both have been sent "go". The test then reads the log back and checks that it
// holds exactly the entries both peers were asked to write.
class LabelLogPeersTest : public QObject
{
    Q_OBJECT

private slots:
    // Each append reads the memo and writes it back in one write
    // transaction: no entry of either computer is lost or doubled, with the
    // semaphore on and off.
    void concurrentAppendsKeepEveryEntry_data()
    {
        QTest::addColumn<QString>("locking");
        QTest::newRow("locking on") << QStringLiteral("on");
        QTest::newRow("locking off") << QStringLiteral("off");
    }
    void concurrentAppendsKeepEveryEntry()
    {
        QFETCH(QString, locking);
        QTemporaryDir root;
        const QString company = root.filePath(QStringLiteral("Tabelas/001"));
        QVERIFY(QDir().mkpath(company));
        const DictionaryText dictionary = DictionaryText::load(QStringLiteral(":/data/dictionary.txt"));
        TableFile::create(company, QStringLiteral("TbLog"), dictionary.find(QStringLiteral("TBLOG"))->definition);

        // With locking on, each peer writes 8 entries; with it off, 25. The expected entries are
        // the peer's prefix followed by 1 up to that count.
        const int perPeer = locking == QLatin1String("on") ? 8 : 25;
        const QStringList prefixes{QStringLiteral("ANA"), QStringLiteral("BIA")};
        QList<std::shared_ptr<QProcess>> peers;
        for (const QString &prefix : prefixes) {
            auto peer = std::make_shared<QProcess>();
            peer->start(binaryPath(QStringLiteral("log_peer")), {root.path(), company, prefix, QString::number(perPeer), locking});
            // Each peer must answer "ready" before any peer is told to go, so the two start
            // appending at nearly the same moment.
            QVERIFY(peer->waitForReadyRead(60000));
            QCOMPARE(peer->readLine().trimmed(), QByteArray("ready"));
            peers << peer;
        }
        for (const auto &peer : peers) {
            peer->write("go\n");
            QVERIFY(peer->waitForBytesWritten(10000));
        }
        for (const auto &peer : peers) {
            QVERIFY2(peer->waitForFinished(180000), "a peer stalled");
            QVERIFY2(peer->exitCode() == 0, peer->readAllStandardError().constData());
        }

        // The log ends with CRLF, so the split leaves one empty last element, which is checked and
        // dropped here.
        QStringList lines = LabelLog::read(company).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.takeLast(), QString());
        QStringList expected;
        for (const QString &prefix : prefixes)
            for (int i = 1; i <= perPeer; ++i)
                expected << QStringLiteral("%1 %2").arg(prefix).arg(i);
        // Each computer's own entries stay in its order.
        for (const QString &prefix : prefixes) {
            // Anchoring "^PREFIX " keeps each peer's lines apart: "ANA 3" matches only ANA.
            const QStringList own = lines.filter(QRegularExpression(QLatin1Char('^') + prefix + QLatin1Char(' ')));
            QCOMPARE(own, expected.filter(QRegularExpression(QLatin1Char('^') + prefix + QLatin1Char(' '))));
        }
        // Sorted, the two lists compare as multisets. A lost or doubled entry fails, while any
        // interleaving of the two peers passes.
        lines.sort();
        expected.sort();
        QCOMPARE(lines, expected);
    }
};

REMETIX_TEST(LabelLogPeersTest)
#include "LabelLogPeersTest.moc"
