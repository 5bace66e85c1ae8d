/*
 * Tests the per-company semaphore locks of RecordLocking, on both the file storage and the server
 * storage. One temporary installation with two operators serves all tests, and init resets the
 * session, gives back held names and clears the semaphores and company folders before each test.
 * The records helper returns a company's semaphore records in a single byte form on both runs: the
 * bytes of its Semaforo.trv on files, or the same records rebuilt from the server's semaforos rows
 * on the server. Other programs (core_peer) hold locks, keep a row locked or insert rows, so
 * locking is tested across processes. FixedClock counts the retry pauses and may replace them with
 * real sleeps, and ScriptedMessages records each dialog and supplies its answers.
 */
#include "core/RecordLocking.h"
#include "core/Session.h"
#include "pgstorage/PgConnection.h"
#include "pgstorage/PgEngine.h"
#include "storage/StorageEngine.h"
#include "storage/Table.h"
#include "storage/TableFile.h"
#include "testsupport/FixedClock.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"
#include "testsupport/TestTables.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <memory>

// Fixture shared by all test slots; inst is created once in initTestCase and read by every helper
// below.
class SemaphoreTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempInstallation> inst;

    // Company codes are zero-padded to three digits, so company 5 maps to "005/Semaforo.trv" under
    // the tables directory.
    QString companyFile(int code) const
    {
        return inst->tabelasDir() + QStringLiteral("%1/Semaforo.trv").arg(code, 3, 10, QLatin1Char('0'));
    }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        // A file that cannot be opened reads as an empty array, so a missing semaphore file counts
        // as having no records.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The installation's server, on the server run.
    PgConnection &server() const { return dynamic_cast<PgEngine &>(StorageEngine::of(inst->tabelasDir())).connection(); }
    // The semaphore records of a company as its file keeps them; on the
    // server, where no file may appear, the same records made from the
    // server's rows of its folder, by name.
    QByteArray records(int company) const
    {
        if (!TestEngine::server())
            return read(companyFile(company));
        // Semaforo.lck is the side file beside the company's semaphore file.
        const QString side = QFileInfo(companyFile(company)).dir().filePath(QStringLiteral("Semaforo.lck"));
        // On the server run any semaphore or side file in the folder returns a text that no record
        // set can equal, so the comparison that follows fails.
        if (QFile::exists(companyFile(company)) || QFile::exists(side))
            return "a semaphore file on a server installation";
        QByteArray bytes;
        const QString table = QStringLiteral("\"remetix#servicos\".semaforos");
        // to_regclass yields null until the semaphores table exists, which happens only after some
        // lock was recorded, so before that the company has no records.
        if (server().exec(QStringLiteral("SELECT to_regclass($1)"), {table}).value(0, 0).isNull())
            return bytes;
        // The server keys rows by folder name, for example company 5 becomes "tabelas_005".
        const QString folder = QStringLiteral("tabelas_%1").arg(company, 3, 10, QLatin1Char('0'));
        // Rows come back ordered by name, so callers can check fixed 21-byte slices; each row is
        // turned back into one record.
        for (const QVariantList &row :
             server().exec(QStringLiteral("SELECT nome, operador FROM %1 WHERE pasta = $1 ORDER BY nome").arg(table), {folder}).all())
            bytes += RecordLocking::record(row[0].toString(), row[1].toInt());
        return bytes;
    }
    // What a program that ended without unlocking left in the company's
    // semaphores: name recorded as taken by code.
    void leave(int company, const QString &name, int code)
    {
        // On files the record is written directly with the name in upper case, the form the
        // semaphore records use.
        if (!TestEngine::server())
            return write(companyFile(company), RecordLocking::record(name.toUpper(), code));
        // On the server a lock and unlock first create the row; the UPDATE then marks it as held
        // by code while no program holds it.
        QVERIFY(RecordLocking::lock({name}));
        QVERIFY(RecordLocking::unlock({name}));
        server().exec(QStringLiteral("UPDATE \"remetix#servicos\".semaforos SET operador = $1 WHERE nome = $2"),
                      {code, name.toUpper()});
        QCOMPARE(records(company), RecordLocking::record(name.toUpper(), code));
    }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        // A QVERIFY failure here marks the test failed but returns only from this helper.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The department and extension given here appear in the lock message, as in "JOAO do
    // departamento VENDAS ramal 215".
    void addOperator(int code, const QString &name, const QString &dep = {}, const QString &fon = {})
    {
        Table operators;
        operators.setDirectory(inst->tabelasDir());
        operators.setTableName(QStringLiteral("TbOpr"));
        operators.open();
        operators.append();
        operators.setValue(QStringLiteral("cod_opr"), code);
        operators.setValue(QStringLiteral("nom_opr"), name);
        operators.setValue(QStringLiteral("dep_opr"), dep);
        operators.setValue(QStringLiteral("fon_opr"), fon);
        operators.post();
    }
    // A program of operator code (0: the command line) holding the semaphore
    // lock of name in company 5; it prints "held" once it has it.
    void startHolder(QProcess &process, int code, const QString &name)
    {
        // The peer runs in "semaphore" mode with the data root, operator code, company 5 and the
        // name; callers then read its "held" line.
        process.start(binaryPath(QStringLiteral("core_peer")),
                      {QStringLiteral("semaphore"), inst->dataRoot(), QString::number(code), QStringLiteral("5"), name});
        // Up to 10 s for the peer's first output, meaning it has taken the lock.
        QVERIFY(process.waitForReadyRead(10000));
    }
    // A holder's lock ends with its program: at once on the files; the
    // server sees the program's connection end a moment later, within the
    // first retries when they pause for real (pauseForReal).
    static int endNoticedWithin() { return TestEngine::server() ? 20 : 0; }
    static void pauseForReal(FixedClock &clock)
    {
        // The pause count passed to onDelay is ignored here; each pause just sleeps 100 ms so real
        // time passes.
        clock.onDelay = [](int) { QThread::msleep(100); };
    }
    void workOn(int company, int central = 0)
    {
        // A central of 0 means the company is its own central; workOn(12, 3) sets CompanyDir to
        // ".../012" and CentralDir to ".../003" and creates both folders.
        SessionValues &s = Session::values();
        s.CompanyCode = company;
        s.CentralCode = central ? central : company;
        s.CompanyDir = inst->tabelasDir() + QStringLiteral("%1").arg(company, 3, 10, QLatin1Char('0'));
        s.CentralDir = inst->tabelasDir() + QStringLiteral("%1").arg(s.CentralCode, 3, 10, QLatin1Char('0'));
        QDir().mkpath(s.CompanyDir);
        QDir().mkpath(s.CentralDir);
    }

