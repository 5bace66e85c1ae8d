/*
 * Exercises ClientStore against a fresh ClientFixture database in each test: the codes insert
 * hands out, uniqueness of typed, internal and supplier codes, what insert and change write to
 * TbCli, its complement TbCli2 and the situation and supplier tables, refusal of changes made
 * stale by another store, and all-or-nothing removal across sibling tables. Records are built
 * through named(), which puts nom_cli first and passes the field pairs to ClientFixture::record.
 * Each result is checked both through the Outcome or Result returned and by reading the stored
 * rows back through the fixture, so a store that answered Written without writing would still
 * fail.
 */
#include "ClientFixture.h"
#include "testsupport/TestEngine.h"

#include "clients/ClientStore.h"
#include "storage/DbError.h"
#include "storage/SqlConnection.h"
#include "storage/Table.h"
#include "storage/TableFile.h"
#include "testsupport/TestMain.h"

#include <QDate>
#include <QTest>

namespace {

using Result = ClientStore::Result;
using Fields = QList<QPair<QString, QString>>;

// Builds a client record from a name plus any extra field/value pairs, in that order.
ClientRecord named(const QString &name, const Fields &more = {})
{
    Fields fields{{QStringLiteral("nom_cli"), name}};
    fields += more;
    return ClientFixture::record(fields);
}

} // namespace

class ClientStoreTest : public QObject
{
    Q_OBJECT
private slots:
    // nextCode() is 1 on an empty table; insert with code 0 takes the next automatic code, while a
    // positive code is used as typed.
    void automaticCodesFollowTheHighestOfTheWholeTable()
    {
        ClientFixture f;
        QVERIFY(f.start());
        ClientStore store(f.centralDir());
        QCOMPARE(store.nextCode(), 1);
        const ClientStore::Outcome first = store.insert(named(QStringLiteral("ANA")), 0, {});
        QCOMPARE(first.result, Result::Written);
        QCOMPARE(first.code, 1);
        QCOMPARE(store.insert(named(QStringLiteral("BRUNO")), 7, {}).result, Result::Written);

        // A grid left filtered on the first client does not hide client 7.
        Table grid;
        grid.setDirectory(f.centralDir());
        grid.setTableName(QStringLiteral("TbCli"));
        grid.open();
        // The filter belongs only to this Table object: the store must still see client 7 and hand
        // out 8, one past the highest code in the whole table.
        grid.setFilter(QStringLiteral("cod_cli = 1"));
        grid.setFiltered(true);
        QCOMPARE(grid.recordCount(), 1);
        QCOMPARE(store.insert(named(QStringLiteral("CARLA")), 0, {}).code, 8);
    }

    // insert refuses a typed code already in use, a negative code and a nine-digit code
    // (100000000); the final counts of four show that refused calls write nothing.
    void typedAndInternalCodesAreUnique()
    {
        ClientFixture f;
        QVERIFY(f.start());
        ClientStore store(f.centralDir());
        QCOMPARE(store.insert(named(QStringLiteral("ANA")), 5, {}).result, Result::Written);
        QCOMPARE(store.insert(named(QStringLiteral("OUTRA")), 5, {}).result, Result::CodeTaken);
        QCOMPARE(store.insert(named(QStringLiteral("OUTRA")), -1, {}).result, Result::CodeInvalid);
        QCOMPARE(store.insert(named(QStringLiteral("OUTRA")), 100000000, {}).result, Result::CodeInvalid);
        // Blank internal codes coexist; a repeated one is refused.
        QCOMPARE(store.insert(named(QStringLiteral("B1")), 0, {}).result, Result::Written);
        // A complement of spaces counts as a blank internal code, so B2 coexists with B1.
        QCOMPARE(store.insert(named(QStringLiteral("B2"), {{QStringLiteral("cdi_cli"), QStringLiteral("  ")}}), 0, {}).result, Result::Written);
        QCOMPARE(store.insert(named(QStringLiteral("C1"), {{QStringLiteral("cdi_cli"), QStringLiteral("x-1")}}), 0, {}).result, Result::Written);
        // x-1 and X-1 count as the same internal code, so C2 is refused.
        QCOMPARE(store.insert(named(QStringLiteral("C2"), {{QStringLiteral("cdi_cli"), QStringLiteral("X-1")}}), 0, {}).result,
                 Result::InternalCodeTaken);
        // Only ANA, B1, B2 and C1 were written, each with its TbCli2 complement row.
        QCOMPARE(f.count(QStringLiteral("TbCli")), 4);
        QCOMPARE(f.count(QStringLiteral("TbCli2")), 4);
    }

