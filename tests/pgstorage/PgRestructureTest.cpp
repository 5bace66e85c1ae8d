/*
 * Tests the server engine's table structure work through TableFile's functions, on a fresh
 * database with an engine mounted on a temporary root for each test. Tables made under the root's
 * Tabelas folder are read and written on the server as tabelas schema tables, and rows are put in
 * straight through the fixture's connection, as another tool would. The same definitions are made
 * under files, where no engine is mounted, and the two are compared as text from describe. Several
 * tests race a second connection or thread against a restructure, to check that it either
 * completes fully or leaves the old table.
 */
#include "PgFixture.h"

#include "core/DictionaryText.h"
#include "core/InstallationBuilder.h"
#include "core/StructureBuilder.h"
#include "pgstorage/PgEngine.h"
#include "storage/DbError.h"
#include "storage/SortKey.h"
#include "storage/TableFile.h"
#include "testsupport/TestMain.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

// The server engine's structure work seen from TableFile's functions: the
// definition as a file gives it, restructure, verify, refresh, set aside.
class PgRestructureTest : public QObject
{
    Q_OBJECT
    PgFixture fx;
    // Reference tables made outside the mounted root. The folder lives as long as the test object,
    // so cleanup empties it between tests.
    QTemporaryDir files;
    // Mount point of the engine; dir() beneath it is where the server tables are made.
    QTemporaryDir root;
    // Held for the whole test so the mount stays in place; cleanup unmounts before dropping it.
    std::shared_ptr<PgEngine> engine;

    QString dir() const { return root.filePath("Tabelas"); }

    // Flattens a definition into comparable text: the name, then each field's name, kind number
    // and size, then the sort keys and each index's name, fields and flags. When QCOMPARE fails on
    // two of these texts, it shows the line that differs.
    static QString describe(const TableDef &def)
    {
        QStringList text{def.name};
        for (const FieldDef &f : def.fields)
            text << QStringLiteral("%1 %2 %3").arg(f.name).arg(int(f.kind)).arg(f.size);
        // The sort keys are joined in order, so their order counts in the comparison.
        text << "keys: " + def.sortKeys.join(',');
        for (const IndexDef &i : def.indexes)
            text << QStringLiteral("index %1 (%2) %3%4%5").arg(i.name, i.fields.join(',')).arg(i.primary).arg(i.unique).arg(i.code);
        return text.join('\n');
    }

    // The base TbProd definition. It has five fields, qtd as text so that a restructure can turn
    // it into a number, and only a primary index on the integer cod, so sortKeys stays empty.
    static TableDef products()
    {
        TableDef def;
        // Nome in mixed case lets the tests name it as nome, NOME or Nome.
        def.fields = {{"cod", FieldKind::Integer}, {"Nome", FieldKind::Text, 20}, {"qtd", FieldKind::Text, 10},
                      {"preco", FieldKind::Number}, {"velho", FieldKind::Text, 5}};
        // An unnamed primary unique index; on the server it is tbprod#primary, which the keys test
        // drops and makes again.
        def.indexes = {{"", {"cod"}, true, true}};
        return def;
    }

    // TbProd on the server with rows (cod, nome, qtd, preco, velho) as another tool would write them.
    void makeProducts(int extra = 0)
    {
        TableFile::create(dir(), "TbProd", products());
        // Row cod 3 leaves every column but cod empty, to show how empty values pass through
        // conversions.
        fx.db->exec("INSERT INTO tabelas.tbprod (cod, nome, qtd, preco, velho) VALUES "
                    "(1, 'PARAFUSO SEXTAVADO', '12', 3.5, 'x'), (2, 'ÁGUA', 'muitos', 2, 'y'), (3, NULL, NULL, NULL, NULL)");
        fx.db->exec("DELETE FROM tabelas.tbprod WHERE cod = 2"); // a gap in the rowids
        // Put back after the delete, cod 2 gets a rowid above cod 3's, so rowid order is 1, 3, 2.
        // Its preco and velho stay empty.
        fx.db->exec("INSERT INTO tabelas.tbprod (cod, nome, qtd) VALUES (2, 'ÁGUA', 'muitos')");
        // The extra rows take cod 10 up to 9 + extra; for example, 60000 gives cod 10 to 60009,
        // which is 60000 rows.
        if (extra > 0)
            fx.db->exec(QStringLiteral("INSERT INTO tabelas.tbprod (cod, nome, qtd, preco, velho) SELECT n, 'PRODUTO ' || n, n::text, n, 'v' "
                                       "FROM generate_series(10, %1) n").arg(9 + extra));
    }

