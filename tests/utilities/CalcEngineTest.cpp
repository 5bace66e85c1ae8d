/*
 * Drives CalcEngine one key at a time from short key strings. It checks the display, the log
 * lines, the memory indicator, the beep of the last key and the last error message. keyFor maps
 * each character of a test string to a Key, so rows such as "2+3=" read like typed input. A
 * separate test follows the tape while an operation is typed. numberTexts compares the general
 * rendering of doubles with the fitted one, both with a comma as the decimal separator.
 */
#include "utilities/CalcEngine.h"
#include "testsupport/TestMain.h"

#include <QTest>

namespace {

using Key = CalcEngine::Key;

// The keyboard letters of the window where it has them; O for ON/C, < for
// Backspace.
Key keyFor(QChar c)
{
    // Digits rely on Key::D0 to Key::D9 being consecutive, so '7' maps to D0 plus 7.
    if (c.isDigit())
        return Key(int(Key::D0) + c.digitValue());
    switch (c.toLatin1()) {
    case ',': return Key::Comma;
    case '+': return Key::Add;
    case '-': return Key::Subtract;
    case '*': return Key::Multiply;
    case '/': return Key::Divide;
    case 'F': return Key::Reciprocal;
    case 'R': return Key::SquareRoot;
    case '%': return Key::Percent;
    case '=': return Key::Equals;
    case 'M': return Key::ChangeSign;
    case '<': return Key::Backspace;
    case 'A': return Key::ClearEntry;
    case 'O': return Key::Clear;
    case 'S': return Key::MemoryAdd;
    case 'D': return Key::MemorySubtract;
    case 'E': return Key::MemoryRecall;
    }
    // Any other character aborts the run, so a typo in a key string cannot pass silently.
    qFatal("no key %c", c.toLatin1());
}

} // namespace

class CalcEngineTest : public QObject
{
    Q_OBJECT
private slots:
    void keySequences_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("log"); // every line written, joined by "|"
        QTest::addColumn<bool>("memory");
        QTest::addColumn<bool>("beep");   // of the last key
        QTest::addColumn<QString>("error"); // of the last failed key

