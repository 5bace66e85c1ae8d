/*
 * Builds a fresh installation through Started, then either kills a writer of one table in the
 * middle of its transaction or puts another program's database in place of a table file. It checks
 * what opening the data does afterwards. The data-driven start test runs with and without the
 * integrity check, and expects the report line only when the check ran and a file journal was left
 * behind. The files-only tests either break the journal so the write cannot be undone, or expect
 * the foreign file to be set aside under a time-stamped name and an empty table made in its place.
 */
#include "../storage/KilledPeer.h"

#include "core/DataDictionary.h"
#include "core/GlobalStructure.h"
#include "core/IntegrityChecker.h"
#include "core/Session.h"
#include "core/StructureBuilder.h"
#include "storage/SqlConnection.h"
#include "storage/Table.h"
#include "storage/TableFile.h"
#include "testsupport/FixedClock.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

namespace {

// The fields valid and structure start empty: the constructor body sets valid from initData(), and
// a test builds structure only when it needs it.
struct Started
{
    TempInstallation inst;
    DataDictionary dictionary;
    std::unique_ptr<GlobalStructure> structure;

    // A new installation, and a session that is about to open it.
    explicit Started(int integrityCheckMode = 0)
    {
        // Clears values left by an earlier test before this installation's folders are put into
        // the session.
        Session::reset();
        Session::values().ExeDir = inst.exeDir();
        Session::values().ProgramDir = inst.dataRoot();
        QDir().mkpath(inst.exeDir());
        valid = inst.initData();
        // The integrity check mode is the only session value the tests vary: 0 is a plain start
        // and 1 runs the check.
        Session::values().IntegrityCheckMode = integrityCheckMode;
    }
    bool valid = false;
    QString tabelas() const { return inst.tabelasDir(); }
    QString report() const { return IntegrityChecker::readReport(); }
    // A writer of the table killed inside its transaction (on the server, a
    // transaction the server drops with the connection).
    QString killWriter(const QString &table) const
    {
        // On files a shared helper runs the peer and kills it; on the server the peer is started
        // here, with a different last argument, and killed right after its first output line.
        if (!TestEngine::server())
            return runPeerAndKill({QStringLiteral("crash"), tabelas(), table, QStringLiteral("20000")});
        QProcess peer;
        peer.start(binaryPath(QStringLiteral("core_peer")), {QStringLiteral("crash"), tabelas(), table, QStringLiteral("200")});
        QString said;
        while (said.isEmpty() && peer.waitForReadyRead(60000))
            said = QString::fromUtf8(peer.readLine()).trimmed();
        peer.kill();
        peer.waitForFinished(30000);
        // Returns the peer's first line, or its error output when it said nothing, so a failed
        // comparison shows why.
        return said.isEmpty() ? QString::fromUtf8(peer.readAllStandardError()) : said;
    }
    qint64 rowsOf(const QString &table) const
    {
        Table t;
        t.setDirectory(tabelas());
        t.setTableName(table);
        t.open();
        return t.recordCount();
    }
    void breakJournal(const QString &table) const
    {
        // The journal beside the table is replaced by a directory of the same name, so it still
        // exists but cannot be read as a journal.
        const QString journal = TableFile::path(tabelas(), table) + QStringLiteral("-journal");
        QVERIFY(QFile::remove(journal));
        QVERIFY(QDir().mkdir(journal));
    }
};

} // namespace

// Tables left behind by a program killed in the middle of a write, and
// files that are not the table they are named after.
class CrashRecoveryTest : public QObject
{
    Q_OBJECT
private slots:
    // Started writes global session values, so they are cleared after every test.
    void cleanup() { Session::reset(); }

