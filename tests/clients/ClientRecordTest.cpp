/*
 * Checks ClientRecord's two stages on typed text: normalise() rewrites each value into the form it
 * is stored in, and check() then names the first field that still cannot be stored. Each
 * data-driven test starts from a record that already has a name, sets the one field under test,
 * normalises, and inspects either the resulting text or the Problem returned by check(). A last
 * test reads values back through value() in the program's own types, and asks ClientFields which
 * field names it knows.
 */
#include "clients/ClientFields.h"
#include "clients/ClientRecord.h"
#include "testsupport/TestMain.h"

#include <QDate>
#include <QTest>

class ClientRecordTest : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives a field, the text as typed and the text expected after normalise(); masks
    // holding no digits become empty, and bare digits gain their separators, as 01310100 becomes
    // 01310-100.
    void normalisesToTheStoredForm_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("cpf digits") << "cpf_cli" << "12345678909" << "123456789-09";
        QTest::newRow("cpf printed form") << "cpf_cli" << "123.456.789-09" << "123456789-09";
        QTest::newRow("cpf blank pattern") << "cpf_cli" << "         -  " << "";
        QTest::newRow("cnpj digits") << "cgc_cli" << "11222333000181" << "11.222.333/0001-81";
        QTest::newRow("cnpj masked") << "cgc_cli" << "11.222.333/0001-81" << "11.222.333/0001-81";
        QTest::newRow("cnpj blank pattern") << "cgc_cli" << "  .   .   /    -  " << "";
        QTest::newRow("cep digits") << "cep_cli" << "01310100" << "01310-100";
        QTest::newRow("cep blank pattern") << "CEP_CLI" << "     -   " << "";
        // Four digits are too few to fill the mask, so the text is kept exactly as typed.
        QTest::newRow("cep too short stays") << "cep_cli" << "0131" << "0131";
        // Names are trimmed and upper-cased, accented letters included.
        QTest::newRow("name") << "nom_cli" << "  josé da silva " << "JOSÉ DA SILVA";
        // E-mail goes the other way: trimmed and lower-cased.
        QTest::newRow("e-mail") << "ema_cli" << " Ana@Exemplo.COM " << "ana@exemplo.com";
        QTest::newRow("date blank pattern") << "ani_cli" << "  /  /    " << "";
        QTest::newRow("date short parts") << "cad_cli" << "1/2/2020" << "01/02/2020";
        // An empty flag becomes N and an empty price column 0, so neither is stored blank.
        QTest::newRow("empty flag") << "rur_cli" << "" << "N";
        QTest::newRow("empty price column") << "col_cli" << "" << "0";
    }
    void normalisesToTheStoredForm()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        ClientRecord r;
        r.set(QStringLiteral("nom_cli"), QStringLiteral("X"));
        r.set(field, typed);
        r.normalise();
        // text() returns the normalised string, not a converted value.
        QCOMPARE(r.text(field), stored);
    }

    // refused holds the field check() must name, or is empty when the record is accepted.
    void checkNamesTheFirstFieldThatCannotBeStored_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refused"); // empty: accepted
        QTest::newRow("valid cpf") << "cpf_cli" << "12345678909" << "";
        // Same digits as the valid row but ending in 08, so the check digits are verified, not
        // just the length.
        QTest::newRow("wrong cpf digit") << "cpf_cli" << "123456789-08" << "cpf_cli";
        QTest::newRow("cpf of ten digits") << "cpf_cli" << "1234567890" << "cpf_cli";
        QTest::newRow("wrong cnpj digit") << "cgc_cli" << "11.222.333/0001-82" << "cgc_cli";
        QTest::newRow("cep with letters") << "cep_cli" << "0131O-100" << "cep_cli";
        // 31/02 is not a date, while 29/02/2020 is, because 2020 is a leap year.
        QTest::newRow("31/02/2020") << "ani_cli" << "31/02/2020" << "ani_cli";
        QTest::newRow("29/02/2020") << "ani_cli" << "29/02/2020" << "";
        // Numbers accept a decimal comma with dots between thousands.
        QTest::newRow("brazilian decimal") << "lcm_cli" << "1.234,56" << "";
        QTest::newRow("letters as credit limit") << "lcm_cli" << "abc" << "lcm_cli";
        QTest::newRow("letters in field 9") << "C09_cli" << "abc" << "C09_cli";
        QTest::newRow("ampersand situation") << "sit_cli" << "&" << "sit_cli";
        QTest::newRow("two-letter situation") << "sit_cli" << "AB" << "sit_cli";
        // 60 characters is the longest name accepted; 61 is refused.
        QTest::newRow("name of 61") << "nom_cli" << QString(61, QLatin1Char('A')) << "nom_cli";
        QTest::newRow("name of 60") << "nom_cli" << QString(60, QLatin1Char('A')) << "";
        // Zero, a nine-digit code and letters are all refused as client codes.
        QTest::newRow("code 0") << "cod_cli" << "0" << "cod_cli";
        QTest::newRow("code of 9 digits") << "cod_cli" << "123456789" << "cod_cli";
        QTest::newRow("code letters") << "cod_cli" << "12a" << "cod_cli";
        QTest::newRow("flag X") << "rur_cli" << "X" << "rur_cli";
        QTest::newRow("price column 7") << "col_cli" << "7" << "col_cli";
        // A letter c is accepted as a price column where 7 is not.
        QTest::newRow("price column C") << "col_cli" << "c" << "";
        QTest::newRow("interest table letters") << "jur_cli" << "x" << "jur_cli";
        QTest::newRow("blank name") << "nom_cli" << "   " << "nom_cli";
    }
    void checkNamesTheFirstFieldThatCannotBeStored()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, refused);
        ClientRecord r;
        // The name is set before the field under test, so apart from the nom_cli rows that
        // overwrite it, the only field check() can refuse is the one the row names.
        r.set(QStringLiteral("nom_cli"), QStringLiteral("JOSE"));
        r.set(field, typed);
        r.normalise();
        const ClientRecord::Problem problem = r.check();
        QCOMPARE(problem.field, refused);
        // A message is present exactly when a field is refused.
        QCOMPARE(problem.message.isEmpty(), refused.isEmpty());
        // A refused long name must keep every character: normalise() does not cut it down to fit.
        if (refused == QLatin1String("nom_cli") && typed.size() > 60)
            QCOMPARE(r.text(field).size(), typed.size()); // refused, never cut
    }

    // value() converts the normalised text: 1.234,56 becomes 1234.56, dd/MM/yyyy becomes a QDate,
    // integer text a number, and an empty CPF mask a null value.
    void valuesInTheProgramsForm()
    {
        ClientRecord r;
        r.set(QStringLiteral("nom_cli"), QStringLiteral("JOSE"));
        r.set(QStringLiteral("lcm_cli"), QStringLiteral("1.234,56"));
        r.set(QStringLiteral("ani_cli"), QStringLiteral("05/03/1970"));
        r.set(QStringLiteral("jur_cli"), QStringLiteral("3"));
        r.set(QStringLiteral("cpf_cli"), QStringLiteral("         -  "));
        r.normalise();
        QCOMPARE(r.check().field, QString());
        QCOMPARE(r.value(QStringLiteral("lcm_cli")).toDouble(), 1234.56);
        QCOMPARE(r.value(QStringLiteral("ani_cli")).toDate(), QDate(1970, 3, 5));
        QCOMPARE(r.value(QStringLiteral("jur_cli")).toLongLong(), 3);
        QVERIFY(r.value(QStringLiteral("cpf_cli")).isNull());
        // find() accepts an upper-case field name; edr_cli is not a ClientFields field, although
        // TbCli stores it, because ClientStore composes it from street, number and complement.
        QVERIFY(ClientFields::find(QStringLiteral("OBS_CLI")));
        QVERIFY(!ClientFields::find(QStringLiteral("edr_cli")));
    }
};

REMETIX_TEST(ClientRecordTest)
#include "ClientRecordTest.moc"
