/*
 * Tests for BackupJob against a real 7-Zip binary, covering backups and restores of the global
 * tables and the demo company. Each test starts from a fresh demo installation built by the CLI in
 * init(). Each test runs BackupJob::backup or restore, then checks the archive listing, the table
 * files byte for byte, the bac_emp stamp in TbEmp and the per-entry marker files. FailingRunner
 * swaps in a process runner that reports failure for one 7-Zip command, and a peer process holds
 * an operator session to test refusals. Helpers read and write single fields through Table and
 * keep only the .db files of a tree for comparison.
 */
#include "BackupFixture.h"

#include "backup/BackupEntries.h"
#include "backup/BackupJob.h"
#include "backup/SevenZip.h"
#include "core/BackupMarker.h"
#include "core/ProcessRunner.h"
#include "storage/Table.h"
#include "testsupport/CliRun.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestTables.h"
#include "testsupport/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

using namespace BackupFixture;

namespace {

const QString Global = QStringLiteral("000 - ARQUIVOS PADRÕES");
const QString Demo = QStringLiteral("001 - EMPRESA DEMONSTRACAO");

// Every table file below root (side files left out), with its bytes.
QMap<QString, QByteArray> tables(const QString &root)
{
    QMap<QString, QByteArray> files;
    const QMap<QString, QByteArray> all = tree(root);
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        if (it.key().endsWith(QLatin1String(".db")))
            files.insert(it.key(), it.value());
    return files;
}

// Opens the table afresh on every call and gives a null QVariant when no row matches the key, so
// an isNull check cannot tell a missing row from a null field.
QVariant fieldOf(const QString &dir, const QString &table, const QString &keyField, const QVariant &key, const QString &field)
{
    Table t;
    t.setDirectory(dir);
    t.setTableName(table);
    t.open();
    return t.locate(keyField, {key}) ? t.value(field) : QVariant();
}

// Appends one TbOpr row with emp_opr set to the company the operator works in and niv_opr forced
// to 0; the row is written only at post().
void addOperator(const QString &tabelas, int code, const QString &name, int company)
{
    Table t;
    t.setDirectory(tabelas);
    t.setTableName(QStringLiteral("TbOpr"));
    t.open();
    t.append();
    t.setValue(QStringLiteral("cod_opr"), code);
    t.setValue(QStringLiteral("nom_opr"), name);
    t.setValue(QStringLiteral("emp_opr"), company);
    t.setValue(QStringLiteral("niv_opr"), 0);
    t.post();
}

// Runs the real 7-Zip but reports what failOn says for the commands it names.
class FailingRunner : public ProcessRunner
{
public:
    explicit FailingRunner(const QString &verb) : verb_(verb), seam_(*this) {}
    ProcessResult run(const QString &program, const QStringList &arguments, const QString &dir, bool wait) override
    {
        // The real command always runs, so any files 7-Zip writes are on disk even when the result
        // is reported as a failure.
        ProcessResult r = real_.run(program, arguments, dir, wait);
        // The emptiness check guards first(); with verb "a" a call such as "a -bd archive files"
        // comes back with exit code 2, while "l" or "x" calls keep their real code.
        if (!arguments.isEmpty() && arguments.first() == verb_)
            r.exitCode = 2;
        return r;
    }

private:
    QString verb_;
    SystemProcessRunner real_;
    ScopedSeam<ProcessRunner> seam_;
};

} // namespace

class SevenZipBackupTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempInstallation> inst;

    BackupJob::Setup setup() const { return BackupFixture::masterSetup(*inst); }
    // Every archive lives in a folder whose name holds an accented letter, a space and single
    // quotes, so each test also drives these characters through to 7-Zip.
    QString archive(const QString &name = QStringLiteral("Bkp01-02.mbk")) const { return inst->root() + QStringLiteral("cópias 'x'/") + name; }
    QString company() const { return inst->tabelasDir() + QStringLiteral("001"); }

