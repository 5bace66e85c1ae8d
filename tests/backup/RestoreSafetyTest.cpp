#include "BackupFixture.h"

#include "backup/Backup.h"
#include "backup/BackupError.h"
#include "backup/BackupReader.h"
#include "backup/Lzrw1kh.h"
#include "backup/ServerBackup.h"
#include "storage/SqlConnection.h"
#include "storage/TableFile.h"
#include "testsupport/TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace BackupFixture;

namespace {

// An installation with three tables and a backup holding newer ones.
struct Installation
{
    QTemporaryDir dir;
    // A folder of table files on either run.
    ServerBackup::FilesFolder files{dir.path()};
    QString dest() const { return dir.filePath(QStringLiteral("destino")) + QLatin1Char('/'); }
    QString temp() const { return dir.filePath(QStringLiteral("temp")) + QLatin1Char('/'); }
    QString archive() const { return dir.filePath(QStringLiteral("Copia.bck")); }
    static QStringList names() { return {QStringLiteral("TbEmp.db"), QStringLiteral("001/TbCli.db"), QStringLiteral("TbOpr.db")}; }
    QString target(const QString &name) const { return dest() + QStringLiteral("Tabelas/") + name; }

    Installation()
    {
        QList<StoredFile> stored;
        for (const QString &name : names()) {
            writeFile(target(name), table("antigo " + name.toLatin1()));
            stored.append({QStringLiteral("C:\\R\\Tabelas\\") + QString(name).replace(QLatin1Char('/'), QLatin1Char('\\')),
                           table("novo " + name.toLatin1() + noise(40000, 7))});
        }
        writeFile(archive(), backup(stored));
    }
    QByteArray oldTable(const QString &name) const { return table("antigo " + name.toLatin1()); }
    QByteArray newTable(const QString &name) const { return table("novo " + name.toLatin1() + noise(40000, 7)); }

    void attach(TBackupFile &backup) const { backup.setTemporaryFolder(temp()); }
};

// Every table file below root opens and passes SQLite's check.
void verifyTablesOpen(const QString &root)
{
    QDirIterator it(root, {QStringLiteral("*.db")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QVERIFY2(TableFile::integrityCheck(path).isEmpty(), qPrintable(TableFile::integrityCheck(path).join(u'\n')));
    }
}

// Runs a restore in a child process that kills itself (SIGKILL) at the given
// progress event, as a power cut or a killed program would stop it.
bool killedRestore(const Installation &site, TActionMode action, int at)
{
    const pid_t child = ::fork();
    if (child == 0) {
        TBackupFile restore;
        site.attach(restore);
        int seen = 0;
        restore.OnProgress = [&](TBackupFile &, const QString &, int, bool &, TActionMode event) {
            if (event == action && ++seen == at)
                ::kill(::getpid(), SIGKILL);
        };
        try {
            restore.Restore(site.archive(), {}, site.dest(), true);
        } catch (...) {
        }
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The files a restore leaves beside the tables while it swaps them.
QStringList leftovers(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        if (!name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive) && !name.endsWith(QLatin1String(".lck")))
            found << name;
    }
    return found;
}

} // namespace

// A restore either puts every file of the backup in place or leaves the
// installation as it was: damaged tables, oversized data, a failed swap or a
// killed process never leave a table half replaced or temporary files behind.
class RestoreSafetyTest : public QObject
{
    Q_OBJECT
private slots:
    void damagedTableIsRefusedBeforeAnythingIsReplaced_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<char>("value");
        QTest::newRow("file header") << 0 << 'X';
        QTest::newRow("page size") << 16 << char(0x03);
        QTest::newRow("table root page type") << 4096 << char(0x07);
        QTest::newRow("cell pointer") << 4096 + 8 << char(0x00);
    }
    void damagedTableIsRefusedBeforeAnythingIsReplaced()
    {
        QFETCH(int, offset);
        QFETCH(char, value);
        Installation site;
        QByteArray damaged = site.newTable(QStringLiteral("001/TbCli.db"));
        damaged[offset] = value;
        writeFile(site.archive(), backup({{QStringLiteral("C:\\R\\Tabelas\\TbEmp.db"), site.newTable(QStringLiteral("TbEmp.db"))},
                                          {QStringLiteral("C:\\R\\Tabelas\\001\\TbCli.db"), damaged}}));
        const QMap<QString, QByteArray> before = tree(site.dest());
        TBackupFile restore;
        site.attach(restore);
        QCOMPARE(errorOf([&] { restore.Restore(site.archive(), {}, site.dest(), true); }),
                 QStringLiteral("Tabela danificada no backup: Tabelas/001/TbCli.db"));
        QCOMPARE(tree(site.dest()), before);
        QVERIFY(tree(site.temp()).isEmpty());
    }

