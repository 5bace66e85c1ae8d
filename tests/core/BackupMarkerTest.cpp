#include "core/BackupMarker.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTest>

#include <memory>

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
    // The files below the data root: on the server nothing of the markers is kept there.
    QStringList filesInDataRoot() const
    {
        QStringList files;
        QDirIterator it(inst->dataRoot(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(inst->dataRoot()).relativeFilePath(it.next());
        return files;
    }
    void expectNoMarkerFilesOnTheServer() const
    {
        if (TestEngine::server())
            QCOMPARE(filesInDataRoot(), QStringList());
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
        expectNoMarkerFilesOnTheServer();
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
        expectNoMarkerFilesOnTheServer();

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
        expectNoMarkerFilesOnTheServer();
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
        expectNoMarkerFilesOnTheServer();
    }
};

REMETIX_TEST(BackupMarkerTest)
#include "BackupMarkerTest.moc"
