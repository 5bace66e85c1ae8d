/*
 * Tests that the dictionary's structure check brings the table files of a temporary installation
 * in line with the dictionary. It should create missing files, verify files that have no version
 * record, and restructure stale files while keeping their rows; files already at the current
 * version must be left untouched. Each test builds a Fixture, which resets the Session, seeds the
 * installation and opens the dictionary and verified structures before any check runs. Results are
 * read back from TbVerEstru records, RecordedProgress texts, ScriptedMessages answers, file
 * modification times and on-disk definitions. Helpers reach the storage directly, through SQLite
 * or a PostgreSQL server depending on TestEngine::server().
 */
#include "core/DataDictionary.h"
#include "core/DictionaryText.h"
#include "core/GlobalStructure.h"
#include "core/IntegrityChecker.h"
#include "core/Session.h"
#include "core/SqlErrorLog.h"
#include "pgstorage/PgConnection.h"
#include "storage/Table.h"
#include "storage/TableFile.h"
#include "testsupport/RecordedProgress.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"
#include "testsupport/TestTables.h"

#include "OlderFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <memory>

#include <sqlite3.h>

namespace {

// Builds one comparable "name:kind:size" entry per field, so two definitions can be compared with
// case and non-text sizes ignored; a text field FON_EMP of size 20 becomes "fon_emp:text:20",
// while any non-text field gets size 0.
QStringList names(const QList<FieldDef> &fields)
{
    QStringList list;
    for (const FieldDef &f : fields)
        list << f.name.toLower() + QLatin1Char(':') + FieldKinds::word(f.kind) + QLatin1Char(':') + QString::number(f.kind == FieldKind::Text ? f.size : 0);
    return list;
}

// The columns an index of a table of the installation's Tabelas is made on,
// as the engine keeps it (the row identity the server adds left out).
QStringList indexColumns(const QString &dataRoot, const QString &table, const QString &index)
{
    QStringList stored;
    // Server branch: the engine names the index "<table lower-cased>#<index>" in schema tabelas.
    // k.ord <= indnkeyatts keeps only key columns, the rowid column is filtered out, and the ORDER
    // BY keeps the columns in index order.
    if (TestEngine::server()) {
        PgConnection server(TestEngine::installationAddress(dataRoot));
        const PgResult columns = server.exec(
            QStringLiteral("SELECT a.attname FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid "
                           "JOIN pg_namespace n ON n.oid = c.relnamespace "
                           "CROSS JOIN LATERAL unnest(i.indkey::int2[]) WITH ORDINALITY k(attnum, ord) "
                           "JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum "
                           "WHERE n.nspname = 'tabelas' AND c.relname = $1 AND k.ord <= i.indnkeyatts AND a.attname <> 'rowid' "
                           "ORDER BY k.ord"),
            {table.toLower() + QLatin1Char('#') + index});
        for (int row = 0; row < columns.rows(); ++row)
            stored << columns.value(row, 0).toString();
        return stored;
    }
    // File branch: each table is its own SQLite file under the data root's Tabelas folder; if it
    // cannot be opened the result is an empty list, which fails any comparison against expected
    // columns.
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(TableFile::path(dataRoot + QStringLiteral("Tabelas"), table)).constData(), &db) != SQLITE_OK)
        return {};
    sqlite3_stmt *columns = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM pragma_index_info(?)", -1, &columns, nullptr);
    const QByteArray name = index.toUtf8();
    sqlite3_bind_text(columns, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(columns) == SQLITE_ROW)
        stored << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(columns, 0)));
    // The statement is finalized before the connection is closed, so sqlite3_close does not find
    // it still open.
    sqlite3_finalize(columns);
    sqlite3_close(db);
    return stored;
}

// One started program: an installation with its dictionary open.
struct Fixture
{
    // Owns the temporary installation; the data root and Tabelas folder of every check come from
    // here.
    TempInstallation inst;
    DataDictionary dictionary;
    // Created only in start(), after initData, because it is built from the dictionary and the
    // data root. It is declared after dictionary, so it is destroyed before the dictionary it was
    // given.
    std::unique_ptr<GlobalStructure> structure;

