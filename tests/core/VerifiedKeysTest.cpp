// TbVerEstru names each file by its path from the data root, so the same
// installation reached through another path (a share mounted elsewhere, a
// data root moved) is not restructured under the computers writing to it.
#include "core/DataDictionary.h"
#include "core/GlobalStructure.h"
#include "core/Session.h"
#include "pgstorage/PgEngine.h"
#include "storage/StorageEngine.h"
#include "storage/Table.h"
#include "storage/TableFile.h"
#include "testsupport/RecordedProgress.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Modification times of every table file below dir, by path from dir.
QMap<QString, QDateTime> stamps(const QString &dir)
{
    // Recursive scan for *.db files. Keys are relative to dir, so two scans of the same tables can
    // be compared map to map.
    QMap<QString, QDateTime> map;
    QDirIterator it(dir, {QStringLiteral("*.db")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        map.insert(QDir(dir).relativeFilePath(file.absoluteFilePath()), file.lastModified());
    }
    return map;
}

// Reads every tab_est value of TbVerEstru in tabelas and sorts them, so comparisons do not depend
// on the cursor's order.
QStringList storedKeys(const QString &tabelas)
{
    Table ver;
    ver.setDirectory(tabelas);
    ver.setTableName(QStringLiteral("TbVerEstru"));
    ver.open();
    QStringList keys;
    for (ver.first(); !ver.eof(); ver.next())
        keys << ver.asString(QStringLiteral("tab_est"));
    keys.sort();
    return keys;
}

// Rewrites every stored key of TbVerEstru in place through change.
void rewriteKeys(const QString &tabelas, const std::function<QString(const QString &)> &change)
{
    Table ver;
    ver.setDirectory(tabelas);
    ver.setTableName(QStringLiteral("TbVerEstru"));
    ver.open();
    // Each by its key: a changed key moves its record in the cursor's order.
    for (const QString &key : storedKeys(tabelas)) {
        // The key list is taken once, before any edit, and each key is found again by locate. A
        // key not found records a test failure and stops the rewriting.
        QVERIFY(ver.locate(QStringLiteral("tab_est"), {key}));
        ver.edit();
        ver.setValue(QStringLiteral("tab_est"), change(key));
        ver.post();
    }
}

// A key as the program wrote it before keys were relative: the full path of
// the file on the computer that checked it, in upper case.
QString oldForm(const QString &key, const QString &root, QChar separator)
{
    QString path = key;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    path = path.mid(path.lastIndexOf(QStringLiteral("TABELAS/")));
    path.replace(QLatin1Char('/'), separator);
    return root + path;
}

// One program run against programDir: the global tables and company 001.
struct Run
{
    // structure is built over this dictionary. Being declared first, the dictionary is destroyed
    // after structure.
    DataDictionary dictionary;
    std::unique_ptr<GlobalStructure> structure;
    // Collects the progress texts reported while this Run's checks work. changes() filters them.
    RecordedProgress progress;

    explicit Run(const QString &programDir)
    {
        // ProgramDir is set before the structure is built, because verifiedKey makes keys relative
        // to it, as keyIsThePathFromTheDataRoot shows.
        Session::values().ProgramDir = programDir;
        structure = std::make_unique<GlobalStructure>(dictionary, programDir);
    }
    bool all()
    {
        // Company 001's tables live in the 001 subfolder of tabelasDir. The && means the company
        // check runs only when runGlobal succeeded.
        const QString company = structure->tabelasDir() + QStringLiteral("001/");
        return structure->runGlobal() && structure->checkCompanyTables(company, company);
    }
    // Texts of a structure that was made or changed.
    QStringList changes() const
    {
        QStringList list;
        // Only texts starting with Verificando or Criando count. A run that finds every structure
        // current returns an empty list.
        for (const QString &text : progress.texts)
            if (text.startsWith(QStringLiteral("Verificando")) || text.startsWith(QStringLiteral("Criando")))
                list << text;
        return list;
    }
};

// A new installation with company 001's tables, checked through its own path.
bool prepare(const TempInstallation &inst)
{
    // Session is reset and ExeDir set first so an earlier test's paths are not used. The first Run
    // through the data root then records every verified key in its relative form.
    Session::reset();
    Session::values().ExeDir = inst.exeDir();
    if (!inst.initData())
        return false;
    Run first(inst.dataRoot());
    return first.all();
}

} // namespace

class VerifiedKeysTest : public QObject
{
    Q_OBJECT
private slots:
    // Tests set ProgramDir and ExeDir in the global Session. Resetting after each one keeps them
    // from carrying over.
    void cleanup() { Session::reset(); }

