/*
 * Tests the Table cursor over the fixture's seven-record client table: ordering by index field
 * names, navigation and bookmarks, locate and findNearest, filter expressions, ranges, typed reads
 * with display formats, and refusal to open missing or non-table files. Each test slot gets a
 * fresh StorageFixture from init and drops it in cleanup, so no slot sees another's changes.
 * openClients opens a Table on the fixture directory once its index is set. walk collects cod_cli
 * from first to eof, so one list of codes checks both the order and the set of records left
 * visible by any filter or range.
 */
#include "StorageFixture.h"

#include "pgstorage/PgConnection.h"
#include "pgstorage/PgTableSource.h"
#include "storage/DbError.h"
#include "storage/SortKey.h"
#include "storage/Table.h"
#include "storage/TableFile.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"

#include <QTest>

#include <memory>

using Codes = QList<qlonglong>;

class TableCursorTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<StorageFixture> fx;

    // Uses the lower-case name "tbcli", so opening relies on table names matching without case. An
    // empty index keeps the primary order, which walks as codes 1 through 7.
    std::unique_ptr<Table> openClients(const QString &index = QString())
    {
        auto table = std::make_unique<Table>();
        table->setDirectory(fx->dir());
        table->setTableName("tbcli");
        table->setIndexFieldNames(index);
        table->open();
        return table;
    }

    // Leaves the cursor at eof, so a caller that needs a position afterwards must move it again.
    static Codes walk(Table &t)
    {
        Codes codes;
        for (t.first(); !t.eof(); t.next())
            codes << t.asInt("cod_cli");
        return codes;
    }

