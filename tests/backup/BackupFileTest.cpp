/*
 * Exercises TBackupFile directly: the bytes it writes, splitting into volumes, restore filtered by
 * folder and by mode, the progress, question and disk events, free-space checks, and failure on
 * damaged or missing archives. Site gives each test a fresh temporary tree with origem, destino
 * and temp folders. component() applies the settings every test shares, and the test then changes
 * MaxSize, probes or handlers. Events records what OnProgress and OnRestoreFile report and can
 * stop a run at a chosen action. errorOf returns the component's message for a failing call, empty
 * when the call succeeds, and most failure tests then compare tree() snapshots to show the
 * destination was not touched.
 */
#include "BackupFixture.h"

#include "backup/Backup.h"
#include "backup/BackupError.h"
#include "backup/BackupIdFile.h"
#include "backup/ServerBackup.h"
#include "testsupport/FixedClock.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace BackupFixture;

namespace {

// A data root with global tables, a company, report layouts and files the
// backup must leave out; a destination root and a temporary folder beside it.
struct Site
{
    // Owns every path the test uses, so all of origem, destino, temp and the archives go away with
    // the Site.
    QTemporaryDir dir;
    // The component works on files: a folder of them on either run.
    ServerBackup::FilesFolder files{dir.path()};
    // The three folders end in a slash so callers can append relative names such as "Tabelas/A.db"
    // directly.
    QString source() const { return dir.filePath(QStringLiteral("origem")) + QLatin1Char('/'); }
    QString dest() const { return dir.filePath(QStringLiteral("destino")) + QLatin1Char('/'); }
    QString temp() const { return dir.filePath(QStringLiteral("temp")) + QLatin1Char('/'); }
    // Archives sit at the top of dir, beside origem rather than inside it; passing a relative name
    // also places any other file there, as theBackupDoesNotTakeItself does with Tabelas/Copia.db.
    QString archive(const QString &name = QStringLiteral("Copia.bck")) const { return dir.filePath(name); }

    // The mix covers the cases restore must handle: repetitive text that compresses well,
    // incompressible noise in TbEmp.px, an empty Vazio.mb, the TbStr dictionary, and CEP.db and
    // RestTemp.db, which are stored but never restored (see the expected tree in
    // wholeBackupRestoresIdentically).
    void fillSource() const
    {
        QByteArray text;
        // The CSV-like line is appended until the text reaches 70000 bytes, so TbEmp.db spans
        // several 32768-byte blocks of highly repetitive data.
        while (text.size() < 70000)
            text += "JOSE DA SILVA;RUA DAS FLORES 12;CENTRO;SAO PAULO;SP;01001-000\r\n";
        writeFile(source() + QStringLiteral("Tabelas/TbEmp.db"), table(text));
        writeFile(source() + QStringLiteral("Tabelas/TbEmp.px"), noise(40000, 1));
        writeFile(source() + QStringLiteral("Tabelas/TbStr.db"), table("dicionario"));
        writeFile(source() + QStringLiteral("Tabelas/Vazio.mb"), QByteArray());
        writeFile(source() + QStringLiteral("Tabelas/CEP.db"), "cep");
        writeFile(source() + QStringLiteral("Tabelas/RestTemp.db"), "resto");
        // TbCli.db joins a full 32768-byte run of noise with 100 bytes of text, so its data does
        // not fit one block.
        writeFile(source() + QStringLiteral("Tabelas/001/TbCli.db"), table(noise(32768, 2) + text.left(100)));
        writeFile(source() + QStringLiteral("Tabelas/001/TbCli.X02"), QByteArray(32768, 'x'));
    }
    // Five masks for each of the two folders, ten in all; TbCli.X02 reaches the archive through
    // "*.x*", and the restore count of 6 (eight source files less CEP and RestTemp) shows the
    // match ignores letter case.
    QStringList masks() const
    {
        QStringList list;
        for (const QString &folder : {QStringLiteral("Tabelas/"), QStringLiteral("Tabelas/001/")})
            for (const char *mask : {"*.db", "*.mb", "*.p*", "*.y*", "*.x*"})
                list << source() + folder + QLatin1String(mask);
        return list;
    }
};

struct Events
{
    // Each action is recorded once per run of consecutive reports, so [amStart, amCompress,
    // amFinish] stands for any number of compress reports in between.
    QList<int> actions;
    QList<int> disks;
    // Names exactly as OnRestoreFile receives them, that is, as stored in the archive.
    QStringList asked;
    int stopAtAction = -1;
    // The run is stopped on report number stopAfter + 1 of stopAtAction: with stopAfter 1 the
    // first report lowers it to 0, the second to -1, and that one sets goOn to false.
    int stopAfter = 0;
    bool restoreAnswer = true;

