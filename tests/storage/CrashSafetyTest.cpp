/*
 * Runs storage operations in a child process, kills it in the middle of a write, and then checks
 * the table files. A table must open whole, hold what was committed, pass the integrity check and
 * still take writes. Each test builds a fresh StorageFixture directory holding the TbCli table.
 * The helpers open a Table cursor, collect row bookmarks to compare row identity before and after,
 * kill a writer inside a transaction, or grow the table. Most tests apply only to files, where the
 * rollback journal TbCli.db-journal holds the undo data, and directory listings show that nothing
 * is left over.
 */
#include "KilledPeer.h"
#include "StorageFixture.h"

#include "storage/DbError.h"
#include "storage/ForeignTableFile.h"
#include "storage/Query.h"
#include "storage/SqlConnection.h"
#include "storage/Table.h"
#include "storage/TableFile.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <functional>
#include <memory>

// Processes killed with kill -9 at every kind of write: the table must open
// afterwards, whole, on every computer, holding what was committed.
class CrashSafetyTest : public QObject
{
    Q_OBJECT

    static QStringList entries(const QString &dir) { return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }

    // Tests reset the returned pointer to end the cursor before comparing directory listings.
    static std::unique_ptr<Table> open(const QString &dir, const QString &name)
    {
        auto table = std::make_unique<Table>();
        table->setDirectory(dir);
        table->setTableName(name);
        table->open();
        return table;
    }

    // Walks from first to eof in the current index order; equal lists mean the rows kept both
    // their bookmarks and their order.
    static QVector<qint64> bookmarks(Table &table)
    {
        QVector<qint64> list;
        for (table.first(); !table.eof(); table.next())
            list << table.bookmark();
        return list;
    }

    // A client table whose writer died inside a transaction after part of the
    // transaction reached the file itself.
    static void killWriter(const StorageFixture &fx)
    {
        // Taking the size first lets the last check prove that pages reached the file before the
        // kill, not only the journal.
        const qint64 before = QFileInfo(fx.path("TbCli.db")).size();
        // The peer must report WRITING at the moment of the kill; the journal it leaves is what
        // every reader below has to undo.
        QCOMPARE(runPeerAndKill({"crash", fx.dir(), "TbCli", "20000"}), QStringLiteral("WRITING"));
        QVERIFY(QFileInfo::exists(fx.path("TbCli.db-journal")));
        QVERIFY(QFileInfo(fx.path("TbCli.db")).size() > before);
    }

    // 3000 clients more, so a restructure takes a while.
    static void grow(const StorageFixture &fx)
    {
        SqlConnection db(fx.path("TbCli.db"));
        // All 3000 inserts (codes 100 to 3099) go in one transaction; later tests locate 3099 as
        // the last row.
        db.begin();
        QSqlQuery insert = db.prepare("INSERT INTO TbCli (cod_cli, nom_cli, cid_cli) VALUES (?, ?, ?)");
        for (int i = 100; i < 3100; ++i)
            db.run(insert, {i, QString("CLIENTE %1").arg(i), i % 2 ? "CURITIBA" : "RIO"});
        db.commit();
    }

private slots:
    // Each reader gets its own fixture and killed writer, so that reader is the first to touch the
    // journal and must roll it back itself. Afterwards the journal is gone, recovery finds nothing
    // left, the seven committed rows remain and a new row can be posted.
    void killedWriteIsUndoneByWhoeverReadsFirst()
    {
        REMETIX_FILES_ONLY("the rollback journal of a file");
        const QList<std::pair<const char *, std::function<void(const StorageFixture &)>>> readers{
            {"cursor", [](const StorageFixture &fx) {
                 auto t = open(fx.dir(), "TbCli");
                 QCOMPARE(t->recordCount(), 7);
             }},
            {"query", [](const StorageFixture &fx) {
                 Query q;
                 q.setDirectory(fx.dir());
                 q.setSql("SELECT cod_cli FROM \"TbCli.db\" ORDER BY cod_cli");
                 q.open();
                 QCOMPARE(q.recordCount(), 7);
             }},
            {"definition", [](const StorageFixture &fx) {
                 QCOMPARE(TableFile::readDefinition(fx.dir(), "TbCli").fields.size(), StorageFixture::clientDef().fields.size());
             }},
            {"integrity check", [](const StorageFixture &fx) { QCOMPARE(TableFile::integrityCheck(fx.path("TbCli.db")), QStringList()); }},
            {"recovery", [](const StorageFixture &fx) { QVERIFY(TableFile::recoverJournal(fx.path("TbCli.db"))); }},
        };
        for (const auto &[what, read] : readers) {
            StorageFixture fx;
            killWriter(fx);
            // A failed check inside killWriter returns only from that helper, so the failure is
            // caught here to stop the loop.
            if (QTest::currentTestFailed())
                return;
            try {
                read(fx);
            } catch (const DbError &e) {
                // The reader's label goes in front of the DbError message, so the failure shows
                // which reader threw.
                QFAIL(qPrintable(QString("%1: %2").arg(what, e.message())));
            }
            // A QCOMPARE inside the lambda returns only from the lambda; this reports its failure
            // under the reader's name.
            if (QTest::currentTestFailed())
                QFAIL(what);
            QVERIFY2(!QFileInfo::exists(fx.path("TbCli.db-journal")), what);
            // false means no journal was left to undo.
            QVERIFY(!TableFile::recoverJournal(fx.path("TbCli.db")));

            // What was committed before is there, and the table takes writes.
            auto t = open(fx.dir(), "TbCli");
            QCOMPARE(t->recordCount(), 7);
            QVERIFY(t->locate("cod_cli", {7}));
            QCOMPARE(t->asString("nom_cli"), QStringLiteral("ZANETTI"));
            // Posting code 8 proves the table takes writes after recovery; a fresh cursor must
            // then count 8.
            t->append();
            t->setValue("cod_cli", 8);
            t->post();
            QCOMPARE(open(fx.dir(), "TbCli")->recordCount(), 8);
            QCOMPARE(TableFile::integrityCheck(fx.path("TbCli.db")), QStringList());
        }
    }