    // With the default, counts rows; with a column name, counts only the rows where that column is
    // not null, since count of a column skips nulls.
    qint64 count(const QString &what = QStringLiteral("*"))
    {
        return fx.db->exec(QStringLiteral("SELECT count(%1) FROM tabelas.tbprod").arg(what)).value(0, 0).toLongLong();
    }

    // Rows in rowid order, which the tests treat as the rows' identity across restructures.
    QList<QVariantList> rows(const QString &columns)
    {
        return fx.db->exec(QStringLiteral("SELECT %1 FROM tabelas.tbprod ORDER BY rowid").arg(columns)).all();
    }

private slots:
    void init()
    {
        QVERIFY(fx.open());
        QVERIFY(QDir(root.path()).mkpath("Tabelas"));
        // Mounted on the root, so that TableFile calls on paths under it reach this test's
        // database.
        engine = PgEngine::mount(root.path(), fx.address);
    }
    void cleanup()
    {
        // Unmounted before the engine reference is dropped, so the next test mounts the same kind
        // of root on its own fresh database.
        StorageEngine::unmount(root.path());
        engine.reset();
        fx.db.reset();
        // Only plain files are removed, so the next test can make its reference tables under the
        // same names.
        for (const QString &name : QDir(files.path()).entryList(QDir::Files))
            QFile::remove(files.filePath(name));
    }

    // Every table of a new installation (and its copy of deleted records),
    // made from the dictionary, reads back from the server as from its file.
    void dictionaryTablesReadBackAsFiles()
    {
        PG_TRY(
        const QString tabelas = files.filePath("dic");
        QVERIFY(QDir().mkpath(tabelas));
        const DictionaryText dictionary = DictionaryText::load(QStringLiteral(":/data/dictionary.txt"));
        QVERIFY(dictionary.tables.size() > 5);
        InstallationBuilder::writeDictionaryTables(tabelas, dictionary);
        for (const DictionaryTable &table : dictionary.tables) {
            // Each table is described from the dictionary tables just written to tabelas, then
            // made both under files and on the server, with its deleted-records copy under the _X
            // name.
            const std::optional<TableDef> def = StructureBuilder::describedIn(table.tabStr, tabelas);
            QVERIFY2(def, qPrintable(table.tabStr));
            const QList<std::pair<QString, TableDef>> made{{table.tabStr, *def}, {table.tabStr + "_X", StructureBuilder::deletedCopyOf(*def)}};
            for (const auto &[name, definition] : made) {
                TableFile::create(files.path(), name, definition);
                TableFile::create(dir(), name, definition);
                // The server table is read back under a lower-cased name, so this also checks that
                // names are found whatever their case. The later TbProd.db and TBPROD calls check
                // the same for an extension and upper case.
                QCOMPARE(describe(TableFile::readDefinition(dir(), name.toLower())), describe(TableFile::readDefinition(files.path(), name)));
            }
        }
        // Names as created, in any case asked.
        TableDef mixed = products();
        mixed.indexes << IndexDef{"", {"NOME", "qtd"}, false, false} << IndexDef{"por_qtd", {"qtd"}, false, false, true};
        TableFile::create(files.path(), "TbProd", mixed);
        TableFile::create(dir(), "TbProd.db", mixed);
        QCOMPARE(describe(TableFile::readDefinition(dir(), "TBPROD")), describe(TableFile::readDefinition(files.path(), "TbProd")));
        QCOMPARE(TableFile::readDefinition(dir(), "tbprod").name, QStringLiteral("TbProd"));
        )
    }

