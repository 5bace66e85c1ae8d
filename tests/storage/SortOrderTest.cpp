/*
 * Checks the order in which names come out of a table indexed on nom_cli: SortKey::of folds
 * accents and case, names with equal keys fall back to their text, and this order must hold for
 * cursors, SQL queries, another process and writers using plain SQLite. init creates TbNomes from
 * the client definition and posts names() out of order, so every test starts from a file whose
 * walk equals names(). rawSql and integrity reach the file through the SQLite C API with none of
 * the program's code, as an outside tool would. refreshSortKeys returns how many stored keys it
 * had to recompute, and 0 means they were all current.
 */
#include "StorageFixture.h"

#include "storage/Query.h"
#include "storage/SortKey.h"
#include "storage/SqlConnection.h"
#include "storage/Table.h"
#include "storage/TableFile.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <sqlite3.h>

#include <memory>

// The order people read names in: accent- and case-blind key, then the text.
class SortOrderTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<StorageFixture> fx;

    // In the order they must come out; saved in another.
    static QStringList names()
    {
        // The empty name comes first, then the name with a leading blank, then one starting with a
        // digit; ANA, ÂNGELA and ANTÔNIA show accents ignored, and JOAO, JOÃO and joão share one
        // key, so their text settles the order.
        return {QString(), " BETO", "9 IRMÃOS", "ANA", "ÂNGELA", "ANTÔNIA", "CAIO", "CÍCERO", "CONCEIÇÃO",
                "ÊNIO", "JOAO", "JOÃO", "joão", "ZULEIDE"};
    }

    // Opens a new cursor ordered by the given index field; the caller owns it, and dropping it
    // closes it.
    std::unique_ptr<Table> open(const QString &index = "nom_cli")
    {
        auto t = std::make_unique<Table>();
        t->setDirectory(fx->dir());
        t->setTableName("TbNomes");
        t->setIndexFieldNames(index);
        t->open();
        return t;
    }

    // Collects nom_cli from first to eof; the cursor is left at eof.
    static QStringList walk(Table &t)
    {
        QStringList seen;
        for (t.first(); !t.eof(); t.next())
            seen << t.asString("nom_cli");
        return seen;
    }

    // What a tool without the program's keys does: plain SQL on the file.
    void rawSql(const QString &sql)
    {
        sqlite3 *db = nullptr;
        // Opens the table file directly through SQLite, without Table or SqlConnection, so nothing
        // the program sets up on its own connections is present.
        QCOMPARE(sqlite3_open(QFile::encodeName(TableFile::path(fx->dir(), "TbNomes")).constData(), &db), SQLITE_OK);
        char *error = nullptr;
        // sqlite3_exec runs several statements separated by semicolons, which lets one call insert
        // and then update.
        const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
        // The error text is copied before sqlite3_free releases it.
        const QString message = QString::fromUtf8(error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
        QVERIFY2(rc == SQLITE_OK, qPrintable(message));
    }

    QString integrity()
    {
        sqlite3 *db = nullptr;
        // Opened read-only, so the check cannot change the file.
        sqlite3_open_v2(QFile::encodeName(TableFile::path(fx->dir(), "TbNomes")).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *check = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
        QString result;
        // integrity_check returns the single row ok for a sound file, or one row per problem; the
        // rows are joined here.
        while (sqlite3_step(check) == SQLITE_ROW)
            result += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)));
        sqlite3_finalize(check);
        sqlite3_close(db);
        return result;
    }

