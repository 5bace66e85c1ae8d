/*
 * Table-driven checks of TChecaCPF and TChecaCGC. Each _data slot lists an input text and whether
 * Valida must accept it. The matching slot then runs once per row, builds a fresh checker and
 * compares its answer with the expected one.
 */
#include "core/TChecaCGC.h"
#include "core/TChecaCPF.h"
#include "testsupport/TestMain.h"

#include <QTest>

class TaxpayerNumberTest : public QObject
{
    Q_OBJECT
private slots:
    void cpf_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // For CPF, eleven digits pass either bare or with a hyphen before the last two. The dotted
        // printed form is refused, and so is a text of ten or twelve characters, whatever its
        // digits.
        QTest::newRow("masked") << "111444777-35" << true;
        QTest::newRow("bare") << "11144477735" << true;
        QTest::newRow("wrong second digit") << "111444777-36" << false;
        // Repeated-digit numbers are expected to pass when their check digits agree, and to fail
        // when the last digit differs.
        QTest::newRow("ones with hyphen") << "111111111-11" << true;
        QTest::newRow("ones bare") << "11111111111" << true;
        QTest::newRow("ones last digit 2") << "111111111-12" << false;
        QTest::newRow("zeros") << "000000000-00" << true;
        QTest::newRow("printed form with dots") << "111.444.777-35" << false;
        QTest::newRow("10 characters") << "1114447773" << false;
        QTest::newRow("12 characters") << "111444777355" << false;
        QTest::newRow("blank mask") << "         -  " << false;
        QTest::newRow("remainder below 2 gives 0") << "529982247-25" << true;
        QTest::newRow("empty") << "" << false;
    }
    void cpf()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        // A new TChecaCPF per row, so no state carries from one row to the next.
        QCOMPARE(TChecaCPF().Valida(text), valid);
    }

    void cnpj_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("masked") << "11.222.333/0001-81" << true;
        QTest::newRow("bare") << "11222333000181" << true;
        QTest::newRow("wrong digit") << "11.222.333/0001-82" << false;
        QTest::newRow("zeros masked") << "00.000.000/0000-00" << true;
        QTest::newRow("zeros bare") << "00000000000000" << true;
        // A two-character text is accepted for CNPJ, so Valida is not expected to demand all
        // fourteen digits. An empty text and a space where a digit belongs are refused.
        QTest::newRow("only check digits") << "00" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("space in a digit position") << "11.222.333/0 01-81" << false;
    }
    void cnpj()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(TChecaCGC().Valida(text), valid);
    }
};

REMETIX_TEST(TaxpayerNumberTest)
#include "TaxpayerNumberTest.moc"