    // Restructures TbProd, changing the case of cod, cutting nome to 8, turning qtd into an
    // integer and preco into currency, replacing velho with a date and adding an index on nome.
    // The server's definition must then match the same restructure done under files. Rowids stay,
    // and values convert or become empty: PARAFUSO SEXTAVADO becomes PARAFUSO, '12' becomes 12 and
    // 'muitos' becomes empty. Then a unique index on novo, with one date in all four rows, makes a
    // restructure fail, which must leave the definition, the four rows and no
    // tbprod#reestruturando table behind.
    void restructureKeepsRowsAndConverts()
    {
        // In rowid order, after.at(1) is cod 3, whose empty values stay empty. nome#k is the key
        // column of nome, filled with SortKey::of of the converted text.
        PG_TRY(
        makeProducts();
        const QList<QVariantList> before = rows("rowid, cod");
        TableDef changed;
        changed.fields = {{"COD", FieldKind::Integer}, {"nome", FieldKind::Text, 8}, {"qtd", FieldKind::Integer},
                          {"preco", FieldKind::Currency}, {"novo", FieldKind::Date}};
        changed.indexes = {{"", {"COD"}, true, true}, {"por_nome", {"nome"}, false, false}};
        TableFile::restructure(dir(), "tbprod", changed);

        TableFile::create(files.path(), "TbProd", products());
        TableFile::restructure(files.path(), "TbProd", changed);
        QCOMPARE(describe(TableFile::readDefinition(dir(), "TbProd")), describe(TableFile::readDefinition(files.path(), "TbProd")));
        const QList<QVariantList> after = rows("rowid, cod, nome, qtd, preco, novo, \"nome#k\"");
        QCOMPARE(after.size(), before.size());
        for (int i = 0; i < after.size(); ++i)
            QCOMPARE(after.at(i).mid(0, 2), before.at(i)); // rowids kept
        QCOMPARE(after.at(0).mid(2), (QVariantList{"PARAFUSO", qlonglong(12), 3.5, QVariant(), "PARAFUSO"}));
        QCOMPARE(after.at(1).mid(2, 2), (QVariantList{QVariant(), QVariant()})); // all empty
        QCOMPARE(after.at(2).mid(2), (QVariantList{"ÁGUA", QVariant(), QVariant(), QVariant(), SortKey::of("ÁGUA")}));
        // New rows follow the old ones.
        fx.db->exec("INSERT INTO tabelas.tbprod (cod) VALUES (9)");
        QVERIFY(rows("rowid").last().first().toLongLong() > before.last().first().toLongLong());

        // A failure leaves the old structure and rows whole.
        const QString defBefore = describe(TableFile::readDefinition(dir(), "TbProd"));
        TableDef duplicate = changed;
        duplicate.indexes << IndexDef{"unica", {"novo"}, false, true};
        duplicate.fields << FieldDef{"extra", FieldKind::Text, 3};
        fx.db->exec("UPDATE tabelas.tbprod SET novo = '2020-01-01'");
        QVERIFY_THROWS_EXCEPTION(DbError, TableFile::restructure(dir(), "TbProd", duplicate));
        QCOMPARE(describe(TableFile::readDefinition(dir(), "TbProd")), defBefore);
        QCOMPARE(count(), 4);
        QVERIFY(fx.db->exec("SELECT to_regclass('tabelas.\"tbprod#reestruturando\"')").value(0, 0).isNull());
        )
    }

    // Same fields, a new order on a text: the key column is added and filled
    // where the rows stand, and only the new index is made.
    void keysAddedWhereTheRowsStand()
    {
        // The primary index is remade without nulls first and without rowid, and the definition
        // must still read as products(); read.name is copied so that only fields, keys and indexes
        // are compared. The table's oid must be the same before and after the restructure, so the
        // table is changed in place. Row at(2) is cod 2, whose key comes from ÁGUA, and the remade
        // primary index must have cod with nulls first and include rowid.
        PG_TRY(
        makeProducts();
        // The primary index as an older version made it (empty values last,
        // no row identity): it reads back the same, and is made again.
        fx.db->exec("DROP INDEX tabelas.\"tbprod#primary\"");
        fx.db->exec("CREATE UNIQUE INDEX \"tbprod#primary\" ON tabelas.tbprod (cod)");
        const TableDef read = TableFile::readDefinition(dir(), "TbProd");
        TableDef expected = products();
        expected.name = read.name;
        QCOMPARE(describe(read), describe(expected));
        const QVariant oid = fx.db->exec("SELECT 'tabelas.tbprod'::regclass::oid").value(0, 0);
        TableDef keyed = products();
        keyed.indexes << IndexDef{"por_nome", {"Nome"}, false, false};
        TableFile::restructure(dir(), "TbProd", keyed);
        QCOMPARE(fx.db->exec("SELECT 'tabelas.tbprod'::regclass::oid").value(0, 0), oid);
        QCOMPARE(rows("\"nome#k\"").at(2).first(), QVariant(SortKey::of("ÁGUA")));
        QCOMPARE(TableFile::readDefinition(dir(), "TbProd").sortKeys, QStringList{"Nome"});
        QCOMPARE(TableFile::readDefinition(dir(), "TbProd").indexes.size(), 2);
        QCOMPARE(fx.db->exec("SELECT indexdef FROM pg_indexes WHERE indexname = 'tbprod#primary'").value(0, 0).toString().section(" USING btree ", 1),
                 QStringLiteral("(cod NULLS FIRST) INCLUDE (rowid)"));
        )
    }

