#include "SheetTestSupport.h"

#include "sheets/SheetJob.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TestMain.h"

#include <QImage>
#include <QPainter>
#include <QTest>

// The preview's pages, drawn one at a time from the clients the run kept,
// are the pages the whole run draws.
class SheetJobTest : public QObject
{
    Q_OBJECT
private slots:
    void previewPagesAreTheRunsPages_data()
    {
        QTest::addColumn<int>("clients");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("sheets");
        QTest::newRow("from the first label") << 40 << 1 << 2;
        QTest::newRow("from label 5") << 40 << 5 << 2;
        QTest::newRow("one label on the first sheet") << 34 << 33 << 2;
        QTest::newRow("three sheets") << 60 << 20 << 3;
    }
    void previewPagesAreTheRunsPages()
    {
        QFETCH(int, clients);
        QFETCH(int, start);
        QFETCH(int, sheets);
        ScriptedMessages boxes;
        SheetSpec spec = a4ThreeByEleven();
        spec.barcode = true;
        SheetRun::Options options;
        options.start = start;
        SheetJob preview(spec, options);
        preview.toPreview();
        LabelClientList source(sheetClients(clients));
        QCOMPARE(preview.print(source), SheetJob::Outcome::Printed);
        QCOMPARE(preview.pages(), sheets);
        QCOMPARE(preview.labels(), clients);
        QCOMPARE(preview.clients().size(), clients);
        QCOMPARE(preview.clients().last().nom_cli, sheetClient(clients - 1).nom_cli);

        // The whole run into pictures of the same resolution.
        const int dpi = 50;
        QList<QImage> whole;
        QPainter painter;
        SheetRun run(spec, options);
        LabelClientList again(sheetClients(clients));
        QCOMPARE(run.print(again, [&](int) -> QPainter * {
            if (painter.isActive())
                painter.end();
            QImage page((QSizeF(spec.pageWidthMm, spec.pageHeightMm) * dpi / 25.4).toSize(), QImage::Format_RGB32);
            page.setDotsPerMeterX(qRound(dpi / 0.0254));
            page.setDotsPerMeterY(qRound(dpi / 0.0254));
            page.fill(Qt::white);
            whole << page;
            return painter.begin(&whole.last()) ? &painter : nullptr;
        }), SheetRun::Outcome::Printed);
        painter.end();
        QCOMPARE(whole.size(), sheets);
        for (int s = 0; s < sheets; ++s)
            QVERIFY2(SheetJob::pageImage(spec, options, preview.clients(), s, dpi) == whole.at(s), qPrintable(QString::number(s)));
        QVERIFY(SheetJob::pageImage(spec, options, preview.clients(), sheets, dpi).isNull());
        QCOMPARE(boxes.texts(), QStringList());
    }
};

REMETIX_TEST(SheetJobTest)

#include "SheetJobTest.moc"