    void attach(TBackupFile &backup)
    {
        backup.OnProgress = [this](TBackupFile &, const QString &, int percent, bool &goOn, TActionMode action) {
            // A failed QVERIFY here returns only from the lambda, but the test is still marked
            // failed; every progress report must carry a percentage from 0 to 100.
            QVERIFY(percent >= 0 && percent <= 100);
            if (actions.isEmpty() || actions.last() != action)
                actions << action;
            if (action == stopAtAction && --stopAfter < 0)
                goOn = false;
        };
        backup.OnRestoreFile = [this](TBackupFile &, const QString &name, bool &doRestore) {
            asked << name;
            doRestore = restoreAnswer;
        };
    }
};

// Settings shared by every test: the temporary folder under the Site, ID files beside each volume
// (Copia001.ID and so on), and a fixed title. The pointer is returned so a test can chain one more
// setter.
TBackupFile *component(TBackupFile &backup, const Site &site)
{
    backup.setTemporaryFolder(site.temp());
    backup.setSaveFileID(true);
    backup.setBackupTitle(QStringLiteral("Backup em 11/12/2026 09:30:00"));
    return &backup;
}

} // namespace

class BackupFileTest : public QObject
{
    Q_OBJECT
private slots:
    // No *.db exists in origem, yet Backup still succeeds and writes a header for zero files
    // followed only by the le32(0) end record.
    void backupOfNoFilesHoldsHeaderAndEndRecord()
    {
        Site site;
        FixedClock clock;
        TBackupFile backup;
        component(backup, site)->setBackupTitle(QStringLiteral("Vazio"));
        QVERIFY(backup.Backup({site.source() + QStringLiteral("Tabelas/*.db")}, site.archive(), 7, {}, QStringLiteral("ANA")));
        QCOMPARE(readFile(site.archive()), header("Vazio", 0, 0) + le32(0));
        QCOMPARE(backup.ReadTitle(site.archive()), QStringLiteral("Vazio"));
        QCOMPARE(backup.Version(), QStringLiteral("1.30"));
    }

    // Builds the expected archive byte for byte: header, name length and UTF-8 name, a four-byte
    // field that the fixed modification time set below and FixedClock hold constant, then an
    // "ECS\0" chunk whose size is the block length plus 4, the block length, the block, and the
    // end record.
    void recordsFollowTheFileLayout()
    {
        Site site;
        FixedClock clock;
        const QString file = site.source() + QStringLiteral("Tabelas/TbOpr.db");
        writeFile(file, QByteArray("ABCABCABCABC") + QByteArray(20, 'z'));
        QFile stamp(file);
        QVERIFY(stamp.open(QIODevice::ReadWrite));
        QVERIFY(stamp.setFileTime(QDateTime(QDate(2025, 12, 10), QTime(9, 33, 1)), QFileDevice::FileModificationTime));
        stamp.close();
        TBackupFile backup;
        component(backup, site)->setBackupTitle(QStringLiteral("T"));
        QVERIFY(backup.Backup({file}, site.archive(), 1, {}, {}));
        const QByteArray name = file.toUtf8();
        // The 32 source bytes of TbOpr.db are expected to come out as exactly this compressed
        // block.
        const QByteArray block = QByteArray::fromHex("40180041424300360000047A");
        QCOMPARE(readFile(site.archive()).toHex(),
                 (header("T", 0, 1) + le32(qint32(name.size())) + name + le32(0x5B8A4C20) + QByteArray("ECS\0", 4)
                  + le32(qint32(block.size() + 4)) + le32(qint32(block.size())) + block + le32(0))
                     .toHex());
    }

    // A single-volume round trip: the backup reports start, compress and finish; the contents
    // lines and version 12 read back; and a restore of Tabelas, Reports and Tabelas\001 with the
    // dictionary reproduces origem, less the two tables restore always leaves out.
    void wholeBackupRestoresIdentically()
    {
        Site site;
        site.fillSource();
        FixedClock clock;
        TBackupFile backup;
        component(backup, site);
        Events events;
        events.attach(backup);
        const QStringList lines{QStringLiteral("000 - ARQUIVOS PADRÕES"), QStringLiteral("001 - EMPRESA UM")};
        QVERIFY(backup.Backup(site.masks(), site.archive(), 12, lines, QStringLiteral("ANA")));
        // Without a MaxSize the backup stays in one volume, so neither a NEXT:DISK marker nor a
        // Copia.002 may appear.
        QCOMPARE(events.actions, (QList<int>{amStart, amCompress, amFinish}));
        QVERIFY(!readFile(site.archive()).contains("NEXT:DISK"));
        QVERIFY(!QFile::exists(site.archive(QStringLiteral("Copia.002"))));

        QStringList read;
        QVERIFY(backup.ReadContents(site.archive(), read));
        QCOMPARE(read, lines);
        QCOMPARE(backup.ReadVersion(site.archive()), 12);

        events.actions.clear();
        const int restored = backup.Restore(site.archive(), {QStringLiteral("Tabelas"), QStringLiteral("Reports"), QStringLiteral("Tabelas\\001")},
                                            site.dest(), true);
        QCOMPARE(restored, 6);
        QCOMPARE(events.actions, (QList<int>{amStart, amDecompress, amCopy, amFinish}));
        QMap<QString, QByteArray> expected = tree(site.source());
        expected.remove(QStringLiteral("Tabelas/CEP.db"));
        expected.remove(QStringLiteral("Tabelas/RestTemp.db"));
        QCOMPARE(tree(site.dest()), expected);
        // Modification times are compared in two-second units, so a stored time that drops the odd
        // second still passes.
        QCOMPARE(QFileInfo(site.dest() + QStringLiteral("Tabelas/TbEmp.db")).lastModified().toSecsSinceEpoch() / 2,
                 QFileInfo(site.source() + QStringLiteral("Tabelas/TbEmp.db")).lastModified().toSecsSinceEpoch() / 2);
        // The temporary folder must be removed once the restore ends.
        QVERIFY(!QFileInfo::exists(site.temp()));
    }