    // After nome is keyed, integrityCheck finds nothing and refreshSortKeys rewrites nothing. A
    // row put in without its key and a row with a wrong key make one finding, which names the path
    // and the 2 rows, and then a refresh of 2. A column retyped by hand and one whose comment was
    // cleared make two findings, and a table that does not exist makes one.
    void verifyRefreshAndSetAside()
    {
        // Setting aside renames the table to name.reason, or to name.reason-2 when the first name
        // is taken. The table keeps its rows and both indexes, and leaves its name free for a new
        // table.
        PG_TRY(
        makeProducts();
        TableDef keyed = products();
        keyed.indexes << IndexDef{"por_nome", {"Nome"}, false, false};
        TableFile::restructure(dir(), "TbProd", keyed);
        const QString path = TableFile::path(dir(), "TbProd");
        QCOMPARE(TableFile::integrityCheck(path), QStringList());
        QCOMPARE(TableFile::refreshSortKeys(path), 0);

        // Written by another tool: a key missing, another stale.
        fx.db->exec("INSERT INTO tabelas.tbprod (cod, nome) VALUES (20, 'ÉDEN')");
        fx.db->exec("UPDATE tabelas.tbprod SET \"nome#k\" = 'X' WHERE cod = 1");
        QStringList findings = TableFile::integrityCheck(path);
        QCOMPARE(findings.size(), 1);
        QVERIFY2(findings.first().startsWith(path) && findings.first().contains("2 registro(s)"), qPrintable(findings.join('\n')));
        QCOMPARE(TableFile::refreshSortKeys(path), 2);
        QCOMPARE(rows("\"nome#k\"").last().first(), QVariant(SortKey::of("ÉDEN")));
        QCOMPARE(TableFile::integrityCheck(path), QStringList());

        // A column changed by hand, and one without its declared type.
        fx.db->exec("ALTER TABLE tabelas.tbprod ALTER COLUMN preco TYPE text");
        fx.db->exec("COMMENT ON COLUMN tabelas.tbprod.velho IS NULL");
        findings = TableFile::integrityCheck(path);
        QCOMPARE(findings.size(), 2);
        QVERIFY2(findings.join('\n').contains("preco") && findings.join('\n').contains("velho"), qPrintable(findings.join('\n')));
        QCOMPARE(TableFile::integrityCheck(TableFile::path(dir(), "TbNada")).size(), 1);

        // Set aside twice: each keeps its rows and indexes, and the table is made anew under its name.
        const QString first = TableFile::setAside(dir(), "TbProd", "estranho");
        QCOMPARE(first, QDir(dir()).filePath("TbProd.estranho.db"));
        QVERIFY(!TableFile::exists(dir(), "TbProd"));
        TableFile::create(dir(), "TbProd", keyed);
        const QString second = TableFile::setAside(dir(), "tbprod", "estranho");
        QCOMPARE(second, QDir(dir()).filePath("TbProd.estranho-2.db"));
        TableFile::create(dir(), "TbProd", keyed);
        QCOMPARE(fx.db->exec("SELECT count(*) FROM tabelas.\"tbprod.estranho\"").value(0, 0).toLongLong(), 4);
        QCOMPARE(TableFile::readDefinition(dir(), "TbProd.estranho").indexes.size(), 2);
        QCOMPARE(TableFile::readDefinition(dir(), "TbProd").indexes.size(), 2);
        )
    }

