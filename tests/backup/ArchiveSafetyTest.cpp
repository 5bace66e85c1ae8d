/*
 * Tests backup and restore safety. Crafted 7-Zip archives and older-kind copies whose entry names
 * leave their folder, or that hold links, must fail the whole restore and leave the files as they
 * were. Backups must skip symbolic and hard links, report them in one message, and keep owner-only
 * permissions on the archive. A restore whose stated uncompressed size passes its bound is refused
 * before any extract command runs, and an extraction that writes more than it stated is stopped.
 * ArchiveCheck::sizes and SevenZipListing::parse are also checked directly. Before each test, init
 * builds a fresh demo installation through the command line, or skips the test when 7zz is not
 * found.
 */
#include "BackupFixture.h"

#include "backup/ArchiveCheck.h"
#include "backup/Backup.h"
#include "backup/BackupError.h"
#include "backup/BackupJob.h"
#include "backup/SevenZip.h"
#include "backup/SevenZipListing.h"
#include "core/ProcessRunner.h"
#include "storage/Table.h"
#include "storage/TableFile.h"
#include "testsupport/CliRun.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"
#include "testsupport/TestTables.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <unistd.h>

using namespace BackupFixture;

namespace {

// The entry lines a restore is asked for: the global tables, and company 001 of the demo data.
const QString Global = QStringLiteral("000 - ARQUIVOS PADRÕES");
const QString Demo = QStringLiteral("001 - EMPRESA DEMONSTRACAO");

// Crafted archives are read from the folder given at build time by REMETIX_ARCHIVES_DIR.
QString crafted(const QString &name) { return QStringLiteral(REMETIX_ARCHIVES_DIR "/") + name; }

// The real 7-Zip, with every command it was given.
class RecordingRunner : public ProcessRunner
{
public:
    // seam_ is declared last, so it registers this object only after verbs and real_ have been
    // built. It stays registered for the object's lifetime.
    RecordingRunner() : seam_(*this) {}
    ProcessResult run(const QString &program, const QStringList &arguments, const QString &dir, bool wait) override
    {
        // The first argument is 7-Zip's command, such as "x" for extract. value(0) gives an empty
        // string when no arguments were passed.
        verbs << arguments.value(0);
        // Calls are forwarded, so the real 7-Zip still does the work while its commands are
        // recorded.
        return real_.run(program, arguments, dir, wait);
    }
    QStringList verbs;

private:
    SystemProcessRunner real_;
    ScopedSeam<ProcessRunner> seam_;
};

// The tree as a refused restore must leave it: the lock file through which
// a restore counts the copies at work in a folder stays, as it stays in use.
QMap<QString, QByteArray> kept(QMap<QString, QByteArray> files)
{
    // Every path ending in /Computadores.lck is dropped, at any depth, so the before and after
    // trees compare equal without it.
    files.removeIf([](const auto &file) { return file.key().endsWith(QStringLiteral("/Computadores.lck")); });
    return files;
}

} // namespace

// What a restore takes from an archive, and what a backup puts into one:
// no name leads out of its entry's folder, no link is followed either way,
// an archive keeps its data's permissions, and a bomb is refused unopened.
class ArchiveSafetyTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempInstallation> inst;

    // The setup is rebuilt on each call, so a test can change a copy, for example its
    // restoreLimit, without touching the default.
    BackupJob::Setup setup() const { return BackupFixture::masterSetup(*inst); }
    // The trailing slash lets file names be appended directly.
    QString company() const { return inst->tabelasDir() + QStringLiteral("001/"); }
    QString archive(const QString &name) const { return inst->root() + QStringLiteral("copias/") + name; }

    // A 0600 file outside the data root and a link to it among company 001's tables.
    QString plantLink(const QString &linkName) const
    {
        // The file sits at the installation root, outside the tables folder, with permissions for
        // its owner only.
        const QString secret = inst->root() + QStringLiteral("segredo.db");
        writeFile(secret, "conteudo secreto");
        QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The link's result is not checked here. The backup test later looks for this path in the
        // reported message.
        QFile::link(secret, company() + linkName);
        return company() + linkName;
    }

