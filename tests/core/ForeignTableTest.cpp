/*
 * Tests table files that hold more than their table, or that are links. The structure check
 * renames such a file aside with a timestamp, warns, reports it to the integrity check when that
 * is on, and recreates the table empty. It does this without touching a link's target. A restore
 * uses RestoredFile::refusal, which accepts the table itself, older or keyless layouts and
 * set-aside files. It brings older layouts up to the dictionary's structure with their rows kept,
 * and refuses anything else while leaving its bytes unchanged. dictionaryFolder picks which
 * dictionary governs a restore. Each test builds its own installation.
 */
#include "core/DataDictionary.h"
#include "core/DataDictionaryRestore.h"
#include "core/GlobalStructure.h"
#include "core/IntegrityChecker.h"
#include "core/Session.h"
#include "core/StructureBuilder.h"
#include "storage/SortKey.h"
#include "storage/StorageEngine.h"
#include "storage/SqlConnection.h"
#include "storage/Table.h"
#include "storage/TableFile.h"
#include "testsupport/FixedClock.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"

#include "OlderFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// A trigger that later emptied the client register on a one-row import.
const char *const emptyingTrigger =
    "CREATE TRIGGER limpa AFTER INSERT ON %1 BEGIN DELETE FROM %1 WHERE rowid <> new.rowid; END";

// Returns an empty array when the file cannot be opened.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Table files that are not their table: met at start and by the check
// (set aside, reported, made anew), and coming out of a backup (refused).
class ForeignTableTest : public QObject
{
    Q_OBJECT
private slots:
    // Each test sets Session values for its own installation, so they are cleared afterwards.
    void cleanup() { Session::reset(); }

