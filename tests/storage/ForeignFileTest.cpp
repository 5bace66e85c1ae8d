/*
 * Checks that TableFile recognises files stored under a table's name that hold something other
 * than that table, and that a table's own indexes and SQLite's own tables are not counted as
 * foreign. craft turns the fixture's TbCli.db into one case per data row: a symbolic link, a file
 * holding only another table, extra schema objects added by plain SQL, or TbCli recreated with a
 * clause on its nom_cli column. The refusal test expects foreignContent's reasons to equal the
 * row's reason, readDefinition to throw ForeignTableFile with that same reason, open and
 * restructure to throw as well, and setAside to move the file out of the table's name.
 */
#include "StorageFixture.h"

#include "storage/ForeignTableFile.h"
#include "storage/SqlConnection.h"
#include "storage/Table.h"
#include "storage/TableFile.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

// Files under a table's name that are not that table. Each is made by the
// SQL of its row from the fixture's TbCli (7 clients); a reader must never
// take it for the table, and a restructure never rebuilds over it.
class ForeignFileTest : public QObject
{
    Q_OBJECT

    static void craft(const StorageFixture &fx, const QString &how)
    {
        // Every case works on the fixture's client table file; the branches are chosen by the
        // exact text of how, and any other text is run as SQL against that file.
        const QString file = fx.path("TbCli.db");
        if (how == QLatin1String("link")) {
            // A link to a client table somewhere else.
            QVERIFY(QFile::rename(file, fx.path("Outra.db")));
            QVERIFY(QFile::link(fx.path("Outra.db"), file));
            return;
        }
        if (how == QLatin1String("evil only")) {
            // Removing the file first means the connection below starts an empty database, so Evil
            // is its only table and TbCli is absent.
            QVERIFY(QFile::remove(file));
            SqlConnection db(file);
            db.exec("CREATE TABLE Evil (x TEXT(10))");
            db.exec("INSERT INTO Evil VALUES ('alheio')");
            return;
        }
        SqlConnection db(file);
        // For a row such as "rebuild nom_cli TEXT(40) CHECK (nom_cli <> 'X')", mid(8) drops the 8
        // characters of "rebuild " and leaves the column text used for nom_cli.
        if (how.startsWith(QLatin1String("rebuild "))) {
            // Every column as the program made it, the client's name as the row says.
            QStringList columns;
            for (const FieldDef &field : StorageFixture::clientDef().fields)
                columns << (field.name == QLatin1String("nom_cli") ? how.mid(8) : QLatin1Char('"') + field.name + QStringLiteral("\" TEXT(40)"));
            // Dropping the table discards the fixture's rows; the rebuilt TbCli starts empty.
            db.exec("DROP TABLE TbCli");
            db.exec(QStringLiteral("CREATE TABLE TbCli (%1)").arg(columns.join(", ")));
            return;
        }
        // The trigger, view and second-table rows reach this line and add their object beside the
        // untouched TbCli.
        db.exec(how);
    }

private slots:
    void readersAndRestructureRefuseIt_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        // Reasons are compared whole, so their wording, accents and the clause names in
        // parentheses must match foreignContent exactly.
        QTest::newRow("only another table") << "evil only" << "não contém a tabela TbCli";
        QTest::newRow("trigger") << "CREATE TRIGGER limpa AFTER INSERT ON TbCli BEGIN DELETE FROM TbCli WHERE rowid <> new.rowid; END"
                                 << "contém também o gatilho limpa";
        QTest::newRow("view") << "CREATE VIEW todos AS SELECT * FROM TbCli" << "contém também a visão todos";
        QTest::newRow("another table beside") << "CREATE TABLE Evil (x INTEGER)" << "contém também a tabela Evil";
        QTest::newRow("link") << "link" << QString::fromUtf8("é um atalho para outro arquivo");
        // The table itself, rebuilt with clauses that refuse or alter the program's rows.
        QTest::newRow("check") << "rebuild nom_cli TEXT(40) CHECK (nom_cli <> 'X')"
                               << QString::fromUtf8("contém a tabela TbCli com cláusulas que o programa não cria (CHECK)");
        QTest::newRow("not null and default") << "rebuild nom_cli TEXT(40) NOT NULL DEFAULT 'ANA'"
                                              << QString::fromUtf8("contém a tabela TbCli com cláusulas que o programa não cria (NOT, DEFAULT)");
        QTest::newRow("computed column") << "rebuild nom_cli TEXT(40) AS ('X')"
                                         << QString::fromUtf8("contém a tabela TbCli com cláusulas que o programa não cria (AS)");
    }
    void readersAndRestructureRefuseIt()
    {
        REMETIX_FILES_ONLY("files crafted by hand with SQLite");
        QFETCH(QString, how);
        QFETCH(QString, reason);
        StorageFixture fx;
        craft(fx, how);
        // foreignContent returns a list of reasons; joining it with "; " lets one expected string
        // stand for the whole list.
        QCOMPARE(TableFile::foreignContent(fx.path("TbCli.db")).join("; "), reason);
        try {
            TableFile::readDefinition(fx.dir(), "TbCli");
            QFAIL("read a file that is not the table");
        } catch (const ForeignTableFile &e) {
            QCOMPARE(e.reason(), reason);
            // The message carries the file's full path as well as the reason.
            QVERIFY(e.message().contains(fx.path("TbCli.db")));
        }
        Table cli;
        cli.setDirectory(fx.dir());
        cli.setTableName("TbCli");
        QVERIFY_THROWS_EXCEPTION(ForeignTableFile, cli.open());
        QVERIFY_THROWS_EXCEPTION(ForeignTableFile, TableFile::restructure(fx.dir(), "TbCli", StorageFixture::clientDef()));
        // The refusals leave the file in place, so it still exists until it is set aside.
        QVERIFY(TableFile::exists(fx.dir(), "TbCli"));
        // Set aside, the link goes, not what it points to.
        const QString aside = TableFile::setAside(fx.dir(), "TbCli", "estranho-20250101-000000");
        QVERIFY(!TableFile::exists(fx.dir(), "TbCli"));
        // The set-aside file is itself a symbolic link only in the link case, which shows setAside
        // moved the link and not its target.
        QVERIFY(QFileInfo(aside).isSymLink() == (how == QLatin1String("link")));
        if (how == QLatin1String("link"))
            QCOMPARE(SqlConnection(fx.path("Outra.db")).scalar("SELECT count(*) FROM TbCli").toInt(), 7);
    }

    // Indexes of its own and SQLite's own tables belong to any table file.
    void ownIndexesAndEngineTablesAreAllowed()
    {
        REMETIX_FILES_ONLY("SQLite's own tables and indexes made by hand in a file");
        StorageFixture fx;
        {
            SqlConnection db(fx.path("TbCli.db"));
            // An index of TbCli's own, plus ANALYZE, which adds SQLite's statistics tables, must
            // not be reported as foreign.
            db.exec("CREATE INDEX por_cidade ON TbCli (cid_cli)");
            db.exec("ANALYZE");
        }
        {
            SqlConnection db(fx.path("Seq.db"));
            // AUTOINCREMENT makes SQLite keep a sequence table once a row is inserted, and UNIQUE
            // adds an automatic index; neither may count as foreign.
            db.exec("CREATE TABLE Seq (n INTEGER PRIMARY KEY AUTOINCREMENT, x TEXT(5), UNIQUE (x))");
            db.exec("INSERT INTO Seq (x) VALUES ('a')");
        }
        {
            // Names and texts that merely read like clauses.
            SqlConnection db(fx.path("Nomes.db"));
            // Columns quoted three ways are named check, default, as and not null, so a scan for
            // clauses must not read quoted identifiers as clauses.
            db.exec("CREATE TABLE Nomes (\"check\" TEXT(5), [default] TEXT(5), `as` MEMO TEXT, \"not null\" INTEGER)");
        }
        QCOMPARE(TableFile::foreignContent(fx.path("Nomes.db")), QStringList());
        // Confirms ANALYZE did create its statistics tables, so the empty result that follows
        // actually covers them.
        QVERIFY(SqlConnection(fx.path("TbCli.db")).scalar("SELECT count(*) FROM sqlite_master WHERE name LIKE 'sqlite_stat%'").toInt() > 0);
        QCOMPARE(TableFile::foreignContent(fx.path("TbCli.db")), QStringList());
        QCOMPARE(TableFile::foreignContent(fx.path("Seq.db")), QStringList());
        // The lower-case name tbcli still finds the table's definition.
        QCOMPARE(TableFile::readDefinition(fx.dir(), "tbcli").fields.size(), StorageFixture::clientDef().fields.size());
        // Restructure must run without throwing on a file that holds an extra index.
        TableFile::restructure(fx.dir(), "TbCli", StorageFixture::clientDef());
        QCOMPARE(TableFile::readDefinition(fx.dir(), "Seq").name, QStringLiteral("Seq"));
    }
};

REMETIX_TEST(ForeignFileTest)
#include "ForeignFileTest.moc"