    void failedSwapPutsBackTheFilesAlreadySwapped()
    {
        Installation site;
        const QString first = site.target(QStringLiteral("TbEmp.db"));
        const QString second = site.target(QStringLiteral("001/TbCli.db"));
        TBackupFile restore;
        site.attach(restore);
        // Once the first table is in place, the second one's place is taken
        // by a folder, so its swap fails after every check passed.
        bool sabotaged = false;
        restore.OnProgress = [&](TBackupFile &, const QString &, int, bool &, TActionMode action) {
            if (action != amCopy || sabotaged || readFile(first) != site.newTable(QStringLiteral("TbEmp.db")))
                return;
            sabotaged = true;
            QFile::remove(second);
            writeFile(second + QStringLiteral("/ocupado"), "x");
        };
        QCOMPARE(errorOf([&] { restore.Restore(site.archive(), {}, site.dest(), true); }),
                 QStringLiteral("Não foi possível gravar arquivo"));
        QVERIFY(sabotaged);
        QCOMPARE(readFile(first), site.oldTable(QStringLiteral("TbEmp.db")));
        QCOMPARE(readFile(site.target(QStringLiteral("TbOpr.db"))), site.oldTable(QStringLiteral("TbOpr.db")));
        QCOMPARE(leftovers(site.dest()), QStringList{QStringLiteral("ocupado")});
        QVERIFY(tree(site.temp()).isEmpty());
    }

