/*
 * Draws one label with SheetPainter onto a 600 dpi image, with the painter translated so the label
 * sits 5 mm in from each side, then inspects the pixels. Every pixel darker than the threshold
 * must fall inside the label, and the returned Barcode value must match the row. When bars are
 * drawn, a scan along a row just above the bottom margin must cross exactly 47 of them, with a
 * blank band covering most of barcodeGapMm above them.
 */
#include "SheetTestSupport.h"

#include "sheets/SheetGeometry.h"
#include "sheets/SheetPainter.h"
#include "testsupport/TestMain.h"

#include <QImage>
#include <QPainter>
#include <QTest>

// Both declarations let the rows carry these types as columns.
Q_DECLARE_METATYPE(SheetFormat)
Q_DECLARE_METATYPE(SheetPainter::Barcode)

// One label drawn on an image at 600 dpi with 5 mm around it: nothing drawn
// outside the label (small labels and long texts included) and the barcode's
// 47 bars at the bottom of the address when it is drawn.
class SheetPainterTest : public QObject
{
    Q_OBJECT
private slots:
    void labelStaysInsideItsRectangle_data()
    {
        QTest::addColumn<SheetFormat>("format");
        QTest::addColumn<int>("client");
        QTest::addColumn<QString>("name");
        QTest::addColumn<SheetPainter::Barcode>("barcode");
        SheetFormat small = a4SevenByEighteen();
        small.barcode = true;
        SheetFormat usual = a4ThreeByEleven();
        usual.barcode = true;
        const QString longName = QStringLiteral("ESTABELECIMENTO COMERCIAL DE ARMARINHOS E AVIAMENTOS DO CENTRO LTDA");
        QTest::newRow("26x15, contact, long name") << small << 1 << longName << SheetPainter::Barcode::Drawn;
        // Client 4 of the shared test clients is the one without a CEP, so asking for bars gives
        // NoCep.
        QTest::newRow("26x15, no CEP") << small << 4 << longName << SheetPainter::Barcode::NoCep;
        QTest::newRow("63.5x25.4, five lines") << usual << 3 << QString() << SheetPainter::Barcode::Drawn;
        QTest::newRow("63.5x25.4, long name") << usual << 6 << longName << SheetPainter::Barcode::Drawn;
        QTest::newRow("no barcode asked") << a4ThreeByEleven() << 3 << longName << SheetPainter::Barcode::NotAsked;
    }
    void labelStaysInsideItsRectangle()
    {
        QFETCH(SheetFormat, format);
        QFETCH(int, client);
        QFETCH(QString, name);
        QFETCH(SheetPainter::Barcode, barcode);
        LabelClient c = sheetClient(client);
        if (!name.isEmpty())
            c.nom_cli = name;
        const double dpi = 600, unit = dpi / 25.4, around = 5;
        // Position columns + 1 is the second label of the second row, away from the sheet's
        // top-left corner.
        const QRectF rect = SheetGeometry(format).labelRectMm(format.columns + 1);
        QImage image(int((rect.width() + 2 * around) * unit), int((rect.height() + 2 * around) * unit), QImage::Format_RGB32);
        image.setDotsPerMeterX(int(dpi / 0.0254));
        image.setDotsPerMeterY(int(dpi / 0.0254));
        image.fill(Qt::white);
        SheetPainter painter(format);
        {
            QPainter p(&image);
            // Shifts sheet millimetres so the label's top-left corner lands 5 mm in from the image
            // corner.
            p.translate((around - rect.x()) * unit, (around - rect.y()) * unit);
            painter.begin(&image);
            QCOMPARE(painter.paint(p, rect, c, true), barcode);
        }
        // toAlignedRect rounds outward, so antialiased pixels on the label's edge still count as
        // inside.
        const QRect inside = QRectF(around * unit, around * unit, rect.width() * unit, rect.height() * unit).toAlignedRect();
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 160) {
                    QVERIFY2(inside.contains(x, y), qPrintable(QStringLiteral("drawn at %1,%2 outside %3,%4 %5x%6")
                                                                   .arg(x).arg(y).arg(inside.x()).arg(inside.y())
                                                                   .arg(inside.width()).arg(inside.height())));
                    ++dark;
                }
        QVERIFY(dark > 0);
        // All bars stand on one line just above the bottom margin.
        const int bottom = int((around + rect.height() - SheetPainter::marginMm - 0.1) * unit);
        int runs = 0, firstBar = -1;
        bool inBar = false;
        for (int x = 0; x < image.width(); ++x) {
            const bool black = qGray(image.pixel(x, bottom)) < 128;
            // Counts white-to-black transitions, one per bar.
            runs += black && !inBar;
            if (black && firstBar < 0)
                firstBar = x;
            inBar = black;
        }
        if (barcode != SheetPainter::Barcode::Drawn) {
            // Without bars, text on that row may still give some runs, but not 47.
            QVERIFY(runs < 47);
            return;
        }
        QCOMPARE(runs, 47);
        // Above the frame bar, the gap between address and bars is blank.
        int barTop = bottom;
        // Climbs the first bar, a tall frame bar, to find the top of the code.
        while (barTop > 0 && qGray(image.pixel(firstBar, barTop - 1)) < 128)
            --barTop;
        // Scans 90% of the gap's height above the bars, leaving room for rounding at its edges.
        for (int y = barTop - int(SheetPainter::barcodeGapMm * unit * 0.9); y < barTop - 1; ++y)
            for (int x = 0; x < image.width(); ++x)
                QVERIFY2(qGray(image.pixel(x, y)) >= 160, qPrintable(QStringLiteral("text in the barcode's gap at %1,%2").arg(x).arg(y)));
    }
};

REMETIX_TEST(SheetPainterTest)
#include "SheetPainterTest.moc"
