/*
 * Tests TableFile's static operations on the table files in a fixture directory. It covers create
 * and readDefinition round trips, name matching without case, restructure with value conversion
 * and its failure without damage, and integrityCheck findings on sound, missing, foreign and
 * damaged files. Each test builds its own StorageFixture on the stack. Cases that touch bytes on
 * disk run only on file storage. entries lets a test prove no file, temporary or otherwise, was
 * left behind.
 */
#include "StorageFixture.h"

#include "storage/DbError.h"
#include "storage/Table.h"
#include "storage/TableFile.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TableFileTest : public QObject
{
    Q_OBJECT

    static QStringList entries(const QString &dir)
    {
        // Files only, sorted by name, so two listings compare equal only when the same files
        // exist.
        return QDir(dir).entryList(QDir::Files, QDir::Name);
    }

private slots:
    void definitionReadsBackFromTheFile()
    {
        StorageFixture fx;
        TableDef def;
        def.fields = {{"cod", FieldKind::AutoInc}, {"nome", FieldKind::Text, 60}, {"valor", FieldKind::Currency},
                      {"taxa", FieldKind::Number}, {"nasc", FieldKind::Date}, {"hora", FieldKind::Time},
                      {"quando", FieldKind::Timestamp}, {"obs", FieldKind::Memo}, {"ativo", FieldKind::Logical},
                      {"foto", FieldKind::Blob}, {"qtd", FieldKind::Integer}, {"sigla", FieldKind::Text, 2}};
        // Each index is name, fields, primary, unique and, when given, a fifth flag read back as
        // code.
        def.indexes = {{"", {"cod"}, true, true},
                       {"por_nome", {"nome", "qtd"}, false, false},
                       {"unico", {"taxa"}, false, true},
                       {"por_codigo", {"nome"}, false, false, true},
                       {"codigo_unico", {"sigla"}, false, true, true}};
        TableFile::create(fx.dir(), "TbTipos", def);

        // The lower-case name finds the table, and the name comes back in its stored case.
        const TableDef back = TableFile::readDefinition(fx.dir(), "tbtipos");
        QCOMPARE(back.name, QStringLiteral("TbTipos"));
        QCOMPARE(back.fields.size(), def.fields.size());
        for (int i = 0; i < def.fields.size(); ++i) {
            QCOMPARE(back.fields.at(i).name, def.fields.at(i).name);
            QCOMPARE(int(back.fields.at(i).kind), int(def.fields.at(i).kind));
        }
        // The text size survives the round trip.
        QCOMPARE(back.fields.at(1).size, 60);
        QCOMPARE(back.indexes.size(), 5);
        QVERIFY(back.indexes.at(0).primary);
        QCOMPARE(back.indexes.at(0).fields, QStringList{"cod"});
        QCOMPARE(back.indexes.at(1).name, QStringLiteral("por_nome"));
        QCOMPARE(back.indexes.at(1).fields, (QStringList{"nome", "qtd"}));
        QVERIFY(!back.indexes.at(1).unique);
        QVERIFY(back.indexes.at(2).unique && !back.indexes.at(2).primary);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(back.indexes.at(i).code, i >= 3); // orders of codes stay so
        QCOMPARE(back.sortKeys, QStringList{"nome"});

        // Given back as read, the structure stays as it is.
        TableFile::restructure(fx.dir(), "TbTipos", back);
        QCOMPARE(TableFile::readDefinition(fx.dir(), "TbTipos").sortKeys, QStringList{"nome"});
    }

    void createNeverLeavesAHalfMadeFile()
    {
        StorageFixture fx;
        const QStringList before = entries(fx.dir());
        TableDef duplicate;
        duplicate.fields = {{"a", FieldKind::Integer}, {"A", FieldKind::Text, 5}};
        // Field names that differ only in case count as duplicates.
        QVERIFY_THROWS_EXCEPTION(DbError, TableFile::create(fx.dir(), "TbRuim", duplicate));
        TableDef badIndex;
        badIndex.fields = {{"a", FieldKind::Integer}};
        // An index on a field the table does not have is refused.
        badIndex.indexes = {{"i", {"nao_existe"}, false, false}};
        QVERIFY_THROWS_EXCEPTION(DbError, TableFile::create(fx.dir(), "TbRuim", badIndex));
        // Neither failure left a file in the directory.
        QCOMPARE(entries(fx.dir()), before);

        // An existing table is never overwritten, whatever the case of its name.
        QVERIFY_THROWS_EXCEPTION(DbError, TableFile::create(fx.dir(), "TBCLI", StorageFixture::clientDef()));
        Table cli;
        cli.setDirectory(fx.dir());
        cli.setTableName("TbCli");
        cli.open();
        // The refused create left the fixture's table and its seven records untouched.
        QCOMPARE(cli.recordCount(), 7);
    }

    void fileNamesMatchWithoutCase()
    {
        REMETIX_FILES_ONLY("the file renamed on disk");
        StorageFixture fx;
        // The file now exists only under an upper-case name.
        QVERIFY(QFile::rename(fx.path("TbCli.db"), fx.path("TBCLI.DB")));
        QVERIFY(TableFile::exists(fx.dir(), "TbCli"));
        // path returns the name actually on disk, not the one asked for.
        QCOMPARE(TableFile::path(fx.dir(), "tbcli.db"), fx.path("TBCLI.DB"));
        QVERIFY(!TableFile::exists(fx.dir(), "TbNada"));
        Table cli;
        cli.setDirectory(fx.dir());
        cli.setTableName("TbCli");
        cli.open();
        QCOMPARE(cli.recordCount(), 7);
    }

    void restructureKeepsRecordsAndConverts()
    {
        StorageFixture fx;
        TableDef old;
        old.fields = {{"cod", FieldKind::Integer}, {"nome", FieldKind::Text, 20}, {"qtd", FieldKind::Text, 10},
                      {"preco", FieldKind::Number}, {"velho", FieldKind::Text, 5}};
        // The second record's qtd is text that is not a number.
        fx.make("TbProd", old, {{1, "PARAFUSO SEXTAVADO", "12", 3.5, "x"}, {2, "PORCA", "muitos", 2.0, "y"}});

        TableDef changed;
        changed.fields = {{"COD", FieldKind::Integer}, {"nome", FieldKind::Text, 8}, {"qtd", FieldKind::Integer},
                          {"preco", FieldKind::Currency}, {"novo", FieldKind::Date}};
        changed.indexes = {{"", {"COD"}, true, true}, {"por_nome", {"nome"}, false, false}};
        // The table is named in lower case, and COD matches the old cod without case.
        TableFile::restructure(fx.dir(), "tbprod", changed);

        const TableDef back = TableFile::readDefinition(fx.dir(), "TbProd");
        QCOMPARE(back.fields.size(), 5);
        QCOMPARE(back.fields.at(4).name, QStringLiteral("novo"));
        QCOMPARE(back.indexes.size(), 2);
        Table t;
        t.setDirectory(fx.dir());
        t.setTableName("TbProd");
        t.open();
        QCOMPARE(t.recordCount(), 2);
        // A field missing from the new definition is dropped along with its data.
        QVERIFY(!t.hasField("velho"));
        QVERIFY(t.locate("cod", {1}));
        // Text is cut to the new size of 8 characters.
        QCOMPARE(t.asString("nome"), QStringLiteral("PARAFUSO"));
        // Text "12" converts to an integer field as 12.
        QCOMPARE(t.value("qtd"), QVariant(qlonglong(12)));
        QCOMPARE(t.asCurrency("preco"), 3.5);
        // A newly added field starts null on every record.
        QVERIFY(t.isNull("novo"));
        QVERIFY(t.locate("cod", {2}));
        QVERIFY(t.isNull("qtd")); // "muitos" is not a number
        // No temporary file is left once the restructure completes.
        QCOMPARE(entries(fx.dir()).filter(".tmp").size(), 0);
    }

    void failedRestructureLeavesTheOldFile()
    {
        StorageFixture fx;
        QFile file(fx.path("TbCli.db"));
        // A snapshot of the file's bytes, compared after the failed restructures.
        const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        file.close();
        const TableDef defBefore = TableFile::readDefinition(fx.dir(), "TbCli");
        TableDef def = StorageFixture::clientDef();
        def.indexes.append({"cidade_unica", {"cid_cli"}, false, true}); // several clients share a city
        QVERIFY_THROWS_EXCEPTION(DbError, TableFile::restructure(fx.dir(), "TbCli", def));
        def.fields.append({"novo", FieldKind::Text, 5}); // the table rebuilt, not reshaped
        QVERIFY_THROWS_EXCEPTION(DbError, TableFile::restructure(fx.dir(), "TbCli", def));
        // The byte comparison applies only on file storage, where this file holds the data.
        if (!TestEngine::server()) {
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), before);
        }
        const TableDef defAfter = TableFile::readDefinition(fx.dir(), "TbCli");
        QCOMPARE(defAfter.fields.size(), defBefore.fields.size());
        QCOMPARE(defAfter.indexes.size(), defBefore.indexes.size());
        // The sort keys are unchanged as well, so the definition is fully restored.
        QCOMPARE(defAfter.sortKeys, defBefore.sortKeys);
        Table cli;
        cli.setDirectory(fx.dir());
        cli.setTableName("TbCli");
        cli.open();
        QCOMPARE(cli.recordCount(), 7);
        // The failed attempts leave no temporary file behind.
        QCOMPARE(entries(fx.dir()).filter(".tmp").size(), 0);
    }

    void integrityCheckFindings()
    {
        StorageFixture fx;
        // A sound table file gives an empty list of findings.
        QVERIFY(TableFile::integrityCheck(fx.path("TbCli.db")).isEmpty());
        const QStringList missing = TableFile::integrityCheck(fx.path("Falta.db"));
        QCOMPARE(missing.size(), 1);
        // A missing file gives one finding that starts with its path.
        QVERIFY(missing.first().startsWith(fx.path("Falta.db")));
    }

    void integrityCheckFindsDamagedFiles()
    {
        REMETIX_FILES_ONLY("files that are not SQLite's, or damaged on disk");
        StorageFixture fx;
        QFile junk(fx.path("Lixo.db"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // 4096 bytes of filler that are not a SQLite file.
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        QStringList findings = TableFile::integrityCheck(junk.fileName());
        QVERIFY(!findings.isEmpty());
        // The finding names the file it is about.
        QVERIFY(findings.first().contains("Lixo.db"));

        // A sound SQLite file without any table is not a table file.
        QFile empty(fx.path("Vazio.db"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QVERIFY(!TableFile::integrityCheck(empty.fileName()).isEmpty());

        // Grow the client table over several pages, then scribble over an inner page.
        {
            Table cli;
            cli.setDirectory(fx.dir());
            cli.setTableName("TbCli");
            cli.open();
            // 400 appends grow the file past eight 4096-byte pages, which is checked next.
            for (int i = 0; i < 400; ++i) {
                cli.append();
                cli.setValue("cod_cli", 100 + i);
                cli.setValue("nom_cli", QString("CLIENTE %1 ").arg(i).repeated(3));
                cli.post();
            }
        }
        QFile damaged(fx.path("TbCli.db"));
        QVERIFY(damaged.open(QIODevice::ReadWrite));
        QVERIFY(damaged.size() > 8 * 4096);
        // Two pages are overwritten starting at the fourth, leaving the first page and its header
        // intact.
        damaged.seek(3 * 4096);
        damaged.write(QByteArray(2 * 4096, '\x5a'));
        damaged.close();
        findings = TableFile::integrityCheck(fx.path("TbCli.db"));
        QVERIFY(!findings.isEmpty());
        // Every finding starts with the damaged file's path.
        for (const QString &line : findings)
            QVERIFY(line.startsWith(fx.path("TbCli.db")));
    }
};

REMETIX_TEST(TableFileTest)
#include "TableFileTest.moc"