    void unusableTargetIsFoundBeforeTheFirstSwap_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::newRow("a folder where a table goes") << "Tabelas/TbOpr.db/x";
        QTest::newRow("a file where a folder goes") << "Tabelas/001";
    }
    void unusableTargetIsFoundBeforeTheFirstSwap()
    {
        QFETCH(QString, blocker);
        Installation site;
        QDir(site.dest()).removeRecursively();
        writeFile(site.target(QStringLiteral("TbEmp.db")), site.oldTable(QStringLiteral("TbEmp.db")));
        writeFile(site.dest() + blocker, "x");
        const QMap<QString, QByteArray> before = tree(site.dest());
        TBackupFile restore;
        site.attach(restore);
        QCOMPARE(errorOf([&] { restore.Restore(site.archive(), {}, site.dest(), true); }),
                 QStringLiteral("Não foi possível gravar arquivo"));
        QCOMPARE(tree(site.dest()), before);
        QVERIFY(tree(site.temp()).isEmpty());
    }

    // Blocks that expand far beyond what the header says the files hold.
    void expansionBeyondTheStoredSizeIsRefused()
    {
        Installation site;
        const QByteArray block = Lzrw1kh::compress(QByteArray(Lzrw1kh::MaxInput, 'z'));
        QByteArray blocks;
        for (int i = 0; i < 200; ++i)
            blocks += le32(qint32(block.size())) + block;
        const StoredFile bomb{QStringLiteral("C:\\R\\Tabelas\\Bomba.px"), {}};
        const QByteArray bytes = header("T", 10, 1) + fileRecord(bomb) + QByteArray("ECS\0", 4) + le32(qint32(blocks.size())) + blocks + le32(0);
        QVERIFY(bytes.size() < 100000);
        writeFile(site.archive(), bytes);
        const QMap<QString, QByteArray> before = tree(site.dest());
        TBackupFile restore;
        site.attach(restore);
        qint64 largest = 0;
        restore.OnProgress = [&](TBackupFile &, const QString &, int, bool &, TActionMode) {
            QDirIterator it(site.temp(), QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                largest = qMax(largest, QFileInfo(it.next()).size());
        };
        QCOMPARE(errorOf([&] { restore.Restore(site.archive(), {}, site.dest(), true); }), QStringLiteral("Tipo de arquivo inválido"));
        QVERIFY2(largest <= 11 * 1024 + BackupReader::MaxBlockOutput, qPrintable(QString::number(largest)));
        QCOMPARE(tree(site.dest()), before);
        QVERIFY(tree(site.temp()).isEmpty());
    }

    // A hot journal left by a program that died inside a transaction on the
    // old table must not be played back onto the restored one.
    void journalOfTheReplacedTableGoes()
    {
        Installation site;
        const QString target = site.target(QStringLiteral("TbOpr.db"));
        {
            SqlConnection db(target);
            db.exec(QStringLiteral("INSERT INTO T SELECT randomblob(3000) FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) SELECT i FROM n)"));
        }
        const pid_t child = ::fork();
        if (child == 0) {
            SqlConnection db(target);
            db.exec(QStringLiteral("PRAGMA cache_size = 1"));
            db.begin();
            db.exec(QStringLiteral("UPDATE T SET dado = randomblob(3000)"));
            ::_exit(0); // dies inside the transaction
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        QVERIFY(QFile::exists(target + QStringLiteral("-journal")));

        TBackupFile restore;
        site.attach(restore);
        QCOMPARE(restore.Restore(site.archive(), {}, site.dest(), true), 3);
        QVERIFY(!QFile::exists(target + QStringLiteral("-journal")));
        verifyTablesOpen(site.dest());
        SqlConnection db(target);
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM T")).toInt(), 1);
        QCOMPARE(readFile(target), site.newTable(QStringLiteral("TbOpr.db")));
    }

    // Killed while reading the backup, while copying into place and between
    // two swaps: every table still opens, and the next restore (of another
    // selection) leaves no temporary file of the dead one anywhere.
    void killedRestoreIsCleanedUpByTheNextOne_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("at");
        QTest::newRow("reading the backup") << int(amDecompress) << 2;
        QTest::newRow("copying into place") << int(amCopy) << 2;
        QTest::newRow("between two swaps") << int(amCopy) << 5;
    }
    void killedRestoreIsCleanedUpByTheNextOne()
    {
        QFETCH(int, action);
        QFETCH(int, at);
        Installation site;
        QVERIFY(killedRestore(site, TActionMode(action), at));
        verifyTablesOpen(site.dest());

        TBackupFile next;
        site.attach(next);
        QCOMPARE(next.Restore(site.archive(), {QStringLiteral("Tabelas\\001")}, site.dest(), false), 1);
        QCOMPARE(leftovers(site.dest()), QStringList());
        QVERIFY2(!QFileInfo::exists(site.temp()), qPrintable(tree(site.temp()).keys().join(u' ')));
        verifyTablesOpen(site.dest());
        QCOMPARE(readFile(site.target(QStringLiteral("001/TbCli.db"))), site.newTable(QStringLiteral("001/TbCli.db")));
        // A restore cut off half-way was undone: the other tables are the old ones.
        for (const QString &name : {QStringLiteral("TbEmp.db"), QStringLiteral("TbOpr.db")})
            QCOMPARE(readFile(site.target(name)), site.oldTable(name));
    }
};

REMETIX_TEST(RestoreSafetyTest)
#include "RestoreSafetyTest.moc"
