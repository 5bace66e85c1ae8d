/*
 * Tests editing through Table: append, edit, post, cancel and remove with their state changes,
 * value conversion and refusal, auto-increment numbering, before and after event hooks, record
 * locks between cursors and between processes, and how soon posts reach other readers.
 * Cross-process cases run the storage-peer executable through peer. peer passes a command, the
 * fixture directory, the table and a code, then reads back one status word. Each slot gets a fresh
 * StorageFixture from init, so writes in one slot never reach another.
 */
#include "StorageFixture.h"

#include "storage/DbError.h"
#include "storage/RecordLockedError.h"
#include "storage/Table.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

#include <memory>

class TableEditTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<StorageFixture> fx;

    // Opens the table in name order, so record numbers below are positions by nom_cli.
    std::unique_ptr<Table> openClients()
    {
        auto table = std::make_unique<Table>();
        table->setDirectory(fx->dir());
        table->setTableName("TbCli");
        table->setIndexFieldNames("nom_cli");
        table->open();
        return table;
    }

    // Given running, the helper is left alive after its first output line so it can keep holding a
    // lock until killed. Otherwise it runs to the end, and stdout and stderr come back joined, so
    // any error text spoils the expected word. A helper that fails to start within ten seconds
    // yields NOT STARTED.
    QString peer(const QString &command, int code, QProcess *running = nullptr)
    {
        QProcess local;
        QProcess &process = running ? *running : local;
        process.start(binaryPath("storage-peer"), {command, fx->dir(), "TbCli", QString::number(code)});
        if (!process.waitForStarted(10000))
            return "NOT STARTED";
        if (running) {
            process.waitForReadyRead(10000);
            return QString::fromUtf8(process.readLine()).trimmed();
        }
        process.waitForFinished(20000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed() + QString::fromUtf8(process.readAllStandardError());
    }

private slots:
    void init() { fx = std::make_unique<StorageFixture>(); }
    void cleanup() { fx.reset(); }

    void appendPostsInOrderAndStoresEmptyAsNull()
    {
        auto t = openClients();
        t->append();
        // append switches the cursor to Insert before any value is set.
        QCOMPARE(t->state(), Table::State::Insert);
        t->setValue("cod_cli", 8);
        t->setValue("nom_cli", "MOURA " + QString(70, 'X')); // cut to the field size
        // Dates can be set as day/month/year text and numbers with a comma decimal. Both are
        // converted by setValue itself.
        t->setValue("ani_cli", "02/03/1999");
        // Empty text is stored as null, as the second cursor confirms below.
        t->setValue("cid_cli", "");
        t->setValue("lim_cli", "12,5");
        t->post();
        QCOMPARE(t->state(), Table::State::Browse);
        QCOMPARE(t->recordCount(), 8);
        QCOMPARE(t->asInt("cod_cli"), 8); // current is the new record, at its place in the order
        // After the post the cursor stands on code 8, at its place in the name order, which is
        // position 4.
        QCOMPARE(t->recordNumber(), 4);

        // A second, separate Table checks what the post actually wrote to the file.
        Table other;
        other.setDirectory(fx->dir());
        other.setTableName("TbCli");
        other.open();
        QVERIFY(other.locate("cod_cli", {8}));
        // The 76-character name came back cut to 60.
        QCOMPARE(other.asString("nom_cli").size(), 60);
        QCOMPARE(other.asDate("ani_cli"), QDate(1999, 3, 2));
        QCOMPARE(other.asDouble("lim_cli"), 12.5);
        QVERIFY(other.value("cid_cli").isNull());
        // locate with a null QVariant finds a record whose field is null.
        QVERIFY(other.locate("cid_cli", {QVariant()}));
    }

    void badValuesAreRefused()
    {
        auto t = openClients();
        QVERIFY_THROWS_EXCEPTION(DbError, t->setValue("nom_cli", "X")); // not in edit
        t->append();
        // Conversion errors surface at setValue, before any post.
        QVERIFY_THROWS_EXCEPTION(DbError, t->setValue("cod_cli", "doze"));
        QVERIFY_THROWS_EXCEPTION(DbError, t->setValue("ani_cli", "31/02/2000"));
        t->setValue("cod_cli", 3); // taken: the primary index refuses it
        t->setValue("nom_cli", "REPETIDO");
        try {
            t->post();
            QFAIL("posted a duplicate key");
        } catch (const DbError &error) {
            // A key violation reports the table's file name.
            QVERIFY2(error.message().contains("TbCli.db"), qPrintable(error.message()));
        }
        QCOMPARE(t->state(), Table::State::Insert); // nothing lost: fix the value or cancel
        QCOMPARE(t->asString("nom_cli"), QStringLiteral("REPETIDO"));
        t->cancel();
        QCOMPARE(t->recordCount(), 7);
    }

private:
    // TbSeq opened on t, and its numbers in the order of insertion.
    QList<qlonglong> numbers(Table &t)
    {
        // Expects a closed Table, because it sets directory and name before opening.
        t.setDirectory(fx->dir());
        t.setTableName("TbSeq");
        t.open();
        QList<qlonglong> list;
        for (t.first(); !t.eof(); t.next())
            list << t.asInt("num");
        return list;
    }

private slots:
    void autoIncrementNumbersNewRecords()
    {
        TableDef def;
        def.fields = {{"num", FieldKind::AutoInc}, {"texto", FieldKind::Memo}};
        // A null auto-increment value takes the next number. The explicit 10 is kept, and the next
        // null continues from 11, so numbering resumes after the highest number stored.
        fx->make("TbSeq", def, {{QVariant(), "00123"}, {QVariant(), "segundo"}, {10, "dado"}, {QVariant(), "depois"}});
        Table t;
        QCOMPARE(numbers(t), (QList<qlonglong>{1, 2, 10, 11}));
        t.first();
        // A memo holding only digits is not turned into a number.
        QCOMPARE(t.value("texto"), QVariant(QStringLiteral("00123"))); // a memo of digits stays text
    }

    // Two computers appending at once never get the same number.
    void autoIncrementNeverRepeatsBetweenComputers()
    {
        TableDef def;
        def.fields = {{"num", FieldKind::AutoInc}, {"quem", FieldKind::Text, 20}};
        fx->make("TbSeq", def, {});
        // Each helper appends this many records, so 120 records in all must be numbered 1 to 120
        // with no gap or repeat.
        const int each = 60;
        QProcess first, second;
        // Both helpers start before either is awaited, so their appends overlap.
        for (QProcess *peer : {&first, &second})
            peer->start(binaryPath("storage-peer"), {"number", fx->dir(), "TbSeq", QString::number(each)});
        for (QProcess *peer : {&first, &second}) {
            QVERIFY(peer->waitForFinished(60000));
            QCOMPARE(QString::fromUtf8(peer->readAllStandardOutput()).trimmed() + QString::fromUtf8(peer->readAllStandardError()),
                     QStringLiteral("NUMBERED"));
        }
        Table t;
        QList<qlonglong> given = numbers(t);
        // Sorted because records from the two helpers arrive interleaved.
        std::sort(given.begin(), given.end());
        QList<qlonglong> expected;
        for (int n = 1; n <= 2 * each; ++n)
            expected << n;
        QCOMPARE(given, expected);
    }

    void editPostAndCancel()
    {
        auto t = openClients();
        QVERIFY(t->locate("cod_cli", {3}));
        t->edit();
        t->setValue("nom_cli", "ZULU CARLOS");
        t->post();
        QCOMPARE(t->asInt("cod_cli"), 3);
        QCOMPARE(t->recordNumber(), 7); // moved in the name order
        t->edit();
        t->setValue("cid_cli", "MARINGA");
        QCOMPARE(t->asString("cid_cli"), QStringLiteral("MARINGA"));
        // cancel discards the unposted city and restores the posted value.
        t->cancel();
        QCOMPARE(t->asString("cid_cli"), QStringLiteral("SAO PAULO"));
        // refresh rereads the file: the posted name stays and the city stays unchanged.
        t->refresh();
        QCOMPARE(t->asString("nom_cli"), QStringLiteral("ZULU CARLOS"));
        QCOMPARE(t->asString("cid_cli"), QStringLiteral("SAO PAULO"));

        // Moving away from a changed record keeps the change.
        t->edit();
        t->setValue("Uf_cli", "MT");
        // first posts the pending change, which is why code 3 reads MT after the locate.
        t->first();
        QVERIFY(t->locate("cod_cli", {3}));
        QCOMPARE(t->asString("Uf_cli"), QStringLiteral("MT"));

        // remove works from Browse and drops the count to six.
        t->remove();
        QCOMPARE(t->recordCount(), 6);
        QVERIFY(!t->locate("cod_cli", {3}));
    }

    void beforeEventsAbandonSilently()
    {
        auto t = openClients();
        QStringList log;
        bool allow = false;
        // A before hook that returns false abandons the call silently. There is no exception, no
        // state change and no after hook.
        t->beforeInsert = [&](Table &) { log << "beforeInsert"; return allow; };
        t->afterInsert = [&](Table &) { log << "afterInsert"; };
        t->beforeEdit = [&](Table &) { log << "beforeEdit"; return allow; };
        t->afterEdit = [&](Table &) { log << "afterEdit"; };
        t->beforePost = [&](Table &table) { log << "beforePost"; return table.asString("nom_cli") != "RECUSADO"; };
        t->afterPost = [&](Table &) { log << "afterPost"; };
        t->beforeCancel = [&](Table &) { log << "beforeCancel"; return true; };
        t->afterCancel = [&](Table &) { log << "afterCancel"; };
        t->beforeDelete = [&](Table &) { log << "beforeDelete"; return allow; };
        t->afterDelete = [&](Table &) { log << "afterDelete"; };

        // All three calls are refused by their hooks, so the cursor stays in Browse with seven
        // records.
        t->append();
        t->edit();
        t->remove();
        QCOMPARE(t->state(), Table::State::Browse);
        QCOMPARE(t->recordCount(), 7);
        QCOMPARE(log, (QStringList{"beforeInsert", "beforeEdit", "beforeDelete"}));

        log.clear();
        allow = true;
        t->edit();
        t->setValue("nom_cli", "RECUSADO");
        t->post(); // refused: still editing, nothing written
        QCOMPARE(t->state(), Table::State::Edit);
        t->cancel();
        // The name that was refused never reached the file.
        QVERIFY(!t->locate("nom_cli", {"RECUSADO"}));
        t->remove();
        // A refused post calls no afterPost. cancel then fires both cancel hooks, and the allowed
        // remove fires both delete hooks.
        QCOMPARE(log, (QStringList{"beforeEdit", "afterEdit", "beforePost", "beforeCancel", "afterCancel", "beforeDelete", "afterDelete"}));
        QCOMPARE(t->recordCount(), 6);

        bool opened = false;
        Table again;
        // afterOpen runs once the table is open, so a display format set there takes effect.
        again.afterOpen = [&](Table &table) { opened = table.isOpen(); table.setDisplayFormat("cod_cli", "000"); };
        again.setDirectory(fx->dir());
        again.setTableName("TbCli");
        again.open();
        QVERIFY(opened);
        QCOMPARE(again.displayText("cod_cli"), QStringLiteral("001"));
    }

    void twoCursorsInOneProcessConflict()
    {
        auto a = openClients();
        auto b = openClients();
        QVERIFY(a->locate("cod_cli", {2}));
        QVERIFY(b->locate("cod_cli", {2}));
        // a's edit holds the lock on code 2 until a posts, cancels or closes.
        a->edit();
        // What b's before-events took (a semaphore lock) is given back when
        // the record lock refuses it.
        int taken = 0;
        b->beforeEdit = b->beforeDelete = [&](Table &) { ++taken; return true; };
        b->afterCancel = [&](Table &) { --taken; };
        // Each refusal calls afterCancel once after the before hook, so taken goes 1, 0, 1, 0 and
        // ends at 0.
        QVERIFY_THROWS_EXCEPTION(RecordLockedError, b->edit());
        QVERIFY_THROWS_EXCEPTION(RecordLockedError, b->remove());
        QCOMPARE(taken, 0);
        // The hooks are cleared so the later edits on b do not count.
        b->beforeEdit = b->beforeDelete = nullptr;
        b->afterCancel = nullptr;
        QCOMPARE(b->state(), Table::State::Browse);
        QVERIFY(b->locate("cod_cli", {1}));
        b->edit(); // another record is free
        b->cancel();
        a->setValue("bai_cli", "AHU");
        a->post();
        QVERIFY(b->locate("cod_cli", {2}));
        b->edit(); // released by the post, and b reads the record as posted
        QCOMPARE(b->asString("bai_cli"), QStringLiteral("AHU"));
        b->cancel();
        a->edit();
        a->close(); // closing releases too
        b->edit();
        b->cancel();
    }

    void lockRefusedToAnotherProcessUntilItDies()
    {
        QProcess holder;
        // The helper prints LOCKED once it holds code 5's lock, then keeps running.
        QCOMPARE(peer("hold", 5, &holder), QStringLiteral("LOCKED"));
        auto t = openClients();
        QVERIFY(t->locate("cod_cli", {5}));
        try {
            t->edit();
            QFAIL("edit granted while another process holds the record");
        } catch (const RecordLockedError &error) {
            // The lock error names the table's file.
            QVERIFY(error.message().contains("TbCli.db"));
        }
        // Other processes are refused too, while a different record stays free.
        QCOMPARE(peer("try", 5), QStringLiteral("REFUSED"));
        QCOMPARE(peer("try", 6), QStringLiteral("OK"));

        // Killing the helper ends its lock without a clean close, so locks last only as long as
        // the process.
        holder.kill();
        QVERIFY(holder.waitForFinished(10000));
        t->edit();
        QCOMPARE(t->state(), Table::State::Edit);
        QCOMPARE(peer("try", 5), QStringLiteral("REFUSED")); // and now the lock is ours
        t->cancel();
        QCOMPARE(peer("try", 5), QStringLiteral("OK"));
    }

    void fileBusyPastTheTimeoutFailsThePostCleanly()
    {
        // Runs only on file storage, where another process can hold a write transaction on the
        // SQLite file.
        REMETIX_FILES_ONLY("a file held by a write transaction of SQLite");
        auto t = openClients();
        QVERIFY(t->locate("cod_cli", {2}));
        t->edit();
        t->setValue("bai_cli", "MERCES");
        QProcess busy;
        // The helper opens a write transaction, prints BUSY and holds it until killed.
        QCOMPARE(peer("busy", 0, &busy), QStringLiteral("BUSY"));
        try {
            t->post();
            QFAIL("posted into a file another process is writing");
        } catch (const DbError &error) {
            QVERIFY2(error.message().contains("TbCli.db"), qPrintable(error.message()));
        }
        // The failed post keeps the cursor in Edit with its change, so a retry can succeed.
        QCOMPARE(t->state(), Table::State::Edit);
        busy.kill();
        QVERIFY(busy.waitForFinished(10000));
        t->post();
        // The helper reads back code 2's name, showing the file is readable again after the second
        // post.
        QCOMPARE(peer("read", 2), QStringLiteral("SILVEIRA ANA"));
        QVERIFY(t->locate("cod_cli", {2}));
        QCOMPARE(t->asString("bai_cli"), QStringLiteral("MERCES"));
    }

    void postedRowIsSeenByAnotherProcessAtOnce()
    {
        auto t = openClients();
        t->append();
        t->setValue("cod_cli", 42);
        t->setValue("nom_cli", QString::fromUtf8("JOÃO DA SILVA"));
        t->post();
        // No flush precedes this read: a post is visible to another process at once.
        QCOMPARE(peer("read", 42), QString::fromUtf8("JOÃO DA SILVA"));
        QVERIFY(t->locate("cod_cli", {42}));
        t->edit();
        t->setValue("nom_cli", "OUTRO NOME");
        t->post();
        t->flush();
        QCOMPARE(peer("read", 42), QStringLiteral("OUTRO NOME"));
        t->remove();
        // A remove is seen at once too: the helper finds no code 42.
        QCOMPARE(peer("read", 42), QStringLiteral("MISSING"));
    }

    void postsKeepTheListInOrder()
    {
        auto t = openClients();
        // Records with est_cli 'I' (each i that is a multiple of 3) are appended but fall outside
        // the filter.
        t->setFilter("est_cli = 'A'");
        t->setFiltered(true);
        QRandomGenerator random(7);
        for (int i = 0; i < 300; ++i) {
            t->append();
            t->setValue("cod_cli", 100 + i);
            if (i % 10 != 0) // some names stay empty
                t->setValue("nom_cli", QString("CLIENTE %1").arg(random.bounded(50)));
            t->setValue("est_cli", i % 3 ? "A" : "I");
            t->post();
            // Only records inside the filter become current after their post.
            if (i % 3)
                QCOMPARE(t->asInt("cod_cli"), 100 + i); // the new record is current
        }
        for (int i = 0; i < 40; ++i) {
            // Code 101 + 3i was appended at step 1 + 3i. That step is never a multiple of 3, so
            // the record is inside the filter.
            QVERIFY(t->locate("cod_cli", {101 + 3 * i}));
            t->edit();
            t->setValue("nom_cli", QString("ALTERADO %1").arg(random.bounded(20)));
            // Every fourth edited record leaves the filter through its post.
            if (i % 4 == 0)
                t->setValue("est_cli", "I"); // leaves the filter
            t->post();
        }
        // A freshly opened cursor builds its list from the file. Equal bookmarks one by one prove
        // that the long-used cursor kept its list in order through 300 inserts, 40 renames and 10
        // exits.
        auto fresh = openClients();
        fresh->setFilter("est_cli = 'A'");
        fresh->setFiltered(true);
        QCOMPARE(t->recordCount(), fresh->recordCount());
        for (fresh->first(), t->first(); !fresh->eof(); fresh->next(), t->next())
            QCOMPARE(t->bookmark(), fresh->bookmark());
    }

    void refreshSeesOtherCursorsChanges()
    {
        auto a = openClients();
        auto b = openClients();
        a->append();
        a->setValue("cod_cli", 9);
        a->setValue("nom_cli", "AAA PRIMEIRO");
        a->post();
        // b has not reread since a's post, so it still counts seven.
        QCOMPARE(b->recordCount(), 7);
        QVERIFY(b->locate("cod_cli", {9})); // a locate finds records posted since the last read
        QCOMPARE(b->recordCount(), 8);
        QVERIFY(b->locate("cod_cli", {1}));
        a->remove(); // a stands on 9
        // refresh drops the record removed by a and keeps b on code 1.
        b->refresh();
        QCOMPARE(b->recordCount(), 7);
        QCOMPARE(b->asInt("cod_cli"), 1);
    }
};

REMETIX_TEST(TableEditTest)
#include "TableEditTest.moc"