    void keyIsThePathFromTheDataRoot_data()
    {
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("key");
        // /srv/dados/ is the data root for every row. Paths under it give TABELAS plus
        // backslash-separated upper-case parts, and the table name gains .DB. A missing trailing
        // separator is tolerated.
        QTest::newRow("global") << "/srv/dados/Tabelas/" << "TbEmp" << "TABELAS\\TBEMP.DB";
        QTest::newRow("company") << "/srv/dados/Tabelas/001/" << "TbCli" << "TABELAS\\001\\TBCLI.DB";
        QTest::newRow("no separator, copy") << "/srv/dados/tabelas/001" << "TbCli_X" << "TABELAS\\001\\TBCLI_X.DB";
        // Outside the root, including /srv/dados2 which only shares the root's prefix, the key is
        // the full path in upper case.
        QTest::newRow("outside the root") << "/srv/outros/Tabelas/" << "TbEmp" << "/SRV/OUTROS/TABELAS/TBEMP.DB";
        QTest::newRow("sibling named like the root") << "/srv/dados2/Tabelas/" << "TbEmp"
                                                     << "/SRV/DADOS2/TABELAS/TBEMP.DB";
    }
    void keyIsThePathFromTheDataRoot()
    {
        QFETCH(QString, directory);
        QFETCH(QString, file);
        QFETCH(QString, key);
        Session::values().ProgramDir = QStringLiteral("/srv/dados/");
        QCOMPARE(DataDictionary::verifiedKey(directory, file), key);
    }

    void sameInstallationThroughAnotherPathIsLeftAlone_data()
    {
        QTest::addColumn<bool>("moved");
        QTest::newRow("share mounted elsewhere") << false;
        QTest::newRow("data root moved") << true;
    }
    void sameInstallationThroughAnotherPathIsLeftAlone()
    {
        QFETCH(bool, moved);
        ScriptedMessages messages;
        TempInstallation inst;
        QVERIFY(prepare(inst));
        // dataRoot ends with a separator. chopped(1) drops it so the folder itself can be renamed
        // or linked.
        const QString before = inst.dataRoot().chopped(1);
        // other sits beside the data root: its new name when moved, or a link to it standing for a
        // share mounted elsewhere.
        const QString other = inst.root() + (moved ? QStringLiteral("movido") : QStringLiteral("atalho"));
        // A server installation makes no folder of its own: one to move.
        QVERIFY(QDir().mkpath(before));
        QVERIFY(moved ? QDir().rename(before, other) : QFile::link(before, other));
        // A server installation's tables stay where they are: its
        // configuration names the same server for the folder's new path.
        if (TestEngine::server())
            PgEngine::mount(other, inst.serverAddress());
        // The scope guard removes the server mapping on every way out, including a failed QVERIFY
        // returning early.
        const auto unmount = qScopeGuard([&] {
            if (TestEngine::server())
                StorageEngine::unmount(other);
        });
        const QString tabelas = other + QStringLiteral("/Tabelas/");
        // Stamps and keys are taken through the new path before the second run. Any rewritten file
        // or re-keyed record afterwards shows as a difference.
        const auto files = stamps(tabelas);
        const QStringList keys = storedKeys(tabelas);

        // The second run reaches the tables through another absolute path. With relative keys,
        // every file is found already verified: nothing is reported, rewritten or re-keyed, and no
        // dialog appears.
        Run second(other + QLatin1Char('/'));
        QVERIFY2(second.all(), qPrintable(messages.texts().join(QLatin1Char('\n'))));
        QCOMPARE(second.changes(), QStringList());
        QCOMPARE(stamps(tabelas), files);
        QCOMPARE(storedKeys(tabelas), keys);
        QVERIFY(messages.shown().isEmpty());
    }