    // A writer killed before its journal held anything leaves an empty or
    // zeroed one: gone at the next open, but never from under a live writer.
    void emptyJournalOfAKilledWriterIsRemoved_data()
    {
        QTest::addColumn<QByteArray>("journal");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("zeroed header") << QByteArray(512, '\0');
    }
    // A stale empty or zeroed journal is written before a live writer begins. An open during that
    // writer's transaction must succeed and leave the writer's own journal in place. After the
    // rollback the stale journal is written again, and recovery must remove it while reporting
    // nothing undone.
    void emptyJournalOfAKilledWriterIsRemoved()
    {
        REMETIX_FILES_ONLY("the rollback journal of a file");
        QFETCH(QByteArray, journal);
        StorageFixture fx;
        // Called twice: once before the writer begins and once after its rollback.
        const auto leave = [&] {
            QFile file(fx.path("TbCli.db-journal"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(journal);
        };
        leave();
        {
            SqlConnection writer(fx.path("TbCli.db"));
            writer.begin();
            try {
                // This open happens while the writer holds its transaction; the next check proves
                // the journal was not removed from under it.
                open(fx.dir(), "TbCli");
            } catch (const DbError &e) {
                QFAIL(qPrintable(e.message()));
            }
            QVERIFY(QFileInfo::exists(fx.path("TbCli.db-journal")));
            writer.rollback();
        }
        leave();
        // false: an empty or zeroed journal has nothing to undo, yet the next check requires the
        // file to be gone.
        QVERIFY(!TableFile::recoverJournal(fx.path("TbCli.db")));
        QVERIFY(!QFileInfo::exists(fx.path("TbCli.db-journal")));
        QCOMPARE(open(fx.dir(), "TbCli")->recordCount(), 7);
    }

    // A directory put where the journal should be makes the journal unreadable. Both opening and
    // explicit recovery must then throw a DbError whose message holds the fixed phrase checked
    // below and the file's path, and the integrity check must return exactly that one finding.
    void journalThatCannotBeUndoneIsNamedInTheError()
    {
        REMETIX_FILES_ONLY("the rollback journal of a file");
        StorageFixture fx;
        killWriter(fx);
        // A journal that cannot be read back stands for any that cannot be
        // undone (a folder without write permission does not stop root).
        QVERIFY(QFile::remove(fx.path("TbCli.db-journal")));
        QVERIFY(QDir(fx.dir()).mkdir("TbCli.db-journal"));
        for (const auto &attempt : QList<std::function<void()>>{[&] { open(fx.dir(), "TbCli"); },
                                                               [&] { TableFile::recoverJournal(fx.path("TbCli.db")); }}) {
            try {
                attempt();
                // Reaching this line means no exception was raised, which is itself the failure.
                QFAIL("the table opened over a journal that was not undone");
            } catch (const DbError &e) {
                QVERIFY2(e.message().contains(QString::fromUtf8("gravação interrompida")), qPrintable(e.message()));
                QVERIFY(e.message().contains(fx.path("TbCli.db")));
            }
        }
        const QStringList findings = TableFile::integrityCheck(fx.path("TbCli.db"));
        QCOMPARE(findings.size(), 1);
        QVERIFY(findings.first().contains(QString::fromUtf8("gravação interrompida")));
    }

    // A second process opens the table before the restructure and posts code 99 after it; both
    // that process and this process's earlier cursor must keep writing to the restructured file.
    // Rows that existed before must keep their bookmarks, and no .tmp entry may remain.
    void restructureKeepsOtherComputersWritingToTheFile()
    {
        StorageFixture fx;
        QProcess late;
        late.start(binaryPath("storage-peer"), {"late", fx.dir(), "TbCli", "99"});
        // Waits up to 30 s for the peer to print OPEN, so the table is open elsewhere when the
        // restructure starts.
        QVERIFY(late.waitForReadyRead(30000));
        QCOMPARE(QString::fromUtf8(late.readLine()).trimmed(), QStringLiteral("OPEN"));
        auto before = open(fx.dir(), "TbCli");
        const QVector<qint64> rowids = bookmarks(*before);

        TableDef wider = StorageFixture::clientDef();
        wider.fields.append({"novo_cli", FieldKind::Text, 10});
        TableFile::restructure(fx.dir(), "TbCli", wider);

        // The peer posts only after receiving this line, so its write lands after the restructure.
        late.write("go\n");
        QVERIFY(late.waitForFinished(30000));
        // Stderr is appended so any error text appears in the failed comparison.
        QCOMPARE(QString::fromUtf8(late.readAllStandardOutput()).trimmed() + late.readAllStandardError(), QStringLiteral("POSTED"));
        // A cursor of this process, opened before, writes on as well.
        before->append();
        before->setValue("cod_cli", 98);
        before->post();

        auto after = open(fx.dir(), "TbCli");
        QVERIFY(after->hasField("novo_cli"));
        // 7 committed rows plus codes 99 and 98 make 9.
        QCOMPARE(after->recordCount(), 9);
        QVERIFY(after->locate("cod_cli", {99}));
        QCOMPARE(after->asString("nom_cli"), QStringLiteral("DEPOIS"));
        QVERIFY(after->locate("cod_cli", {98}));
        // With no index names the walk follows the unindexed order, so the old bookmarks must form
        // the prefix and the two new rows come after it.
        after->setIndexFieldNames("");
        QCOMPARE(bookmarks(*after).mid(0, rowids.size()), rowids);
        QCOMPARE(entries(fx.dir()).filter(".tmp"), QStringList());
    }

    // Stop points are the commit itself or after 20, 300 or 3000 progress calls; at the later ones
    // the peer may already have finished.
    void killedRestructureLeavesOneWholeStructure_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::newRow("at the commit") << "commit";
        for (const char *calls : {"20", "300", "3000"})
            QTest::newRow(qPrintable(QString("after %1 progress calls").arg(calls))) << QString(calls);
    }

    // After grow, a restructure killed at any stop point must leave either the old structure with
    // its journal (STOPPED) or the new one with the added field and index (DONE). Rowids must be
    // intact in both cases, the file must hold one table, and no new file may remain.
    void killedRestructureLeavesOneWholeStructure()
    {
        // The peer stops inside SQLite's own steps; the server's kill is tested with pgstorage.
        REMETIX_FILES_ONLY("a restructure killed inside the file's transaction");
        QFETCH(QString, stop);
        StorageFixture fx;
        grow(fx);
        const QStringList files = entries(fx.dir());
        const QVector<qint64> rowids = bookmarks(*open(fx.dir(), "TbCli"));

        const QString said = runPeerAndKill({"restructure", fx.dir(), "TbCli", stop});
        QVERIFY2(said == "STOPPED" || said == "DONE", qPrintable(said));
        // Only the commit stop is sure to land mid-transaction; the others accept DONE as well.
        if (stop == "commit")
            QCOMPARE(said, QStringLiteral("STOPPED"));
        // A journal is left exactly when the peer was stopped inside its transaction.
        QCOMPARE(QFileInfo::exists(fx.path("TbCli.db-journal")), said == "STOPPED");

        auto t = open(fx.dir(), "TbCli");
        const TableDef def = TableFile::readDefinition(fx.dir(), "TbCli");
        const bool restructured = t->hasField("novo_cli");
        QCOMPARE(restructured, said == "DONE");
        // The restructure adds one field and one index, so each count is either the fixture's own
        // or one more.
        QCOMPARE(def.fields.size(), StorageFixture::clientDef().fields.size() + (restructured ? 1 : 0));
        QCOMPARE(def.indexes.size(), StorageFixture::clientDef().indexes.size() + (restructured ? 1 : 0));
        QCOMPARE(bookmarks(*t), rowids);
        QVERIFY(t->locate("cod_cli", {3099}));
        QCOMPARE(t->asString("nom_cli"), QStringLiteral("CLIENTE 3099"));
        QCOMPARE(TableFile::integrityCheck(fx.path("TbCli.db")), QStringList());
        // The cursor is ended first, so the listing is compared without it.
        t.reset();
        QCOMPARE(entries(fx.dir()), files);
        {
            SqlConnection db(fx.path("TbCli.db"));
            // A count of one table shows that no half-built copy remains in the file.
            QCOMPARE(db.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'table'").toInt(), 1);
        }

        // A further restructure with another field must still succeed and keep the rowids.
        TableDef wider = StorageFixture::clientDef();
        wider.fields.append({"outro_cli", FieldKind::Integer});
        TableFile::restructure(fx.dir(), "TbCli", wider);
        QCOMPARE(bookmarks(*open(fx.dir(), "TbCli")), rowids);
    }

    // The update that brings a file made before the sort keys to them works
    // in place (columns added, every row rewritten, indexes made again): a
    // kill anywhere leaves the file as it was, or with every key.
    void killedKeyUpdateLeavesNoKeysOrAll_data() { killedRestructureLeavesOneWholeStructure_data(); }

    // Restructuring with the second index's code flag set gives the file without sort keys that
    // the peer's keys mode starts from. After the kill, sortKeys is empty (STOPPED) or nom_cli
    // (DONE), and the field count is unchanged either way. refreshSortKeys must report 0 in both
    // outcomes and again after the final restructure.
    void killedKeyUpdateLeavesNoKeysOrAll()
    {
        // The peer stops inside SQLite's own steps; the server's kill is tested with pgstorage.
        REMETIX_FILES_ONLY("a restructure killed inside the file's transaction");
        QFETCH(QString, stop);
        StorageFixture fx;
        TableDef keyless = StorageFixture::clientDef();
        keyless.indexes[1].code = true;
        TableFile::restructure(fx.dir(), "TbCli", keyless);
        grow(fx);
        const QStringList files = entries(fx.dir());
        const QVector<qint64> rowids = bookmarks(*open(fx.dir(), "TbCli"));

        const QString said = runPeerAndKill({"keys", fx.dir(), "TbCli", stop});
        QVERIFY2(said == "STOPPED" || said == "DONE", qPrintable(said));
        if (stop == "commit")
            QCOMPARE(said, QStringLiteral("STOPPED"));

        auto t = open(fx.dir(), "TbCli");
        const TableDef def = TableFile::readDefinition(fx.dir(), "TbCli");
        QCOMPARE(def.sortKeys, said == "DONE" ? QStringList{"nom_cli"} : QStringList());
        QCOMPARE(def.fields.size(), keyless.fields.size());
        QCOMPARE(bookmarks(*t), rowids);
        QVERIFY(t->locate("cod_cli", {3099}));
        QCOMPARE(t->asString("nom_cli"), QStringLiteral("CLIENTE 3099"));
        t.reset();
        QCOMPARE(TableFile::integrityCheck(fx.path("TbCli.db")), QStringList());
        QCOMPARE(TableFile::refreshSortKeys(fx.path("TbCli.db")), 0);
        QCOMPARE(entries(fx.dir()), files);
        {
            SqlConnection db(fx.path("TbCli.db"), SqlConnection::Mode::ReadOnly);
            // ind_nome covers nom_cli#k ahead of nom_cli only when the update finished.
            QCOMPARE(db.scalar("SELECT group_concat(name, ' ') FROM pragma_index_info('ind_nome')").toString(),
                     said == "DONE" ? QStringLiteral("nom_cli#k nom_cli") : QStringLiteral("nom_cli"));
        }

        // Restructuring back to the fixture's full definition brings the keys to nom_cli without
        // changing the rowids.
        TableFile::restructure(fx.dir(), "TbCli", StorageFixture::clientDef());
        QCOMPARE(TableFile::readDefinition(fx.dir(), "TbCli").sortKeys, QStringList{"nom_cli"});
        QCOMPARE(TableFile::refreshSortKeys(fx.path("TbCli.db")), 0);
        QCOMPARE(bookmarks(*open(fx.dir(), "TbCli")), rowids);
    }

    // TbEmp.db holds an unrelated table foo. restructure must throw ForeignTableFile and leave the
    // file untouched: its row still reads back, and it still has exactly one schema entry.
    void restructureNeverTakesAnotherTableForItsOwn()
    {
        REMETIX_FILES_ONLY("a file holding another table or a link");
        StorageFixture fx;
        {
            SqlConnection db(fx.path("TbEmp.db"));
            db.exec("CREATE TABLE foo (x TEXT(10))");
            db.exec("INSERT INTO foo VALUES ('alheio')");
        }
        TableDef emp;
        emp.fields = {{"cod_emp", FieldKind::Integer}, {"nom_emp", FieldKind::Text, 40}};
        QVERIFY_THROWS_EXCEPTION(ForeignTableFile, TableFile::restructure(fx.dir(), "TbEmp", emp));
        SqlConnection db(fx.path("TbEmp.db"));
        QCOMPARE(db.scalar("SELECT x FROM foo").toString(), QStringLiteral("alheio"));
        QCOMPARE(db.scalar("SELECT count(*) FROM sqlite_master").toInt(), 1);

        // Other tables in a file of ours are left where they are.
        db.exec("CREATE TABLE extra (y INTEGER)");
        db.exec("INSERT INTO extra VALUES (5)");
        TableFile::restructure(fx.dir(), "TbCli", StorageFixture::clientDef());
    }

    // setAside is given the name in lower case yet moves TbCli.db, and its journal goes along
    // beside the new name.
    void setAsideMovesTheFileWithItsJournal()
    {
        REMETIX_FILES_ONLY("the rollback journal of a file");
        StorageFixture fx;
        killWriter(fx);
        const QString aside = TableFile::setAside(fx.dir(), "tbcli", "estranho-20240102-030405");
        QCOMPARE(aside, fx.path("TbCli.estranho-20240102-030405.db"));
        QVERIFY(!TableFile::exists(fx.dir(), "TbCli"));
        QVERIFY(!QFileInfo::exists(fx.path("TbCli.db-journal")));
        QVERIFY(QFileInfo::exists(aside + "-journal"));
        // The journal still undoes its write on the file under its new name.
        // (Read by SQL: no table reader opens a file that is not its table.)
        QCOMPARE(SqlConnection(aside).scalar("SELECT count(*) FROM TbCli").toInt(), 7);
        // A second file set aside in the same second gets a name of its own.
        TableFile::create(fx.dir(), "TbCli", StorageFixture::clientDef());
        // The same suffix again must give a different existing .db name, and the first file must
        // remain.
        const QString second = TableFile::setAside(fx.dir(), "TbCli", "estranho-20240102-030405");
        QVERIFY(second != aside && second.endsWith(".db") && QFileInfo::exists(second));
        QVERIFY(QFileInfo::exists(aside));
    }

    // Only the file is deleted and its journal stays; the newly created table must still open
    // empty with all its indexes and pass the integrity check.
    void newFileIsNeverUndoneByTheJournalOfAGoneOne()
    {
        REMETIX_FILES_ONLY("the rollback journal of a file");
        StorageFixture fx;
        killWriter(fx);
        QVERIFY(QFile::remove(fx.path("TbCli.db"))); // the journal stays
        TableFile::create(fx.dir(), "TbCli", StorageFixture::clientDef());
        auto t = open(fx.dir(), "TbCli");
        QCOMPARE(t->recordCount(), 0);
        QCOMPARE(TableFile::readDefinition(fx.dir(), "TbCli").indexes.size(), StorageFixture::clientDef().indexes.size());
        QCOMPARE(TableFile::integrityCheck(fx.path("TbCli.db")), QStringList());
    }

    // After the peer is killed during create, the table does not exist and a later create
    // succeeds. Apart from TbNovo.db and TbNovo.lck, the listing must match the one taken before
    // the kill.
    void killedCreateLeavesNoLeftoverForTheNextOne()
    {
        REMETIX_FILES_ONLY("the scratch file of a create");
        StorageFixture fx;
        const QStringList files = entries(fx.dir());
        QCOMPARE(runPeerAndKill({"create", fx.dir(), "TbNovo", "0"}), QStringLiteral("STOPPED"));
        QVERIFY(!TableFile::exists(fx.dir(), "TbNovo"));
        TableFile::create(fx.dir(), "TbNovo", StorageFixture::clientDef());
        QCOMPARE(open(fx.dir(), "TbNovo")->recordCount(), 0);
        QStringList now = entries(fx.dir());
        now.removeAll("TbNovo.db");
        now.removeAll("TbNovo.lck");
        QCOMPARE(now, files);
    }
};

REMETIX_TEST(CrashSafetyTest)
#include "CrashSafetyTest.moc"