private slots:
    void init()
    {
        fx = std::make_unique<StorageFixture>();
        TableFile::create(fx->dir(), "TbNomes", StorageFixture::clientDef());
        auto t = open();
        const QStringList all = names();
        // Saved out of order, so every post has to find its place.
        for (const int i : {13, 4, 0, 9, 11, 2, 7, 12, 5, 1, 10, 3, 8, 6}) {
            t->append();
            t->setValue("cod_cli", i + 1);
            t->setValue("nom_cli", all.at(i));
            t->post();
        }
        // Walking right after posting shows each post found its place.
        QCOMPARE(walk(*t), all);
    }
    void cleanup() { fx.reset(); }

    void keys_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        // The key is the text upper-cased without diacritics, one letter for one; blanks, digits
        // and punctuation stay as they are.
        QTest::newRow("accents and cedilla") << "ÁÀÂÃÄ ÉÊ Í ÓÔÕ ÚÜ Ç Ñ" << "AAAAA EE I OOO UU C N";
        QTest::newRow("lower case") << "conceição" << "CONCEICAO";
        QTest::newRow("blanks, digits, punctuation kept") << " 1º-D'ÁVILA & CIA." << " 1º-D'AVILA & CIA.";
        // A combining tilde after A folds the same way as a precomposed Ã.
        QTest::newRow("decomposed input") << QString::fromUtf8("JOA\u0303O") << "JOAO";
        // Letters beyond Latin also lose their accents and are upper-cased.
        QTest::newRow("beyond Latin") << QString::fromUtf8("ἄλφα") << QString::fromUtf8("ΑΛΦΑ");
    }
    void keys()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QCOMPARE(SortKey::of(text), key);
    }

    void fileOrderLocateAndNearest()
    {
        auto t = open();
        t->refresh(); // the order SQLite gives, not only where each post went
        QCOMPARE(walk(*t), names());
        t->first();
        // The cases below show that the first flag makes the match blind to case and accents and
        // the second allows a prefix, so the prefix ang finds ÂNGELA.
        QVERIFY(t->locate("nom_cli", {"ang"}, {true, true}));
        QCOMPARE(t->asString("nom_cli"), QStringLiteral("ÂNGELA"));
        QVERIFY(t->locate("NOM_CLI", {"joão"}, {true, false})); // the first of equal keys
        QCOMPARE(t->asString("nom_cli"), QStringLiteral("JOAO"));
        QVERIFY(t->locate("nom_cli", {"JOÃO"}, {false, false})); // exact stays exact
        QCOMPARE(t->asInt("cod_cli"), 12);
        // A prefix match that is not blind to accents finds nothing for ANG, since ÂNGELA starts
        // with Â and no other name starts with ANG.
        QVERIFY(!t->locate("nom_cli", {"ANG"}, {false, true}));
        t->findNearest({"CIC"});
        QCOMPARE(t->asString("nom_cli"), QStringLiteral("CÍCERO"));
        // findNearest goes by key: CIC lands on CÍCERO, and ce, whose key CE sorts after CAIO and
        // before CICERO, also lands on CÍCERO.
        t->findNearest({"ce"});
        QCOMPARE(t->asString("nom_cli"), QStringLiteral("CÍCERO"));
        // The range keeps names whose keys lie from C to D, which here are the three names
        // starting with C.
        t->setRange({"C"}, {"D"});
        QCOMPARE(walk(*t), (QStringList{"CAIO", "CÍCERO", "CONCEIÇÃO"}));
        t->cancelRange();
        t->setIndexFieldNames("cod_cli"); // code order stays
        // Codes run 1 to 14 in name order, so after the switch the record number equals the code
        // whatever record is current.
        QCOMPARE(t->recordNumber(), t->asInt("cod_cli"));
    }

    void fileStaysOpenToOtherTools()
    {
        REMETIX_FILES_ONLY("SQLite's own check of the file");
        QCOMPARE(integrity(), QStringLiteral("ok"));
        // Nothing added to keep the keys counts as foreign content.
        QVERIFY(TableFile::foreignContent(TableFile::path(fx->dir(), "TbNomes")).isEmpty());
        const TableDef def = TableFile::readDefinition(fx->dir(), "TbNomes");
        QCOMPARE(def.fields.size(), StorageFixture::clientDef().fields.size());
        // The definition lists nom_cli as the field with a stored sort key, and its second index
        // is on nom_cli.
        QCOMPARE(def.sortKeys, QStringList{"nom_cli"});
        QCOMPARE(def.indexes.at(1).fields, QStringList{"nom_cli"});
        // The same order when a function with its own FROM stands before
        // the ORDER BY (as the label run's filters put them).
        for (const char *sql : {"SELECT * FROM \"TbNomes.db\" d ORDER BY d.nom_cli",
                                "SELECT * FROM \"TbNomes.db\" d WHERE (d.nom_cli IS NULL OR SubString(d.nom_cli from 1 for 1) = "
                                "SubString(d.nom_cli from 1 for 1)) ORDER BY d.nom_cli"}) {
            Query q;
            q.setDirectory(fx->dir());
            q.setSql(QString::fromLatin1(sql));
            q.open();
            QVERIFY(!q.columnNames().join(',').contains('#'));
            QStringList seen;
            for (; !q.eof(); q.next())
                seen << q.value("nom_cli").toString();
            // Both queries must give the names() order, the second even with the FROM inside
            // SubString standing before ORDER BY.
            QCOMPARE(seen, names());
        }
    }

    // A row another tool writes without its key, or with a key it left
    // stale, is shown at once; the check puts it in its place.
    void rowsWithoutTheirKeys()
    {
        REMETIX_FILES_ONLY("rows written into the file by plain SQLite");
        // Plain SQLite adds a name and renames code 7, CAIO, without updating any key.
        rawSql("INSERT INTO TbNomes (cod_cli, nom_cli) VALUES (20, 'ÁLVARO');"
               "UPDATE TbNomes SET nom_cli = 'ÍRIS' WHERE cod_cli = 7");
        auto t = open();
        QStringList shown = walk(*t);
        // Rows whose keys are missing or stale are still shown, one more row than before.
        QCOMPARE(shown.size(), names().size() + 1);
        QVERIFY(shown.contains("ÁLVARO") && shown.contains("ÍRIS"));
        t->close();
        // The first refresh recomputes exactly those two keys, and a second finds none left.
        QCOMPARE(TableFile::refreshSortKeys(TableFile::path(fx->dir(), "TbNomes")), 2);
        QCOMPARE(TableFile::refreshSortKeys(TableFile::path(fx->dir(), "TbNomes")), 0);
        t = open();
        QStringList expected = names();
        expected.removeOne("CAIO");
        // ÁLVARO's key ALVARO sorts before ANA, at place 3, and ÍRIS's key IRIS sorts just before
        // JOAO.
        expected.insert(3, "ÁLVARO");
        expected.insert(expected.indexOf("JOAO"), "ÍRIS");
        QCOMPARE(walk(*t), expected);
        QCOMPARE(integrity(), QStringLiteral("ok"));
    }

    // Another writer of the program through plain SQL: its connection keeps
    // the keys without any code of its own.
    void writesThroughAConnectionKeepTheirKeys()
    {
        REMETIX_FILES_ONLY("the key triggers of a SQLite connection");
        {
            SqlConnection db(TableFile::path(fx->dir(), "TbNomes"));
            db.exec("INSERT INTO TbNomes (cod_cli, nom_cli) VALUES (20, 'ÁLVARO')");
            db.exec("UPDATE TbNomes SET nom_cli = 'ÍRIS' WHERE cod_cli = 7");
        }
        // The connection's triggers kept both keys current, so there is nothing to refresh.
        QCOMPARE(TableFile::refreshSortKeys(TableFile::path(fx->dir(), "TbNomes")), 0);
    }

    // A file made before the keys takes them at its restructure, in place.
    void restructureAddsAndFillsKeys()
    {
        REMETIX_FILES_ONLY("a file written by an older version, through SQLite itself");
        TableDef plain = StorageFixture::clientDef();
        // TbVelha is created from the client definition without its last index and then given the
        // full definition by restructure.
        plain.indexes.removeLast();
        TableFile::create(fx->dir(), "TbVelha", plain);
        // ATTACH lets one raw statement copy codes and names from TbNomes into TbVelha, writing no
        // keys.
        rawSql("ATTACH '" + TableFile::path(fx->dir(), "TbVelha") + "' AS v; INSERT INTO v.TbVelha (cod_cli, nom_cli) SELECT cod_cli, nom_cli FROM TbNomes");
        TableFile::restructure(fx->dir(), "TbVelha", StorageFixture::clientDef());
        QCOMPARE(TableFile::readDefinition(fx->dir(), "TbVelha").sortKeys, QStringList{"nom_cli"});
        // Restructure filled every key in place, so refresh has nothing to do.
        QCOMPARE(TableFile::refreshSortKeys(TableFile::path(fx->dir(), "TbVelha")), 0);
        Table t;
        t.setDirectory(fx->dir());
        t.setTableName("TbVelha");
        t.setIndexFieldNames("nom_cli");
        t.open();
        QCOMPARE(walk(t), names());
        // A later change of fields rebuilds the table, keys and all.
        TableDef wider = StorageFixture::clientDef();
        wider.fields.append({"obs_cli", FieldKind::Text, 10});
        t.close();
        TableFile::restructure(fx->dir(), "TbVelha", wider);
        // After the rebuild for the added obs_cli field, every key is still current.
        QCOMPARE(TableFile::refreshSortKeys(TableFile::path(fx->dir(), "TbVelha")), 0);
        t.open();
        QCOMPARE(walk(t), names());
    }

    void namesSavedByAnotherProcessTakeTheirPlace()
    {
        auto t = open();
        QProcess peer;
        // The peer process saves three names through its own connection and prints SAVED when it
        // has finished.
        peer.start(binaryPath("storage-peer"), {"names", fx->dir(), "TbNomes", "30=álvaro;31=ÉDSON;32=ZÉLIA"});
        QVERIFY(peer.waitForFinished(20000));
        QCOMPARE(QString::fromUtf8(peer.readAllStandardOutput()).trimmed(), QStringLiteral("SAVED"));
        // refresh brings in the other process's rows in key order: álvaro before ANA, ÉDSON before
        // ÊNIO, ZÉLIA before ZULEIDE.
        t->refresh();
        QStringList expected = names();
        expected.insert(3, "álvaro");
        expected.insert(expected.indexOf("ÊNIO"), "ÉDSON");
        expected.insert(expected.indexOf("ZULEIDE"), "ZÉLIA");
        QCOMPARE(walk(*t), expected);
        // A lower-case name saved by another process is found by a prefix search that ignores case
        // and accents.
        QVERIFY(t->locate("nom_cli", {"ALV"}, {true, true}));
        QCOMPARE(t->asInt("cod_cli"), 30);
    }
};

REMETIX_TEST(SortOrderTest)
#include "SortOrderTest.moc"