    // The archive is written inside the very folder the mask covers, and the second run finds the
    // first Copia.db there; restoring exactly one file, A.db, shows the archive left itself out
    // both times.
    void theBackupDoesNotTakeItself()
    {
        Site site;
        FixedClock clock;
        writeFile(site.archive(QStringLiteral("Tabelas/A.db")), table("a"));
        TBackupFile backup;
        component(backup, site);
        const QString archive = site.archive(QStringLiteral("Tabelas/Copia.db"));
        QVERIFY(backup.Backup({site.archive(QStringLiteral("Tabelas/*"))}, archive, 1, {}, {}));
        QVERIFY(backup.Backup({site.archive(QStringLiteral("Tabelas/*"))}, archive, 1, {}, {}));
        QCOMPARE(backup.Restore(archive, {}, site.dest(), true), 1);
        QCOMPARE(tree(site.dest()).keys(), (QStringList{QStringLiteral("Tabelas"), QStringLiteral("Tabelas/A.db")}));
    }

    // With MaxSize 0 even 400000 incompressible bytes stay in one volume, and the archive is
    // bigger than its data because noise does not shrink.
    void maxSizeZeroNeverChangesVolume()
    {
        Site site;
        FixedClock clock;
        writeFile(site.source() + QStringLiteral("Tabelas/Grande.db"), noise(400000, 5));
        TBackupFile backup;
        component(backup, site)->setMaxSize(0);
        QVERIFY(backup.Backup({site.source() + QStringLiteral("Tabelas/*.db")}, site.archive(), 1, {}, {}));
        QVERIFY(!readFile(site.archive()).contains("NEXT:DISK"));
        QVERIFY(QFileInfo(site.archive()).size() > 400000);
    }

    // With MaxSize 30000 the first volume ends in a length of 12 followed by the 12-byte
    // "NEXT:DISK002" marker. Further volumes are found by probing volumeName until a number is
    // missing, and only the last one carries the le32(0) end record.
    void volumesSplitByMaxSizeAndRestoreWhole()
    {
        Site site;
        site.fillSource();
        FixedClock clock;
        TBackupFile backup;
        component(backup, site)->setMaxSize(30000);
        QVERIFY(backup.Backup(site.masks(), site.archive(), 3, {QStringLiteral("000 - ARQUIVOS PADRÕES")}, {}));
        const QByteArray first = readFile(site.archive());
        QVERIFY(first.endsWith(le32(12) + "NEXT:DISK002"));
        // A volume stops at the first block that passes MaxSize - 100.
        QVERIFY(first.size() <= 30000 - 100 + 4 + 32769 + 16);
        int volumes = 1;
        while (QFile::exists(TBackupFile::volumeName(site.archive(), volumes + 1)))
            ++volumes;
        QVERIFY(volumes >= 3);
        QCOMPARE(TBackupFile::volumeName(site.archive(), 2), site.archive(QStringLiteral("Copia.002")));
        QVERIFY(readFile(TBackupFile::volumeName(site.archive(), volumes)).endsWith(le32(0)));
        QVERIFY(QFile::exists(site.archive(QStringLiteral("Copia001.ID"))));
        // Every volume gets its own ID file, and each records the dictionary version passed to
        // Backup, here 3.
        BackupIdFile second(site.archive(QStringLiteral("Copia002.ID")));
        QVERIFY(second.load());
        QCOMPARE(second.dictionaryVersion(), 3);

        QCOMPARE(backup.Restore(site.archive(), {}, site.dest(), true), 6);
        QCOMPARE(readFile(site.dest() + QStringLiteral("Tabelas/TbEmp.px")), readFile(site.source() + QStringLiteral("Tabelas/TbEmp.px")));
        QCOMPARE(readFile(site.dest() + QStringLiteral("Tabelas/001/TbCli.db")),
                 readFile(site.source() + QStringLiteral("Tabelas/001/TbCli.db")));
    }