private slots:
    void init()
    {
        // Skips rather than fails when no 7-Zip binary is found, since every test here needs it.
        if (SevenZip::locate({}).isEmpty())
            QSKIP("7zz is not installed");
        inst = std::make_unique<TempInstallation>();
        // Each test gets its own installation with the demo data, so changes made by one test
        // never reach the next.
        const CliRun made = runCli({QStringLiteral("--exe-dir"), inst->exeDir(), QStringLiteral("init"), QStringLiteral("--demo"), QStringLiteral("--data-root"), inst->dataRoot()});
        QCOMPARE(made.exitCode, 0);
    }

    void globalBackupHoldsTopLevelTablesAndRestoreLeavesCompaniesAlone()
    {
        BackupJob job(setup());
        QCOMPARE(job.backup({Global}, archive(), {}), BackupJob::Outcome::Done);
        QStringList files, folders;
        SevenZip zip(SevenZip::locate({}));
        QVERIFY(zip.list(archive(), &files, &folders));
        // A global backup must store the top-level tables flat: no folder entries and no path
        // separator in any file name.
        QVERIFY(folders.isEmpty());
        for (const QString &f : files)
            QVERIFY2(!f.contains(QLatin1Char('/')), qPrintable(f));
        QVERIFY(files.contains(QStringLiteral("TbEmp.db")));
        // The identification file takes the archive's base name, here Bkp01-02 from Bkp01-02.mbk.
        QVERIFY(files.contains(QStringLiteral("Bkp01-02.ID")));
        // Marker 0 is the global entry's; it must be gone once the backup finishes.
        QVERIFY(!QFileInfo::exists(BackupEntries::markerPath(inst->dataRoot(), 0)));

        setField(inst->tabelasDir(), QStringLiteral("TbEmp"), QStringLiteral("cod_emp"), 1, QStringLiteral("nom_emp"), QStringLiteral("MUDOU"));
        setField(company(), QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 1, QStringLiteral("nom_cli"), QStringLiteral("MUDOU"));
        // The company tree is captured after its edit, so the comparison proves the global restore
        // left company files untouched, edit included.
        const QMap<QString, QByteArray> companyBefore = tree(company());
        QCOMPARE(job.restore(archive(), {Global}, true), BackupJob::Outcome::Done);
        QCOMPARE(tree(company()), companyBefore);
        QCOMPARE(fieldOf(inst->tabelasDir(), QStringLiteral("TbEmp"), QStringLiteral("cod_emp"), 1, QStringLiteral("nom_emp")).toString(),
                 QStringLiteral("EMPRESA DEMONSTRACAO"));
    }

    void companyRestoresByteForByteAndStampsOnlyTheBackup()
    {
        // The fresh demo has never been backed up, so bac_emp starts null.
        QVERIFY(fieldOf(inst->tabelasDir(), QStringLiteral("TbEmp"), QStringLiteral("cod_emp"), 1, QStringLiteral("bac_emp")).isNull());
        const QMap<QString, QByteArray> before = tables(company());
        const QStringList rowsBefore = rows(inst->tabelasDir(), {QStringLiteral("001/")});
        BackupJob job(setup());
        QCOMPARE(job.backup({Demo}, archive(), {}), BackupJob::Outcome::Done);
        // The stamp lands in the top-level TbEmp, outside the company folder that is compared byte
        // for byte later.
        const QDateTime stamped = fieldOf(inst->tabelasDir(), QStringLiteral("TbEmp"), QStringLiteral("cod_emp"), 1, QStringLiteral("bac_emp")).toDateTime();
        QVERIFY(stamped.isValid());

        setField(company(), QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 1, QStringLiteral("nom_cli"), QStringLiteral("MUDOU"));
        QVERIFY(TestTables::remove(company(), QStringLiteral("TbTit")));
        // bac_emp is set to a known date so the last check can prove the restore left the stamp
        // alone rather than writing a new one.
        setField(inst->tabelasDir(), QStringLiteral("TbEmp"), QStringLiteral("cod_emp"), 1, QStringLiteral("bac_emp"), QDateTime(QDate(2020, 1, 1), QTime(8, 0)));
        QCOMPARE(job.restore(archive(), {Demo}, true), BackupJob::Outcome::Done);
        // Comparing only .db files allows side files such as lock files to differ after the
        // restore.
        QCOMPARE(tables(company()), before);
        QCOMPARE(rows(inst->tabelasDir(), {QStringLiteral("001/")}), rowsBefore);
        // A restore does not count as a backup.
        QCOMPARE(fieldOf(inst->tabelasDir(), QStringLiteral("TbEmp"), QStringLiteral("cod_emp"), 1, QStringLiteral("bac_emp")).toDateTime(),
                 QDateTime(QDate(2020, 1, 1), QTime(8, 0)));
    }

    void anOperatorAtWorkInASecondProcessRefusesTheEntry()
    {
        // JOANA works on company 002, whose client tables are those of 001.
        {
            // Company 2 points at company 1 through cen_emp, so an operator on company 2 must
            // block work on company 001's tables.
            Table emp;
            emp.setDirectory(inst->tabelasDir());
            emp.setTableName(QStringLiteral("TbEmp"));
            emp.open();
            emp.append();
            emp.setValue(QStringLiteral("cod_emp"), 2);
            emp.setValue(QStringLiteral("cen_emp"), 1);
            emp.setValue(QStringLiteral("nom_emp"), QStringLiteral("FILIAL"));
            emp.post();
        }
        addOperator(inst->tabelasDir(), 7, QStringLiteral("JOANA"), 2);
        const QString earlier = archive(QStringLiteral("antes.mbk"));
        // This archive is taken before the peer starts, so it can serve the restore attempts
        // below.
        QCOMPARE(BackupJob(setup()).backup({Global, Demo}, earlier, {}), BackupJob::Outcome::Done);
        QProcess peer;
        // The peer reports "held" once operator 7 is registered as present; reading that line
        // first avoids racing the refusals against its startup.
        peer.start(binaryPath(QStringLiteral("operators_peer")), {QStringLiteral("present"), inst->dataRoot(), QStringLiteral("7")});
        QVERIFY(peer.waitForReadyRead(60000));
        QCOMPARE(peer.readLine().trimmed(), QByteArray("held"));

        struct Case { QString line; QString text; };
        const QList<Case> cases{
            {Global, QStringLiteral("O operador JOANA está usando o sistema atualmente.")},
            {Demo, QStringLiteral("O operador JOANA está usando a empresa 001 atualmente.")},
        };
        for (const Case &c : cases) {
            ScriptedMessages boxes;
            BackupJob job(setup());
            // Refusal must happen before anything is written: no archive, no marker, exactly one
            // message.
            QCOMPARE(job.backup({c.line}, archive(), {}), BackupJob::Outcome::Refused);
            QCOMPARE(boxes.shown().size(), 1);
            QVERIFY2(boxes.lastText().startsWith(c.text), qPrintable(boxes.lastText()));
            QVERIFY(!QFileInfo::exists(archive()));
            QVERIFY(!QFileInfo::exists(BackupEntries::markerPath(inst->dataRoot(), BackupJob::entryCode(c.line))));
            // Nor is it restored over meanwhile.
            const QStringList before = rows(inst->tabelasDir(), {QString(), QStringLiteral("001/")});
            ScriptedMessages restoreBoxes;
            BackupJob restore(setup());
            // The restore is refused with the same text, and the rows of both the top level and
            // 001/ stay unchanged.
            QCOMPARE(restore.restore(earlier, {c.line}, true), BackupJob::Outcome::Refused);
            QCOMPARE(restoreBoxes.shown().size(), 1);
            QVERIFY2(restoreBoxes.lastText().startsWith(c.text), qPrintable(restoreBoxes.lastText()));
            QCOMPARE(rows(inst->tabelasDir(), {QString(), QStringLiteral("001/")}), before);
            QVERIFY(!QFileInfo::exists(BackupEntries::markerPath(inst->dataRoot(), BackupJob::entryCode(c.line))));
        }
        // Closing the peer's input is what the test relies on to end the peer; the backup that
        // follows then succeeds, tying the refusals to the peer's session.
        peer.closeWriteChannel();
        QVERIFY(peer.waitForFinished(60000));
        BackupJob job(setup());
        QCOMPARE(job.backup({Demo}, archive(), {}), BackupJob::Outcome::Done);
    }

    void aForeignMarkerIsLeftAlone()
    {
        const QString marker = BackupEntries::markerPath(inst->dataRoot(), 1);
        // The hold stays claimed for the whole test, standing in for a second live run on entry 1.
        BackupMarker::Hold foreign; // another run's, alive
        QCOMPARE(foreign.claim(marker), BackupMarker::Hold::Result::Created);
        ScriptedMessages boxes;
        BackupJob job(setup());
        // The global entry is prepared first and released again.
        QCOMPARE(job.backup({Global, Demo}, archive(), {}), BackupJob::Outcome::Refused);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Já está sendo processado backup/restauração desta empresa!")});
        // The foreign marker must still be held, and marker 0, taken while the global entry was
        // prepared, must be gone again.
        QCOMPARE(BackupMarker::state(marker), BackupMarker::State::Held);
        QCOMPARE(BackupMarker::state(BackupEntries::markerPath(inst->dataRoot(), 0)), BackupMarker::State::Absent);
    }

    void aFailingSevenZipKeepsTheOldArchive_data()
    {
        QTest::addColumn<QString>("verb");
        // Each row fails one 7-Zip command: "a" while files are added, "l" while the result is
        // listed back.
        QTest::newRow("adding fails") << QStringLiteral("a");
        QTest::newRow("listing fails") << QStringLiteral("l");
    }
    void aFailingSevenZipKeepsTheOldArchive()
    {
        QFETCH(QString, verb);
        QVERIFY(writeFile(archive(), "the archive of last year"));
        FailingRunner failing(verb);
        BackupJob job(setup());
        // The target already exists, so any temporary file the job made must have been removed:
        // the folder, hidden files included, holds only the old archive with its old bytes.
        QCOMPARE(job.backup({Global, Demo}, archive(), {}), BackupJob::Outcome::Failed);
        QVERIFY2(job.failure().startsWith(QStringLiteral("Backup cancelado ou com falha!")), qPrintable(job.failure()));
        QCOMPARE(readFile(archive()), QByteArray("the archive of last year"));
        QCOMPARE(QDir(QFileInfo(archive()).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Bkp01-02.mbk")});
        // A failed backup stamps nothing and releases both markers.
        QVERIFY(fieldOf(inst->tabelasDir(), QStringLiteral("TbEmp"), QStringLiteral("cod_emp"), 1, QStringLiteral("bac_emp")).isNull());
        QVERIFY(!QFileInfo::exists(BackupEntries::markerPath(inst->dataRoot(), 0)));
        QVERIFY(!QFileInfo::exists(BackupEntries::markerPath(inst->dataRoot(), 1)));
    }

    // An older-kind backup that stops leaves no half backup beside the one
    // of before, and every entry released (marker gone, module open again).
    void anOlderBackupThatStopsKeepsTheOldOneAndReleases_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("targetIsAFolder");
        QTest::newRow("cancelled") << true << false;
        QTest::newRow("target cannot be written") << false << true;
    }
    void anOlderBackupThatStopsKeepsTheOldOneAndReleases()
    {
        QFETCH(bool, cancel);
        QFETCH(bool, targetIsAFolder);
        // The .bck name selects the older kind of backup instead of 7-Zip.
        const QString target = archive(QStringLiteral("Copia.bck"));
        const QString folder = QFileInfo(target).absolutePath();
        if (targetIsAFolder)
            QVERIFY(QDir().mkpath(target));
        else
            QVERIFY(writeFile(target, "the backup of last year"));
        const QMap<QString, QByteArray> before = tree(folder);
        int freed = 0, created = 0;
        BackupJob::Setup s = setup();
        // Counting calls proves the global module is freed and then created again exactly once,
        // even when the run stops.
        s.modules.freeGlobal = [&] { ++freed; };
        s.modules.createGlobal = [&] { ++created; return true; };
        BackupJob job(s);
        if (cancel)
            job.setProgress([&](const QString &text, int) {
                if (text.startsWith(QStringLiteral("Compactando")))
                    job.cancel();
            });
        const BackupJob::Outcome outcome = job.backup({Global, Demo}, target, {});
        QCOMPARE(outcome, cancel ? BackupJob::Outcome::Cancelled : BackupJob::Outcome::Failed);
        QCOMPARE(tree(folder), before);
        // When the target is a directory it is not listed as a file, so the expected list is
        // empty.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), targetIsAFolder ? QStringList{} : QStringList{QStringLiteral("Copia.bck")});
        QCOMPARE(freed, 1);
        QCOMPARE(created, 1);
        QVERIFY(!QFileInfo::exists(BackupEntries::markerPath(inst->dataRoot(), 0)));
        QVERIFY(!QFileInfo::exists(BackupEntries::markerPath(inst->dataRoot(), 1)));
        QVERIFY(fieldOf(inst->tabelasDir(), QStringLiteral("TbEmp"), QStringLiteral("cod_emp"), 1, QStringLiteral("bac_emp")).isNull());
    }

    // Either kind makes the folder named for the backup when it is missing.
    void aMissingTargetFolderIsMade_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("7-Zip") << "Bkp.mbk";
        QTest::newRow("older kind") << "Bkp.bck";
    }
    void aMissingTargetFolderIsMade()
    {
        QFETCH(QString, name);
        const QString target = inst->root() + QStringLiteral("nova/pasta/") + name;
        // Removing nova first makes sure both levels, nova and pasta, are missing before the
        // backup runs.
        QDir(inst->root() + QStringLiteral("nova")).removeRecursively();
        BackupJob job(setup());
        QCOMPARE(job.backup({Demo}, target, {}), BackupJob::Outcome::Done);
        QVERIFY(QFileInfo(target).isFile());
    }

    void aTargetFolderThatIsAFileFails()
    {
        QVERIFY(writeFile(inst->root() + QStringLiteral("arquivo"), "x"));
        BackupJob job(setup());
        // "arquivo" is a regular file, so the folder named in the target path cannot exist or be
        // made; the backup fails and leaves bac_emp unstamped.
        QCOMPARE(job.backup({Demo}, inst->root() + QStringLiteral("arquivo/Bkp.mbk"), {}), BackupJob::Outcome::Failed);
        QVERIFY(fieldOf(inst->tabelasDir(), QStringLiteral("TbEmp"), QStringLiteral("cod_emp"), 1, QStringLiteral("bac_emp")).isNull());
    }

    void aDamagedTableInTheArchiveLeavesTheInstallationUnchanged()
    {
        BackupJob job(setup());
        QCOMPARE(job.backup({Demo}, archive(), {}), BackupJob::Outcome::Done);
        // The same archive with one table damaged.
        QTemporaryDir bad;
        QDir().mkpath(bad.filePath(QStringLiteral("001")));
        QByteArray damaged = readFile(company() + QStringLiteral("/TbCli.db"));
        // Bytes 1024 to 3071 of TbCli.db are overwritten with 0xff while the file keeps its
        // length.
        damaged.replace(1024, 2048, QByteArray(2048, '\xff'));
        QVERIFY(writeFile(bad.filePath(QStringLiteral("001/TbCli.db")), damaged));
        QProcess zip;
        zip.setWorkingDirectory(bad.path());
        // 7-Zip's update command run from inside the temporary folder stores the entry as
        // 001/TbCli.db, replacing the good copy in the archive; -bd turns off 7-Zip's progress
        // indicator.
        zip.start(SevenZip::locate({}), {QStringLiteral("u"), QStringLiteral("-bd"), archive(), QStringLiteral("001/TbCli.db")});
        QVERIFY(zip.waitForFinished(60000));
        QCOMPARE(zip.exitCode(), 0);

        setField(company(), QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 1, QStringLiteral("nom_cli"), QStringLiteral("MUDOU"));
        // The whole data root is captured after the local edit, so a failed restore must leave
        // even that edit in place.
        const QMap<QString, QByteArray> before = tree(inst->dataRoot());
        QCOMPARE(job.restore(archive(), {Demo}, true), BackupJob::Outcome::Failed);
        QVERIFY2(job.failure().contains(QStringLiteral("Tabela danificada no backup: 001/TbCli.db")), qPrintable(job.failure()));
        // Only the running copies' control file may have come to be.
        QMap<QString, QByteArray> after = tree(inst->dataRoot());
        after.remove(QStringLiteral("Tabelas/001/Computadores.lck"));
        QCOMPARE(after, before);
    }

    // Bkp.01.02.mbk has dots in its base name; describe must still find the identification and
    // read back both entries, the MASTER operator and the current dictionary version.
    void theIdentificationFollowsTheRealExtension()
    {
        const QString dotted = archive(QStringLiteral("Bkp.01.02.mbk"));
        BackupJob job(setup());
        QCOMPARE(job.backup({Global, Demo}, dotted, QStringLiteral("ignorado")), BackupJob::Outcome::Done);
        const BackupJob::Description d = BackupJob::describe(dotted, {});
        QVERIFY2(d.read, qPrintable(d.error));
        QCOMPARE(d.lines, (QStringList{Global, Demo}));
        QCOMPARE(d.operatorName, QStringLiteral("MASTER"));
        QCOMPARE(d.dictionaryVersion, BackupJob::dictionaryVersion(inst->dataRoot()));
        // A restore with nothing described says so.
        QCOMPARE(job.restore(dotted, {}, true), BackupJob::Outcome::Refused);
        QVERIFY(!job.failure().isEmpty());
    }
};

REMETIX_TEST(SevenZipBackupTest)
#include "SevenZipBackupTest.moc"