private slots:
    void init() { fx = std::make_unique<StorageFixture>(); }
    void cleanup() { fx.reset(); }

    void ordersByIndexFields()
    {
        auto t = openClients();
        QCOMPARE(walk(*t), (Codes{1, 2, 3, 4, 5, 6, 7})); // the primary index
        // Index field names match without case. Name order with case ignored puts code 3 first and
        // code 7 last.
        t->setIndexFieldNames("NOM_CLI");
        QCOMPARE(walk(*t), (Codes{3, 5, 6, 1, 4, 2, 7})); // by the key: case aside
        // Semicolon-separated fields order by city first, then by name within each city.
        t->setIndexFieldNames("cid_cli;Nom_Cli");
        QCOMPARE(walk(*t), (Codes{1, 4, 2, 7, 5, 3, 6}));
        // The names come back exactly as they were given, mixed case included.
        QCOMPARE(t->indexFieldNames(), QStringLiteral("cid_cli;Nom_Cli"));
        // An unknown field throws instead of leaving the previous order.
        QVERIFY_THROWS_EXCEPTION(DbError, t->setIndexFieldNames("nao_existe"));

        // The fixture file has two indexes, the primary and one on nom_cli. Its field names come
        // back in lower case.
        QCOMPARE(t->indexDefs().size(), 2);
        QCOMPARE(t->indexDefs().at(1).fields, QStringList{"nom_cli"});
        TableDef def = StorageFixture::clientDef();
        def.indexes.append({"ind_cidade", {"cid_cli"}, false, false});
        // The file is restructured under the open Table. updateIndexDefs rereads the definitions,
        // so the added city index raises the count to three.
        TableFile::restructure(fx->dir(), "TbCli", def);
        t->updateIndexDefs();
        QCOMPARE(t->indexDefs().size(), 3);
    }

    void navigationAndBookmarks()
    {
        auto t = openClients("nom_cli");
        // Right after open the cursor is on the first record of the name order, so it is both bof
        // and record number 1.
        QVERIFY(t->bof());
        QCOMPARE(t->recordNumber(), 1);
        QCOMPARE(t->recordCount(), 7);
        // prior on the first record stays where it is and keeps bof.
        t->prior();
        QVERIFY(t->bof());
        // last sets eof while still standing on the final record, so field reads after it return
        // that record's values.
        t->last();
        QVERIFY(t->eof());
        QCOMPARE(t->asInt("cod_cli"), 7);
        t->prior();
        QVERIFY(!t->eof() && !t->bof());
        // Record numbers count from 1 in the current order, so one step back from the seventh
        // record is the sixth.
        QCOMPARE(t->recordNumber(), 6);
        const qint64 mark = t->bookmark();
        t->setIndexFieldNames("cod_cli"); // the cursor stays on its record
        // Code 2 was sixth by name. After the switch to cod_cli it is still current, and its
        // record number becomes 2.
        QCOMPARE(t->asInt("cod_cli"), 2);
        t->first();
        // The bookmark identifies the record, not its position, so it stays valid across the
        // change of index.
        QVERIFY(t->gotoBookmark(mark));
        QCOMPARE(t->asInt("cod_cli"), 2);
        QCOMPARE(t->recordNumber(), 2);
    }

    void locateOptions_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<bool>("caseInsensitive");
        QTest::addColumn<bool>("partial");
        QTest::addColumn<qlonglong>("found"); // 0 = not found

        // Each row starts from the last record of the name order, code 7. A found code other than
        // 7 therefore proves the cursor moved, and a 0 row checks that it stayed on 7.
        QTest::newRow("exact") << "nom_cli" << QVariantList{"SILVEIRA ANA"} << false << false << 2LL;
        QTest::newRow("exact needs the whole value") << "nom_cli" << QVariantList{"SILVA"} << false << false << 0LL;
        // A partial match takes the first hit in the current name order rather than the lowest
        // code. Code 1 comes before code 2 there, though both names start with the prefix.
        QTest::newRow("partial, first in current order") << "nom_cli" << QVariantList{"SILV"} << false << true << 1LL;
        // Without case-insensitivity, a lower-case prefix only matches a name stored in lower
        // case, here code 4.
        QTest::newRow("partial keeps case") << "nom_cli" << QVariantList{"silv"} << false << true << 4LL;
        QTest::newRow("case-insensitive exact") << "NOM_CLI" << QVariantList{"SILVA MARIA"} << true << false << 4LL;
        QTest::newRow("case-insensitive partial") << "nom_cli" << QVariantList{"abreu"} << true << true << 3LL;
        // A percent sign is literal even in a partial match, so "1%" never stands for "100%".
        QTest::newRow("percent is no wildcard") << "nom_cli" << QVariantList{"COSTA 1%"} << true << true << 0LL;
        QTest::newRow("percent as text") << "nom_cli" << QVariantList{"COSTA 100%"} << false << true << 6LL;
        // An apostrophe in the value needs no escaping by the caller.
        QTest::newRow("quote as text") << "nom_cli" << QVariantList{"BRAGA O'N"} << false << true << 5LL;
        QTest::newRow("two fields") << "cid_cli;est_cli" << QVariantList{"CURITIBA", "I"} << false << false << 7LL;
        // A number field accepts its value as text. Letters never match a number, even as a
        // prefix.
        QTest::newRow("number field") << "cod_cli" << QVariantList{"6"} << false << false << 6LL;
        QTest::newRow("letters in a number field") << "cod_cli" << QVariantList{"SIL"} << false << true << 0LL;
        // A date value compares as a QDate, not as text.
        QTest::newRow("date field") << "ani_cli" << QVariantList{QDate(1970, 7, 7)} << false << false << 5LL;
        // An empty string finds code 4, whose ROT_CLI reads back empty.
        QTest::newRow("empty matches empty") << "ROT_CLI" << QVariantList{""} << false << false << 4LL;
    }
    void locateOptions()
    {
        QFETCH(QString, fields);
        QFETCH(QVariantList, values);
        QFETCH(bool, caseInsensitive);
        QFETCH(bool, partial);
        QFETCH(qlonglong, found);
        auto t = openClients("nom_cli");
        t->last();
        // The brace pair is caseInsensitive then partial.
        const bool ok = t->locate(fields, values, {caseInsensitive, partial});
        QCOMPARE(ok, found != 0);
        QCOMPARE(t->asInt("cod_cli"), found ? found : 7); // a failed locate stays put
    }

    void locateHonoursTheFilter()
    {
        auto t = openClients("nom_cli");
        // The filter leaves only one city's records. locate cannot reach a record outside it even
        // though that record exists in the table.
        t->setFilter("cid_cli = 'CURITIBA'");
        t->setFiltered(true);
        QVERIFY(!t->locate("nom_cli", {"ABREU CARLOS"}));
        QVERIFY(t->locate("nom_cli", {"Z"}, {false, true}));
        // Record number 4 counts within the filtered set. In the full name order, code 7 would be
        // record 7.
        QCOMPARE(t->recordNumber(), 4);
    }

    void findNearestOnTheIndex_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<qlonglong>("code");
        // findNearest lands on the first key not less than the values. An exact key stays put, and
        // an absent one goes to the next greater key.
        QTest::newRow("equal") << "nom_cli" << QVariantList{"SILVA JOSE"} << 1LL;
        QTest::newRow("next after a prefix") << "nom_cli" << QVariantList{"SILVB"} << 2LL;
        // A value greater than every key lands on the last record, code 7.
        QTest::newRow("past the end goes last") << "nom_cli" << QVariantList{"zzz"} << 7LL;
        // An empty value sorts before every key, giving the first record of the name order, code
        // 3.
        QTest::newRow("empty is the start") << "nom_cli" << QVariantList{""} << 3LL;
        QTest::newRow("three fields") << "Uf_cli;cid_cli;end_cli" << QVariantList{"PR", "CURITIBA", "RUA D"} << 4LL;
        QTest::newRow("empty middle value") << "Uf_cli;cid_cli;end_cli" << QVariantList{"SP", "", "RUA"} << 6LL;
    }
    void findNearestOnTheIndex()
    {
        QFETCH(QString, index);
        QFETCH(QVariantList, values);
        QFETCH(qlonglong, code);
        auto t = openClients(index);
        t->findNearest(values);
        QCOMPARE(t->asInt("cod_cli"), code);
    }

    void filterExpressions_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<Codes>("codes");
        // Expected codes are in primary order because filterExpressions opens without an index.
        QTest::newRow("text") << "cid_cli = 'SAO PAULO'" << Codes{3, 6};
        // Field names in an expression match without case.
        QTest::newRow("names without case") << "CID_CLI = 'RIO'" << Codes{5};
        // Parenthesised numbers and an OR written with no space before it must still parse.
        QTest::newRow("code list as the address search writes it") << "COD_CLI = (3)OR COD_CLI = (7)" << Codes{3, 7};
        QTest::newRow("and") << "cid_cli = 'CURITIBA' AND est_cli = 'I'" << Codes{7};
        // AND binds tighter than OR. The row keeps the est_cli 'I' records plus the records of
        // that city in RJ, giving 3, 5 and 7.
        QTest::newRow("or with and") << "est_cli = 'I' OR cid_cli = 'RIO' AND Uf_cli = 'RJ'" << Codes{3, 5, 7};
        QTest::newRow("parentheses") << "(est_cli = 'I' OR cid_cli = 'RIO') AND Uf_cli = 'SP'" << Codes{3};
        // Two quotes inside a literal stand for one.
        QTest::newRow("quote inside") << "nom_cli = 'BRAGA O''NEIL'" << Codes{5};
        QTest::newRow("text given as a number") << "ROT_CLI <> 'R1' AND cod_cli > 1" << Codes{2, 5, 7};
        QTest::newRow("empty value") << "ROT_CLI = ''" << Codes{4};
        // Dates in a filter are written day/month/year.
        QTest::newRow("date") << "ani_cli >= '01/01/1985'" << Codes{3, 4, 6};
        // LIKE on a number or date compares its text form. Code 1's date, 10 May 1980, matches
        // '198%', so a date's text begins with the year.
        QTest::newRow("number by its text") << "lim_cli LIKE '1%'" << Codes{1, 2, 7};
        QTest::newRow("date by its text") << "ani_cli LIKE '198%'" << Codes{1, 4};
        // An expression of spaces only filters nothing.
        QTest::newRow("blank expression") << "  " << Codes{1, 2, 3, 4, 5, 6, 7};
    }
    void filterExpressions()
    {
        QFETCH(QString, expression);
        QFETCH(Codes, codes);
        auto t = openClients();
        // setFilter only stores the expression. Filtering starts with setFiltered.
        t->setFilter(expression);
        QCOMPARE(walk(*t), (Codes{1, 2, 3, 4, 5, 6, 7})); // not applied until switched on
        t->setFiltered(true);
        QCOMPARE(walk(*t), codes);
        // While filtering is on, recordCount counts only the visible records.
        QCOMPARE(t->recordCount(), codes.size());
        t->setFiltered(false);
        QCOMPARE(t->recordCount(), 7);
    }

    // A text field without a key compares through the program's key function
    // (on the server, the one it makes there): blind to accents and case on
    // both sides of LIKE.
    void likeOnATextWithoutKeyIgnoresAccents_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<Codes>("codes");
        QTest::newRow("prefix") << "cid LIKE 'sao%'" << Codes{1, 2, 3};
        QTest::newRow("accented pattern") << QString::fromUtf8("cid LIKE 'SÃO J%'") << Codes{2};
        QTest::newRow("whole text") << "cid LIKE 'evora'" << Codes{4};
        QTest::newRow("one letter") << "cid LIKE '_rhus'" << Codes{5};
        QTest::newRow("letters beyond Latin-1") << "cid LIKE 'sisli'" << Codes{6};
    }
    void likeOnATextWithoutKeyIgnoresAccents()
    {
        QFETCH(QString, expression);
        QFETCH(Codes, codes);
        // The table has no index, so its text field has no key and goes through the key function.
        TableDef def;
        def.fields = {{"cod", FieldKind::Integer}, {"cid", FieldKind::Text, 30}};
        fx->make("TbCid", def,
                 {{1, QString::fromUtf8("SÃO PAULO")}, {2, QString::fromUtf8("são josé")}, {3, "Sao Carlos"}, {4, QString::fromUtf8("Évora")},
                  {5, QString::fromUtf8("Århus")}, {6, QString::fromUtf8("Şişli")}});
        Table t;
        t.setDirectory(fx->dir());
        t.setTableName("TbCid");
        // Filter set before open: open applies it.
        t.setFilter(expression);
        t.setFiltered(true);
        t.open();
        Codes found;
        for (t.first(); !t.eof(); t.next())
            found << t.asInt("cod");
        QCOMPARE(found, codes);
    }

    // The server's key function against the program's on the Latin
    // characters: all in one text, and each one it maps alone. (Two letters
    // whose key is two, ß and ŉ, it cannot fold so.)
    void serverKeyFunctionIsTheProgramsKey()
    {
        // Only meaningful when the storage runs on the server, where the key function is created.
        if (!TestEngine::server())
            QSKIP("só no servidor");
        PgConnection db(TestEngine::address());
        PgTableSource::ensureSortKeyFunction(db);
        PgTableSource::ensureSortKeyFunction(db); // made once, found after
        QString from, to;
        // from lists the characters the mapping covers. Each one is compared alone with
        // SortKey::of below.
        PgTableSource::sortKeyMappings(&from, &to);
        QVERIFY(from.size() > 150);
        // Every Latin character whose key is one character, mapped or kept.
        QString all = QStringLiteral("abc xyz 0-9 ");
        // U+0080 to U+024F covers Latin-1 Supplement and Latin Extended-A and -B. Characters whose
        // key is longer than one character are left out, as the comment above explains.
        for (char16_t c = 0x80; c <= 0x24f; ++c)
            if (SortKey::of(QString(QChar(c))).size() == 1)
                all += QChar(c);
        // One call on the whole mixed text must give exactly the program's key for the same text.
        QCOMPARE(db.exec("SELECT public.rx_sort_key($1)", {all}).value(0, 0).toString(), SortKey::of(all));
        for (const QChar c : from)
            QCOMPARE(db.exec("SELECT public.rx_sort_key($1)", {QString(c)}).value(0, 0).toString(), SortKey::of(QString(c)));
    }

    void badFiltersNameTheExpression_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::newRow("unknown field") << "xyz_cli = 'A'";
        QTest::newRow("unclosed quote") << "cid_cli = 'RIO";
        QTest::newRow("missing value") << "cid_cli =";
        QTest::newRow("dangling or") << "cid_cli = 'RIO' OR";
        QTest::newRow("letters for a number") << "cod_cli = 'abc'";
        // Trailing text after a valid comparison is refused like any other syntax error.
        QTest::newRow("injection attempt") << "cid_cli = 'RIO'; DROP TABLE TbCli";
    }
    void badFiltersNameTheExpression()
    {
        QFETCH(QString, expression);
        auto t = openClients();
        t->setFilter(expression);
        // The error is expected from setFiltered, not setFilter, because the expression is only
        // parsed when the filter is switched on.
        try {
            t->setFiltered(true);
            QFAIL("no error");
        } catch (const DbError &error) {
            // The message must contain the whole expression as written, so the user can see which
            // filter failed.
            QVERIFY2(error.message().contains(expression), qPrintable(error.message()));
        }
        // A refused filter leaves filtering off and all seven records visible.
        QVERIFY(!t->filtered());
        QCOMPARE(t->recordCount(), 7);
    }

    void rangesOnTheIndex()
    {
        auto t = openClients("cid_cli;nom_cli");
        // A range with fewer values than index fields bounds only the leading field. Equal ends
        // keep every record of that city, in name order.
        t->setRange({"CURITIBA"}, {"CURITIBA"});
        QCOMPARE(walk(*t), (Codes{1, 4, 2, 7}));
        // The bounds compare on the whole composite key, so this range runs from one name in the
        // first city to one name in the next city.
        t->setRange({"CURITIBA", "SILVEIRA"}, {"SAO PAULO", "ABREU CARLOS"});
        QCOMPARE(walk(*t), (Codes{2, 7, 5, 3}));
        t->cancelRange();
        QCOMPARE(t->recordCount(), 7);
        t->setIndexFieldNames("cod_cli");
        // Numeric bounds are inclusive at both ends: 2 to 4 yields 2, 3 and 4.
        t->setRange({2}, {4});
        QCOMPARE(walk(*t), (Codes{2, 3, 4}));
    }

    void typedValuesAndDisplayFormats()
    {
        auto t = openClients();
        QVERIFY(t->locate("cod_cli", {1}));
        QCOMPARE(t->asDate("ani_cli"), QDate(1980, 5, 10));
        QCOMPARE(t->asCurrency("lim_cli"), 1234.5);
        QCOMPARE(t->asString("nom_cli"), QStringLiteral("SILVA JOSE"));
        // With these masks, 1234.5 shows as 1.234,50 and 1 shows as 001. In the date mask, mm
        // means the month.
        t->setDisplayFormat("lim_cli", "#,0.00");
        // Field names for formats match without case.
        t->setDisplayFormat("ANI_CLI", "dd/mm/yyyy");
        t->setDisplayFormat("cod_cli", "000");
        QCOMPARE(t->displayText("lim_cli"), QStringLiteral("1.234,50"));
        QCOMPARE(t->displayText("ani_cli"), QStringLiteral("10/05/1980"));
        QCOMPARE(t->displayText("cod_cli"), QStringLiteral("001"));
        QVERIFY(t->locate("cod_cli", {4}));
        // Code 4 has a null limit. Its display text is empty whatever the format.
        QVERIFY(t->isNull("lim_cli"));
        QCOMPARE(t->displayText("lim_cli"), QString());
        QCOMPARE(t->asString("ROT_CLI"), QString());
        // Reading an unknown field throws rather than returning a null value.
        QVERIFY_THROWS_EXCEPTION(DbError, t->value("nao_existe"));
    }

    void openingWhatIsNotATable()
    {
        Table t;
        t.setDirectory(fx->dir());
        t.setTableName("TbFalta");
        try {
            t.open();
            QFAIL("opened a missing table");
        } catch (const DbError &error) {
            // The error names the file with its .db extension.
            QVERIFY(error.message().contains("TbFalta.db"));
        }
        QFile junk(fx->path("TbLixo.db"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // A file of 2048 filler bytes is not a table file, so open throws and the Table stays
        // closed.
        junk.write(QByteArray(2048, 'j'));
        junk.close();
        t.setTableName("TbLixo");
        QVERIFY_THROWS_EXCEPTION(DbError, t.open());
        QVERIFY(!t.isOpen());
    }
};

REMETIX_TEST(TableCursorTest)
#include "TableCursorTest.moc"