    // A volume size below the margin still moves on: one block a volume.
    void tinyVolumesStillFinish()
    {
        Site site;
        FixedClock clock;
        writeFile(site.source() + QStringLiteral("Tabelas/A.db"), table(noise(70000, 9)));
        TBackupFile backup;
        component(backup, site)->setMaxSize(10);
        QVERIFY(backup.Backup({site.source() + QStringLiteral("Tabelas/A.db")}, site.archive(), 1, {}, {}));
        // Seventy thousand bytes with MaxSize 10 must reach at least a fourth volume, and the
        // restore still joins them back into the identical table.
        QVERIFY(QFile::exists(site.archive(QStringLiteral("Copia.004"))));
        QCOMPARE(backup.Restore(site.archive(), {QStringLiteral("Tabelas")}, site.dest(), false), 1);
        QCOMPARE(readFile(site.dest() + QStringLiteral("Tabelas/A.db")), table(noise(70000, 9)));
    }

    // Each row stores one file named as a Windows or Unix path. restoredAs is where it should land
    // below the destination: existing folders and files keep the installation's letter case, and
    // new names keep the stored case. Tabelas takes subfolders such as Escolas but not the company
    // folder 001, which needs its own "Tabelas\001" entry, and an empty list takes every folder.
    // C:\ESCOLAS is not taken for Tabelas. TbStr and its index come back only with the dictionary
    // flag and inside a listed folder. CEP and RESTTEMP are never restored.
    void folderFilter_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<bool>("dictionary");
        QTest::addColumn<QString>("restoredAs"); // empty: not restored
        const QStringList global{QStringLiteral("Tabelas"), QStringLiteral("Reports")};
        const QStringList company{QStringLiteral("Tabelas\\001")};
        QTest::newRow("global table") << "C:\\REMETIX\\TABELAS\\TBEMP.DB" << global << false << "Tabelas/TbEmp.db";
        QTest::newRow("company table with global list") << "C:\\REMETIX\\TABELAS\\001\\TBCLI.DB" << global << false << "";
        QTest::newRow("company table") << "C:\\REMETIX\\TABELAS\\001\\TBCLI.DB" << company << false << "Tabelas/001/TbCli.db";
        QTest::newRow("other company") << "C:\\REMETIX\\TABELAS\\002\\TBCLI.DB" << company << false << "";
        QTest::newRow("global table with company list") << "C:\\REMETIX\\TABELAS\\TBEMP.DB" << company << false << "";
        QTest::newRow("folder ending in las") << "D:\\X\\Tabelas\\Escolas\\A.DB" << global << false << "Tabelas/Escolas/A.DB";
        QTest::newRow("report layout") << "C:\\REMETIX\\REPORTS\\ETQ.RNF" << global << false << "Reports/ETQ.RNF";
        QTest::newRow("slashes") << "/srv/dados/Tabelas/001/TbCli.db" << company << false << "Tabelas/001/TbCli.db";
        QTest::newRow("dictionary skipped") << "C:\\REMETIX\\TABELAS\\TBSTR.DB" << global << false << "";
        QTest::newRow("dictionary index skipped") << "C:\\REMETIX\\TABELAS\\TbStrD.PX" << global << false << "";
        QTest::newRow("dictionary restored") << "C:\\REMETIX\\TABELAS\\TBSTR.DB" << global << true << "Tabelas/TBSTR.DB";
        QTest::newRow("dictionary outside the list") << "C:\\REMETIX\\TABELAS\\TBSTR.DB" << company << true << "";
        QTest::newRow("postal codes") << "C:\\REMETIX\\TABELAS\\CEP.DB" << global << true << "";
        QTest::newRow("restore leftovers") << "C:\\REMETIX\\TABELAS\\RESTTEMP.DB" << global << true << "";
        QTest::newRow("no Tabelas nor Reports") << "C:\\ESCOLAS\\A.DB" << global << false << "";
        QTest::newRow("every folder") << "C:\\REMETIX\\TABELAS\\002\\TBCLI.DB" << QStringList() << false << "Tabelas/002/TBCLI.DB";
    }
    // Starts from an installation with global and company tables and an unrelated Reports file,
    // and expects exactly that tree plus the one restored file when the row restores anything.
    void folderFilter()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, folders);
        QFETCH(bool, dictionary);
        QFETCH(QString, restoredAs);
        Site site;
        // The installation as it stands, names in its own letter case.
        writeFile(site.dest() + QStringLiteral("Tabelas/TbEmp.db"), "antigo");
        writeFile(site.dest() + QStringLiteral("Tabelas/001/TbCli.db"), "antigo");
        writeFile(site.dest() + QStringLiteral("Reports/leia.txt"), "x");
        QMap<QString, QByteArray> expected = tree(site.dest());
        writeFile(site.archive(), backup({{stored, table("novo")}}));

        TBackupFile restore;
        component(restore, site);
        Events events;
        events.attach(restore);
        QCOMPARE(restore.Restore(site.archive(), folders, site.dest(), dictionary), restoredAs.isEmpty() ? 0 : 1);
        if (!restoredAs.isEmpty()) {
            expected.insert(restoredAs, table("novo"));
            // Every parent folder of a restored file also becomes a tree entry, walking up with
            // QFileInfo::path until it returns ".".
            for (QString folder = QFileInfo(restoredAs).path(); folder != QLatin1String("."); folder = QFileInfo(folder).path())
                expected.insert(folder, "<dir>");
            // OnRestoreFile is asked only for files that pass the filter, with the stored name
            // unchanged.
            QCOMPARE(events.asked, QStringList{stored});
        }
        QCOMPARE(tree(site.dest()), expected);
        // No file named FORA.DB may appear at the top of the site, outside the destination.
        QVERIFY(!QDir(site.dir.path()).exists(QStringLiteral("FORA.DB")));
    }

    void restoreQuestionCanRefuseAFile()
    {
        Site site;
        writeFile(site.archive(), backup({{"C:\\R\\TABELAS\\A.DB", table("a")}, {"C:\\R\\TABELAS\\B.DB", table("b")}}));
        TBackupFile restore;
        component(restore, site);
        Events events;
        events.attach(restore);
        // Replaces the handler that attach set, and answers no for A.DB; with no existing folder
        // the restored B.DB keeps the stored TABELAS case.
        restore.OnRestoreFile = [](TBackupFile &, const QString &name, bool &doRestore) { doRestore = name.endsWith(QLatin1String("B.DB")); };
        QCOMPARE(restore.Restore(site.archive(), {QStringLiteral("Tabelas")}, site.dest(), false), 1);
        QCOMPARE(tree(site.dest()).keys(), (QStringList{QStringLiteral("TABELAS"), QStringLiteral("TABELAS/B.DB")}));
    }

    // The modes the program itself never picks: an existing file A.DB, older
    // or newer than the stored one, and a file B.DB the installation lacks.
    void restoreModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("existingIsNewer");
        QTest::addColumn<bool>("restoresExisting");
        QTest::addColumn<bool>("restoresMissing");
        // rmAll overwrites even a newer file, rmNoOverwrite only adds missing files, rmNewer
        // replaces only older ones, rmExisting touches only files that exist, and rmExistingNewer
        // combines the last two rules.
        QTest::newRow("all") << int(rmAll) << true << true << true;
        QTest::newRow("no overwrite") << int(rmNoOverwrite) << false << false << true;
        QTest::newRow("newer, existing older") << int(rmNewer) << false << true << true;
        QTest::newRow("newer, existing newer") << int(rmNewer) << true << false << true;
        QTest::newRow("existing") << int(rmExisting) << true << true << false;
        QTest::newRow("existing newer, existing older") << int(rmExistingNewer) << false << true << false;
        QTest::newRow("existing newer, existing newer") << int(rmExistingNewer) << true << false << false;
    }
    void restoreModes()
    {
        QFETCH(int, mode);
        QFETCH(bool, existingIsNewer);
        QFETCH(bool, restoresExisting);
        QFETCH(bool, restoresMissing);
        Site site;
        const QString existing = site.dest() + QStringLiteral("Tabelas/A.DB");
        writeFile(existing, table("antigo"));
        QFile stamp(existing);
        QVERIFY(stamp.open(QIODevice::ReadWrite));
        // The existing A.DB is dated 2030 or 2020 so that it falls clearly after or before the
        // stored copy.
        stamp.setFileTime(QDateTime(QDate(existingIsNewer ? 2030 : 2020, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime);
        stamp.close();
        writeFile(site.archive(), backup({{"C:\\R\\TABELAS\\A.DB", table("novo")}, {"C:\\R\\TABELAS\\B.DB", table("novo")}}));
        TBackupFile restore;
        component(restore, site)->setRestoreMode(TRestoreMode(mode));
        // Each row restores at most two files, so the expected count is simply the sum of its two
        // booleans.
        QCOMPARE(restore.Restore(site.archive(), {QStringLiteral("Tabelas")}, site.dest(), false),
                 int(restoresExisting) + int(restoresMissing));
        QCOMPARE(readFile(existing), table(restoresExisting ? "novo" : "antigo"));
        QCOMPARE(QFile::exists(site.dest() + QStringLiteral("Tabelas/B.DB")), restoresMissing);
    }

    void damagedBackupsFailAndTouchNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const StoredFile good{"C:\\R\\TABELAS\\A.DB", QByteArray(5000, 'a') + noise(3000, 3)};
        const QByteArray whole = backup({good, {"C:\\R\\TABELAS\\B.DB", noise(40000, 4)}});
        const QString read = QStringLiteral("Não foi possível ler arquivo");
        const QString type = QStringLiteral("Tipo de arquivo inválido");
        // Truncations at every level (header, name, block, end record) are read errors, while
        // bytes that are all there but do not follow the layout are "Tipo de arquivo inválido".
        QTest::newRow("cut inside the header") << whole.left(10) << read;
        QTest::newRow("cut inside a name") << whole.left(header("Backup de teste", 0, 0).size() + 8) << read;
        QTest::newRow("cut inside a block") << whole.left(whole.size() - 1000) << read;
        QTest::newRow("cut before the end record") << whole.left(whole.size() - 4) << read;
        QByteArray noMark = whole;
        // replace() changes every "ECS\0" marker, so none of the chunks keeps a valid one.
        noMark.replace(QByteArray("ECS\0", 4), QByteArray("EXS\0", 4));
        QTest::newRow("chunk without ECS") << noMark << type;
        QByteArray bad = header("T", 0, 1) + fileRecord(good);
        const QByteArray block = QByteArray::fromHex("40400041 0036"); // copies from before the start
        bad += QByteArray("ECS\0", 4) + le32(qint32(block.size() + 4)) + le32(qint32(block.size())) + block + le32(0);
        QTest::newRow("block that does not decompress") << bad << type;
        // The chunk's size says 8 bytes, but the block inside claims a length of 100.
        QByteArray overlong = header("T", 0, 1) + fileRecord(good) + QByteArray("ECS\0", 4) + le32(8) + le32(100) + "abcd" + le32(0);
        QTest::newRow("block longer than its chunk") << overlong << type;
        QTest::newRow("control character in a name")
            << (header("T", 0, 1) + fileRecord({QStringLiteral("C:\\R\\TABELAS\\A") + QChar(0) + QStringLiteral("B.DB"), {}}) + chunk("abc") + le32(0)) << type;
        QTest::newRow("negative name length") << (header("T", 0, 0) + le32(-5)) << type;
        // A marker naming a volume that does not exist is a read error, but a marker before any
        // file or one going back to volume 1 is a layout error.
        QTest::newRow("volume change to a missing volume")
            << (header("T", 0, 1) + fileRecord(good) + chunk("abc") + le32(12) + "NEXT:DISK002") << read;
        QTest::newRow("volume change before any file") << (header("T", 0, 0) + le32(12) + "NEXT:DISK002") << type;
        QTest::newRow("volume change going back")
            << (header("T", 0, 1) + fileRecord(good) + chunk("abc") + le32(12) + "NEXT:DISK001") << type;
    }
    void damagedBackupsFailAndTouchNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        Site site;
        writeFile(site.dest() + QStringLiteral("Tabelas/A.DB"), "antigo");
        const QMap<QString, QByteArray> before = tree(site.dest());
        writeFile(site.archive(), bytes);
        TBackupFile restore;
        component(restore, site);
        // Restore runs with the dictionary on and Tabelas listed; the row's message must be the
        // one raised.
        QCOMPARE(errorOf([&] { restore.Restore(site.archive(), {QStringLiteral("Tabelas")}, site.dest(), true); }), message);
        QCOMPARE(tree(site.dest()), before);
        // After the failure the component may not be left busy, and the temporary folder must hold
        // nothing.
        QVERIFY(!restore.busy());
        QVERIFY(tree(site.temp()).isEmpty());
    }

    void fullDisks()
    {
        Site site;
        site.fillSource();
        FixedClock clock;
        TBackupFile backup;
        component(backup, site);
        // A probe reporting 100000 free bytes is too little for fillSource's data, so the backup
        // fails before it finishes.
        backup.setFreeSpaceProbe([](const QString &) { return qint64(100000); });
        QCOMPARE(errorOf([&] { backup.Backup(site.masks(), site.archive(), 1, {}, {}); }),
                 QStringLiteral("Não foi possível gravar arquivo"));

        backup.setFreeSpaceProbe({});
        // With the real probe back, an archive in the missing folder "nada" still fails to be
        // written.
        QCOMPARE(errorOf([&] { backup.Backup(site.masks(), site.archive(QStringLiteral("nada/Copia.bck")), 1, {}, {}); }),
                 QStringLiteral("Não foi possível gravar arquivo"));
        QVERIFY(backup.Backup(site.masks(), site.archive(), 1, {}, {}));
        writeFile(site.dest() + QStringLiteral("Tabelas/TbEmp.db"), "antigo");
        const QMap<QString, QByteArray> before = tree(site.dest());
        // The temporary folder has room, the installation's disk not.
        backup.setFreeSpaceProbe([&](const QString &folder) { return folder == site.dest() ? qint64(1000) : qint64(1) << 40; });
        QCOMPARE(errorOf([&] { backup.Restore(site.archive(), {}, site.dest(), true); }), QStringLiteral("Não foi possível gravar arquivo"));
        QCOMPARE(tree(site.dest()), before);
    }

    // Away from floppies the room asked for is what the backup takes at
    // most (its data as it stands, in the worst case), not a fixed amount.
    void hardDiskRoomIsWhatTheBackupNeeds_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<qint64>("free");
        QTest::addColumn<bool>("done");
        // The room asked for grows with the data: 10000 bytes fit in 50000, and 200000 bytes need
        // more than 150000 but are satisfied by 210000.
        QTest::newRow("small backup, little room") << 10000 << qint64(50000) << true;
        QTest::newRow("large backup, room below its size") << 200000 << qint64(150000) << false;
        QTest::newRow("large backup, room for it") << 200000 << qint64(210000) << true;
    }
    void hardDiskRoomIsWhatTheBackupNeeds()
    {
        QFETCH(int, size);
        QFETCH(qint64, free);
        QFETCH(bool, done);
        Site site;
        FixedClock clock;
        writeFile(site.source() + QStringLiteral("Tabelas/A.db"), noise(size, 3));
        TBackupFile backup;
        component(backup, site);
        backup.setFreeSpaceProbe([&](const QString &) { return free; });
        // The QVERIFY inside the lambda also checks that a successful Backup returns true.
        const QString error = errorOf([&] { QVERIFY(backup.Backup({site.source() + QStringLiteral("Tabelas/A.db")}, site.archive(), 1, {}, {})); });
        QCOMPARE(error, done ? QString() : QStringLiteral("Não foi possível gravar arquivo"));
    }

    // With MaxSize 20000 OnNeedDisk receives 2, 3 and so on, once for each further volume, and a
    // restore asks for the same numbers in the same order.
    void needDiskEventIsAskedAtEveryVolumeChange()
    {
        Site site;
        FixedClock clock;
        writeFile(site.source() + QStringLiteral("Tabelas/A.db"), table(noise(70000, 9)));
        TBackupFile backup;
        component(backup, site)->setMaxSize(20000);
        QList<int> disks;
        backup.OnNeedDisk = [&](TBackupFile &, int disk, bool &) { disks << disk; };
        QVERIFY(backup.Backup({site.source() + QStringLiteral("Tabelas/A.db")}, site.archive(), 1, {}, {}));
        QList<int> volumes;
        for (int n = 2; QFile::exists(TBackupFile::volumeName(site.archive(), n)); ++n)
            volumes << n;
        QVERIFY(volumes.size() >= 2);
        QCOMPARE(disks, volumes);
        disks.clear();
        QCOMPARE(backup.Restore(site.archive(), {QStringLiteral("Tabelas")}, site.dest(), false), 1);
        QCOMPARE(disks, volumes);
        QCOMPARE(readFile(site.dest() + QStringLiteral("Tabelas/A.db")), table(noise(70000, 9)));
    }

    void floppyDisksAreAskedForWithTheirFreeSpace_data()
    {
        QTest::addColumn<qint64>("free");
        QTest::addColumn<bool>("asksForAnother");
        QTest::newRow("exactly 100000 bytes") << qint64(100000) << true;
        QTest::newRow("100001 bytes") << qint64(100001) << false;
    }
    void floppyDisksAreAskedForWithTheirFreeSpace()
    {
        QFETCH(qint64, free);
        QFETCH(bool, asksForAnother);
        Site site;
        FixedClock clock;
        ScriptedMessages messages;
        writeFile(site.source() + QStringLiteral("Tabelas/A.db"), table(noise(70000, 9)));
        TBackupFile backup;
        // The floppy probe answering 'A' makes the target a floppy: first the user is asked for
        // disk 2 (answered Ok), then the free space on that disk is checked.
        component(backup, site)->setMaxSize(40000);
        backup.setFloppyProbe([](const QString &) { return QLatin1Char('A'); });
        backup.setFreeSpaceProbe([&](const QString &) { return free; });
        messages.answer(MsgAnswer::Ok);     // "insira o disco 2"
        messages.answer(MsgAnswer::Cancel); // not enough room: give up
        const bool done = backup.Backup({site.source() + QStringLiteral("Tabelas/A.db")}, site.archive(), 1, {}, {});
        QCOMPARE(done, !asksForAnother);
        QCOMPARE(messages.shown().first().text, QStringLiteral("Por favor, insira o disco 2"));
        QCOMPARE(messages.shown().first().icon, MsgIcon::Information);
        if (asksForAnother) {
            // With exactly 100000 bytes free the component asks for another disk and quotes 100000
            // / 1024 = 97 kbytes, rounded down; the Cancel then ends the backup with false. One
            // more byte, 100001, passes the check.
            QCOMPARE(messages.shown().size(), 2);
            QCOMPARE(messages.shown()[1].text,
                     QStringLiteral("O disco inserido contém apenas 97 kbytes livres.\r\nPara continuar o backup você precisará de um "
                                    "disco com no mínimo 100 kbytes livres.\r\nInsira um novo disco e escolha Ok para continuar!"));
            QCOMPARE(messages.shown()[1].buttons, MsgButtons::OkCancel);
            return;
        }
        // Restoring from floppies asks for each further disk, without leading zeros.
        messages.clear();
        QVERIFY(backup.Restore(site.archive(), {QStringLiteral("Tabelas")}, site.dest(), false) == 1);
        // The restore prompt is worded slightly differently from the backup one ("Por favor
        // insira", without a comma).
        QCOMPARE(messages.texts().first(), QStringLiteral("Por favor insira o disco 2"));
        QCOMPARE(readFile(site.dest() + QStringLiteral("Tabelas/A.db")), table(noise(70000, 9)));
    }

    void needDiskEventCanStopARestore()
    {
        Site site;
        FixedClock clock;
        writeFile(site.source() + QStringLiteral("Tabelas/A.db"), noise(70000, 9));
        TBackupFile backup;
        component(backup, site)->setMaxSize(40000);
        QVERIFY(backup.Backup({site.source() + QStringLiteral("Tabelas/A.db")}, site.archive(), 1, {}, {}));
        // Renaming Copia.002 leaves volume 2 missing, and the handler refuses to go on at the
        // first disk it is asked for.
        QFile::rename(site.archive(QStringLiteral("Copia.002")), site.archive(QStringLiteral("fora.002")));
        QList<int> disks;
        backup.OnNeedDisk = [&](TBackupFile &, int disk, bool &goOn) {
            disks << disk;
            goOn = false;
        };
        // Stopping at a volume change restores nothing, reports 0 rather than an error, and leaves
        // the destination and temp folders empty.
        QCOMPARE(backup.Restore(site.archive(), {QStringLiteral("Tabelas")}, site.dest(), false), 0);
        QCOMPARE(disks, QList<int>{2});
        QVERIFY(tree(site.dest()).isEmpty());
        QVERIFY(tree(site.temp()).isEmpty());
    }

    void stoppingLeavesNoEndRecordAndRestoresNothing()
    {
        Site site;
        site.fillSource();
        FixedClock clock;
        TBackupFile backup;
        component(backup, site);
        Events events;
        events.attach(backup);
        // Stopping on the second compress report makes Backup return false and leaves the archive
        // without its le32(0) end record.
        events.stopAtAction = amCompress;
        events.stopAfter = 1;
        QVERIFY(!backup.Backup(site.masks(), site.archive(), 1, {}, {}));
        QVERIFY(!readFile(site.archive()).endsWith(le32(0)));

        events.stopAtAction = -1;
        QVERIFY(backup.Backup(site.masks(), site.archive(), 1, {}, {}));
        // The restore is stopped on the fourth decompress report, and nothing may reach the
        // destination.
        events.stopAtAction = amDecompress;
        events.stopAfter = 3;
        QCOMPARE(backup.Restore(site.archive(), {}, site.dest(), true), 0);
        QVERIFY(tree(site.dest()).isEmpty());

        // Cancel() called from inside a progress handler stops a restore as well, again with a
        // count of 0.
        backup.OnProgress = [&](TBackupFile &sender, const QString &, int, bool &, TActionMode action) {
            if (action == amDecompress)
                sender.Cancel();
        };
        QCOMPARE(backup.Restore(site.archive(), {}, site.dest(), true), 0);
        QVERIFY(tree(site.dest()).isEmpty());
    }

    void readersOfAMissingOrForeignFile()
    {
        Site site;
        ScriptedMessages messages;
        TBackupFile backup;
        // A missing archive yields an empty title and a restore of 0 files, with no error.
        QCOMPARE(backup.ReadTitle(site.archive()), QString());
        QCOMPARE(backup.Restore(site.archive(), {}, site.dest(), true), 0);
        // The length prefix claims 5 bytes but only 3 follow, so reading the title is a read
        // error.
        writeFile(site.archive(), "\x05\x00\x00\x00Sem");
        QCOMPARE(errorOf([&] { backup.ReadTitle(site.archive()); }), QStringLiteral("Não foi possível ler arquivo"));
        QStringList lines{QStringLiteral("velha")};
        // ReadContents fails, clears the list it was given, and shows a message naming the missing
        // Copia001.ID; ReadVersion returns 0 and shows the same message, hence two equal texts.
        QVERIFY(!backup.ReadContents(site.archive(), lines));
        QVERIFY(lines.isEmpty());
        QCOMPARE(backup.ReadVersion(site.archive()), 0);
        const QString expected = QStringLiteral("Não foi possível identificar o conteúdo do backup.\r\nArquivo não encontrado:\r\n")
            + site.archive(QStringLiteral("Copia001.ID"));
        QCOMPARE(messages.texts(), (QStringList{expected, expected}));
    }

    void windowsTitleAndNamesInCp1252()
    {
        Site site;
        // The title and the stored name are single-byte Windows text; the title reads back as
        // proper Unicode, and the file is restored as AÇÃO.DB in the TABELAS folder.
        const QByteArray title = "C\xf3pia de seguran\xe7" "a";
        writeFile(site.archive(), backup({{QString::fromLatin1("C:\\R\\TABELAS\\A\xc7\xc3O.DB"), table("x")}}, title));
        TBackupFile restore;
        component(restore, site);
        QCOMPARE(restore.ReadTitle(site.archive()), QStringLiteral("Cópia de segurança"));
        QCOMPARE(restore.Restore(site.archive(), {QStringLiteral("Tabelas")}, site.dest(), false), 1);
        QVERIFY(QFile::exists(site.dest() + QStringLiteral("TABELAS/AÇÃO.DB")));
    }
};

REMETIX_TEST(BackupFileTest)
#include "BackupFileTest.moc"
