/*
 * Checks CepNet from text to bars: digits() reduces a CEP to its eight digits or to an empty
 * string, checkDigit() gives the ninth digit, bars() returns one rectangle per bar, and draw()
 * paints the code into a target rectangle. The bars test rebuilds the tall and short sequence it
 * expects from a table, then reads the returned rectangles back by their heights, so the two must
 * agree bar for bar.
 */
#include "sheets/CepNet.h"
#include "testsupport/TestMain.h"

#include <QImage>
#include <QPainter>
#include <QTest>

// The postal barcode: which texts are CEPs, the check digit, and the bars
// zint gives for them.
class CepNetTest : public QObject
{
    Q_OBJECT
private slots:
    void digitsOfACep_data()
    {
        QTest::addColumn<QString>("cep");
        QTest::addColumn<QString>("digits");
        QTest::newRow("hyphen") << "01310-100" << "01310100";
        QTest::newRow("plain") << "20040020" << "20040020";
        QTest::newRow("dots and blanks") << " 70.040-010 " << "70040010";
        QTest::newRow("blank between") << "30130 010" << "30130010";
        // Only exactly eight digits pass; seven or nine give an empty result rather than a padded
        // or cut one.
        QTest::newRow("seven digits") << "0131-010" << "";
        QTest::newRow("nine digits") << "01310-1000" << "";
        QTest::newRow("letter") << "01310-10A" << "";
        // Blanks, dots and hyphens are dropped, but a slash is not among them, so the whole text
        // is refused.
        QTest::newRow("other mark") << "01310/100" << "";
        QTest::newRow("empty") << "" << "";
        // Digits outside ASCII 0 to 9 are refused, even though Unicode counts these as decimal
        // digits.
        QTest::newRow("arabic-indic digits") << QString::fromUtf8("٠١٣١٠١٠٠") << "";
    }
    void digitsOfACep()
    {
        QFETCH(QString, cep);
        QFETCH(QString, digits);
        QCOMPARE(CepNet::digits(cep), digits);
    }

    // Start bar, 9 digits of 5 bars (two tall: POSTNET weights 7 4 2 1 0,
    // 0 as 7+4), stop bar; the check digit is the ninth.
    void barsOfACep_data()
    {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<int>("check");
        // Each expected check brings the digit sum up to a multiple of ten: 6 + 4 = 10, 72 + 8 =
        // 80, and a sum of 0 keeps 0.
        QTest::newRow("01310100") << "01310100" << 4; // sum 6
        QTest::newRow("12345678") << "12345678" << 4; // sum 36
        QTest::newRow("00000000") << "00000000" << 0;
        QTest::newRow("99999999") << "99999999" << 8; // sum 72
        QTest::newRow("70040010") << "70040010" << 8; // sum 12
    }
    void barsOfACep()
    {
        QFETCH(QString, digits);
        QFETCH(int, check);
        QCOMPARE(CepNet::checkDigit(digits), check);

        // Indexed by digit; 1 marks a tall bar and 0 a short one.
        static const char *const pattern[10] = {"11000", "00011", "00101", "00110", "01001",
                                                "01010", "01100", "10001", "10010", "10100"};
        QString expected = QStringLiteral("1");
        for (const QChar c : digits + QString::number(check))
            expected += QLatin1String(pattern[c.unicode() - '0']);
        expected += QLatin1Char('1');

        CepNet code;
        const QList<QRectF> bars = code.bars(digits);
        // Two frame bars plus nine digits of five bars each: 2 + 45 = 47.
        QCOMPARE(bars.size(), 47);
        // The symbol's full height is the tall bar's height. Short bars must fall between 30% and
        // 60% of it, and any other height fails the row.
        const double tall = code.symbolSize().height();
        QString got;
        double lastX = -1;
        for (const QRectF &bar : bars) {
            QVERIFY(bar.x() > lastX);
            lastX = bar.x();
            // Every bar stands on the same bottom line.
            QVERIFY(qAbs(bar.bottom() - tall) < 1e-3);
            if (qAbs(bar.height() - tall) < 1e-3)
                got += QLatin1Char('1');
            else if (bar.height() > tall * 0.3 && bar.height() < tall * 0.6)
                got += QLatin1Char('0');
            else
                QFAIL(qPrintable(QStringLiteral("a third bar height: %1").arg(bar.height())));
        }
        QCOMPARE(got, expected);
    }

    void drawnBarsFillTheirTarget()
    {
        CepNet code;
        // draw takes no digits, so this bars call is what gives it a code to paint.
        QVERIFY(!code.bars(QStringLiteral("01310100")).isEmpty());
        QImage image(200, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            code.draw(p, QRectF(10, 10, 180, 20));
        }
        // The bounds start inverted, so the first dark pixel sets all four.
        int left = image.width(), right = -1, top = image.height(), bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    left = qMin(left, x);
                    right = qMax(right, x);
                    top = qMin(top, y);
                    bottom = qMax(bottom, y);
                }
        QCOMPARE(left, 10);
        QCOMPARE(top, 10);
        // The target spans x 10 to 189. The test lets the last bar end up to three pixels short of
        // the right edge, while the left edge, the top and the bottom row 29 must be reached
        // exactly.
        QVERIFY(right <= 189 && right >= 186);
        QCOMPARE(bottom, 29);
    }
};

REMETIX_TEST(CepNetTest)
#include "CepNetTest.moc"