        // Log lines put two blanks before a plain second operand, while a percent operand such as
        // "200 + 10%" gets one.
        QTest::newRow("sum") << "2+3=" << "5" << "2 +  3 = 5" << false << false << "";
        QTest::newRow("chain of sums") << "2+3+4=" << "9" << "2 +  3 = 5|5 +  4 = 9" << false << false << "";
        QTest::newRow("no operation") << "5=" << "5" << "5 = 5" << false << false << "";
        QTest::newRow("second operator replaces") << "2+-3=" << "-1" << "2 +  3 = -1" << false << false << "";
        // A first operand of 0 still enters the chain: 0-3 gives -3, then -3-1 gives -4.
        QTest::newRow("zero minus chain") << "0-3-1=" << "-4" << "0 -  3 = -3|-3 -  1 = -4" << false << false << "";
        QTest::newRow("zero times chain") << "0*5+2=" << "2" << "0 *  5 = 0|0 +  2 = 2" << false << false << "";
        // An operand typed as 0 counts: 7-0 gives 7, then 7*2 gives 14.
        QTest::newRow("zero typed as operand") << "7-0*2=" << "14" << "7 -  0 = 7|7 *  2 = 14" << false << false << "";
        // Percent takes 10% of 200, shows 20 and ends the operation; the pending sum is not added.
        QTest::newRow("percent drops the sum") << "200+10%" << "20" << "200 + 10% = 20" << false << false << "";
        QTest::newRow("percent then on") << "200+10%+5=" << "25" << "200 + 10% = 20|20 +  5 = 25" << false << false << "";
        QTest::newRow("square root") << "9R" << "3" << "Sqrt(9) = 3" << false << false << "";
        QTest::newRow("root then sum") << "9R+4=" << "7" << "Sqrt(9) = 3|3 +  4 = 7" << false << false << "";
        // A digit after a one-operand result starts a new entry, so "4=" is logged as "4 = 4".
        QTest::newRow("digit after root starts anew") << "9R4=" << "4" << "Sqrt(9) = 3|4 = 4" << false << false << "";
        QTest::newRow("reciprocal") << "4F" << "0,25" << "1/4 = 0,25" << false << false << "";
        QTest::newRow("digit after result starts anew") << "2*3=7=" << "7" << "2 *  3 = 6|7 = 7" << false << false << "";
        // Results show twelve digits in all: 1/3 shows eleven decimals, and 1/7 rounds
        // 0,142857142857 up to 0,14285714286.
        QTest::newRow("third") << "1/3=" << "0,33333333333" << "1 /  3 = 0,33333333333" << false << false << "";
        QTest::newRow("seventh rounds") << "1/7=" << "0,14285714286" << "1 /  7 = 0,14285714286" << false << false << "";
        // The chain keeps the unrounded third, so multiplying by 3 gives exactly 1, not
        // 0,99999999999.
        QTest::newRow("chain keeps full value") << "1/3*3=" << "1" << "1 /  3 = 0,33333333333|0,33333333333 *  3 = 1" << false << false << "";
        // Written out, 1E13 has fourteen digits, more than the display takes, so it appears in
        // exponent form.
        QTest::newRow("big product") << "1000000*10000000=" << "1E13" << "1000000 *  10000000 = 1E13" << false << false << "";
        QTest::newRow("tiny quotient") << "1/300000=" << "3,33333333E-6" << "1 /  300000 = 3,33333333E-6" << false << false << "";
        QTest::newRow("comma") << "1,5+1=" << "2,5" << "1,5 +  1 = 2,5" << false << false << "";
        // A comma on an empty entry shows as "0,".
        QTest::newRow("comma on empty entry") << "," << "0," << "" << false << false << "";
        QTest::newRow("second comma ignored") << "5,,2" << "5,2" << "" << false << false << "";
        // An entry takes at most twelve digits; the thirteenth is dropped and that key beeps.
        QTest::newRow("twelve characters") << "1234567890123" << "123456789012" << "" << false << true << "";
        // M gives -123456789012, with the sign beyond the twelve digits. The following 3 still
        // beeps and is not added.
        QTest::newRow("sign past the limit") << "123456789012M3" << "-123456789012" << "" << false << true << "";
        // A twelve-digit entry is evaluated as is, and the 5 after = starts a new entry.
        QTest::newRow("twelve-character result") << "123456789012=5" << "5" << "123456789012 = 123456789012" << false << false << "";
        QTest::newRow("change sign twice") << "5MM" << "5" << "" << false << false << "";
        QTest::newRow("backspace to zero") << "5<" << "0" << "" << false << false << "";
        // CE clears only the typed 3, so the display returns to the first operand, 5.
        QTest::newRow("clear entry") << "5+3A" << "5" << "" << false << false << "";
        QTest::newRow("clear entry restores operand") << "5+3A=" << "5" << "5 +  5 = 5" << false << false << "";
        // S adds the display to memory and E recalls it; the indicator shows while memory holds a
        // value.
        QTest::newRow("memory add and recall") << "5S2E" << "5" << "" << true << false << "";
        QTest::newRow("memory subtract") << "5S2DE" << "3" << "" << true << false << "";
        // A second recall in a row clears memory: the display keeps 5 but the indicator goes off.
        QTest::newRow("recall twice clears") << "5SEE" << "5" << "" << false << false << "";
        QTest::newRow("recall, add, recall clears") << "5SESE" << "10" << "" << false << false << "";
        // Once memory is cleared, recall gives 0 and replaces the typed 1.
        QTest::newRow("memory cleared stays zero") << "5SEE1E" << "0" << "" << false << false << "";
        // ON/C clears the display and the pending 1+ but keeps memory.
        QTest::newRow("clear keeps memory") << "5S1+2O" << "0" << "" << true << false << "";
        QTest::newRow("clear drops the chain") << "5+3O2=" << "2" << "2 = 2" << false << false << "";
        // A division by zero or a reciprocal of zero logs nothing and leaves 0 shown. A root of -4
        // keeps -4 on the display.
        QTest::newRow("division by zero") << "5/0=" << "0" << "" << false << false << "Divisão por zero.";
        QTest::newRow("reciprocal of zero") << "0F" << "0" << "" << false << false << "Divisão por zero.";
        QTest::newRow("root of negative") << "4MR" << "-4" << "" << false << false << "Operação de ponto flutuante inválida.";
        // Thirty-two presses of = after the product operator push the value past what a double
        // holds. This row's display column is unused, because the value is checked separately
        // below.
        QTest::newRow("overflow") << QString("9999999999*") + QString(32, '=') << "" << "" << false << false
                                  << "Estouro de ponto flutuante.";
        // After 5M, Backspace removes the 5 and leaves "-" alone on the display, which + cannot
        // read as a number.
        QTest::newRow("not a number") << "5M<+" << "-" << "" << false << false << "'-' não é um valor numérico válido.";
    }
    void keySequences()
    {
        QFETCH(QString, keys);
        QFETCH(QString, display);
        QFETCH(QString, log);
        QFETCH(bool, memory);
        QFETCH(bool, beep);
        QFETCH(QString, error);
        CalcEngine calc;
        QStringList lines;
        // Only the last key's beep is checked. Log lines are gathered from every key, and the
        // error comes from the last key that reported one.
        CalcEngine::Outcome last;
        QString lastError;
        for (QChar c : keys) {
            last = calc.press(keyFor(c));
            lines << last.logLines;
            if (!last.error.isEmpty())
                lastError = last.error;
        }
        // The overflow row's exact display is not fixed, so the display is read back as a number
        // instead.
        if (QTest::currentDataTag() == QByteArray("overflow")) {
            // The last result that fitted stays; never "inf".
            double shown = 0;
            QVERIFY(CalcEngine::readNumber(calc.display(), &shown));
            QVERIFY(shown > 1e290);
        } else {
            QCOMPARE(calc.display(), display);
            QCOMPARE(lines.join(QLatin1Char('|')), log);
        }
        QCOMPARE(calc.memoryShown(), memory);
        QCOMPARE(last.beep, beep);
        QCOMPARE(lastError, error);
    }

    // The tape holds the calculation being written, with its blanks.
    void tapeWhileTyping()
    {
        CalcEngine calc;
        for (QChar c : QStringLiteral("2+3"))
            calc.press(keyFor(c));
        // After 2+3 the tape holds the pending operand with a leading blank and the operator, not
        // the digit being typed.
        QCOMPARE(calc.tape(), QStringLiteral(" 2 + "));
        calc.press(Key::Add);
        // A second + folds 2+3 into 5, and the tape restarts from the result without the leading
        // blank.
        QCOMPARE(calc.tape(), QStringLiteral("5 + "));
        calc.press(Key::D1);
        calc.press(Key::Equals);
        // = finishes the operation and empties the tape.
        QCOMPARE(calc.tape(), QString());
    }

    void numberTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("general");
        QTest::addColumn<QString>("fitted");
        QTest::newRow("large") << 1e20 << "1E20" << "1E20";
        QTest::newRow("negative large") << -1.5e13 << "-15000000000000" << "-1,5E13";
        // When the whole part alone fills the width, the fitted text drops the decimals and
        // rounds: 123456789012,7 becomes 123456789013.
        QTest::newRow("whole part fits") << 123456789012.7 << "123456789012,7" << "123456789013";
        QTest::newRow("whole part fills the width") << 1234567890123.25 << "1234567890123,25" << "1234567890123";
        QTest::newRow("negative whole part fills the width") << -123456789012.25 << "-123456789012,25" << "-123456789012";
        QTest::newRow("tiny") << 2.5e-7 << "2,5E-7" << "2,5E-7";
        // A small value stays in fixed form. The fitted text rounds it to twelve digits in all,
        // giving 0,00001234568.
        QTest::newRow("small fixed") << 0.0000123456789 << "0,0000123456789" << "0,00001234568";
        // Rounding to the fitted width can carry into a new digit: 9,9999999999999 becomes 10,
        // without trailing zeros.
        QTest::newRow("rounds up a digit") << 9.9999999999999 << "9,9999999999999" << "10";
        // The general text gives fifteen significant digits, while the fitted text rounds to
        // twelve digits.
        QTest::newRow("fifteen digits") << 2.0 / 3 << "0,666666666666667" << "0,66666666667";
    }
    void numberTexts()
    {
        QFETCH(double, value);
        QFETCH(QString, general);
        QFETCH(QString, fitted);
        QCOMPARE(CalcEngine::numberText(value), general);
        QCOMPARE(CalcEngine::fittedText(value), fitted);
    }
};

REMETIX_TEST(CalcEngineTest)
#include "CalcEngineTest.moc"