    // The restructuring connection cut off in the middle of the copy: the
    // server drops all of it, and the table is the old one, whole.
    void cutOffRestructureLeavesTheOldTable()
    {
        // Keeps terminating any other active COPY or FETCH in this database until one is killed or
        // the restructure ends. The 60000 extra rows give the copy time to be caught, and exactly
        // one kill is required, or the test proves nothing. Afterwards the definition and rows
        // must be as before, and a repeat restructure must succeed. nome#k then counts every row
        // but cod 3, whose nome is empty: 60003 - 1.
        PG_TRY(
        makeProducts(60000);
        const QString defBefore = describe(TableFile::readDefinition(dir(), "TbProd"));
        const QList<QVariantList> before = rows("rowid, cod, nome, qtd");
        TableDef changed = products();
        changed.fields[2].kind = FieldKind::Integer;
        changed.indexes << IndexDef{"por_nome", {"Nome"}, false, false};
        std::atomic<bool> failed = false;
        std::atomic<bool> done = false;
        std::thread restructuring([&] {
            try {
                TableFile::restructure(dir(), "TbProd", changed);
            } catch (const DbError &) {
                // Any DbError counts as the cut having been seen by the restructure.
                failed = true;
            }
            // Set however the restructure ends, so the kill loop stops even if nothing was caught.
            done = true;
        });
        int killed = 0;
        while (!done && killed == 0)
            killed = fx.db->exec("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE pid <> pg_backend_pid() "
                                 "AND datname = current_database() AND state = 'active' AND (query LIKE 'COPY%' OR query LIKE 'FETCH%')")
                         .value(0, 0)
                         .toInt();
        restructuring.join();
        QVERIFY2(killed == 1, "the restructure ended before it could be cut off");
        QVERIFY(failed);
        QCOMPARE(describe(TableFile::readDefinition(dir(), "TbProd")), defBefore);
        QCOMPARE(rows("rowid, cod, nome, qtd"), before);
        // Nothing left in the way of the next one.
        TableFile::restructure(dir(), "TbProd", changed);
        QCOMPARE(count("\"nome#k\""), before.size() - 1);
        )
    }

    // A reader that keeps the table in a transaction holds the restructure
    // off; it gives up after a while, changing nothing.
    void restructureGivesUpOnAReaderThatStays()
    {
        // The reader's transaction stays open until the end of this body, where reading is
        // destroyed. The restructure must therefore fail with a DbError rather than wait for it,
        // and the definition must be unchanged.
        PG_TRY(
        makeProducts();
        const QString defBefore = describe(TableFile::readDefinition(dir(), "TbProd"));
        PgConnection reader(fx.address);
        PgTransaction reading(reader);
        QCOMPARE(reader.exec("SELECT count(*) FROM tabelas.tbprod").value(0, 0).toLongLong(), 3);
        TableDef changed = products();
        changed.fields << FieldDef{"novo", FieldKind::Date};
        QVERIFY_THROWS_EXCEPTION(DbError, TableFile::restructure(dir(), "TbProd", changed));
        QCOMPARE(describe(TableFile::readDefinition(dir(), "TbProd")), defBefore);
        )
    }

    // A reader on another connection sees the old columns or the new ones,
    // never an error or a table half made.
    void readerSeesOldOrNew()
    {
        // Six restructures alternate between changed, where velho is replaced by novo, and
        // products(), starting with changed. Meanwhile a second thread keeps selecting cod 1. Any
        // result that is not one row with one of the two column lists is recorded in seen.
        PG_TRY(
        makeProducts(3000);
        TableDef changed = products();
        changed.fields.removeLast();
        changed.fields << FieldDef{"novo", FieldKind::Date};
        const QSet<QString> shapes{"rowid,cod,nome,qtd,preco,velho", "rowid,cod,nome,qtd,preco,novo"};
        std::atomic<bool> stop = false;
        QStringList seen;
        QString failure;
        std::thread reader([&] {
            try {
                // A connection of its own, so the reader shares only the address with the main
                // thread's connection.
                PgConnection db(fx.address);
                // stop is set only after all six restructures, so the reads span every switch.
                while (!stop) {
                    // SELECT * makes the returned column list show which structure the read hit.
                    const PgResult r = db.exec("SELECT * FROM tabelas.tbprod WHERE cod = 1");
                    QStringList columns;
                    for (int c = 0; c < r.columns(); ++c)
                        columns << r.columnName(c);
                    if (r.rows() != 1 || !shapes.contains(columns.join(',')))
                        seen << columns.join(',') + QStringLiteral(" rows %1").arg(r.rows());
                }
            } catch (const DbError &e) {
                // Any error ends the reader; seen and failure are read only after join, so the two
                // threads never touch them at once.
                failure = e.message();
            }
        });
        for (int round = 0; round < 6; ++round)
            TableFile::restructure(dir(), "TbProd", round % 2 ? products() : changed);
        stop = true;
        reader.join();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(seen.isEmpty(), qPrintable(seen.join('\n')));
        )
    }
};

REMETIX_TEST(PgRestructureTest)
#include "PgRestructureTest.moc"
