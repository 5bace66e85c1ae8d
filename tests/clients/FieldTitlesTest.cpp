#include "clients/FieldTitles.h"
#include "core/DictionaryText.h"
#include "core/Session.h"
#include "storage/TableFile.h"
#include "storage/TableSession.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A data root holding company 001 with its titles table, on the run's
// engine, and the session working in it.
class TitlesFolder
{
public:
    TitlesFolder()
    {
        Session::reset();
        SessionValues &s = Session::values();
        s.ProgramDir = root_.path() + QLatin1Char('/');
        s.CompanyCode = s.CentralCode = 1;
        s.CompanyDir = s.CentralDir = centralDir();
    }
    ~TitlesFolder() { Session::reset(); }

    bool start()
    {
        if (!root_.isValid() || !QDir().mkpath(centralDir()))
            return false;
        const DictionaryText dictionary = DictionaryText::load(QStringLiteral(":/data/dictionary.txt"));
        TableFile::create(centralDir(), kTit, dictionary.find(QStringLiteral("TBTIT"))->definition);
        return true;
    }
    QString dataRoot() const { return root_.path() + QLatin1Char('/'); }
    QString centralDir() const { return root_.filePath(QStringLiteral("Tabelas/001/")); }
    int count() { return session()->scalar(QStringLiteral("SELECT count(*) FROM %1").arg(session()->columns().sql)).toInt(); }
    // Statements straight on the table, as another program would write it.
    std::unique_ptr<TableSession> session() { return TableSession::open(centralDir(), {kTit}); }

    static inline const QString kTit = QStringLiteral("TbTit");

private:
    QTemporaryDir root_;
};

} // namespace

class FieldTitlesTest : public QObject
{
    Q_OBJECT
private slots:
    void titlesAndMarksAreStoredAsGiven()
    {
        TitlesFolder f;
        QVERIFY(f.start());
        QVERIFY(!FieldTitles::read(f.centralDir()).exists);
        FieldTitles::Titles t;
        t.text.insert(QStringLiteral("C03_Tit"), QStringLiteral(" tamanho "));
        t.text.insert(QStringLiteral("C07_Tit"), QStringLiteral("COR"));
        t.text.insert(QStringLiteral("p02_tit"), QStringLiteral("Atacado"));
        t.filter[0] = 3;
        t.filter[1] = 7;
        QCOMPARE(FieldTitles::save(f.centralDir(), t, FieldTitles::read(f.centralDir())), FieldTitles::Saved::Written);
        t.text.insert(QStringLiteral("C07_Tit"), QStringLiteral("COR2"));
        QCOMPARE(FieldTitles::save(f.centralDir(), t, FieldTitles::read(f.centralDir())), FieldTitles::Saved::Written);
        QCOMPARE(f.count(), 1);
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
        TitlesFolder f;
        QVERIFY(f.start());
        const struct
        {
            qlonglong stored;
            int field;
        } cases[] = {{1, 1}, {10, 10}, {0, 0}, {11, 0}, {-1, 0}, {4000000000LL, 0}};
        {
            const auto db = f.session();
            db->beginWrite();
            db->insert(f.kTit, {});
            db->commit();
        }
        for (const auto &c : cases) {
            {
                const auto db = f.session();
                const FileColumns &t = db->columns();
                db->beginWrite();
                db->run(QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ?")
                            .arg(t.sql, t.col(QStringLiteral("M01_Tit")), t.col(QStringLiteral("M02_Tit"))),
                        {c.stored, c.stored});
                db->commit();
            }
            const FieldTitles::Titles back = FieldTitles::read(f.centralDir());
            QCOMPARE(back.filter[0], c.field);
            QCOMPARE(back.filter[1], c.field);
        }
    }