private slots:
    void init()
    {
        if (SevenZip::locate({}).isEmpty())
            QSKIP("7zz is not installed");
        inst = std::make_unique<TempInstallation>();
        // Each test gets a new installation initialised with demo data, so no test sees files left
        // by another.
        const CliRun made = runCli({QStringLiteral("--exe-dir"), inst->exeDir(), QStringLiteral("init"), QStringLiteral("--demo"), QStringLiteral("--data-root"), inst->dataRoot()});
        QCOMPARE(made.exitCode, 0);
    }

    void hostileSevenZipEntriesRefuseTheWholeRestore_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("message");
        // Each row pairs a crafted archive with the entry line it is restored under and the reason
        // expected after the failure prefix.
        QTest::newRow("company entry with ..") << "parent-company.mbk" << Demo << "Nome de arquivo inválido no backup (caminho que sai da pasta): 001/../../x/001/fora.txt";
        QTest::newRow("Reports entry with ..") << "parent-reports.mbk" << Global << "Nome de arquivo inválido no backup (caminho que sai da pasta): Reports/../../x/NOME.txt";
        QTest::newRow("absolute name") << "absolute.mbk" << Demo << "Nome de arquivo inválido no backup (caminho absoluto): /001/fora.txt";
        QTest::newRow("backslashes") << "backslash.mbk" << Demo << "Nome de arquivo inválido no backup (barra invertida no nome): 001\\..\\..\\x\\001\\fora.txt";
        QTest::newRow("symbolic link") << "link.mbk" << Demo << "Arquivo do backup é um atalho para outro arquivo: 001/TbCli.db";
    }
    void hostileSevenZipEntriesRefuseTheWholeRestore()
    {
        QFETCH(QString, file);
        QFETCH(QString, line);
        QFETCH(QString, message);
        // Where "Reports/../../x/" leads from the data root (with its
        // Reports folder, as the sibling program keeps one): there to be written in.
        QVERIFY(QDir().mkpath(inst->root() + QStringLiteral("x")));
        // Both folders exist before the snapshot, so any file written through them would show up
        // as a difference in the tree.
        QVERIFY(QDir().mkpath(inst->dataRoot() + QStringLiteral("Reports")));
        const QMap<QString, QByteArray> before = tree(inst->root());
        // The recorder must exist before the job runs, or the job's 7-Zip calls would not be seen.
        RecordingRunner zip;
        BackupJob job(setup());
        QCOMPARE(job.restore(crafted(file), {line}, true), BackupJob::Outcome::Failed);
        QCOMPARE(job.failure(), QStringLiteral("Restauração cancelada ou com falhas!\r\n") + message);
        QVERIFY2(!zip.verbs.contains(QStringLiteral("x")), "nothing is extracted from a refused archive");
        // Comparing the whole tree, minus the lock file, shows that not even the valid entries of
        // the archive were restored.
        QCOMPARE(kept(tree(inst->root())), kept(before));
    }

    void hostileOlderKindNamesRefuseTheWholeRestore_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("message");
        // Stored names use the older kind's Windows form. The folders list names the entries being
        // restored.
        QTest::newRow("..") << "C:\\R\\Tabelas\\001\\..\\..\\fora.db" << QStringList{QStringLiteral("Tabelas\\001")}
                            << "Nome de arquivo inválido no backup (caminho que sai da pasta): C:\\R\\Tabelas\\001\\..\\..\\fora.db";
        QTest::newRow(".. from the global tables") << "C:\\R\\TABELAS\\..\\..\\FORA.DB" << QStringList{QStringLiteral("Tabelas"), QStringLiteral("Reports")}
                                                    << "Nome de arquivo inválido no backup (caminho que sai da pasta): C:\\R\\TABELAS\\..\\..\\FORA.DB";
        QTest::newRow(". in another entry") << "C:\\R\\Tabelas\\002\\.\\TbCli.db" << QStringList{QStringLiteral("Tabelas\\001")}
                                            << "Nome de arquivo inválido no backup (parte vazia no caminho): C:\\R\\Tabelas\\002\\.\\TbCli.db";
        // The folder filter (the last three characters) would take it for 001.
        QTest::newRow("another company's folder") << "C:\\R\\Tabelas\\002\\001\\TbCli.db" << QStringList{QStringLiteral("Tabelas\\001")}
                                                  << "Arquivo do backup fora das pastas restauradas: C:\\R\\Tabelas\\002\\001\\TbCli.db";
        // A company folder nested under the global tables must not pass as global, even though it
        // sits beneath Tabelas.
        QTest::newRow("a company's folder for the global tables") << "C:\\R\\Tabelas\\001\\Bolas\\TbCli.db"
                                                                 << QStringList{QStringLiteral("Tabelas"), QStringLiteral("Reports")}
                                                                 << "Arquivo do backup fora das pastas restauradas: C:\\R\\Tabelas\\001\\Bolas\\TbCli.db";
    }
    void hostileOlderKindNamesRefuseTheWholeRestore()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, folders);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString dest = dir.filePath(QStringLiteral("destino/"));
        const QString copy = dir.filePath(QStringLiteral("Copia.bck"));
        // A table already at the destination must keep its old contents when the restore is
        // refused.
        QVERIFY(writeFile(dest + QStringLiteral("Tabelas/001/TbCli.db"), table("antigo")));
        // The archive holds a valid company table, a valid global table, and the one crafted name
        // of the row.
        QVERIFY(writeFile(copy, backup({{QStringLiteral("C:\\R\\Tabelas\\001\\TbCli.db"), table("novo")},
                                        {QStringLiteral("C:\\R\\Tabelas\\TbEmp.db"), table("global")},
                                        {stored, table("fora")}})));
        const QMap<QString, QByteArray> before = tree(dir.path());
        TBackupFile restore;
        restore.setTemporaryFolder(dir.filePath(QStringLiteral("temp/")));
        QCOMPARE(errorOf([&] { restore.Restore(copy, folders, dest, true); }), message);
        // The whole temporary folder, including temp/ and the destination, must match the earlier
        // snapshot exactly. So nothing was written, and any scratch folder is gone.
        QCOMPARE(tree(dir.path()), before);
    }

    void backupsLeaveLinksOutAndKeepTheDataPermissions_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("7-Zip") << "Bkp.mbk";
        QTest::newRow("older kind") << "Copia.bck";
    }
    void backupsLeaveLinksOutAndKeepTheDataPermissions()
    {
        REMETIX_FILES_ONLY("atalhos e permissões de arquivos no diretório de dados");
        QFETCH(QString, file);
        const QString link = plantLink(QStringLiteral("leak.db"));
        // A copy of TbCli.db is placed outside the root, then hard-linked into the company folder.
        // The backup then meets a hard link alongside the symbolic one.
        const QString hardLink = company() + QStringLiteral("duplo.db");
        QVERIFY(QFile::copy(company() + QStringLiteral("TbCli.db"), inst->root() + QStringLiteral("fora.db")));
        QVERIFY(::link(QFile::encodeName(inst->root() + QStringLiteral("fora.db")).constData(), QFile::encodeName(hardLink).constData()) == 0);
        // The company's tables are its owner's alone.
        for (const QFileInfo &f : QDir(company()).entryInfoList(QDir::Files | QDir::NoSymLinks))
            QVERIFY(QFile::setPermissions(f.absoluteFilePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));

        QVERIFY(QDir().mkpath(QFileInfo(archive(file)).absolutePath()));
        // The message boxes are captured while the backup runs, so the links report can be read
        // back.
        ScriptedMessages boxes;
        BackupJob job(setup());
        QVERIFY2(job.backup({Demo}, archive(file), {}) == BackupJob::Outcome::Done, qPrintable(job.failure()));
        // Both links must be reported together, in a single message.
        QCOMPARE(boxes.shown().size(), 1);
        QVERIFY2(boxes.lastText().startsWith(QStringLiteral("Atalhos não copiados para o backup")), qPrintable(boxes.lastText()));
        QVERIFY2(boxes.lastText().contains(link) && boxes.lastText().contains(hardLink), qPrintable(boxes.lastText()));

        QStringList stored;
        // Each format is listed its own way: 7-Zip through its listing, and the older kind through
        // BackupJob::describe.
        if (BackupJob::isSevenZip(file)) {
            QVERIFY(SevenZip(SevenZip::locate({})).list(archive(file), &stored));
        } else {
            stored = BackupJob::describe(archive(file), {}).files;
        }
        QVERIFY(!stored.isEmpty());
        for (const QString &name : std::as_const(stored))
            QVERIFY2(!name.contains(QLatin1String("leak")) && !name.contains(QLatin1String("duplo")), qPrintable(name));
        // Qt adds ReadUser and WriteUser for the current user, so those bits are masked out. The
        // archive must be readable and writable by its owner only.
        QCOMPARE(QFileInfo(archive(file)).permissions() & ~QFileDevice::Permissions(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Hidden entries count too, so any scratch file left next to the archive would fail this.
        // 7-Zip leaves just the archive, while the older kind leaves two entries.
        QCOMPARE(QDir(QFileInfo(archive(file)).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
                 BackupJob::isSevenZip(file) ? 1 : 2);
    }

    void aBombIsRefusedBeforeAnythingComesOut()
    {
        // 4 MB of one byte pack into a few KB; the restore may take 1 MB. A
        // folder installation's backup takes a file of the company's folder;
        // a server installation's only its tables: there a table's text.
        const bool server = TestEngine::server();
        // 4 << 20 is 4,194,304 bytes, four times the 1 MB restore bound used below.
        const qint64 size = 4 << 20;
        const QString zeros = company() + QStringLiteral("zeros.bin");
        const QString bigTable = QStringLiteral("TbGrande");
        if (server) {
            TableDef def;
            def.name = bigTable;
            def.fields = {{QStringLiteral("txt_gra"), FieldKind::Memo}};
            TableFile::create(company(), bigTable, def);
            Table t;
            t.setDirectory(company());
            t.setTableName(bigTable);
            t.open();
            t.append();
            t.setValue(QStringLiteral("txt_gra"), QString(size, QLatin1Char('A')));
            t.post();
        } else {
            QVERIFY(writeFile(zeros, QByteArray(size, '\0')));
        }
        BackupJob job(setup());
        QCOMPARE(job.backup({Demo}, archive(QStringLiteral("Bomba.mbk")), {}), BackupJob::Outcome::Done);
        // A result under 200 KB shows the repeated byte compressed, so the archive is small while
        // its stated contents are large.
        QVERIFY(QFileInfo(archive(QStringLiteral("Bomba.mbk"))).size() < 200 * 1024);
        // The data is removed after the backup, so a restore that let anything through would
        // recreate it.
        QVERIFY(server ? TestTables::remove(company(), bigTable) : QFile::remove(zeros));

        BackupJob::Setup limited = setup();
        // 1 << 20 is 1,048,576 bytes. The archive states 4 MB, so the size check must refuse it.
        limited.restoreLimit = 1 << 20;
        const QMap<QString, QByteArray> before = tree(inst->dataRoot());
        RecordingRunner zip;
        BackupJob bounded(limited);
        QCOMPARE(bounded.restore(archive(QStringLiteral("Bomba.mbk")), {Demo}, true), BackupJob::Outcome::Failed);
        QVERIFY2(bounded.failure().contains(QStringLiteral("O backup descompactado passaria de 1,0 MB")), qPrintable(bounded.failure()));
        // Refusal must come from the stated sizes, before any extract command is sent to 7-Zip.
        QVERIFY(!zip.verbs.contains(QStringLiteral("x")));
        QCOMPARE(kept(tree(inst->dataRoot())), kept(before));
        QVERIFY(!TableFile::exists(company(), bigTable));
        // Under the usual bound the same archive restores.
        QCOMPARE(job.restore(archive(QStringLiteral("Bomba.mbk")), {Demo}, true), BackupJob::Outcome::Done);
        if (server) {
            Table t;
            t.setDirectory(company());
            t.setTableName(bigTable);
            t.open();
            QCOMPARE(qint64(t.asString(QStringLiteral("txt_gra")).size()), size);
        } else {
            QCOMPARE(QFileInfo(zeros).size(), size);
        }
    }

    // A decoder that writes past what the listing stated (a forged archive,
    // a 7-Zip that misreads it) is stopped while it writes.
    void anExtractionWritingPastItsStatedSizeIsStopped()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("7zz"));
        QVERIFY(writeFile(program, "#!/bin/sh\nfor a; do case \"$a\" in -o*) out=\"${a#-o}\";; esac; done\nmkdir -p \"$out\"\n"
                                   "exec dd if=/dev/zero of=\"$out/TbCli.db\" bs=65536 2>/dev/null\n"));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString out = dir.filePath(QStringLiteral("x"));
        SevenZip zip(program);
        // The limit passed is 1,048,576 bytes. The extraction must fail once the output passes it.
        QVERIFY(!zip.extract(dir.filePath(QStringLiteral("a.mbk")), out, {QStringLiteral("TbCli.db")}, 1 << 20));
        QCOMPARE(zip.errorText(), QStringLiteral("O backup descompactado passa do tamanho que declara (1048576 bytes). Restauração cancelada."));
        const qint64 written = QFileInfo(out + QStringLiteral("/TbCli.db")).size();
        // The file must have passed the limit but stayed far below 4 GiB, showing the writer was
        // stopped while it ran rather than at the end.
        QVERIFY2(written > (1 << 20) && written < (qint64(1) << 32), qPrintable(QString::number(written)));
        // The writer is gone: the file grows no more.
        QTest::qWait(200);
        // An unchanged size after 200 ms shows the process was ended, not merely left behind.
        QCOMPARE(QFileInfo(out + QStringLiteral("/TbCli.db")).size(), written);
    }

    void statedSizesAreCheckedAgainstTheBoundAndTheRoom_data()
    {
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<qint64>("room");
        QTest::addColumn<QString>("message");
        // With 600 + 400 = 1000 and 1000 bytes of room, the sizes fit exactly. One byte more, at
        // 1001, is refused for lack of room.
        QTest::newRow("fits") << QList<qint64>{600, 400} << qint64(1000) << "";
        QTest::newRow("no room") << QList<qint64>{600, 401} << qint64(1000) << "Não há espaço para restaurar o backup em /trabalho";
        // A room of −1 takes space out of the question. 3000 + 2000 = 5000 passes the bound of
        // 4096.
        QTest::newRow("past the bound together") << QList<qint64>{3000, 2000} << qint64(-1) << "O backup descompactado passaria de";
        // A sum that would overflow qint64 must still be refused as past the bound.
        QTest::newRow("size near the top of qint64") << QList<qint64>{10, std::numeric_limits<qint64>::max()} << qint64(-1) << "O backup descompactado passaria de";
        // An entry stating −1 is reported by its name, which here is its index, "1".
        QTest::newRow("size not stated") << QList<qint64>{10, -1} << qint64(1000) << "O backup não informa o tamanho de: 1";
    }
    void statedSizesAreCheckedAgainstTheBoundAndTheRoom()
    {
        QFETCH(QList<qint64>, sizes);
        QFETCH(qint64, room);
        QFETCH(QString, message);
        QList<SevenZipListing::Entry> taken;
        // Each entry is named by its index, so the second entry is "1".
        for (qint64 size : sizes)
            taken.append({QString::number(taken.size()), size});
        // The bound is 4096 bytes, and the room callback returns the row's room for any folder it
        // is asked about.
        const QString refused = ArchiveCheck::sizes(taken, 4096, {QStringLiteral("/trabalho")}, [&](const QString &) { return room; });
        if (message.isEmpty())
            QVERIFY2(refused.isEmpty(), qPrintable(refused));
        else
            QVERIFY2(refused.startsWith(message), qPrintable(refused));
    }

    // A name holding a line break could forge the lines of the listing.
    void aListingThatIsNotWholeIsNotRead_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<bool>("whole");
        // One well-formed entry block: Path, Size, Packed Size, Attributes and CRC, ending in an
        // empty line.
        const QByteArray file = "Path = 001/TbCli.db\nSize = 3\nPacked Size = 9\nAttributes = A -rw-r--r--\nCRC = \n\n";
        QTest::newRow("plain") << file << true;
        QTest::newRow("empty") << QByteArray() << true;
        // A second Path before any properties would let a name's line break forge a new entry.
        QTest::newRow("forged entry without properties") << QByteArray("Path = a\nPath = 001/TbCli.db\nSize = 3\nAttributes = A -rw-r--r--\n") << false;
        QTest::newRow("forged property") << QByteArray("Path = 001/x\nAttributes = D\nSize = 3\nAttributes = A lrwxrwxrwx\n") << false;
        QTest::newRow("line of no property") << QByteArray("Path = 001/x\nrest of the name\nSize = 3\nAttributes = A\n") << false;
        QTest::newRow("property before any path") << "Size = 3\n" + file << false;
    }
    void aListingThatIsNotWholeIsNotRead()
    {
        QFETCH(QByteArray, output);
        QFETCH(bool, whole);
        const SevenZipListing::Listing listing = SevenZipListing::parse(output);
        QCOMPARE(listing.whole, whole);
        // Entries are checked only for whole, non-empty listings. Empty output is whole and holds
        // no entries.
        if (whole && !output.isEmpty()) {
            QCOMPARE(listing.entries.size(), 1);
            QCOMPARE(listing.entries.first().path, QStringLiteral("001/TbCli.db"));
            QCOMPARE(listing.entries.first().size, qint64(3));
        }
    }
};

REMETIX_TEST(ArchiveSafetyTest)
#include "ArchiveSafetyTest.moc"