    // edr_cli is composed as "street number,complement": a blank number drops its part and the
    // space before it, and an empty complement drops the comma.
    void insertWritesTheWholeClient_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("complement");
        QTest::addColumn<QString>("address");
        QTest::newRow("all") << "10" << "AP 2" << "RUA A 10,AP 2";
        QTest::newRow("no number") << "" << "AP 2" << "RUA A,AP 2";
        // A number of one space counts as blank, giving the street alone.
        QTest::newRow("street only") << " " << "" << "RUA A";
    }
    void insertWritesTheWholeClient()
    {
        QFETCH(QString, number);
        QFETCH(QString, complement);
        QFETCH(QString, address);
        ClientFixture f;
        QVERIFY(f.start());
        ClientStore store(f.centralDir());
        const ClientRecord r = named(QStringLiteral("ANA"), {{QStringLiteral("end_cli"), QStringLiteral("rua a")},
                                                             {QStringLiteral("num_cli"), number},
                                                             {QStringLiteral("com_cli"), complement},
                                                             {QStringLiteral("cpf_cli"), QStringLiteral("         -  ")},
                                                             {QStringLiteral("ani_cli"), QStringLiteral("05/03/1970")},
                                                             {QStringLiteral("lcm_cli"), QStringLiteral("1.234,56")},
                                                             {QStringLiteral("sit_cli"), QStringLiteral("x")},
                                                             {QStringLiteral("C09_cli"), QStringLiteral("2,5")}});
        // The record must pass check() first, so what is written is a valid client.
        QCOMPARE(r.check().field, QString());
        QCOMPARE(store.insert(r, 0, {}).result, Result::Written);
        const auto cli = [&](const char *field) { return f.stored(QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 1, QString::fromLatin1(field)); };
        QCOMPARE(cli("edr_cli").toString(), address);
        // The empty CPF mask is stored as NULL, not as the mask text.
        QVERIFY(cli("cpf_cli").isNull());
        QCOMPARE(cli("ani_cli").toDate(), QDate(1970, 3, 5));
        QCOMPARE(cli("lcm_cli").toDouble(), 1234.56);
        // Columns the record does not set are written as zero (lcu_cli, ven_cli) or left NULL
        // (cct_cli).
        QCOMPARE(cli("lcu_cli").toDouble(), 0.0);
        QCOMPARE(cli("ven_cli").toInt(), 0);
        QVERIFY(cli("cct_cli").isNull());
        // C09_cli lives in the complement table TbCli2, keyed by Cod_cli, and its typed 2,5 is
        // stored as 2.5.
        QCOMPARE(f.stored(QStringLiteral("TbCli2"), QStringLiteral("Cod_cli"), 1, QStringLiteral("C09_cli")).toDouble(), 2.5);
        // The situation typed as x is upper-cased and registered in TbSitua with type C.
        QCOMPARE(f.stored(QStringLiteral("TbSitua"), QStringLiteral("Nom_Situa"), QStringLiteral("X"), QStringLiteral("Tip_Situa")).toString(),
                 QStringLiteral("C"));
    }

    // A situation row is added only for a name not yet in TbSitua, whether through insert or
    // registerSituation; after X, the new Y gets code 2.
    void situationRowIsAppendedOnce()
    {
        ClientFixture f;
        QVERIFY(f.start());
        ClientStore store(f.centralDir());
        QCOMPARE(store.insert(named(QStringLiteral("A"), {{QStringLiteral("sit_cli"), QStringLiteral("X")}}), 0, {}).result, Result::Written);
        QCOMPARE(store.insert(named(QStringLiteral("B"), {{QStringLiteral("sit_cli"), QStringLiteral("X")}}), 0, {}).result, Result::Written);
        QCOMPARE(store.registerSituation(QStringLiteral("X")), Result::Written);
        QCOMPARE(f.count(QStringLiteral("TbSitua")), 1);
        QCOMPARE(store.registerSituation(QStringLiteral("Y")), Result::Written);
        QCOMPARE(f.stored(QStringLiteral("TbSitua"), QStringLiteral("Nom_Situa"), QStringLiteral("Y"), QStringLiteral("Cod_Situa")).toInt(), 2);
    }

    // supplierLink ties a client to an existing supplier code; a second client linking the same
    // supplier is refused with the first client's code and name, and nothing is written.
    // newSupplier instead creates a TbFor row from the client.
    void supplierLinks()
    {
        ClientFixture f;
        QVERIFY(f.start());
        ClientStore store(f.centralDir());
        {
            Table suppliers;
            suppliers.setDirectory(f.centralDir());
            suppliers.setTableName(QStringLiteral("TbFor"));
            suppliers.open();
            suppliers.append();
            suppliers.setValue(QStringLiteral("cod_for"), 4);
            suppliers.setValue(QStringLiteral("nom_for"), QStringLiteral("FORNECEDOR QUATRO"));
            suppliers.post();
        }
        ClientStore::Options link;
        link.supplierLink = true;
        link.supplier = 4;
        QCOMPARE(store.insert(named(QStringLiteral("FULANO DE TAL")), 12, link).result, Result::Written);
        const ClientStore::Outcome taken = store.insert(named(QStringLiteral("BELTRANO")), 15, link);
        QCOMPARE(taken.result, Result::SupplierTaken);
        QCOMPARE(taken.otherCode, 12);
        QCOMPARE(taken.otherName, QStringLiteral("FULANO DE TAL"));
        QCOMPARE(f.count(QStringLiteral("TbCli")), 1);

        ClientStore::Options fresh;
        fresh.newSupplier = true;
        const ClientStore::Outcome made = store.insert(
            named(QStringLiteral("CICRANO"), {{QStringLiteral("cid_cli"), QStringLiteral("Recife")}, {QStringLiteral("atu_cli"), QStringLiteral("")}}), 0,
            fresh);
        QCOMPARE(made.result, Result::Written);
        // The new supplier takes code 5, one past the existing 4, and copies the client's name and
        // its city, upper-cased.
        QCOMPARE(f.stored(QStringLiteral("TbCli"), QStringLiteral("cod_cli"), made.code, QStringLiteral("for_cli")).toInt(), 5);
        QCOMPARE(f.stored(QStringLiteral("TbFor"), QStringLiteral("cod_for"), 5, QStringLiteral("nom_for")).toString(), QStringLiteral("CICRANO"));
        QCOMPARE(f.stored(QStringLiteral("TbFor"), QStringLiteral("cod_for"), 5, QStringLiteral("cid_for")).toString(), QStringLiteral("RECIFE"));
        // With 0 as the excluded code, otherWith finds the client linked to supplier 5.
        QCOMPARE(store.otherWith(QStringLiteral("for_cli"), 5, 0).code, made.code);
    }

    // Every row the store writes carries the sort keys of its texts, so the
    // register's name order has it in place at once.
    void writesTheSortKeysOfWhatItSaves()
    {
        ClientFixture f;
        QVERIFY(f.start());
        ClientStore store(f.centralDir());
        ClientStore::Options newSupplier;
        newSupplier.newSupplier = true;
        // Accented first letters are the point: the name order must place ÂNGELA and ÁUREA among
        // the A's, and ÉDSON and ÊNIO among the E's.
        QCOMPARE(store.insert(named(QStringLiteral("ÊNIO"), {{QStringLiteral("cid_cli"), QStringLiteral("SÃO PAULO")},
                                                              {QStringLiteral("sit_cli"), QStringLiteral("É")}}),
                              0, newSupplier)
                     .result,
                 Result::Written);
        QCOMPARE(store.insert(named(QStringLiteral("ZULEIDE")), 0, {}).result, Result::Written);
        QCOMPARE(store.insert(named(QStringLiteral("ÂNGELA")), 0, {}).result, Result::Written);
        // Client 2, ZULEIDE, is renamed ANA, so a change must write fresh sort keys too.
        QCOMPARE(store.change(2, named(QStringLiteral("ANA")), store.snapshot(2), {}).result, Result::Written);
        // A batch writes the keys itself, and the connection checks them again after it.
        for (const ClientStore::Outcome &o : store.insertBatch({named(QStringLiteral("ÉDSON"), {{QStringLiteral("fan_cli"), QStringLiteral("Ébano")}}),
                                                                named(QStringLiteral("BRUNO"))},
                                                               false, {}))
            QCOMPARE(o.result, Result::Written);
        QCOMPARE(store.insert(named(QStringLiteral("ÁUREA")), 0, {}).result, Result::Written);
        // refreshSortKeys must return zero for each table the store wrote to: the keys the store
        // wrote must already be current.
        for (const char *table : {"TbCli", "TbSitua", "TbFor"})
            QVERIFY2(TableFile::refreshSortKeys(TableFile::path(f.centralDir(), QString::fromLatin1(table))) == 0, table);
        Table t;
        t.setDirectory(f.centralDir());
        t.setTableName(QStringLiteral("TbCli"));
        t.setIndexFieldNames(QStringLiteral("nom_cli"));
        t.open();
        QStringList names;
        for (t.first(); !t.eof(); t.next())
            names << t.asString(QStringLiteral("nom_cli"));
        // Accented letters sort with their base letter, so ANA, ÂNGELA and ÁUREA come before
        // BRUNO.
        QCOMPARE(names, (QStringList{"ANA", "ÂNGELA", "ÁUREA", "BRUNO", "ÉDSON", "ÊNIO"}));
    }

    // change writes only the columns the record owns; columns that other programs fill keep their
    // values, and with complement false TbCli2 is left alone even though C01_cli was set.
    void changeKeepsWhatItDoesNotOwn()
    {
        ClientFixture f;
        QVERIFY(f.start());
        ClientStore store(f.centralDir());
        QCOMPARE(store.insert(named(QStringLiteral("ANA"), {{QStringLiteral("end_cli"), QStringLiteral("RUA A")}}), 0, {}).result, Result::Written);
        {
            // What the sibling programs keep in the row.
            Table t;
            t.setDirectory(f.centralDir());
            t.setTableName(QStringLiteral("TbCli"));
            t.open();
            QVERIFY(t.locate(QStringLiteral("cod_cli"), {1}));
            t.edit();
            t.setValue(QStringLiteral("lcu_cli"), 50.0);
            t.setValue(QStringLiteral("ven_cli"), 3);
            t.setValue(QStringLiteral("cct_cli"), QStringLiteral("CC1"));
            t.setValue(QStringLiteral("enc_cli"), QStringLiteral("RUA DA COBRANCA"));
            t.setValue(QStringLiteral("Vis_cli"), QStringLiteral("S"));
            t.post();
        }
        // The snapshot is taken after the other programs' edit, so change compares against the
        // current row and is not refused.
        const QVariantMap loaded = store.snapshot(1);
        QCOMPARE(loaded.value(QStringLiteral("nom_cli")).toString(), QStringLiteral("ANA"));
        ClientStore::Options noComplement;
        noComplement.complement = false;
        const ClientRecord changed = named(QStringLiteral("ANA MARIA"), {{QStringLiteral("end_cli"), QStringLiteral("RUA B")},
                                                                         {QStringLiteral("num_cli"), QStringLiteral("7")},
                                                                         {QStringLiteral("C01_cli"), QStringLiteral("NAO GRAVA")}});
        QCOMPARE(store.change(1, changed, loaded, noComplement).result, Result::Written);
        const auto cli = [&](const char *field) { return f.stored(QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 1, QString::fromLatin1(field)); };
        QCOMPARE(cli("nom_cli").toString(), QStringLiteral("ANA MARIA"));
        // With no complement, the composed address is just street and number.
        QCOMPARE(cli("edr_cli").toString(), QStringLiteral("RUA B 7"));
        QCOMPARE(cli("lcu_cli").toDouble(), 50.0);
        QCOMPARE(cli("ven_cli").toInt(), 3);
        QCOMPARE(cli("cct_cli").toString(), QStringLiteral("CC1"));
        QCOMPARE(cli("enc_cli").toString(), QStringLiteral("RUA DA COBRANCA"));
        QCOMPARE(cli("Vis_cli").toString(), QStringLiteral("S"));
        // A hidden complement leaves the row as stored.
        QVERIFY(f.stored(QStringLiteral("TbCli2"), QStringLiteral("Cod_cli"), 1, QStringLiteral("C01_cli")).isNull());
        // With default options, a change against a fresh snapshot goes through.
        QCOMPARE(store.change(1, named(QStringLiteral("ANA M")), store.snapshot(1), {}).result, Result::Written);
        // A code with no row gives NotFound.
        QCOMPARE(store.change(9, named(QStringLiteral("NINGUEM")), {}, {}).result, Result::NotFound);
    }

    // change compares its snapshot from load time with the row now stored and refuses if another
    // store saved in between, leaving the other store's values.
    void changeRefusesWhatAnotherComputerSavedMeanwhile()
    {
        ClientFixture f;
        QVERIFY(f.start());
        ClientStore store(f.centralDir());
        QCOMPARE(store.insert(named(QStringLiteral("ANA"), {{QStringLiteral("C01_cli"), QStringLiteral("UM")}}), 0, {}).result, Result::Written);
        QCOMPARE(store.insert(named(QStringLiteral("BIA")), 0, {}).result, Result::Written);
        const QVariantMap loaded = store.snapshot(1);
        const QVariantMap loadedBia = store.snapshot(2);
        {
            ClientStore other(f.centralDir());
            QCOMPARE(other.change(1, named(QStringLiteral("ANA DO OUTRO")), other.snapshot(1), {}).result, Result::Written);
            // Only BIA's complement changes here, yet this store's later change to client 2 is
            // refused, so the comparison covers TbCli2 as well as TbCli.
            QCOMPARE(other.change(2, named(QStringLiteral("BIA"), {{QStringLiteral("C01_cli"), QStringLiteral("DOIS")}}), other.snapshot(2), {})
                         .result,
                     Result::Written);
        }
        QCOMPARE(store.change(1, named(QStringLiteral("ANA MINHA")), loaded, {}).result, Result::ChangedMeanwhile);
        QCOMPARE(store.change(2, named(QStringLiteral("BIA MINHA")), loadedBia, {}).result, Result::ChangedMeanwhile);
        QCOMPARE(f.stored(QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 1, QStringLiteral("nom_cli")).toString(), QStringLiteral("ANA DO OUTRO"));
        QCOMPARE(f.stored(QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 2, QStringLiteral("nom_cli")).toString(), QStringLiteral("BIA"));
    }

    // With its TbCli2 row deleted, change adds a new complement row instead of failing, and the
    // typed dois is stored as DOIS.
    void clientWithoutComplementGetsOneAtChange()
    {
        ClientFixture f;
        QVERIFY(f.start());
        ClientStore store(f.centralDir());
        QCOMPARE(store.insert(named(QStringLiteral("ANA")), 0, {}).result, Result::Written);
        {
            Table t;
            t.setDirectory(f.centralDir());
            t.setTableName(QStringLiteral("TbCli2"));
            t.open();
            t.remove();
        }
        // After the only complement row is removed, the count of zero shows the client has none.
        QCOMPARE(f.count(QStringLiteral("TbCli2")), 0);
        QCOMPARE(store.change(1, named(QStringLiteral("ANA"), {{QStringLiteral("C02_cli"), QStringLiteral("dois")}}), store.snapshot(1), {}).result,
                 Result::Written);
        QCOMPARE(f.stored(QStringLiteral("TbCli2"), QStringLiteral("Cod_cli"), 1, QStringLiteral("C02_cli")).toString(), QStringLiteral("DOIS"));
    }

    // Clients 1 and 2, two products of client 1 and one of client 2.
    static void clientsWithProducts(ClientFixture &f, ClientStore &store)
    {
        QCOMPARE(store.insert(named(QStringLiteral("ANA")), 0, {}).result, Result::Written);
        QCOMPARE(store.insert(named(QStringLiteral("BIA")), 0, {}).result, Result::Written);
        // TbPCli is created here with integer product and client columns; rows are appended with
        // only the client set.
        TableFile::create(f.centralDir(), QStringLiteral("TbPCli.db"),
                          {QStringLiteral("TbPCli"),
                           {{QStringLiteral("Cod_PCli"), FieldKind::Integer}, {QStringLiteral("Cli_PCli"), FieldKind::Integer}},
                           {}});
        Table t;
        t.setDirectory(f.centralDir());
        t.setTableName(QStringLiteral("TbPCli"));
        t.open();
        for (int client : {1, 1, 2}) {
            t.append();
            t.setValue(QStringLiteral("Cli_PCli"), client);
            t.post();
        }
    }

    // remove deletes the client, its complement and the rows of each listed (table, client column)
    // pair together; a failure throws DbError and leaves all three tables as they were.
    void removeTakesAllOrNothing()
    {
        ClientFixture f;
        QVERIFY(f.start());
        ClientStore store(f.centralDir());
        clientsWithProducts(f, store);
        // TbCliQS has no cli_cqs column, so the delete fails on it after the products table was
        // listed.
        TableFile::create(f.centralDir(), QStringLiteral("TbCliQS.db"),
                          {QStringLiteral("TbCliQS"), {{QStringLiteral("cod_cqs"), FieldKind::Integer}}, {}});
        const QList<QPair<QString, QString>> products{{QStringLiteral("TbPCli"), QStringLiteral("Cli_PCli")}};
        // The partners' table lacks its client column: the delete fails whole.
        QVERIFY_THROWS_EXCEPTION(DbError, store.remove(1, products + QList<QPair<QString, QString>>{{QStringLiteral("TbCliQS"), QStringLiteral("cli_cqs")}}));
        QCOMPARE(f.count(QStringLiteral("TbPCli")), 3);
        QCOMPARE(f.count(QStringLiteral("TbCli2")), 2);
        QCOMPARE(f.count(QStringLiteral("TbCli")), 2);

        // Removing client 1 deletes its two products and leaves client 2's one.
        QCOMPARE(store.remove(1, products), Result::Written);
        QCOMPARE(f.count(QStringLiteral("TbPCli")), 1);
        QCOMPARE(f.count(QStringLiteral("TbCli2")), 1);
        QCOMPARE(f.count(QStringLiteral("TbCli")), 1);
        // Removing the same client again reports NotFound instead of throwing.
        QCOMPARE(store.remove(1, products), Result::NotFound);
        // The store still works after attaching and letting go of siblings.
        QCOMPARE(store.insert(named(QStringLiteral("CAIO")), 0, {}).code, 3);
    }

    void aSiblingThatRefusesUndoesTheRemove()
    {
        // Skipped unless the engine keeps tables in files, since the refusal comes from a trigger
        // inside the file.
        REMETIX_FILES_ONLY("the refusal is a trigger of the file's own");
        ClientFixture f;
        QVERIFY(f.start());
        ClientStore store(f.centralDir());
        clientsWithProducts(f, store);
        // A sibling whose rows refuse to go, after the products went: all come back.
        TableFile::create(f.centralDir(), QStringLiteral("TbCliMV.db"),
                          {QStringLiteral("TbCliMV"), {{QStringLiteral("cli_cmv"), FieldKind::Integer}}, {}});
        {
            SqlConnection raw(TableFile::path(f.centralDir(), QStringLiteral("TbCliMV")));
            // A raw connection adds a row for client 1 and a trigger that aborts any delete on
            // TbCliMV.
            raw.exec(QStringLiteral("INSERT INTO TbCliMV (cli_cmv) VALUES (1)"));
            raw.exec(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON TbCliMV BEGIN SELECT RAISE(ABORT, 'recusado'); END"));
        }
        const QList<QPair<QString, QString>> products{{QStringLiteral("TbPCli"), QStringLiteral("Cli_PCli")}};
        // The trigger fires after the TbPCli rows went, and the DbError must bring those back too,
        // as the counts show.
        QVERIFY_THROWS_EXCEPTION(DbError, store.remove(1, products + QList<QPair<QString, QString>>{{QStringLiteral("TbCliMV"), QStringLiteral("cli_cmv")}}));
        QCOMPARE(f.count(QStringLiteral("TbPCli")), 3);
        QCOMPARE(f.count(QStringLiteral("TbCli2")), 2);
        QCOMPARE(f.count(QStringLiteral("TbCli")), 2);
    }

    // otherWith finds a client other than the excluded code that holds the same value; spaces
    // around the searched value do not stop a match, and an empty value finds none (code 0).
    void duplicateSearchFindsAnyOtherClient()
    {
        ClientFixture f;
        QVERIFY(f.start());
        ClientStore store(f.centralDir());
        const Fields cpf{{QStringLiteral("cpf_cli"), QStringLiteral("12345678909")}};
        QCOMPARE(store.insert(named(QStringLiteral("A"), cpf), 3, {}).result, Result::Written);
        QCOMPARE(store.insert(named(QStringLiteral("B"), cpf), 7, {}).result, Result::Written);
        QCOMPARE(store.otherWith(QStringLiteral("cpf_cli"), QStringLiteral(" 123456789-09 "), 3).code, 7);
        QCOMPARE(store.otherWith(QStringLiteral("cpf_cli"), QStringLiteral("123456789-09"), 7).code, 3);
        QCOMPARE(store.otherWith(QStringLiteral("cpf_cli"), QStringLiteral(""), 0).code, 0);
    }
};

REMETIX_TEST(ClientStoreTest)
#include "ClientStoreTest.moc"
