#include "core/BackupMarker.h"
#include "pgstorage/PgEngine.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"
#include "testsupport/TestMarkers.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

// The backup markers and the other programs' markers, held by this process
// or by another program (marker_peer) that may be killed while it holds one.
class BackupMarkerTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempInstallation> inst;

    // A program on another computer claiming marker; "Created" once it holds it.
    static QString startPeer(QProcess &peer, const QString &marker)
    {
        peer.start(binaryPath(QStringLiteral("marker_peer")), {marker});
        if (!peer.waitForReadyRead(20000))
            return QStringLiteral("(sem resposta)");
        return QString::fromUtf8(peer.readLine()).trimmed();
    }
    static void kill(QProcess &peer)
    {
        peer.kill();
        peer.waitForFinished(10000);
    }
    // The files below the data root on the server run, where nothing of
    // the markers may be kept there (none asked on the files run).
    QStringList filesOnTheServer() const
    {
        QStringList files;
        QDirIterator it(inst->dataRoot(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (TestEngine::server() && it.hasNext())
            files << QDir(inst->dataRoot()).relativeFilePath(it.next());
        return files;
    }

private slots:
    void init()
    {
        inst = std::make_unique<TempInstallation>();
        inst->makeTabelas();
        QDir().mkpath(inst->tabelasDir() + QStringLiteral("001"));
    }
    void cleanup() { inst.reset(); }

    // One holder at a time: a second claimer is told it exists, nobody
    // removes it as stale while it is held, and released it is gone.
    void oneHolderAtATime()
    {
        const QString folder = inst->tabelasDir() + QStringLiteral("001");
        const QString marker = BackupMarker::path(folder);
        QCOMPARE(BackupMarker::state(marker), BackupMarker::State::Absent);
        BackupMarker::Hold first;
        QCOMPARE(first.claim(marker), BackupMarker::Hold::Result::Created);
        QCOMPARE(BackupMarker::state(marker), BackupMarker::State::Held);
        // The same folder however its path is written.
        QCOMPARE(BackupMarker::state(folder + QStringLiteral("/./TRAVA.BKP")),
                 TestEngine::server() ? BackupMarker::State::Held : BackupMarker::State::Absent);
        QVERIFY(BackupMarker::present(folder, QStringLiteral("Trava.bkp")));
        BackupMarker::Hold second;
        QCOMPARE(second.claim(marker), BackupMarker::Hold::Result::Exists);
        QVERIFY(!second.held());
        QVERIFY(!BackupMarker::removeStale(marker));
        {
            ScriptedMessages messages;
            QVERIFY(BackupMarker::blocks(folder, inst->dataRoot()));
            QVERIFY(messages.shown().isEmpty());
        }
        // The global folder's marker is another one.
        QCOMPARE(BackupMarker::state(BackupMarker::path(inst->tabelasDir())), BackupMarker::State::Absent);
        QCOMPARE(filesOnTheServer(), QStringList());
        QVERIFY(first.release());
        QVERIFY(!first.held());
        QCOMPARE(BackupMarker::state(marker), BackupMarker::State::Absent);
        QCOMPARE(second.claim(marker), BackupMarker::Hold::Result::Created);
        QVERIFY(second.release());
        QVERIFY(!BackupMarker::present(folder, QStringLiteral("Trava.bkp")));
    }

    // A backup killed while it holds its marker: the marker stays (the
    // installation is still shut out of the folder) but nobody holds it
    // once the program is gone; a new claim is told it exists, and the
    // next look removes it and tells the operator.
    void aKilledHoldersMarkerTurnsStaleAndIsRemoved_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("global") << QStringLiteral("Tabelas");
        QTest::newRow("company") << QStringLiteral("Tabelas/001");
    }
    void aKilledHoldersMarkerTurnsStaleAndIsRemoved()
    {
        QFETCH(QString, folder);
        const QString dir = inst->dataRoot() + folder;
        const QString marker = BackupMarker::path(dir);
        QProcess peer;
        QCOMPARE(startPeer(peer, marker), QStringLiteral("Created"));
        QCOMPARE(BackupMarker::state(marker), BackupMarker::State::Held);
        QVERIFY(!BackupMarker::removeStale(marker));
        QCOMPARE(filesOnTheServer(), QStringList());

        kill(peer);
        QVERIFY(QTest::qWaitFor([&] { return BackupMarker::state(marker) == BackupMarker::State::Stale; }, 20000));
        QProcess second;
        QCOMPARE(startPeer(second, marker), QStringLiteral("Exists"));
        second.closeWriteChannel();
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(BackupMarker::state(marker), BackupMarker::State::Stale);

        ScriptedMessages messages;
        QVERIFY(!BackupMarker::blocks(dir, inst->dataRoot()));
        QCOMPARE(messages.texts(), QStringList{BackupMarker::removedText(marker)});
        QVERIFY(messages.lastText().contains(QDir::toNativeSeparators(marker)));
        QCOMPARE(BackupMarker::state(marker), BackupMarker::State::Absent);
        // Removed once: a second look finds nothing to tell.
        QVERIFY(!BackupMarker::removeStale(marker));
        QVERIFY(!BackupMarker::blocks(dir, inst->dataRoot()));
        QCOMPARE(messages.shown().size(), 1);
        BackupMarker::Hold mine;
        QCOMPARE(mine.claim(marker), BackupMarker::Hold::Result::Created);
        QCOMPARE(filesOnTheServer(), QStringList());
    }

    // Programs on several computers claiming one marker at the same moment:
    // a stale one is taken over by none of them, and once it is removed
    // exactly one of them makes and holds the new one.
    void claimsAtOnceMakeOneHolder()
    {
        const QString marker = BackupMarker::path(inst->tabelasDir() + QStringLiteral("001"));
        QVERIFY(TestMarkers::leaveStale(marker));
        const auto claimAll = [&] {
            std::vector<std::unique_ptr<QProcess>> peers;
            for (int i = 0; i < 6; ++i) {
                peers.push_back(std::make_unique<QProcess>());
                peers.back()->start(binaryPath(QStringLiteral("marker_peer")), {marker});
            }
            QStringList outcomes;
            for (const auto &peer : peers) {
                outcomes << (peer->waitForReadyRead(20000) ? QString::fromUtf8(peer->readLine()).trimmed() : QStringLiteral("(sem resposta)"));
            }
            for (const auto &peer : peers) {
                peer->closeWriteChannel();
                peer->waitForFinished(10000);
            }
            outcomes.sort();
            return outcomes;
        };
        QCOMPARE(claimAll(), QStringList(6, QStringLiteral("Exists")));
        QCOMPARE(BackupMarker::state(marker), BackupMarker::State::Stale);
        QVERIFY(BackupMarker::removeStale(marker));
        QCOMPARE(claimAll(), QStringList{QStringLiteral("Created")} + QStringList(5, QStringLiteral("Exists")));
        // The holder released it as it ended.
        QCOMPARE(BackupMarker::state(marker), BackupMarker::State::Absent);
        QCOMPARE(filesOnTheServer(), QStringList());
    }

    // A server that cannot be reached: nothing escapes, a claim fails (the
    // backup is not begun) and a look counts the marker as there, as an
    // unreadable marker file counts, so nobody goes into the folder.
    void aServerOutOfReachIsNeitherAbsentNorClaimed()
    {
        if (!TestEngine::server())
            QSKIP("só numa instalação no servidor");
        QTemporaryDir root;
        const QString dir = root.path() + QStringLiteral("/Tabelas");
        PgEngine::mount(root.path(), QStringLiteral("host=") + root.path() + QStringLiteral("/nenhum dbname=remetix connect_timeout=2"));
        const auto unmount = qScopeGuard([&] { StorageEngine::unmount(root.path()); });
        const QString marker = BackupMarker::path(dir);
        BackupMarker::Hold hold;
        QCOMPARE(hold.claim(marker), BackupMarker::Hold::Result::Failed);
        QVERIFY(!hold.held());
        QCOMPARE(BackupMarker::state(marker), BackupMarker::State::Held);
        QVERIFY(!BackupMarker::removeStale(marker));
        QVERIFY(BackupMarker::present(dir, QStringLiteral("Web.Ctr")));
        QVERIFY(BackupMarker::blocks(dir, root.path()));
    }

    // The transfer and update programs' markers refuse the login whatever
    // their state: held, or left by a program that was killed.
    void otherProgramsMarkersCountHeldOrNot()
    {
        const QString tabelas = inst->tabelasDir();
        const QStringList names{QStringLiteral("Web.Ctr"), QStringLiteral("AtualProd.Ctr")};
        for (const QString &name : names) {
            QVERIFY(!BackupMarker::present(tabelas, name));
            QProcess peer;
            QCOMPARE(startPeer(peer, tabelas + name), QStringLiteral("Created"));
            QVERIFY2(BackupMarker::present(tabelas, name), qPrintable(name));
            // Of one name only, and not a backup.
            QVERIFY(!BackupMarker::present(tabelas, names.at(names.indexOf(name) ^ 1)));
            QCOMPARE(BackupMarker::state(BackupMarker::path(tabelas)), BackupMarker::State::Absent);
            kill(peer);
            QVERIFY(QTest::qWaitFor([&] { return BackupMarker::state(tabelas + name) == BackupMarker::State::Stale; }, 20000));
            QVERIFY2(BackupMarker::present(tabelas, name), qPrintable(name));
            QVERIFY(BackupMarker::removeStale(tabelas + name));
            QVERIFY(!BackupMarker::present(tabelas, name));
        }
        QCOMPARE(filesOnTheServer(), QStringList());
    }
};

REMETIX_TEST(BackupMarkerTest)
#include "BackupMarkerTest.moc"