    void olderFullPathKeysCountAsTheFilesRecords_data()
    {
        QTest::addColumn<QString>("oldRoot");
        QTest::addColumn<QChar>("separator");
        // Two older full-path forms: a drive-letter root with backslashes, and a mount point with
        // slashes.
        QTest::newRow("mapped drive") << "F:\\REDE\\DADOS\\" << QChar(u'\\');
        QTest::newRow("mount point") << "/MNT/ANTIGO/DADOS/" << QChar(u'/');
    }
    void olderFullPathKeysCountAsTheFilesRecords()
    {
        QFETCH(QString, oldRoot);
        QFETCH(QChar, separator);
        ScriptedMessages messages;
        TempInstallation inst;
        QVERIFY(prepare(inst));
        const QString tabelas = inst.tabelasDir();
        // Every record is turned into its older full-path form, as another computer would have
        // left it.
        rewriteKeys(tabelas, [&](const QString &key) { return oldForm(key, oldRoot, separator); });
        const QStringList oldKeys = storedKeys(tabelas);
        const auto files = stamps(tabelas);

        {
            // At the same dictionary version, the old-form records must be accepted as they are:
            // no changes, no file rewritten, keys left in the old form.
            Run again(inst.dataRoot());
            QVERIFY(again.all());
            QCOMPARE(again.changes(), QStringList());
            QCOMPARE(stamps(tabelas), files);
            QCOMPARE(storedKeys(tabelas), oldKeys);
        }

        // A newer dictionary: the record is rewritten under its new key, not doubled.
        Run raised(inst.dataRoot());
        // The dictionary and verified structures are opened by hand so checkStructure can run on
        // one table after the version is raised.
        QVERIFY(raised.structure->openDictionary() && raised.structure->openVerifiedStructures());
        // One version up makes TbEmp's record out of date and forces its structure check.
        raised.dictionary.setVersion(raised.dictionary.version() + 1);
        QVERIFY(raised.dictionary.checkStructure(QStringLiteral("TbEmp"), QStringLiteral("TbEmp"), tabelas,
                                                 inst.dataRoot()));
        QCOMPARE(raised.changes(), QStringList{QStringLiteral("Verificando estrutura de Cadastro de empresas")});
        QStringList expected = oldKeys;
        // Expected: the old key set with TbEmp's old-form key swapped for its relative key. The
        // record was re-keyed, not added alongside.
        expected.removeOne(oldRoot + QStringLiteral("TABELAS") + separator + QStringLiteral("TBEMP.DB"));
        expected << QStringLiteral("TABELAS\\TBEMP.DB");
        expected.sort();
        QCOMPARE(storedKeys(tabelas), expected);
        // With progress cleared, a second check must find the re-keyed record current and report
        // nothing.
        raised.progress.texts.clear();
        QVERIFY(raised.dictionary.checkStructure(QStringLiteral("TbEmp"), QStringLiteral("TbEmp"), tabelas,
                                                 inst.dataRoot()));
        QCOMPARE(raised.changes(), QStringList());
    }

