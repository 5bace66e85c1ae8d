#include "PgFixture.h"

#include "pgstorage/PgEngine.h"
#include "pgstorage/PgNames.h"
#include "pgstorage/PgSchema.h"
#include "storage/DbError.h"
#include "storage/SortKey.h"
#include "storage/Table.h"
#include "testsupport/TestMain.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

// Where the data root's tables live on the server and the order of names.
class PgStructureTest : public QObject
{
    Q_OBJECT
    PgFixture fx;

    static TableDef names()
    {
        TableDef def;
        def.name = QStringLiteral("TbNomes");
        def.fields = {{"cod_cli", FieldKind::Integer}, {"Nom_Cli", FieldKind::Text, 40}, {"cep_cli", FieldKind::Text, 9}};
        def.indexes = {{QString(), {QStringLiteral("cod_cli")}, true, true},
                       {QStringLiteral("ind_nome"), {QStringLiteral("Nom_Cli")}, false, false},
                       {QStringLiteral("ind_cep"), {QStringLiteral("cep_cli")}, false, false, true}};
        return def;
    }

private slots:
    void init() { QVERIFY(fx.open()); }
    void cleanup() { fx.db.reset(); }

    void foldersBecomeSchemas_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("schema");
        QTest::newRow("data folder") << "Tabelas" << "tabelas";
        QTest::newRow("company folder") << "Tabelas/001" << "tabelas_001";
        QTest::newRow("written the old way") << "Tabelas\\001\\" << "tabelas_001";
        QTest::newRow("the root") << "" << "public";
        QTest::newRow("accents and blanks") << "Relatórios do Mês" << "relatorios_do_mes";
        QTest::newRow("climbing out") << "Tabelas/../../etc" << "";
        QTest::newRow("cut by the server") << QString(70, QLatin1Char('a')) << "";
    }
    void foldersBecomeSchemas()
    {
        PG_TRY(
        QFETCH(QString, folder);
        QFETCH(QString, schema);
        if (schema.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(DbError, PgNames::schema(folder));
            return;
        }
        QCOMPARE(PgNames::schema(folder), schema);
        TableDef def = names();
        PgSchema::create(*fx.db, folder, def);
        // The program's statements name it in any case, with or without ".db".
        QCOMPARE(fx.db->exec(QStringLiteral("SELECT count(*) FROM %1.TBNOMES").arg(schema)).value(0, 0).toLongLong(), 0);
        QCOMPARE(PgNames::qualified(folder, QStringLiteral("TbNomes.DB")), QStringLiteral("\"%1\".\"tbnomes\"").arg(schema));
        QVERIFY_THROWS_EXCEPTION(DbError, PgSchema::create(*fx.db, folder, def));
        )
    }

    void indexesAreTheFilesOnes()
    {
        PG_TRY(
        PgSchema::create(*fx.db, QStringLiteral("Tabelas/001"), names());
        const QList<QVariantList> indexes = fx.db->exec(QStringLiteral("SELECT indexname, indexdef FROM pg_indexes "
                                                                       "WHERE schemaname = 'tabelas_001' ORDER BY indexname")).all();
        QStringList seen;
        for (const QVariantList &index : indexes)
            seen << index.at(0).toString() + QLatin1Char(' ') + index.at(1).toString().section(QLatin1String(" USING btree "), 1);
        // The key before the name (an index walk gives the order); the code
        // order and the unique code on the values alone; empty values first,
        // the row identity last.
        QVERIFY2(seen.contains(QStringLiteral("tbnomes#ind_nome (\"nom_cli#k\" NULLS FIRST, nom_cli NULLS FIRST, rowid NULLS FIRST)")), qPrintable(seen.join('\n')));
        QVERIFY2(seen.contains(QStringLiteral("tbnomes#ind_cep (cep_cli NULLS FIRST, rowid NULLS FIRST)")), qPrintable(seen.join('\n')));
        QVERIFY2(std::any_of(seen.cbegin(), seen.cend(), [](const QString &s) { return s.endsWith(QLatin1String("(cod_cli NULLS FIRST) INCLUDE (rowid)")); }),
                 qPrintable(seen.join('\n')));
        try {
            fx.db->exec(QStringLiteral("INSERT INTO tabelas_001.tbnomes (cod_cli) VALUES (1), (1)"));
            QFAIL("duplicate code taken");
        } catch (const DbError &) {
        }
        )
    }

    void namesSortAsOnTheFiles()
    {
        PG_TRY(
        const QStringList expected{" BETO", "9 IRMÃOS", "ANA", "ÂNGELA", "ANTÔNIA", "CAIO", "CÍCERO", "CONCEIÇÃO",
                                   "ÊNIO", "JOAO", "JOÃO", "joão", "ZULEIDE"};
        PgSchema::create(*fx.db, QStringLiteral("Tabelas"), names());
        QStringList shuffled = expected;
        std::shuffle(shuffled.begin(), shuffled.end(), *QRandomGenerator::global());
        // Saved as the program saves them: the key written with the text.
        for (const QString &name : shuffled)
            fx.db->exec(QStringLiteral("INSERT INTO tabelas.tbnomes (nom_cli, \"nom_cli#k\") VALUES ($1, $2)"),
                        {name, SortKey::of(name)});
        QStringList seen;
        const PgResult rows = fx.db->exec(QStringLiteral("SELECT nom_cli FROM tabelas.tbnomes ORDER BY \"nom_cli#k\", nom_cli, rowid"));
        for (int r = 0; r < rows.rows(); ++r)
            seen << rows.value(r, 0).toString();
        QCOMPARE(seen, expected);
        )
    }

    // The cursor orders with empty values first: opening a large register in
    // name order must walk the name index, not read and sort the table (the
    // plan the server picks for the cursor's own statement, seen from the
    // scans it counted in the transaction).
    void nameOrderWalksTheIndex()
    {
        PG_TRY(
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath("Tabelas"));
        const std::shared_ptr<PgEngine> engine = PgEngine::mount(root.path(), fx.address);
        PgSchema::create(*fx.db, QStringLiteral("Tabelas"), names());
        // Names in no order, one in fifty empty.
        fx.db->exec(QStringLiteral("INSERT INTO tabelas.tbnomes (cod_cli, nom_cli, \"nom_cli#k\") SELECT n, name, name FROM "
                                   "(SELECT n, CASE WHEN n % 50 = 0 THEN NULL ELSE 'NOME ' || lpad(((n * 7919) % 60000)::text, 6, '0') END "
                                   "FROM generate_series(1, 60000) n) AS names(n, name)"));
        fx.db->exec(QStringLiteral("VACUUM ANALYZE tabelas.tbnomes"));
        PgConnection &db = engine->connection();
        PgTransaction transaction(db);
        Table table;
        table.setDirectory(QDir(root.path()).filePath("Tabelas"));
        table.setTableName(QStringLiteral("TbNomes"));
        table.setIndexFieldNames(QStringLiteral("Nom_Cli"));
        table.open();
        QCOMPARE(table.recordCount(), 60000);
        QVERIFY(table.value("Nom_Cli").isNull()); // empty names first, as in the files
        const auto scans = [&](const QString &relation) {
            return db.exec(QStringLiteral("SELECT pg_stat_get_xact_numscans(to_regclass($1))"), {relation}).value(0, 0).toLongLong();
        };
        QVERIFY(scans(QStringLiteral("tabelas.\"tbnomes#ind_nome\"")) > 0);
        table.close();
        StorageEngine::unmount(root.path());
        )
    }
};

REMETIX_TEST(PgStructureTest)
#include "PgStructureTest.moc"