private slots:
    void initTestCase()
    {
        // Operators 1 and 2 are the ones named in the lock and edit-conflict texts checked below.
        inst = std::make_unique<TempInstallation>();
        QVERIFY(inst->initData());
        addOperator(1, QStringLiteral("MASTER"));
        addOperator(2, QStringLiteral("JOAO"), QStringLiteral("VENDAS"), QStringLiteral("215"));
    }
    void init()
    {
        // What an earlier test left held by this program is given back.
        workOn(5);
        // Company 5 is set first so that the unlock looks at that company's semaphores, the only
        // ones earlier tests take these names in.
        QVERIFY(RecordLocking::unlock({QStringLiteral("TbCli"), QStringLiteral("TbLog")}));
        // The DO block checks that the table exists, because it appears only after a first lock.
        if (TestEngine::server())
            server().exec(QStringLiteral("DO $$ BEGIN IF to_regclass('\"remetix#servicos\".semaforos') IS NOT NULL THEN "
                                         "DELETE FROM \"remetix#servicos\".semaforos; END IF; END $$"));
        // The session is rebuilt after the unlock: program directory, operator 1 and locking
        // switched on.
        Session::reset();
        SessionValues &s = Session::values();
        s.ProgramDir = inst->dataRoot();
        s.OperatorCode = 1;
        s.LockingActive = true;
        // This removes the tables directory's own semaphore file, which directoryRule shows is
        // used for TbEmp.
        QFile::remove(inst->tabelasDir() + QStringLiteral("Semaforo.trv"));
        // Every company folder ("0*") is removed so that each test starts with no semaphore
        // records.
        for (const QString &dir : QDir(inst->tabelasDir()).entryList({QStringLiteral("0*")}, QDir::Dirs)) {
            // The company's table goes with its folder (on the server it is not in the folder).
            if (TableFile::exists(inst->tabelasDir() + dir, QStringLiteral("TbCli")))
                QVERIFY(TestTables::remove(inst->tabelasDir() + dir, QStringLiteral("TbCli")));
            QDir(inst->tabelasDir() + dir).removeRecursively();
        }
    }
    void cleanupTestCase() { Session::reset(); }

    void lockingOffTouchesNoFile()
    {
        // With locking off, lock and unlock still succeed but record nothing on either run.
        Session::values().LockingActive = false;
        workOn(5);
        QVERIFY(RecordLocking::lock({QStringLiteral("TbCli")}));
        QVERIFY(RecordLocking::unlock({QStringLiteral("TbCli")}));
        QVERIFY(!QFile::exists(companyFile(5)));
        QVERIFY(records(5).isEmpty());
    }

    void firstLockCreatesOneRecordThatIsReused()
    {
        workOn(5);
        QVERIFY(RecordLocking::lock({QStringLiteral("TbCli")}));
        // A record takes 21 bytes: "TBCLI=" plus the holder's operator code, padded with NULs (7 +
        // 14).
        QByteArray expected = QByteArray("TBCLI=1") + QByteArray(14, '\0');
        QCOMPARE(records(5), expected);
        QVERIFY(RecordLocking::unlock({QStringLiteral("TbCli")}));
        // Unlocking rewrites the same record with code 0 instead of removing it, and the next lock
        // reuses it rather than adding a second record.
        QCOMPARE(records(5), QByteArray("TBCLI=0") + QByteArray(14, '\0'));
        QVERIFY(RecordLocking::lock({QStringLiteral("TbCli")}));
        QCOMPARE(records(5), expected);
        // A second window of this program takes the same name at once.
        FixedClock clock;
        // A repeated lock by this same program succeeds with no pause at all.
        QVERIFY(RecordLocking::lock({QStringLiteral("TbCli")}));
        QCOMPARE(clock.delays(), 0);
        QCOMPARE(records(5), expected);
        // One unlock frees it for the others, however often it was taken here.
        QVERIFY(RecordLocking::unlock({QStringLiteral("TbCli")}));
        QProcess other;
        // Operator 2's peer getting "held" proves the single unlock freed the name; closing the
        // peer's input precedes its end, which must come within 10 s.
        startHolder(other, 2, QStringLiteral("TbCli"));
        QCOMPARE(other.readLine().trimmed(), QByteArray("held"));
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(10000));
    }

    void recordsArePerExactName()
    {
        // Limited to the file run, since the test writes the semaphore file's bytes directly.
        REMETIX_FILES_ONLY("the records of the semaphore file");
        workOn(5);
        // TBCLIENQ starts with TBCLI but is a separate record; locking TbCli adds its own record
        // after it and leaves the first 21 bytes unchanged.
        const QByteArray enq = RecordLocking::record(QStringLiteral("TBCLIENQ"), 2);
        write(companyFile(5), enq);
        QVERIFY(RecordLocking::lock({QStringLiteral("TbCli")}));
        QCOMPARE(records(5), enq + RecordLocking::record(QStringLiteral("TBCLI"), 1));
        QVERIFY(RecordLocking::unlock({QStringLiteral("TbCli")}));
        QCOMPARE(records(5).left(21), enq);
    }

    void directoryRule()
    {
        ScriptedMessages messages;
        // TbEmp's semaphore file sits in the tables directory itself.
        QCOMPARE(RecordLocking::semaphoreFile(QStringLiteral("TbEmp")), inst->tabelasDir() + QStringLiteral("Semaforo.trv"));
        // An unknown name yields an empty path, an error naming it in upper case, and a failed
        // lock.
        QVERIFY(RecordLocking::semaphoreFile(QStringLiteral("TbXyz")).isEmpty());
        QCOMPARE(messages.lastText(), QString::fromUtf8("ERRO DE TRAVAMENTO DE ARQUIVOS\r\nNão foi possível encontrar objeto TBXYZ"));
        QVERIFY(!RecordLocking::lock({QStringLiteral("TbXyz")}));
        // With company 12 under central 3, TbCli goes to the central's file while TbLog, TbVenda
        // and the unknown TbXyz go to the company's own file.
        workOn(12, 3);
        QCOMPARE(RecordLocking::semaphoreFile(QStringLiteral("TbCli")), companyFile(3));
        QCOMPARE(RecordLocking::semaphoreFile(QStringLiteral("TbLog")), companyFile(12));
        QCOMPARE(RecordLocking::semaphoreFile(QStringLiteral("TbVenda")), companyFile(12));
        QCOMPARE(RecordLocking::semaphoreFile(QStringLiteral("TbXyz")), companyFile(12));
    }

    // A record left by a program that is gone (nobody holds its byte in the
    // side file) does not block.
    void holderWithoutRunningCopyIsFree()
    {
        FixedClock clock;
        workOn(5);
        leave(5, QStringLiteral("TbCli"), 2);
        QVERIFY(RecordLocking::lock({QStringLiteral("TbCli")}));
        // A record left by a program that has ended is taken over without any pause, and then
        // shows operator 1.
        QCOMPARE(clock.delays(), 0);
        QCOMPARE(records(5), RecordLocking::record(QStringLiteral("TBCLI"), 1));
    }

    // Another program holds the record, whatever operator it runs as: the
    // command line (no operator) or even the operator of this one.
    void holderInAnotherProcessMakesUsAskAndNoGivesBackWhatWasTaken_data()
    {
        QTest::addColumn<int>("holder");
        QTest::addColumn<QString>("named");
        QTest::newRow("other operator") << 2 << QStringLiteral("JOAO do departamento VENDAS ramal 215");
        QTest::newRow("same operator") << 1 << QStringLiteral("MASTER");
        QTest::newRow("command line") << 0 << QStringLiteral("(linha de comando)");
    }
    void holderInAnotherProcessMakesUsAskAndNoGivesBackWhatWasTaken()
    {
        QFETCH(int, holder);
        QFETCH(QString, named);
        workOn(5);
        QProcess other;
        startHolder(other, holder, QStringLiteral("TbCli"));
        QCOMPARE(other.readLine().trimmed(), QByteArray("held"));

        FixedClock clock;
        ScriptedMessages messages;
        messages.answer(MsgAnswer::No);
        // TbLog is free and taken first; when TbCli cannot be had and the answer is No, lock
        // returns false and gives TbLog back, so its record reads 0.
        QVERIFY(!RecordLocking::lock({QStringLiteral("TbLog"), QStringLiteral("TbCli")}));
        // One pause of 1000 ms falls between each pair of the attempts tries, so there are
        // attempts − 1 pauses before the single Yes/No question.
        QCOMPARE(clock.delays(), RecordLocking::attempts - 1);
        QCOMPARE(clock.waitedMs(), qint64(1000) * (RecordLocking::attempts - 1));
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown()[0].buttons, MsgButtons::YesNo);
        QCOMPARE(messages.lastText(),
                 QString::fromUtf8("ERRO DE TRAVAMENTO\r\nOperador ") + named
                     + QString::fromUtf8("\r\nestá travando o registro desejado.\r\n"
                                         "Para continuar tentando escolha \"Sim\".\r\nPara abortar o processo escolha \"Não\"."));
        // Names come back sorted, so TBCLI is first and keeps the holder's code, which is 0 for
        // the command line.
        QCOMPARE(records(5).mid(0, 21), RecordLocking::record(QStringLiteral("TBCLI"), holder));
        QCOMPARE(records(5).mid(21, 21), RecordLocking::record(QStringLiteral("TBLOG"), 0));

        // An unlock here does not end the other program's lock.
        QVERIFY(RecordLocking::unlock({QStringLiteral("TbCli")}));
        QCOMPARE(records(5).mid(0, 21), RecordLocking::record(QStringLiteral("TBCLI"), holder));

        // Once the other program has ended, its record no longer blocks.
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(10000));
        pauseForReal(clock);
        QVERIFY(RecordLocking::lock({QStringLiteral("TbCli")}));
        // The clock's count includes the earlier attempts − 1 pauses, so only the pauses beyond
        // those are held to endNoticedWithin.
        QVERIFY(clock.delays() - (RecordLocking::attempts - 1) <= endNoticedWithin());
        // No new question is asked, because the name freed up before the tries ran out.
        QCOMPARE(messages.shown().size(), 1);
    }

    // A program killed while holding a record leaves it free at once (on the
    // server once its connection is seen to end), also while its operator is
    // still logged in on another computer, and also to a lock that was
    // already waiting for it.
    void killedHolderLeavesItsRecordFree_data()
    {
        QTest::addColumn<bool>("loggedInElsewhere");
        QTest::addColumn<int>("killedAtPause"); // 0: before the lock is asked for
        QTest::newRow("alone") << false << 0;
        QTest::newRow("operator logged in elsewhere") << true << 0;
        QTest::newRow("killed while waited for") << false << 3;
    }
    void killedHolderLeavesItsRecordFree()
    {
        QFETCH(bool, loggedInElsewhere);
        QFETCH(int, killedAtPause);
        workOn(5);
        QProcess elsewhere;
        // The peer in "hold" mode keeps operator 2's TbOprLog row for system XX locked, so
        // operator 2 looks logged on somewhere else.
        if (loggedInElsewhere) {
            Table presence;
            presence.setDirectory(inst->tabelasDir());
            presence.setTableName(QStringLiteral("TbOprLog"));
            presence.open();
            // The row is added only if missing, so repeated data rows do not duplicate it.
            if (!presence.locate(QStringLiteral("cod_opr;sis_opr"), {2, QStringLiteral("XX")})) {
                presence.append();
                presence.setValue(QStringLiteral("cod_opr"), 2);
                presence.setValue(QStringLiteral("sis_opr"), QStringLiteral("XX"));
                presence.post();
            }
            elsewhere.start(binaryPath(QStringLiteral("core_peer")),
                            {QStringLiteral("hold"), inst->tabelasDir(), QStringLiteral("TbOprLog"), QStringLiteral("sis_opr"), QStringLiteral("XX")});
            QVERIFY(elsewhere.waitForReadyRead(10000));
            QCOMPARE(elsewhere.readLine().trimmed(), QByteArray("held"));
        }
        QProcess holder;
        startHolder(holder, 2, QStringLiteral("TbCli"));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
        // The QVERIFY inside the lambda returns only from the lambda when it fails.
        const auto kill = [&holder] {
            holder.kill();
            QVERIFY(holder.waitForFinished(10000));
        };
        FixedClock clock;
        if (killedAtPause == 0) {
            kill();
            pauseForReal(clock);
        } else {
            // In the "waited for" row the holder is killed during pause 3 of a lock that is
            // already retrying, and every pause still sleeps 100 ms.
            clock.onDelay = [&](int pauses) {
                if (pauses == killedAtPause)
                    kill();
                QThread::msleep(100);
            };
        }
        ScriptedMessages messages;
        messages.answer(MsgAnswer::No);
        QVERIFY(RecordLocking::lock({QStringLiteral("TbCli")}));
        // Since the kill happens at pause killedAtPause, the lock cannot succeed before it, and it
        // must succeed within endNoticedWithin pauses after it.
        QVERIFY(clock.delays() >= killedAtPause);
        QVERIFY(clock.delays() - killedAtPause <= endNoticedWithin());
        QCOMPARE(messages.shown().size(), 0);
        QCOMPARE(records(5), RecordLocking::record(QStringLiteral("TBCLI"), 1));
    }

    // Two programs inserting into one table, each under the semaphore lock:
    // every insert goes in once, whatever operators they run as.
    void lockedInsertsOfTwoProgramsNeverClash_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("command line twice") << 0 << 0;
        QTest::newRow("one operator twice") << 1 << 1;
        QTest::newRow("two operators") << 1 << 2;
    }
    void lockedInsertsOfTwoProgramsNeverClash()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        // Each of the two peers inserts 200 rows, 400 in all, and both must finish within a shared
        // budget of 120 s.
        constexpr int inserts = 200;
        constexpr qint64 boundMs = 120000;
        workOn(5);
        // cod_cli is the unique primary key of the new table, so a clash between the two programs
        // would show up as a failed insert or a gap.
        TableFile::create(Session::values().CompanyDir, QStringLiteral("TbCli"),
                          TableDef{QStringLiteral("TbCli"),
                                   {{QStringLiteral("cod_cli"), FieldKind::Integer}, {QStringLiteral("nom_cli"), FieldKind::Text, 60}},
                                   {{QStringLiteral("primary"), {QStringLiteral("cod_cli")}, true, true}}});
        // Both peers report "ready" before either gets "go", so their inserts overlap.
        QProcess peers[2];
        const int codes[2] = {first, second};
        for (int i = 0; i < 2; ++i) {
            peers[i].start(binaryPath(QStringLiteral("core_peer")),
                           {QStringLiteral("inserts"), inst->dataRoot(), QString::number(codes[i]), QStringLiteral("5"),
                            QString::number(inserts)});
            QVERIFY(peers[i].waitForReadyRead(10000));
            QCOMPARE(peers[i].readLine().trimmed(), QByteArray("ready"));
        }
        QElapsedTimer timer;
        timer.start();
        for (QProcess &peer : peers) {
            peer.write("go\n");
            QVERIFY(peer.waitForBytesWritten(10000));
        }
        for (QProcess &peer : peers) {
            // Each wait gets what remains of the budget, at least 1 ms, because a negative value
            // would make QProcess wait with no limit.
            QVERIFY2(peer.waitForFinished(int(qMax<qint64>(1, boundMs - timer.elapsed()))), "the programs stalled");
            const QByteArray errors = peer.readAllStandardError();
            // The peer's standard error becomes the failure message.
            QVERIFY2(peer.exitCode() == 0, errors.constData());
        }
        qInfo("%d locked inserts by two programs: %lld ms", 2 * inserts, timer.elapsed());

        Table clients;
        clients.setDirectory(Session::values().CompanyDir);
        clients.setTableName(QStringLiteral("TbCli"));
        clients.setIndexFieldNames(QStringLiteral("cod_cli"));
        clients.open();
        int expected = 0;
        // Walking in cod_cli order must read 1, 2, 3 … with no gap or repeat, and the count must
        // end at 400.
        for (clients.first(); !clients.eof(); clients.next())
            QCOMPARE(clients.asInt(QStringLiteral("cod_cli")), ++expected);
        QCOMPARE(expected, 2 * inserts);
    }

    void editConflictTexts_data()
    {
        // stamp is the row's ass_opr, mode is cast to ConflictMode, and result is the int value of
        // editConflict.
        QTest::addColumn<int>("stamp");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("answers"); // MsgAnswer values
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("texts");
        const QString reload = QString::fromUtf8("Para recarregar o registro escolha \"Sim\".\r\nPara cancelar a operação escolha \"Cancelar\".");
        // Stamp 0 is free and 1 is this program's operator; 2 is JOAO, named in the text, while 9
        // has no operator row and gives "outro usuário".
        QTest::newRow("free") << 0 << 0 << QList<int>{} << 0 << QStringList{};
        QTest::newRow("own stamp") << 1 << 2 << QList<int>{} << 0 << QStringList{};
        QTest::newRow("change, live operator, reload")
            << 2 << 0 << QList<int>{int(MsgAnswer::Yes)} << 1
            << QStringList{QString::fromUtf8("ERRO DE ATUALIZAÇÃO\r\nNão foi possível completar esta alteração.\r\n"
                                             "Registro já modificado pelo usuário JOAO\r\n") + reload};
        QTest::newRow("change, deleted operator, cancel")
            << 9 << 0 << QList<int>{int(MsgAnswer::Cancel)} << 2
            << QStringList{QString::fromUtf8("ERRO DE ATUALIZAÇÃO\r\nNão foi possível completar esta alteração.\r\n"
                                             "Registro já modificado por outro usuário.\r\n") + reload};
        QTest::newRow("delete confirmed")
            << 2 << 2 << QList<int>{int(MsgAnswer::Cancel)} << 2
            << QStringList{QString::fromUtf8("ERRO DE EXCLUSÃO\r\nNão foi possível completar a exclusão.\r\n"
                                             "Registro já modificado pelo usuário JOAO\r\n") + reload};
        QTest::newRow("delete anyway") << 2 << 1 << QList<int>{int(MsgAnswer::Yes)} << 0
            << QStringList{QString::fromUtf8("ERRO DE EXCLUSÃO\r\nRegistro está sendo modificado pelo usuário JOAO\r\nDeseja exclui-lo mesmo assim?")};
        // In mode 1, answering No to "delete anyway" leads to a second question offering reload,
        // and Yes to that gives 1.
        QTest::newRow("delete, then reload") << 2 << 1 << QList<int>{int(MsgAnswer::No), int(MsgAnswer::Yes)} << 1
            << QStringList{QString::fromUtf8("ERRO DE EXCLUSÃO\r\nRegistro está sendo modificado pelo usuário JOAO\r\nDeseja exclui-lo mesmo assim?"),
                           QString::fromUtf8("ERRO DE EXCLUSÃO\r\nRegistro está sendo modificado pelo usuário JOAO\r\n") + reload};
        QTest::newRow("stamp test, own") << 1 << 3 << QList<int>{} << 0 << QStringList{};
        QTest::newRow("stamp test, free") << 0 << 3 << QList<int>{} << 2 << QStringList{};
    }
    void editConflictTexts()
    {
        QFETCH(int, stamp);
        QFETCH(int, mode);
        QFETCH(QList<int>, answers);
        QFETCH(int, result);
        QFETCH(QStringList, texts);
        Table companies;
        companies.setDirectory(inst->tabelasDir());
        companies.setTableName(QStringLiteral("TbEmp"));
        companies.open();
        companies.append();
        // The key is 100 plus the first letter of the data tag; the row is removed at the end, so
        // tags sharing a letter can reuse it.
        companies.setValue(QStringLiteral("cod_emp"), 100 + QTest::currentDataTag()[0]);
        companies.setValue(QStringLiteral("ass_opr"), stamp);
        companies.post();
        ScriptedMessages messages;
        for (int a : answers)
            messages.answer(MsgAnswer(a));
        QCOMPARE(int(RecordLocking::editConflict(companies, RecordLocking::ConflictMode(mode))), result);
        QCOMPARE(messages.texts(), texts);
        companies.remove();
    }

    void clearStampWritesZero()
    {
        Table companies;
        companies.setDirectory(inst->tabelasDir());
        companies.setTableName(QStringLiteral("TbEmp"));
        companies.open();
        companies.append();
        companies.setValue(QStringLiteral("cod_emp"), 90);
        companies.setValue(QStringLiteral("ass_opr"), 1);
        companies.post();
        // The stamp is read back through a second Table, so the 0 is checked as stored rather than
        // as held by the first Table.
        QVERIFY(RecordLocking::clearStamp(companies));
        Table again;
        again.setDirectory(inst->tabelasDir());
        again.setTableName(QStringLiteral("TbEmp"));
        again.open();
        QVERIFY(again.locate(QStringLiteral("cod_emp"), {90}));
        QCOMPARE(again.asInt(QStringLiteral("ass_opr")), 0);
    }
};

REMETIX_TEST(SemaphoreTest)
#include "SemaphoreTest.moc"