    // The claim is taken only when free (or taken over on request) and given
    // back only by its holder; a save refuses a row another operator holds
    // or titles saved since they were read.
    void claimsAndSavesRespectOtherOperators()
    {
        TitlesFolder f;
        QVERIFY(f.start());
        const QString dir = f.centralDir();
        SessionValues &s = Session::values();
        FieldTitles::Titles t;
        t.text.insert(QStringLiteral("C01_Tit"), QStringLiteral("UM"));
        QCOMPARE(FieldTitles::save(dir, t, FieldTitles::read(dir)), FieldTitles::Saved::Written);

        s.OperatorCode = 1;
        const FieldTitles::Titles one = FieldTitles::open(dir);
        QCOMPARE(one.stamp, 1);
        s.OperatorCode = 2;
        FieldTitles::Titles two = FieldTitles::open(dir);
        QCOMPARE(two.stamp, 1); // not taken from operator 1
        FieldTitles::release(dir);
        QCOMPARE(FieldTitles::read(dir).stamp, 1);
        t.text.insert(QStringLiteral("C01_Tit"), QStringLiteral("DOIS"));
        FieldTitles::Titles now;
        QCOMPARE(FieldTitles::save(dir, t, two, &now), FieldTitles::Saved::Claimed);
        QCOMPARE(now.stamp, 1);

        // Operator 1 saves; operator 2's titles were read before that.
        s.OperatorCode = 1;
        t.text.insert(QStringLiteral("C01_Tit"), QStringLiteral("UM-B"));
        QCOMPARE(FieldTitles::save(dir, t, one), FieldTitles::Saved::Written);
        s.OperatorCode = 2;
        t.text.insert(QStringLiteral("C01_Tit"), QStringLiteral("DOIS"));
        QCOMPARE(FieldTitles::save(dir, t, two, &now), FieldTitles::Saved::Changed);
        QCOMPARE(now.title(1), QStringLiteral("UM-B"));
        QCOMPARE(FieldTitles::read(dir).title(1), QStringLiteral("UM-B"));

        // Taken over on request, the row is operator 2's to save.
        s.OperatorCode = 1;
        QCOMPARE(FieldTitles::open(dir).stamp, 1);
        s.OperatorCode = 2;
        two = FieldTitles::open(dir, true);
        QCOMPARE(two.stamp, 2);
        QCOMPARE(FieldTitles::save(dir, t, two), FieldTitles::Saved::Written);
        QCOMPARE(FieldTitles::read(dir).title(1), QStringLiteral("DOIS"));
        QCOMPARE(FieldTitles::read(dir).stamp, 0);
    }

    // Another computer's row lands while this one waits for the semaphore:
    // the save neither adds a second row nor writes over the one that came.
    void aRowAppendedWhileWaitingIsNeitherDoubledNorOverwritten()
    {
        TitlesFolder f;
        QVERIFY(f.start());
        Session::values().LockingActive = true;
        Session::values().OperatorCode = 1;
        QProcess peer;
        peer.start(binaryPath(QStringLiteral("titles_peer")),
                   {QStringLiteral("hold"), f.dataRoot(), f.centralDir()});
        QVERIFY(peer.waitForStarted());
        QVERIFY(peer.waitForReadyRead(30000));
        QCOMPARE(peer.readLine().trimmed(), QByteArray("held"));
        FieldTitles::Titles t;
        t.text.insert(QStringLiteral("C01_Tit"), QStringLiteral("MEU"));
        const FieldTitles::Titles none; // read before the peer's row came
        QCOMPARE(FieldTitles::save(f.centralDir(), t, none), FieldTitles::Saved::Changed);
        QVERIFY(peer.state() == QProcess::NotRunning || peer.waitForFinished(60000));
        QCOMPARE(peer.exitCode(), 0);
        QCOMPARE(f.count(), 1);
        QCOMPARE(FieldTitles::read(f.centralDir()).title(1), QStringLiteral("PEER"));
    }

    // Two computers save the titles at once into a company without a titles
    // row, round after round, with locking on and off: one row results,
    // holding the first save; the second is told it came too late.
    void concurrentFirstSavesLeaveOneRow_data()
    {
        QTest::addColumn<QString>("locking");
        QTest::newRow("locking on") << QStringLiteral("on");
        QTest::newRow("locking off") << QStringLiteral("off");
    }
    void concurrentFirstSavesLeaveOneRow()
    {
        QFETCH(QString, locking);
        TitlesFolder f;
        QVERIFY(f.start());
        const QStringList texts{QStringLiteral("UM"), QStringLiteral("DOIS")};
        for (int round = 0; round < 20; ++round) {
            {
                const auto db = f.session();
                db->beginWrite();
                db->run(QStringLiteral("DELETE FROM %1").arg(db->columns().sql));
                db->commit();
            }
            QCOMPARE(f.count(), 0);
            QList<std::shared_ptr<QProcess>> peers;
            for (const QString &text : texts) {
                auto peer = std::make_shared<QProcess>();
                peer->start(binaryPath(QStringLiteral("titles_peer")),
                            {QStringLiteral("save"), f.dataRoot(), f.centralDir(), text, locking});
                QVERIFY(peer->waitForReadyRead(60000));
                QCOMPARE(peer->readLine().trimmed(), QByteArray("ready 0"));
                peers << peer;
            }
            // Both start together: the first line must not wait in its
            // buffer until the other peer is done.
            for (const auto &peer : peers) {
                peer->write("go\n");
                QVERIFY(peer->waitForBytesWritten(10000));
            }
            QStringList written;
            for (int i = 0; i < peers.size(); ++i) {
                QVERIFY2(peers[i]->waitForFinished(60000), "a save stalled");
                QVERIFY2(peers[i]->exitCode() == 0 || peers[i]->exitCode() == 4,
                         peers[i]->readAllStandardError().constData());
                if (peers[i]->exitCode() == 0)
                    written << texts[i];
            }
            QCOMPARE(written.size(), 1);
            QCOMPARE(f.count(), 1);
            QCOMPARE(FieldTitles::read(f.centralDir()).title(1), written.first());
        }
    }
};

REMETIX_TEST(FieldTitlesTest)
#include "FieldTitlesTest.moc"