    // The file's record says it is verified at the current version; before,
    // nothing looked at the file and the trigger stayed in use.
    void startAndCheckSetAsideAFileThatIsNotItsTable_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("checking");
        QTest::addColumn<QString>("reason");
        QTest::newRow("trigger") << QString::fromLatin1(emptyingTrigger).arg("TbJur") << 0 << "contém também o gatilho limpa";
        QTest::newRow("trigger, check") << QString::fromLatin1(emptyingTrigger).arg("TbJur") << 1 << "contém também o gatilho limpa";
        QTest::newRow("view") << "CREATE VIEW v AS SELECT 1" << 0 << QString::fromUtf8("contém também a visão v");
        QTest::newRow("another table, check") << "CREATE TABLE Evil (x INTEGER)" << 1 << "contém também a tabela Evil";
        QTest::newRow("link") << QString() << 0 << QString::fromUtf8("é um atalho para outro arquivo");
    }
    void startAndCheckSetAsideAFileThatIsNotItsTable()
    {
        QFETCH(QString, sql);
        QFETCH(int, checking);
        QFETCH(QString, reason);
        REMETIX_FILES_ONLY("a trigger, view or link inside a table file");
        ScriptedMessages messages;
        // The fixed time 2025-03-04 05:06:07 gives the set-aside name
        // "TbJur.estranho-20250304-050607.db" checked below.
        FixedClock clock(QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7)));
        TempInstallation inst;
        Session::values().ExeDir = inst.exeDir();
        Session::values().ProgramDir = inst.dataRoot();
        QDir().mkpath(inst.exeDir());
        QVERIFY(inst.initData());
        DataDictionary dictionary;
        GlobalStructure structure(dictionary, inst.dataRoot());
        QVERIFY(structure.openDictionary() && structure.openVerifiedStructures());
        const QString tabelas = inst.tabelasDir();
        const QString path = TableFile::path(tabelas, QStringLiteral("TbJur"));
        // The first check creates TbJur in its correct form before it is tampered with.
        QVERIFY(dictionary.checkStructure(QStringLiteral("TbJur"), QStringLiteral("TbJur"), tabelas, inst.dataRoot()));
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath(QStringLiteral("TbJur.db"));
        // An empty sql selects the link case: the real file moves to a temporary folder and a
        // symbolic link takes its place.
        if (sql.isEmpty()) {
            QVERIFY(QFile::rename(path, outside));
            QVERIFY(QFile::link(outside, path));
        } else {
            SqlConnection(path).exec(sql);
        }
        // The target's bytes are kept so the test can show that setting the link aside leaves what
        // it points to unchanged.
        const QByteArray outsideBefore = bytesOf(outside);

        // When checking is 1, the check's report lines are captured through the Redirect and must
        // name the file and the reason.
        Session::values().IntegrityCheckMode = checking;
        QStringList checked;
        const IntegrityChecker::Redirect sink([&](const QString &line) { checked << line; });
        // The check still succeeds: the foreign file is replaced rather than failing the start.
        QVERIFY(dictionary.checkStructure(QStringLiteral("TbJur"), QStringLiteral("TbJur"), tabelas, inst.dataRoot()));

        const QString aside = tabelas + QStringLiteral("TbJur.estranho-20250304-050607.db");
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().first().icon, MsgIcon::Warning);
        QCOMPARE(messages.lastText(), QString::fromUtf8("O arquivo %1 %2.\r\nEle foi guardado como %3 e a tabela será criada vazia.")
                                          .arg(path, reason, aside));
        if (checking)
            QVERIFY2(checked.join('\n').contains(path + QStringLiteral(": o arquivo ") + reason), qPrintable(checked.join('\n')));
        // In the link case the set-aside file is the link itself.
        QVERIFY(QFileInfo(aside).isSymLink() == sql.isEmpty());
        QCOMPARE(TableFile::foreignContent(path), QStringList());
        QCOMPARE(bytesOf(outside), outsideBefore);
        // Verified again: left alone from now on.
        messages.clear();
        // The new file was recorded as verified, so a further check shows nothing.
        QVERIFY(dictionary.checkStructure(QStringLiteral("TbJur"), QStringLiteral("TbJur"), tabelas, inst.dataRoot()));
        QVERIFY(messages.shown().isEmpty());
    }

    // What a restore accepts. An older dictionary's file (fewer columns) is
    // brought to the dictionary's structure with its records, as the
    // structure check would; anything else that is not the table is refused.
    void restoredTableFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("refusal"); // start of the message; empty: accepted
        QTest::newRow("the table") << "same" << QString();
        QTest::newRow("older dictionary, fewer columns") << "older" << QString();
        QTest::newRow("from before the sort keys") << "keyless" << QString();
        QTest::newRow("set-aside file") << "aside" << QString();
        QTest::newRow("only a table Evil") << "evil" << QString::fromUtf8("Arquivo do backup não é a tabela TbCli");
        QTest::newRow("trigger") << "trigger" << QString::fromUtf8("Arquivo do backup não é a tabela TbCli");
        QTest::newRow("column the dictionary lacks") << "extra" << QString::fromUtf8("Arquivo do backup não é a tabela TbCli");
        QTest::newRow("symbolic link") << "symlink" << QString::fromUtf8("Arquivo do backup é um atalho");
        QTest::newRow("hard link") << "hardlink" << QString::fromUtf8("Arquivo do backup é um atalho");
    }
    void restoredTableFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, refusal);
        TempInstallation inst;
        Session::values().ExeDir = inst.exeDir();
        Session::values().ProgramDir = inst.dataRoot();
        QVERIFY(inst.initData());
        const TableDef full = StructureBuilder::definition(QStringLiteral("TbCli"), inst.dataRoot());
        QTemporaryDir work;
        const QString dir = work.path();
        // A restore's work folder keeps table files on either engine.
        StorageEngine::mountFiles(dir);
        // The deleter unmounts the work folder whenever the test leaves, including an early return
        // from a failed QVERIFY.
        const std::unique_ptr<const QString, void (*)(const QString *)> unmount(&dir, [](const QString *root) { StorageEngine::unmount(*root); });
        TableDef def = full;
        def.name = QStringLiteral("TbCli");
        if (kind == QLatin1String("older")) {
            // The "older" file keeps the first six fields and no indexes.
            def.fields = def.fields.mid(0, 6);
            def.indexes.clear();
        }
        if (kind == QLatin1String("extra"))
            def.fields.append({QStringLiteral("evil_cli"), FieldKind::Text, 10});
        TableFile::create(dir, QStringLiteral("TbCli"), def);
        QString copy = TableFile::path(dir, QStringLiteral("TbCli"));
        {
            SqlConnection db(copy);
            // One row with 7 in the first field, which must survive an accepted restore.
            db.exec(QStringLiteral("INSERT INTO TbCli (%1) VALUES (7)").arg(def.fields.first().name));
            if (kind == QLatin1String("trigger"))
                db.exec(QString::fromLatin1(emptyingTrigger).arg("TbCli"));
            if (kind == QLatin1String("evil")) {
                // The "evil" file keeps only an unrelated table.
                db.exec(QStringLiteral("DROP TABLE TbCli"));
                db.exec(QStringLiteral("CREATE TABLE Evil (x INTEGER)"));
            }
        }
        if (kind == QLatin1String("aside")) {
            // A name in the set-aside pattern is accepted and left byte for byte as it was.
            const QString aside = dir + QStringLiteral("/TbCli.estranho-20250101-000000.db");
            QVERIFY(QFile::rename(copy, aside));
            copy = aside;
        }
        if (kind == QLatin1String("symlink") || kind == QLatin1String("hardlink")) {
            QVERIFY(QDir().mkdir(dir + QStringLiteral("/x")));
            const QString linked = dir + QStringLiteral("/x/TbCli.db");
            if (kind == QLatin1String("symlink"))
                QVERIFY(QFile::link(copy, linked));
            else
                QCOMPARE(::link(QFile::encodeName(copy).constData(), QFile::encodeName(linked).constData()), 0);
            copy = linked;
        }
        if (kind == QLatin1String("keyless"))
            stripSortKeys(copy);
        const QByteArray before = bytesOf(copy);

        // An empty answer means accepted. A refusal must start with the expected text and name the
        // file by the path given here.
        const QString why = RestoredFile::refusal(copy, QStringLiteral("001/TbCli.db"), inst.tabelasDir());
        if (!refusal.isEmpty()) {
            QVERIFY2(why.startsWith(refusal) && why.contains(QStringLiteral("001/TbCli.db")), qPrintable(why));
            // A refused file is left exactly as it was.
            QCOMPARE(bytesOf(copy), before);
            return;
        }
        QVERIFY2(why.isEmpty(), qPrintable(why));
        if (kind == QLatin1String("aside")) {
            QCOMPARE(bytesOf(copy), before);
            return;
        }
        // Every accepted file except the set-aside one ends with the full structure's field and
        // index counts, its sort keys and its row. Only the unchanged table keeps identical bytes.
        const TableDef now = TableFile::readDefinition(copy);
        QCOMPARE(now.fields.size(), full.fields.size());
        QCOMPARE(now.indexes.size(), full.indexes.size());
        QCOMPARE(now.sortKeys, SortKey::keyedFields(full));
        QCOMPARE(SqlConnection(copy).scalar(QStringLiteral("SELECT %1 FROM TbCli").arg(full.fields.first().name)).toInt(), 7);
        if (kind == QLatin1String("same"))
            QCOMPARE(bytesOf(copy), before);
    }

    // The dictionary a restore brings rules its files; else the installed one.
    void restoredDictionaryRulesItsFiles()
    {
        QTemporaryDir work;
        QTemporaryDir installed;
        // A restore's work folder keeps table files on either engine.
        const QString dir = work.path();
        StorageEngine::mountFiles(dir);
        const std::unique_ptr<const QString, void (*)(const QString *)> unmount(&dir, [](const QString *root) { StorageEngine::unmount(*root); });
        // With no tbstrd.DB in the work folder, the installed folder's dictionary rules. Creating
        // that file, even empty, makes the work folder's dictionary rule instead.
        QCOMPARE(RestoredFile::dictionaryFolder(work.path(), installed.path()), installed.path());
        QFile(work.filePath(QStringLiteral("tbstrd.DB"))).open(QIODevice::WriteOnly);
        QCOMPARE(RestoredFile::dictionaryFolder(work.path(), installed.path()), work.path());
    }
};

REMETIX_TEST(ForeignTableTest)
#include "ForeignTableTest.moc"
