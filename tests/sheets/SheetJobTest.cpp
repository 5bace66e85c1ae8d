/*
 * Checks SheetJob, which runs a sheet print for the application. In preview mode it keeps the
 * clients it printed, and pageImage later redraws any one page from them; in PDF mode it reports
 * progress and can be paused or cancelled from that callback. The preview test compares each
 * redrawn page, pixel for pixel, with a page drawn by a SheetRun fed the same clients.
 * ScriptedMessages confirms that no message box was raised.
 */
#include "SheetTestSupport.h"

#include "sheets/SheetJob.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TestMain.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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
        // 33 labels fit a sheet. 40 labels from label 5 put 29 on the first sheet and 11 on the
        // second. From 33, 34 clients put one on the first sheet. 60 from label 20 fill 14, 33 and
        // 13 labels, three sheets.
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
        SheetFormat format = a4ThreeByEleven();
        format.barcode = true;
        SheetRun::Options options;
        options.start = start;
        SheetJob preview(format, options);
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
        SheetRun run(format, options);
        LabelClientList again(sheetClients(clients));
        // Called once per sheet: it ends the painter on the previous image, adds a white page at
        // the size and resolution pageImage is asked for, and returns null if the painter cannot
        // begin.
        QCOMPARE(run.print(again, [&](int) -> QPainter * {
            if (painter.isActive())
                painter.end();
            // QSizeF::toSize rounds, so for example 210 mm at 50 dpi gives 413 pixels.
            QImage page((QSizeF(format.pageWidthMm, format.pageHeightMm) * dpi / 25.4).toSize(), QImage::Format_RGB32);
            page.setDotsPerMeterX(qRound(dpi / 0.0254));
            page.setDotsPerMeterY(qRound(dpi / 0.0254));
            page.fill(Qt::white);
            whole << page;
            return painter.begin(&whole.last()) ? &painter : nullptr;
        }), SheetRun::Outcome::Printed);
        // The last page's painter must end before its image is compared.
        painter.end();
        QCOMPARE(whole.size(), sheets);
        for (int s = 0; s < sheets; ++s)
            QVERIFY2(SheetJob::pageImage(format, options, preview.clients(), s, dpi) == whole.at(s), qPrintable(QString::number(s)));
        // A page index one past the last gives a null image.
        QVERIFY(SheetJob::pageImage(format, options, preview.clients(), sheets, dpi).isNull());
        QCOMPARE(boxes.texts(), QStringList());
    }

    // The progress window drives the run through the step: a pause holds
    // it until going on, a cancel stops it and leaves no file.
    void pauseAndCancelReachTheRun()
    {
        ScriptedMessages boxes;
        QTemporaryDir dir;
        for (const bool cancel : {false, true}) {
            const QString pdf = dir.filePath(cancel ? QStringLiteral("parado.pdf") : QStringLiteral("pausado.pdf"));
            SheetJob job(a4ThreeByEleven(), {});
            job.toPdf(pdf);
            int pausedAt = -1, heldAt = -1;
            // Acts once, at the first report of 50% or more; once pausedAt is set, later reports
            // are ignored.
            job.setProgress([&](int percent) {
                if (percent < 50 || pausedAt >= 0)
                    return;
                pausedAt = job.labels();
                if (cancel) {
                    job.cancel();
                    return;
                }
                job.setPaused(true);
                // This timer only fires if the paused job keeps handling events, so the test
                // checks that a pause does not block the event loop.
                QTimer::singleShot(30, [&] {
                    heldAt = job.labels();
                    job.setPaused(false);
                });
            });
            LabelClientList source(sheetClients(70));
            QCOMPARE(job.print(source), cancel ? SheetJob::Outcome::Cancelled : SheetJob::Outcome::Printed);
            QVERIFY(pausedAt > 0);
            QCOMPARE(QFile::exists(pdf), !cancel);
            // A cancelled job stops at the label where the cancel came; a finished one counts all
            // 70.
            QCOMPARE(job.labels(), cancel ? pausedAt : 70);
            // Held between sheets: the first two full, the third not begun.
            if (!cancel)
                QCOMPARE(heldAt, 66);
        }
        QCOMPARE(boxes.texts(), QStringList());
    }
};

REMETIX_TEST(SheetJobTest)

#include "SheetJobTest.moc"
