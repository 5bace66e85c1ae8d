#include "BackupFixture.h"

#include "backup/BackupError.h"
#include "backup/BackupScratch.h"
#include "backup/RestoreSwap.h"
#include "backup/RestoreWorkFolder.h"
#include "backup/ServerBackup.h"
#include "core/BackupMarker.h"
#include "core/FileByteLock.h"
#include "core/RestoreJournal.h"
#include "core/RunningCopies.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <sys/time.h>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace BackupFixture;

namespace {

// Another process (another computer, as far as locks go) that runs hold and
// then waits until it is killed; answers its pid once hold has run.
pid_t holdingPeer(const std::function<void()> &hold)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        hold();
        const char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    (void)!::read(ready[0], &byte, 1);
    ::close(ready[0]);
    return child;
}

void killPeer(pid_t pid)
{
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

// What a backup or restore killed at any moment leaves behind is settled by
// the next run on any computer: its marker, its scratch files, its swaps.
class RecoveryTest : public QObject
{
    Q_OBJECT
private slots:
    // A marker shows a run only while its process holds it; a killed run's
    // marker is removed, and a new marker made meanwhile is never taken for it.
    void aMarkerIsStaleOnlyOnceItsHolderIsGone()
    {
        REMETIX_FILES_ONLY("o arquivo do marcador");
        QTemporaryDir dir;
        const QString marker = BackupMarker::path(dir.path());
        QCOMPARE(BackupMarker::state(marker), BackupMarker::State::Absent);
        const pid_t peer = holdingPeer([&] {
            static BackupMarker::Hold hold;
            hold.claim(marker);
        });
        QCOMPARE(BackupMarker::state(marker), BackupMarker::State::Held);
        QVERIFY(!BackupMarker::removeStale(marker));
        BackupMarker::Hold mine;
        QCOMPARE(mine.claim(marker), BackupMarker::Hold::Result::Exists);
        killPeer(peer);
        QCOMPARE(BackupMarker::state(marker), BackupMarker::State::Stale);
        QVERIFY(BackupMarker::removeStale(marker));
        QCOMPARE(mine.claim(marker), BackupMarker::Hold::Result::Created);
        // Older programs test the name only: it is there, and no scratch beside it.
        QCOMPARE(namesIn(dir.path()), QStringList{QStringLiteral("Trava.bkp")});
        QCOMPARE(BackupMarker::state(marker), BackupMarker::State::Held);
        QVERIFY(!BackupMarker::removeStale(marker));
        QVERIFY(mine.release());
        QCOMPARE(namesIn(dir.path()), QStringList());
    }

    // A claim killed between making its scratch file and linking it leaves
    // that file: the next claim removes it once nobody holds it.
    void scratchOfAKilledClaimIsRemoved()
    {
        REMETIX_FILES_ONLY("os arquivos de rascunho do marcador");
        QTemporaryDir dir;
        const QString marker = BackupMarker::path(dir.path());
        const auto plant = [&](const QString &name, bool old) {
            QVERIFY(writeFile(dir.filePath(name), QByteArray()));
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::ReadWrite));
            if (old)
                QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        };
        plant(QStringLiteral("Trava.bkp.4321-0badcafe.tmp"), true);
        plant(QStringLiteral("Trava.bkp.4322-0badcafe.tmp"), false); // a claim of this very moment
        const pid_t peer = holdingPeer([&] {
            // One still in the hands of a live claim.
            static QFile held(dir.filePath(QStringLiteral("Trava.bkp.4323-0badcafe.tmp")));
            held.open(QIODevice::WriteOnly);
            FileByteLock::set(held.handle(), F_WRLCK);
            held.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
        });
        const auto stop = qScopeGuard([peer] { killPeer(peer); });
        BackupMarker::Hold hold;
        QCOMPARE(hold.claim(marker), BackupMarker::Hold::Result::Created);
        QCOMPARE(namesIn(dir.path()), (QStringList{QStringLiteral("Trava.bkp"), QStringLiteral("Trava.bkp.4322-0badcafe.tmp"),
                                                   QStringLiteral("Trava.bkp.4323-0badcafe.tmp")}));
    }

    // A restore killed between two swaps is undone from the data root by
    // whoever comes next (here: this process, with its own temporary folder).
    void aRestoreKilledBetweenTwoSwapsIsUndoneFromTheDataRoot()
    {
        QTemporaryDir dir;
        // A folder installation's files, on either run: the swap's journal is theirs.
        const ServerBackup::FilesFolder files(dir.path());
        const QString root = dir.filePath(QStringLiteral("dados"));
        const QString work = dir.filePath(QStringLiteral("outro-computador"));
        const QStringList names{QStringLiteral("Tabelas/001/TbCli.db"), QStringLiteral("Tabelas/001/TbCli2.db"),
                                QStringLiteral("Tabelas/001/TbSitua.db")};
        QList<RestoreSwap::Item> items;
        for (const QString &name : names) {
            QVERIFY(writeFile(QDir(root).filePath(name), table("antigo " + name.toUtf8())));
            QVERIFY(writeFile(QDir(work).filePath(name), table("novo " + name.toUtf8())));
            items.append({QDir(work).filePath(name), QDir(root).filePath(name), {}});
        }
        const pid_t child = ::fork();
        if (child == 0) {
            int swaps = 0;
            try {
                RestoreSwap::run(root, items, [](const QString &) { return qint64(1) << 40; }, [&](int step, int steps) {
                    if (step >= steps / 2 && ++swaps == 2)
                        ::kill(::getpid(), SIGKILL);
                });
            } catch (...) {
            }
            ::_exit(3);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        QVERIFY(WIFSIGNALED(status));
        QDir(work).removeRecursively(); // that computer's temporary folder is gone with it
        QCOMPARE(readFile(QDir(root).filePath(names[0])), table("novo " + names[0].toUtf8()));

        // A copy that came into the company meanwhile (its files half
        // swapped) keeps the undo waiting: nothing is swapped under it.
        const QString company = QDir(root).filePath(QStringLiteral("Tabelas/001"));
        const pid_t inside = holdingPeer([&] {
            static RunningCopy copy;
            QString error;
            copy.take(company, &error);
        });
        auto leave = qScopeGuard([inside] { killPeer(inside); });
        QStringList waiting;
        QVERIFY(!RestoreJournal::recoverAll(root, &waiting));
        leave.dismiss();
        killPeer(inside);
        QCOMPARE(waiting.size(), 1);
        QVERIFY2(waiting.first().startsWith(QStringLiteral("Restauração interrompida aguarda: há 1 computador com a pasta ")), qPrintable(waiting.first()));
        QCOMPARE(readFile(QDir(root).filePath(names[0])), table("novo " + names[0].toUtf8()));
        QCOMPARE(RestoreJournal::journals(root).size(), 1);

        QStringList report;
        QVERIFY(RestoreJournal::recoverAll(root, &report));
        QCOMPARE(report.size(), 1);
        QVERIFY2(report.first().startsWith(QStringLiteral("Restauração interrompida foi desfeita")), qPrintable(report.first()));
        for (const QString &name : names)
            QCOMPARE(readFile(QDir(root).filePath(name)), table("antigo " + name.toUtf8()));
        QCOMPARE(namesIn(QDir(root).filePath(QStringLiteral("Tabelas/001"))),
                 (QStringList{QStringLiteral("Computadores.lck"), QStringLiteral("TbCli.db"), QStringLiteral("TbCli2.db"),
                              QStringLiteral("TbSitua.db")}));
        QCOMPARE(namesIn(root), QStringList());
    }

    // A journal nobody holds that names files outside its data root (planted,
    // or brought from elsewhere) is refused: nothing it names is touched.
    void aJournalNamingFilesOutsideItsRootIsRefused_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("parent folder") << QByteArray("1\t../vitima.txt");
        QTest::newRow("absolute path") << QByteArray("1\t@VICTIM@");
        QTest::newRow("through a link") << QByteArray("1\tfora/vitima.txt");
    }
    void aJournalNamingFilesOutsideItsRootIsRefused()
    {
        QFETCH(QByteArray, line);
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("dados"));
        const QString victim = dir.filePath(QStringLiteral("vitima.txt"));
        QVERIFY(QDir().mkpath(root));
        QVERIFY(QFile::link(dir.path(), QDir(root).filePath(QStringLiteral("fora"))));
        QVERIFY(writeFile(victim, "do usuário"));
        QVERIFY(writeFile(victim + QStringLiteral(".rxold.1-a"), "outro"));
        line.replace("@VICTIM@", victim.toUtf8());
        const QString journal = QDir(root).filePath(QStringLiteral("Restauracao.1-a.rxj"));
        QVERIFY(writeFile(journal, line + "\ntrocando\n"));
        QStringList report;
        QVERIFY(!RestoreJournal::recoverAll(root, &report));
        QCOMPARE(report.size(), 1);
        QVERIFY2(report.first().startsWith(QStringLiteral("Diário de restauração recusado")), qPrintable(report.first()));
        QCOMPARE(readFile(victim), QByteArray("do usuário"));
        QCOMPARE(readFile(victim + QStringLiteral(".rxold.1-a")), QByteArray("outro"));
    }

    // The work folders live in the shared temporary folder: made private, and
    // refused below a folder another user owns, opens to others or links to.
    void workFoldersArePrivate()
    {
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("remetix-cli"));
        {
            RestoreWorkFolder work(base);
            QFileInfo info(work.path());
            QCOMPARE(int(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther)), 0);
            QCOMPARE(int(QFileInfo(base).permissions() & (QFile::WriteGroup | QFile::WriteOther | QFile::ReadOther)), 0);
        }
        const QString elsewhere = dir.filePath(QStringLiteral("alheia"));
        QVERIFY(QDir().mkpath(elsewhere));
        const QString linked = dir.filePath(QStringLiteral("atalho"));
        QVERIFY(QFile::link(elsewhere, linked));
        QVERIFY_THROWS_EXCEPTION(BackupError, RestoreWorkFolder{linked});
        QCOMPARE(namesIn(elsewhere), QStringList());
        if (::geteuid() == 0) {
            const QString foreign = dir.filePath(QStringLiteral("de-outro"));
            QVERIFY(QDir().mkpath(foreign));
            QCOMPARE(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
            QVERIFY_THROWS_EXCEPTION(BackupError, RestoreWorkFolder{foreign});
            QCOMPARE(QDir(foreign).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        }
    }

    // A killed backup's scratch files (each as large as a backup) go with the
    // next backup to that folder; a running backup's stay.
    void scratchFilesOfDeadBackupsAreRemoved()
    {
        QTemporaryDir dir;
        const QString prefix = QStringLiteral(".Bkp01-02.mbk.");
        const pid_t live = holdingPeer([&] {
            static BackupScratch scratch(dir.path(), prefix);
            writeFile(scratch.stem() + QStringLiteral(".tmp"), "em andamento");
        });
        const pid_t dead = holdingPeer([&] {
            static BackupScratch scratch(dir.path(), prefix);
            writeFile(scratch.stem() + QStringLiteral(".tmp"), "morto");
            writeFile(scratch.stem() + QStringLiteral(".tmp.tmp"), "morto");
        });
        killPeer(dead);
        QVERIFY(writeFile(dir.filePath(QStringLiteral("Bkp01-02.mbk")), "o backup de ontem"));
        QCOMPARE(BackupScratch::sweep(dir.path(), prefix), 2);
        const QString livePrefix = prefix + QString::number(live);
        QCOMPARE(namesIn(dir.path()), (QStringList{livePrefix + QStringLiteral(".lck"), livePrefix + QStringLiteral(".tmp"),
                                                   QStringLiteral("Bkp01-02.mbk")}));
        killPeer(live);
        QCOMPARE(BackupScratch::sweep(dir.path(), prefix), 1);
        QCOMPARE(namesIn(dir.path()), QStringList{QStringLiteral("Bkp01-02.mbk")});
    }

    // The identification folders of earlier versions carry no owner and no
    // lock: those untouched for an hour go, nothing else of the folder does.
    void unnamedFoldersOfEarlierVersionsGoWhenOld()
    {
        QTemporaryDir dir;
        const auto make = [&](const QString &name, bool old) {
            const QString path = dir.filePath(name);
            QVERIFY(QDir().mkpath(path));
            QVERIFY(writeFile(path + QStringLiteral("/Bkp.ID"), "x"));
            if (old) {
                const struct timeval times[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
                QCOMPARE(::utimes(QFile::encodeName(path).constData(), times), 0);
            }
        };
        make(QStringLiteral("id-Ab3xY9"), true);
        make(QStringLiteral("id-Zz9999"), false); // a run of an older version this very moment
        make(QStringLiteral("id-ab_x.9"), true);
        make(QStringLiteral("id-abc"), true);
        make(QStringLiteral("alheia"), true);
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("alheia")), dir.filePath(QStringLiteral("id-Link01"))));
        RestoreWorkFolder::sweepUnnamed(dir.path(), QStringLiteral("id-"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name), (QStringList{QStringLiteral("alheia"), QStringLiteral("id-Link01"), QStringLiteral("id-Zz9999"),
                                                   QStringLiteral("id-ab_x.9"), QStringLiteral("id-abc")}));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("alheia/Bkp.ID"))));
    }
};

REMETIX_TEST(RecoveryTest)
#include "RecoveryTest.moc"