    // The record under its older key is still the lock that keeps two
    // computers from restructuring one file at once.
    void olderKeyHeldByAnotherComputerIsWaitedFor()
    {
        ScriptedMessages messages;
        TempInstallation inst;
        QVERIFY(prepare(inst));
        const QString tabelas = inst.tabelasDir();
        // An arbitrary older root. Keys are rewritten with backslashes, as a drive-letter root
        // would have them.
        const QString oldRoot = QStringLiteral("G:\\DADOS\\");
        rewriteKeys(tabelas, [&](const QString &key) { return oldForm(key, oldRoot, QLatin1Char('\\')); });

        QProcess other;
        // core_peer hold locks the TbVerEstru record whose tab_est is TbEmp's old-form key. It
        // prints held once it has the lock and keeps it until its input is closed.
        other.start(binaryPath(QStringLiteral("core_peer")),
                    {QStringLiteral("hold"), tabelas, QStringLiteral("TbVerEstru"), QStringLiteral("tab_est"),
                     oldRoot + QStringLiteral("TABELAS\\TBEMP.DB")});
        QVERIFY(other.waitForReadyRead(10000));
        QCOMPARE(other.readLine().trimmed(), QByteArray("held"));

        Run raised(inst.dataRoot());
        QVERIFY(raised.structure->openDictionary() && raised.structure->openVerifiedStructures());
        raised.dictionary.setVersion(raised.dictionary.version() + 1);
        const auto files = stamps(tabelas);
        // Answering Cancel to the wait prompt makes checkStructure give up and return false.
        messages.answer(MsgAnswer::Cancel);
        QVERIFY(!raised.dictionary.checkStructure(QStringLiteral("TbEmp"), QStringLiteral("TbEmp"), tabelas,
                                                  inst.dataRoot()));
        // Exactly one prompt about another operator shows the old-key record was found and treated
        // as locked. The unchanged stamps show the file was not touched.
        QCOMPARE(messages.shown().size(), 1);
        QVERIFY(messages.lastText().startsWith(QString::fromUtf8("Tabela TbEmp está sendo verificada por outro operador.")));
        QCOMPARE(raised.changes(), QStringList());
        QCOMPARE(stamps(tabelas), files);
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(10000));
    }

    // While this computer waited, the record went (its company was deleted):
    // the record is made again, never another file's record taken over.
    void recordGoneWhileWaitingIsMadeAgain()
    {
        ScriptedMessages messages;
        TempInstallation inst;
        QVERIFY(prepare(inst));
        const QString tabelas = inst.tabelasDir();
        // The record keeps its relative key, computed by verifiedKey as the check itself computes
        // it.
        const QString key = DataDictionary::verifiedKey(tabelas, QStringLiteral("TbEmp"));
        QProcess other;
        other.start(binaryPath(QStringLiteral("core_peer")),
                    {QStringLiteral("hold"), tabelas, QStringLiteral("TbVerEstru"), QStringLiteral("tab_est"), key});
        QVERIFY(other.waitForReadyRead(10000));
        QCOMPARE(other.readLine().trimmed(), QByteArray("held"));

        Run raised(inst.dataRoot());
        QVERIFY(raised.structure->openDictionary() && raised.structure->openVerifiedStructures());
        raised.dictionary.setVersion(raised.dictionary.version() + 1);
        const QStringList keys = storedKeys(tabelas);
        // Yes means wait and try again. onAsk runs when the prompt is shown: it releases the
        // peer's lock, then deletes the record, as deleting its company would.
        messages.answer(MsgAnswer::Yes);
        messages.onAsk = [&](const MessageRequest &) {
            other.closeWriteChannel();
            other.waitForFinished(10000);
            Table ver;
            ver.setDirectory(tabelas);
            ver.setTableName(QStringLiteral("TbVerEstru"));
            ver.open();
            if (ver.locate(QStringLiteral("tab_est"), {key}))
                ver.remove();
        };
        QVERIFY(raised.dictionary.checkStructure(QStringLiteral("TbEmp"), QStringLiteral("TbEmp"), tabelas,
                                                 inst.dataRoot()));
        QCOMPARE(messages.shown().size(), 1);
        // Keys equal to those taken before the deletion show the record was made again under the
        // same key. No other record took its place. One prompt and one reported check confirm a
        // single retry.
        QCOMPARE(storedKeys(tabelas), keys);
        QCOMPARE(raised.changes(), QStringList{QStringLiteral("Verificando estrutura de Cadastro de empresas")});
    }

    void damagedTableIsReportedAsDamaged()
    {
        // The test overwrites a table file directly, so it is limited to file storage.
        REMETIX_FILES_ONLY("a table file overwritten in the middle");
        ScriptedMessages messages;
        TempInstallation inst;
        QVERIFY(prepare(inst));
        const QString tabelas = inst.tabelasDir();
        {
            Table companies;
            companies.setDirectory(tabelas);
            companies.setTableName(QStringLiteral("TbEmp"));
            companies.open();
            // Rows are added so the file holds records for the overwritten middle to fall on.
            for (int code = 1; code <= 300; ++code) {
                companies.append();
                companies.setValue(QStringLiteral("cod_emp"), code);
                companies.setValue(QStringLiteral("nom_emp"), QStringLiteral("EMPRESA %1 ").arg(code).repeated(3));
                companies.setValue(QStringLiteral("end_emp"), QStringLiteral("RUA %1").arg(code));
                companies.post();
            }
        }
        // The middle of the file overwritten, as a failing disk or a torn copy leaves it.
        QFile file(TableFile::path(tabelas, QStringLiteral("TbEmp")));
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        // From one third of its size on, a third of the file is filled with one repeated byte,
        // leaving its start and end as they were.
        QVERIFY(file.seek(size / 3));
        file.write(QByteArray(int(size / 3), '\x5a'));
        file.close();
        {
            // A newer dictionary without one of the columns: the file must be rewritten.
            Table rows;
            rows.setDirectory(tabelas);
            rows.setTableName(QStringLiteral("TbStrD"));
            rows.open();
            // TbStrD rows are found by table, type C and column name. Removing end_emp's row is
            // what drops the column.
            QVERIFY(rows.locate(QStringLiteral("Tab_Str;Tip_Str;Cam_Str"),
                                {QStringLiteral("TBEMP"), QStringLiteral("C"), QStringLiteral("end_emp")}));
            rows.remove();
        }

        Run raised(inst.dataRoot());
        QVERIFY(raised.structure->openDictionary() && raised.structure->openVerifiedStructures());
        raised.dictionary.setVersion(raised.dictionary.version() + 1);
        // The rebuild meets the damaged data: the check fails with one error dialog naming the
        // table's description and path, mentioning LIBERAR, and ending with the notice that the
        // application will close.
        QVERIFY(!raised.dictionary.checkStructure(QStringLiteral("TbEmp"), QStringLiteral("TbEmp"), tabelas,
                                                  inst.dataRoot()));
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown()[0].icon, MsgIcon::Error);
        const QString text = messages.lastText();
        QVERIFY2(text.startsWith(QStringLiteral("Tabela Cadastro de empresas danificada.\r\nCaminho: ") + tabelas),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("LIBERAR")));
        QVERIFY(text.endsWith(QString::fromUtf8("A aplicação será terminada.")));
    }
};

REMETIX_TEST(VerifiedKeysTest)
#include "VerifiedKeysTest.moc"