    // Order matters here: the Session is cleared and pointed at this installation before initData
    // and before GlobalStructure reads it. The method returns false at the first step that fails.
    bool start()
    {
        Session::reset();
        Session::values().ExeDir = inst.exeDir();
        Session::values().ProgramDir = inst.dataRoot();
        if (!inst.initData())
            return false;
        structure = std::make_unique<GlobalStructure>(dictionary, inst.dataRoot());
        // The && short-circuit opens the verified structures only when the dictionary opened.
        return structure->openDictionary() && structure->openVerifiedStructures();
    }
    QString tabelas() const { return inst.tabelasDir(); }
    // Runs one table's structure check; the same name is passed as both of the first two
    // arguments.
    bool check(const QString &name) { return dictionary.checkStructure(name, name, tabelas(), inst.dataRoot()); }
    QString key(const QString &file) const { return DataDictionary::verifiedKey(tabelas(), file); }
    // ver_est of the file's record, -1 without one.
    int recorded(const QString &file)
    {
        // Refreshed first so records written by a check, or by another process, are seen.
        dictionary.TbVerEstru.refresh();
        // Records are keyed on tab_est by the verified key of the Tabelas folder and file name.
        if (!dictionary.TbVerEstru.locate(QStringLiteral("tab_est"), {key(file)}))
            return -1;
        return int(dictionary.TbVerEstru.asInt(QStringLiteral("ver_est")));
    }
    void forget(const QString &file)
    {
        // The remove relies on the cursor that recorded() left on the located record; with no
        // record nothing is removed.
        if (recorded(file) >= 0)
            dictionary.TbVerEstru.remove();
    }
    // A dictionary with one more column for TBEMP and one column fewer.
    void reshapeCompanies(const QString &dropped)
    {
        Table rows;
        rows.setDirectory(tabelas());
        rows.setTableName(QStringLiteral("TbStrD"));
        rows.open();
        // A failed locate ends the helper here, before any row is removed or added.
        QVERIFY(rows.locate(QStringLiteral("Tab_Str;Tip_Str;Cam_Str"), {QStringLiteral("TBEMP"), QStringLiteral("C"), dropped}));
        rows.remove();
        rows.append();
        rows.setValue(QStringLiteral("Tab_Str"), QStringLiteral("TBEMP"));
        rows.setValue(QStringLiteral("Tip_Str"), QStringLiteral("C"));
        rows.setValue(QStringLiteral("ord_str"), 999);
        rows.setValue(QStringLiteral("Cam_Str"), QStringLiteral("ref_emp"));
        rows.setValue(QStringLiteral("Des_Str"), QStringLiteral("Observação"));
        rows.setValue(QStringLiteral("Tip_Cam"), QStringLiteral("text"));
        rows.setValue(QStringLiteral("Tam_Cam"), 20);
        rows.post();
    }
};

} // namespace

class StructureCheckTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs after each test, so settings such as OperatorName, LiberarSwitch and IntegrityCheckMode
    // do not carry into the next one.
    void cleanup() { Session::reset(); }

    // Every table file must carry the fields dictionary.txt gives it. Each global table must also
    // be recorded at the dictionary's version, and a freshly started installation shows no
    // message.
    void newInstallationHoldsEveryGlobalTableAsTheDictionarySaysIt()
    {
        ScriptedMessages messages;
        Fixture f;
        QVERIFY(f.start());
        QVERIFY(messages.shown().isEmpty());
        const DictionaryText text = DictionaryText::load(QStringLiteral(":/data/dictionary.txt"));
        QCOMPARE(f.dictionary.version(), text.version);
        QStringList tables = GlobalStructure::globalTableList(f.tabelas());
        // The four dictionary tables are compared for shape too, but only the global tables (148)
        // are checked for a version record.
        tables << QStringLiteral("TbStr") << QStringLiteral("TbStrD") << QStringLiteral("TbMod") << QStringLiteral("TbVerEstru");
        for (const QString &table : tables) {
            const TableDef onDisk = TableFile::readDefinition(f.tabelas(), table);
            QCOMPARE(names(onDisk.fields), names(text.find(table)->definition.fields));
        }
        for (const QString &table : GlobalStructure::globalTableList(f.tabelas()))
            QVERIFY2(f.recorded(table) == text.version, qPrintable(table));

        // Spot-checks that the seeded rows arrived: the CAD_CLI module with RX_mod set, and the
        // country BRASIL.
        Table modules;
        modules.setDirectory(f.tabelas());
        modules.setTableName(QStringLiteral("TbMod"));
        modules.open();
        QVERIFY(modules.locate(QStringLiteral("cod_mod"), {QStringLiteral("CAD_CLI")}));
        QVERIFY(modules.asBool(QStringLiteral("RX_mod")));
        Table countries;
        countries.setDirectory(f.tabelas());
        countries.setTableName(QStringLiteral("TbGiaPai"));
        countries.open();
        QVERIFY(countries.locate(QStringLiteral("nom_pai"), {QStringLiteral("BRASIL")}));
    }

    // The record is forgotten before the file is removed, so the check sees a missing file rather
    // than a current one. It must create the file and record the dictionary's version.
    void missingFileIsCreatedAndRecorded()
    {
        ScriptedMessages messages;
        Fixture f;
        QVERIFY(f.start());
        f.forget(QStringLiteral("TbJur"));
        QVERIFY(TestTables::remove(f.tabelas(), QStringLiteral("TbJur")));
        RecordedProgress progress;
        QVERIFY(f.check(QStringLiteral("TbJur")));
        // Progress shows the creation text, then an empty text as the progress is cleared.
        QCOMPARE(progress.texts, (QStringList{QStringLiteral("Criando Tabela de juros"), QString()}));
        QVERIFY(TableFile::exists(f.tabelas(), QStringLiteral("TbJur")));
        QCOMPARE(f.recorded(QStringLiteral("TbJur")), f.dictionary.version());
    }

    // With a record at the current version, the check shows no progress and does not write the
    // file, which the unchanged modification time proves.
    void currentFileIsLeftAlone()
    {
        ScriptedMessages messages;
        Fixture f;
        QVERIFY(f.start());
        const QString path = TableFile::path(f.tabelas(), QStringLiteral("TbNiv"));
        const QDateTime before = QFileInfo(path).lastModified();
        RecordedProgress progress;
        QVERIFY(f.check(QStringLiteral("TbNiv")));
        QVERIFY(progress.texts.isEmpty());
        QCOMPARE(QFileInfo(path).lastModified(), before);
    }

    // The file stays but its record is gone: the check must only verify, showing a single progress
    // text, and then write the record.
    void fileWithoutRecordIsVerifiedAndRecorded()
    {
        ScriptedMessages messages;
        Fixture f;
        QVERIFY(f.start());
        f.forget(QStringLiteral("TbJur"));
        RecordedProgress progress;
        QVERIFY(f.check(QStringLiteral("TbJur")));
        QCOMPARE(progress.nonEmpty(), QStringList{QStringLiteral("Verificando estrutura de Tabela de juros")});
        QCOMPARE(f.recorded(QStringLiteral("TbJur")), f.dictionary.version());
    }

    // A row is written under the old shape. The dictionary then drops bai_emp, adds ref_emp and
    // goes up one version. The check must restructure once, keep the row, leave the new column
    // null and drop the old one; a second check must do nothing.
    void raisedVersionRestructuresOnceKeepingRecords()
    {
        ScriptedMessages messages;
        Fixture f;
        QVERIFY(f.start());
        {
            Table companies;
            companies.setDirectory(f.tabelas());
            companies.setTableName(QStringLiteral("TbEmp"));
            companies.open();
            companies.append();
            companies.setValue(QStringLiteral("cod_emp"), 5);
            companies.setValue(QStringLiteral("nom_emp"), QStringLiteral("EMPRESA CINCO"));
            companies.setValue(QStringLiteral("bai_emp"), QStringLiteral("CENTRO"));
            companies.post();
        }
        f.reshapeCompanies(QStringLiteral("bai_emp"));
        f.dictionary.setVersion(f.dictionary.version() + 1);

        RecordedProgress progress;
        // On failure, every message the check showed is printed to explain it.
        QVERIFY2(f.check(QStringLiteral("TbEmp")), qPrintable(messages.texts().join(QLatin1Char('\n'))));
        QCOMPARE(progress.nonEmpty(), QStringList{QStringLiteral("Verificando estrutura de Cadastro de empresas")});
        QCOMPARE(f.recorded(QStringLiteral("TbEmp")), f.dictionary.version());
        Table companies;
        companies.setDirectory(f.tabelas());
        companies.setTableName(QStringLiteral("TbEmp"));
        companies.open();
        QCOMPARE(companies.recordCount(), 1);
        QCOMPARE(companies.asString(QStringLiteral("nom_emp")), QStringLiteral("EMPRESA CINCO"));
        QVERIFY(companies.hasField(QStringLiteral("ref_emp")));
        QVERIFY(companies.isNull(QStringLiteral("ref_emp")));
        QVERIFY(!companies.hasField(QStringLiteral("bai_emp")));

        // Cleared so the second check can be proven to do no work.
        progress.texts.clear();
        QVERIFY(f.check(QStringLiteral("TbEmp")));
        QVERIFY(progress.texts.isEmpty());
    }

    // An installation made before the telephone columns were widened: its
    // dictionary tables and its TbEmp file at the older version, with a
    // company in it and a column of a sibling program. The next start brings
    // the dictionary up and reshapes the file: the rows and the sibling's
    // column stay, nothing is narrowed, and a mobile number fits whole.
    void olderInstallationTakesTheWiderTelephonesKeepingItsRows()
    {
        // Builds the older installation in three steps: narrow the stored sizes, reshape TBEMP,
        // and set every TbStr head back one version. It then rebuilds TbEmp under that older
        // dictionary and writes a company into it. Afterwards a fresh start over the same data
        // root has to bring everything up to shipped.
        ScriptedMessages messages;
        const QString mobile = QStringLiteral("(11) 98765-4321");
        int shipped = 0;
        // Points into old, which lives until the test ends, so the second start can reuse the same
        // installation.
        TempInstallation *inst = nullptr;
        Fixture old;
        {
            QVERIFY(old.start());
            inst = &old.inst;
            shipped = old.dictionary.version();
            Table rows;
            rows.setDirectory(old.tabelas());
            rows.setTableName(QStringLiteral("TbStrD"));
            rows.open();
            // The older sizes: both telephones at 12 characters and the name at 100.
            const QList<QPair<QString, int>> sizes{{QStringLiteral("fon_emp"), 12}, {QStringLiteral("fax_emp"), 12},
                                                   {QStringLiteral("nom_emp"), 100}};
            for (const auto &[field, size] : sizes) {
                QVERIFY(rows.locate(QStringLiteral("Tab_Str;Tip_Str;Cam_Str"), {QStringLiteral("TBEMP"), QStringLiteral("C"), field}));
                rows.edit();
                rows.setValue(QStringLiteral("Tam_Cam"), size);
                rows.post();
            }
            // After this the older dictionary has ref_emp and lacks bai_emp. The shipped
            // dictionary has bai_emp, so ref_emp plays the sibling program's column that must
            // survive.
            old.reshapeCompanies(QStringLiteral("bai_emp"));
            // Before orders of codes were marked, the CNPJ was ordered as a name.
            QVERIFY(rows.locate(QStringLiteral("Tab_Str;Tip_Str;Cam_Str"), {QStringLiteral("TBEMP"), QStringLiteral("I"), QStringLiteral("CGC_EMP")}));
            QCOMPARE(rows.asString(QStringLiteral("Tip_Cam")), QStringLiteral("C"));
            rows.edit();
            // Clearing Tip_Cam on the CGC_EMP index row is what makes the older file carry cgc_emp
            // as a sort key (checked at 300).
            rows.setValue(QStringLiteral("Tip_Cam"), QVariant());
            rows.post();
            Table heads;
            heads.setDirectory(old.tabelas());
            heads.setTableName(QStringLiteral("TbStr"));
            heads.open();
            // Every dictionary head is set to the previous version, so the next start treats the
            // whole dictionary as old.
            for (heads.first(); !heads.eof(); heads.next()) {
                heads.edit();
                heads.setValue(QStringLiteral("ver_str"), shipped - 1);
                heads.post();
            }
            // The file as the older dictionary made it.
            old.dictionary.setVersion(shipped - 1);
            old.forget(QStringLiteral("TbEmp"));
            // With the record forgotten and the version lowered, the check rebuilds TbEmp from the
            // older dictionary.
            QVERIFY(old.check(QStringLiteral("TbEmp")));
            Table companies;
            companies.setDirectory(old.tabelas());
            companies.setTableName(QStringLiteral("TbEmp"));
            companies.open();
            companies.append();
            companies.setValue(QStringLiteral("cod_emp"), 3);
            companies.setValue(QStringLiteral("nom_emp"), QStringLiteral("EMPRESA TRES"));
            companies.setValue(QStringLiteral("fon_emp"), mobile);
            companies.setValue(QStringLiteral("ref_emp"), QStringLiteral("DO IRMAO"));
            companies.post();
            // The 15-character mobile number is cut to its first 12 characters, "(11) 98765-4", by
            // the narrow older column.
            QCOMPARE(companies.asString(QStringLiteral("fon_emp")), mobile.left(12));
            QVERIFY(TableFile::readDefinition(old.tabelas(), QStringLiteral("TbEmp")).sortKeys.contains(QStringLiteral("cgc_emp")));
        }

        // The next start of the program.
        DataDictionary dictionary;
        // A new DataDictionary and GlobalStructure over the same data root stand for the next
        // start of the program.
        GlobalStructure structure(dictionary, inst->dataRoot());
        QVERIFY2(structure.runGlobal(), qPrintable(messages.texts().join(QLatin1Char('\n'))));
        // The start brought the dictionary back to the shipped version without showing any
        // message.
        QCOMPARE(dictionary.version(), shipped);
        QVERIFY(messages.shown().isEmpty());
        const QStringList onDisk = names(TableFile::readDefinition(inst->tabelasDir(), QStringLiteral("TbEmp")).fields);
        for (const QString &column : {QStringLiteral("fon_emp:text:20"), QStringLiteral("fax_emp:text:20"),
                                      QStringLiteral("nom_emp:text:100"), QStringLiteral("ref_emp:text:20"),
                                      QStringLiteral("bai_emp:text:20")})
            QVERIFY2(onDisk.contains(column), qPrintable(column + QStringLiteral(" in ") + onDisk.join(QLatin1Char(' '))));
        // The CNPJ is an order of codes again: no key, its index on the exact text.
        const TableDef brought = TableFile::readDefinition(inst->tabelasDir(), QStringLiteral("TbEmp"));
        // cgc_emp is no longer a sort key; only nom_emp and cid_emp remain.
        QCOMPARE(brought.sortKeys, (QStringList{QStringLiteral("nom_emp"), QStringLiteral("cid_emp")}));
        // The CNPJ index is stored on cgc_emp alone, read straight from the engine.
        const QStringList stored = indexColumns(inst->dataRoot(), QStringLiteral("TbEmp"), QStringLiteral("TbEmp_cgc_emp"));
        QCOMPARE(stored, QStringList{QStringLiteral("cgc_emp")});

        Table companies;
        companies.setDirectory(inst->tabelasDir());
        companies.setTableName(QStringLiteral("TbEmp"));
        companies.open();
        // The one company written under the older shape survives with its name and the sibling's
        // ref_emp value.
        QCOMPARE(companies.recordCount(), 1);
        QCOMPARE(companies.asString(QStringLiteral("nom_emp")), QStringLiteral("EMPRESA TRES"));
        QCOMPARE(companies.asString(QStringLiteral("ref_emp")), QStringLiteral("DO IRMAO"));
        companies.edit();
        companies.setValue(QStringLiteral("fon_emp"), mobile);
        companies.post();
        // Refreshed so the comparison reads the stored value; at size 20 the 15-character number
        // is kept whole.
        companies.refresh();
        QCOMPARE(companies.asString(QStringLiteral("fon_emp")), mobile);

        // Once brought up, the next start changes nothing.
        const QDateTime before = QFileInfo(TableFile::path(inst->tabelasDir(), QStringLiteral("TbStrD"))).lastModified();
        DataDictionary again;
        GlobalStructure second(again, inst->dataRoot());
        QVERIFY(second.openDictionary());
        QCOMPARE(QFileInfo(TableFile::path(inst->tabelasDir(), QStringLiteral("TbStrD"))).lastModified(), before);
    }

    // Two rows: the other operator finishes and the user retries, or the user cancels.
    void anotherComputerVerifyingTheFile_data()
    {
        QTest::addColumn<bool>("retry");
        QTest::newRow("yes after the other finished") << true;
        QTest::newRow("cancel") << false;
    }
    // A peer process holds TbEmp's TbVerEstru record while the raised version makes TbEmp stale.
    // The check must ask once, with Yes/Cancel, and must never touch the file.
    void anotherComputerVerifyingTheFile()
    {
        QFETCH(bool, retry);
        ScriptedMessages messages;
        Fixture f;
        QVERIFY(f.start());
        const int raised = f.dictionary.version() + 1;
        f.dictionary.setVersion(raised);

        QProcess other;
        other.start(binaryPath(QStringLiteral("core_peer")),
                    {QStringLiteral("hold"), f.tabelas(), QStringLiteral("TbVerEstru"), QStringLiteral("tab_est"),
                     f.key(QStringLiteral("TbEmp"))});
        // The peer writes "held" once it has the record; waiting for that line ensures the check
        // meets the held record.
        QVERIFY(other.waitForReadyRead(10000));
        QCOMPARE(other.readLine().trimmed(), QByteArray("held"));

        messages.answer(retry ? MsgAnswer::Yes : MsgAnswer::Cancel);
        // On retry, while the question is open, the peer records the raised version and exits. The
        // retried check therefore finds TbEmp current and succeeds without restructuring; on
        // cancel the check returns false.
        messages.onAsk = [&](const MessageRequest &) {
            if (!retry)
                return;
            other.write("set ver_est " + QByteArray::number(raised) + "\npost\n");
            other.waitForFinished(10000);
        };
        const QString path = TableFile::path(f.tabelas(), QStringLiteral("TbEmp"));
        const QDateTime before = QFileInfo(path).lastModified();
        RecordedProgress progress;
        QCOMPARE(f.check(QStringLiteral("TbEmp")), retry);
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown()[0].buttons, MsgButtons::YesCancel);
        QCOMPARE(messages.lastText(), QString::fromUtf8("Tabela TbEmp está sendo verificada por outro operador.\r\n"
                                                        "Deseja tentar novamente ou cancelar a execução do sistema?"));
        // No progress and an unchanged modification time, in both rows, show the file was never
        // restructured.
        QVERIFY(progress.texts.isEmpty());
        QCOMPARE(QFileInfo(path).lastModified(), before);
        // Closing the peer's input lets it end in the cancel row, where it was never told to post.
        other.closeWriteChannel();
        other.waitForFinished(10000);
    }

    // The dictionary describes TbEmp_x, yet the created file and its record use the spelling
    // TbEmp_X.
    void deletedRecordsCopy()
    {
        ScriptedMessages messages;
        Fixture f;
        QVERIFY(f.start());
        QCOMPARE(f.dictionary.tableDescription(QStringLiteral("TbEmp_x")), QStringLiteral("Cadastro de empresas excluidos"));
        RecordedProgress progress;
        QVERIFY(f.check(QStringLiteral("TbEmp_x")));
        QCOMPARE(progress.nonEmpty(), QStringList{QStringLiteral("Criando Cadastro de empresas excluidos")});
        // The file named as the dictionary spells it; the server's names have no case.
        QVERIFY(TestEngine::server() ? TableFile::exists(f.tabelas(), QStringLiteral("TbEmp_X"))
                                     : QFileInfo::exists(f.tabelas() + QStringLiteral("TbEmp_X.db")));
        QCOMPARE(f.recorded(QStringLiteral("TbEmp_X")), f.dictionary.version());
    }

    // Index lookups work both ways: from the fields to the description, and from the menu caption,
    // including its "&", to the upper-case fields. Unknown fields or captions give an empty
    // string.
    void indexLookups()
    {
        ScriptedMessages messages;
        Fixture f;
        QVERIFY(f.start());
        QVERIFY2(f.dictionary.loadIndexDescriptions(f.tabelas()), qPrintable(messages.lastText()));
        QCOMPARE(f.dictionary.indexDescription(QStringLiteral("TbCli"), QStringLiteral("nom_cli")), QStringLiteral("Nome"));
        QCOMPARE(f.dictionary.indexFields(QStringLiteral("TbCli"), QString::fromUtf8("Índice por &Nome")), QStringLiteral("NOM_CLI"));
        QCOMPARE(f.dictionary.indexDescription(QStringLiteral("TbCli"), QStringLiteral("xyz_cli;nom_cli")), QString());
        QCOMPARE(f.dictionary.indexFields(QStringLiteral("TbCli"), QStringLiteral("Índice por Nada")), QString());
    }

    // Removing TbStrD makes loading the index descriptions fail. The failure must be shown,
    // written to the SQL error log with the operator and the query text, and leave the
    // descriptions empty.
    void unreadableIndexDescriptionsAreLoggedAndStartGoesOn()
    {
        ScriptedMessages messages;
        Fixture f;
        QVERIFY(f.start());
        QVERIFY(TestTables::remove(f.tabelas(), QStringLiteral("TbStrD")));
        Session::values().OperatorName = QStringLiteral("ANA");
        QVERIFY(!f.dictionary.loadIndexDescriptions(f.tabelas()));
        QVERIFY(messages.lastText().startsWith(QString::fromUtf8("Não foi possível carregar descrição de índices.\r\n")));
        // On a server installation the log is the server's: nothing in the folder.
        QCOMPARE(QFile::exists(SqlErrorLog::path()), !TestEngine::server());
        const QStringList lines = QString::fromUtf8(SqlErrorLog::read()).split(QStringLiteral("\r\n"));
        QCOMPARE(lines[0], QStringLiteral("Consulta  : QDesCampo"));
        QCOMPARE(lines[3], QStringLiteral("Operador  : ANA"));
        QCOMPARE(lines[4], QStringLiteral("Texto SQL :"));
        QCOMPARE(lines[5], QString());
        QCOMPARE(lines.mid(6, 5).join(QLatin1Char('\n')), DataDictionary::indexDescriptionsSql());
        QCOMPARE(f.dictionary.indexDescription(QStringLiteral("TbCli"), QStringLiteral("nom_cli")), QString());
    }

    // A table file overwritten with 4096 'x' bytes must fail the check when IntegrityCheckMode is
    // 1. The integrity report must name the file's path and say it cannot be used.
    void damagedFileIsReportedAndRefused()
    {
        REMETIX_FILES_ONLY("a table file overwritten with junk");
        ScriptedMessages messages;
        Fixture f;
        QVERIFY(f.start());
        const QString path = TableFile::path(f.tabelas(), QStringLiteral("TbJur"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(4096, 'x'));
        file.close();
        Session::values().IntegrityCheckMode = 1;
        QVERIFY(!f.check(QStringLiteral("TbJur")));
        QFile report(IntegrityChecker::reportPath());
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(report.readAll());
        QVERIFY2(text.contains(path), qPrintable(text));
        QVERIFY(text.contains(QString::fromUtf8("não pode ser usada")));
        // A sound file passes and says so.
        QVERIFY(f.check(QStringLiteral("TbNiv")));
    }

    // With LiberarSwitch set, checking the global tables resets an operator's ass_opr stamp, 7
    // here, to 0.
    void liberarClearsEditStamps()
    {
        ScriptedMessages messages;
        Fixture f;
        QVERIFY(f.start());
        {
            Table operators;
            operators.setDirectory(f.tabelas());
            operators.setTableName(QStringLiteral("TbOpr"));
            operators.open();
            operators.append();
            operators.setValue(QStringLiteral("cod_opr"), 1);
            operators.setValue(QStringLiteral("nom_opr"), QStringLiteral("MASTER"));
            operators.setValue(QStringLiteral("ass_opr"), 7);
            operators.post();
        }
        Session::values().LiberarSwitch = true;
        QVERIFY(f.structure->checkGlobalTables());
        Table operators;
        operators.setDirectory(f.tabelas());
        operators.setTableName(QStringLiteral("TbOpr"));
        operators.open();
        QCOMPARE(operators.asInt(QStringLiteral("ass_opr")), 0);
    }

    // A file of an installation from before the sort keys: the structure
    // check adds and fills them in place, keeping every row; a row written
    // later without its key is shown and the integrity check puts it in place.
    void olderFilesTakeTheirSortKeys()
    {
        // Four companies with codes 11 to 14 are written, their file's sort keys are stripped, and
        // the record is forgotten. The next check must add nom_emp back with the rows ordered with
        // accents beside their base letters.
        REMETIX_FILES_ONLY("a table file an older program made, before the sort keys");
        Fixture f;
        QVERIFY(f.start());
        QVERIFY(f.check(QStringLiteral("TbEmp")));
        const QString path = TableFile::path(f.tabelas(), QStringLiteral("TbEmp"));
        {
            Table companies;
            companies.setDirectory(f.tabelas());
            companies.setTableName(QStringLiteral("TbEmp"));
            companies.open();
            int code = 11;
            for (const char *name : {"ZULEIDE", "ÊNIO", "ANA", "ÂNGELA"}) {
                companies.append();
                companies.setValue(QStringLiteral("cod_emp"), code++);
                companies.setValue(QStringLiteral("nom_emp"), QString::fromUtf8(name));
                companies.post();
            }
        }
        stripSortKeys(path);
        QVERIFY(TableFile::readDefinition(path).sortKeys.isEmpty());
        f.forget(QStringLiteral("TbEmp"));
        QVERIFY(f.check(QStringLiteral("TbEmp")));
        QVERIFY(TableFile::readDefinition(path).sortKeys.contains(QStringLiteral("nom_emp")));
        // Reads names in nom_emp index order, keeping only codes above 10 so the installation's
        // own companies are left out.
        const auto names = [&] {
            Table companies;
            companies.setDirectory(f.tabelas());
            companies.setTableName(QStringLiteral("TbEmp"));
            companies.setIndexFieldNames(QStringLiteral("nom_emp"));
            companies.open();
            QStringList seen;
            for (companies.first(); !companies.eof(); companies.next())
                if (companies.asInt(QStringLiteral("cod_emp")) > 10)
                    seen << companies.asString(QStringLiteral("nom_emp"));
            return seen;
        };
        QCOMPARE(names(), (QStringList{"ANA", "ÂNGELA", "ÊNIO", "ZULEIDE"}));

        // ÉLCIO is inserted through raw SQL, bypassing the table layer, so it has no sort key.
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "INSERT INTO TbEmp (cod_emp, nom_emp) VALUES (20, 'ÉLCIO')", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        // The raw row is visible, making 5 names, but its position is not asserted until the
        // integrity check has put it in place.
        QCOMPARE(names().size(), 5);
        QVERIFY(IntegrityChecker::CheckTable(f.tabelas() + QStringLiteral("TbEmp"), f.inst.dataRoot()));
        // After CheckTable, ÉLCIO sits between ÂNGELA and ÊNIO, and the file's integrity check
        // reports nothing.
        QCOMPARE(names(), (QStringList{"ANA", "ÂNGELA", "ÉLCIO", "ÊNIO", "ZULEIDE"}));
        QVERIFY(TableFile::integrityCheck(path).isEmpty());
    }
};

REMETIX_TEST(StructureCheckTest)
#include "StructureCheckTest.moc"