    void dictionaryWithAKilledWriterStillStarts_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("plain start") << 0;
        QTest::newRow("integrity check") << 1;
    }

    void dictionaryWithAKilledWriterStillStarts()
    {
        QFETCH(int, mode);
        ScriptedMessages messages;
        Started s(mode);
        QVERIFY(s.valid);
        const qint64 rows = s.rowsOf(QStringLiteral("TbStrD"));
        QCOMPARE(s.killWriter(QStringLiteral("TbStrD")), QStringLiteral("WRITING"));
        // The server undoes the transaction itself: nothing is left to mend.
        const bool undone = !TestEngine::server();
        // Only on files is a journal left for the start-up to roll back; its presence proves the
        // kill came in the middle of a write.
        if (undone)
            QVERIFY(QFile::exists(TableFile::path(s.tabelas(), QStringLiteral("TbStrD")) + QStringLiteral("-journal")));

        s.structure = std::make_unique<GlobalStructure>(s.dictionary, s.inst.dataRoot());
        // On failure, every message that was shown goes into the test output.
        QVERIFY2(s.structure->runGlobal(), qPrintable(messages.texts().join(QLatin1Char('\n'))));
        QVERIFY(messages.shown().isEmpty());
        QCOMPARE(s.dictionary.tableDescription(QStringLiteral("TbEmp")), QStringLiteral("Cadastro de empresas"));
        const QString line = TableFile::path(s.tabelas(), QStringLiteral("TbStrD"))
                             + QString::fromUtf8(": uma gravação interrompida foi desfeita.");
        // The report names the undone write only when a file journal existed and the integrity
        // check ran; a plain start mends it without a report line.
        QCOMPARE(s.report().contains(line), undone && mode != 0);
        // An unchanged row count shows that the killed write left nothing behind.
        QCOMPARE(s.rowsOf(QStringLiteral("TbStrD")), rows);
    }

    void tableWhoseWriteCannotBeUndoneFailsTheIntegrityCheck()
    {
        REMETIX_FILES_ONLY("the rollback journal of a file");
        ScriptedMessages messages;
        Started s(1);
        QVERIFY(s.valid);
        QCOMPARE(s.killWriter(QStringLiteral("TbEmp")), QStringLiteral("WRITING"));
        s.breakJournal(QStringLiteral("TbEmp"));
        // CheckTable fails because the journal cannot be read, so the interrupted write cannot be
        // rolled back.
        QVERIFY(!IntegrityChecker::CheckTable(s.tabelas() + QStringLiteral("TbEmp"), s.inst.dataRoot()));
        QVERIFY2(s.report().contains(TableFile::path(s.tabelas(), QStringLiteral("TbEmp"))
                                     + QString::fromUtf8(": uma gravação interrompida não pôde ser desfeita")),
                 qPrintable(s.report()));
        QVERIFY(s.report().contains(QString::fromUtf8("a tabela não pode ser aberta.")));
    }

    void foreignFileIsSetAsideAndTheTableMadeAnew()
    {
        REMETIX_FILES_ONLY("a file of another program in place of a table file");
        ScriptedMessages messages;
        FixedClock clock(QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7)));
        Started s;
        QVERIFY(s.valid);
        s.structure = std::make_unique<GlobalStructure>(s.dictionary, s.inst.dataRoot());
        QVERIFY(s.structure->openDictionary() && s.structure->openVerifiedStructures());
        const QString path = TableFile::path(s.tabelas(), QStringLiteral("TbJur"));
        QVERIFY(QFile::remove(path));
        {
            // A database holding only an unrelated table takes the table file's place; the block
            // closes the connection before checkStructure looks at the file.
            SqlConnection db(path);
            db.exec(QStringLiteral("CREATE TABLE foo (x TEXT(10))"));
            db.exec(QStringLiteral("INSERT INTO foo VALUES ('alheio')"));
        }
        // Its record says nothing about this file.
        s.dictionary.TbVerEstru.refresh();
        QVERIFY(s.dictionary.TbVerEstru.locate(QStringLiteral("tab_est"), {DataDictionary::verifiedKey(s.tabelas(), QStringLiteral("TbJur"))}));
        // With its verified record gone, checkStructure cannot pass over TbJur as already checked.
        s.dictionary.TbVerEstru.remove();

        QVERIFY(s.dictionary.checkStructure(QStringLiteral("TbJur"), QStringLiteral("TbJur"), s.tabelas(), s.inst.dataRoot()));
        // The set-aside name carries the fixed clock's moment as yyyyMMdd-hhmmss, which is why the
        // clock is pinned for this test.
        const QString aside = s.tabelas() + QStringLiteral("TbJur.estranho-20250304-050607.db");
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().first().icon, MsgIcon::Warning);
        QCOMPARE(messages.lastText(), QString::fromUtf8("O arquivo %1 não contém a tabela TbJur.\r\n"
                                                        "Ele foi guardado como %2 e a tabela será criada vazia.")
                                          .arg(path, aside));
        {
            SqlConnection db(aside);
            // The foreign data survives unchanged in the renamed file.
            QCOMPARE(db.scalar(QStringLiteral("SELECT x FROM foo")).toString(), QStringLiteral("alheio"));
        }
        Table jur;
        jur.setDirectory(s.tabelas());
        jur.setTableName(QStringLiteral("TbJur"));
        jur.open();
        QCOMPARE(jur.recordCount(), 0);
        // The new table has as many fields as the structure builder defines for TbJur.
        QCOMPARE(jur.fieldDefs().size(), StructureBuilder::definition(QStringLiteral("TbJur"), s.inst.dataRoot()).fields.size());
    }
};

REMETIX_TEST(CrashRecoveryTest)
#include "CrashRecoveryTest.moc"
