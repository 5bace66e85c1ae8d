/*
 * Runs SheetRun to PDF and reads the result back with poppler. wordsByLabel assigns every word to
 * the label under its centre and fails if the word crosses that label's edge, so each test can
 * compare a label's words with what its client should show. Beyond placement, the tests cover
 * SheetGeometry's slots and sheet counts, shrinking and cutting of long names, and where a pause
 * takes hold. They also check that a cancel or refusal writes nothing and leaves an older file
 * untouched, that pages can be handed out one painter at a time, and that an empty run writes
 * nothing.
 */
#include "PdfWords.h"
#include "SheetTestSupport.h"

#include "sheets/SheetGeometry.h"
#include "sheets/SheetRun.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TestMain.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

Q_DECLARE_METATYPE(SheetFormat)

namespace {

// Builds run options from the start label (1-based), the contact layout flag and the printer
// offset in millimetres.
SheetRun::Options options(int start, bool contact = false, QPointF offset = {})
{
    SheetRun::Options o;
    o.start = start;
    o.contactLayout = contact;
    o.offsetMm = offset;
    return o;
}

void quiet(SheetRun &run)
{
    // Replaces the run's event-processing hook with one that does nothing, so a run inside a test
    // does not spin the event loop.
    run.processEvents = [] {};
}

// The words of the PDF by label: the label whose rectangle holds each
// word's middle, the word wholly inside it (a failure otherwise); words of a
// label in reading order. Keyed by sheet * labels per sheet + position.
QMap<int, QList<PdfWord>> wordsByLabel(const QString &file, const SheetGeometry &geometry)
{
    QMap<int, QList<PdfWord>> labels;
    const int perSheet = geometry.labelsPerSheet();
    for (const PdfWord &word : pdfWords(file)) {
        // The label is the one holding the word's centre; the word's whole box is then checked
        // against that label, grown by 0.05 mm for rounding.
        int found = -1;
        for (int p = 0; p < perSheet && found < 0; ++p)
            if (geometry.labelRectMm(p).contains(word.box.center()))
                found = p;
        // Either failure logs the word and returns an empty map, so the callers' count comparison
        // fails.
        if (found < 0) {
            qWarning() << "word outside every label:" << word.text << word.box;
            return {};
        }
        const QRectF rect = geometry.labelRectMm(found).adjusted(-0.05, -0.05, 0.05, 0.05);
        if (!rect.contains(word.box)) {
            qWarning() << "word crosses its label's edge:" << word.text << word.box << rect;
            return {};
        }
        // The key is sheet * labels per sheet + position; for example, page 1, position 2 on a 3 x
        // 11 sheet gives 35.
        labels[word.page * perSheet + found] << word;
    }
    for (QList<PdfWord> &words : labels)
        std::sort(words.begin(), words.end(), [](const PdfWord &a, const PdfWord &b) {
            // Words whose tops differ by at most 0.5 mm are on one line and go left to right;
            // otherwise the higher line comes first.
            if (qAbs(a.box.top() - b.box.top()) > 0.5)
                return a.box.top() < b.box.top();
            return a.box.left() < b.box.left();
        });
    return labels;
}

QStringList texts(const QList<PdfWord> &words)
{
    QStringList out;
    for (const PdfWord &w : words)
        out << w.text;
    return out;
}

} // namespace

// Sheet runs to PDF, read back with poppler: where every label's words
// stand, the sheets, the run's counts, long names, pause, cancel and refusal.
class SheetRunTest : public QObject
{
    Q_OBJECT
private slots:
    void geometry_data()
    {
        QTest::addColumn<int>("labels");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("sheets");
        // At 33 labels a sheet, every row fits sheets = ceil((start - 1 + labels) / 33). For
        // example, 100000 labels from label 5 use 100004 slots, which is 3031 sheets.
        QTest::newRow("none") << 0 << 1 << 0;
        QTest::newRow("one sheet full") << 33 << 1 << 1;
        QTest::newRow("one over") << 34 << 1 << 2;
        QTest::newRow("last position") << 1 << 33 << 1;
        QTest::newRow("last position, two") << 2 << 33 << 2;
        QTest::newRow("start 2 fills 32") << 32 << 2 << 1;
        QTest::newRow("start 2, 33") << 33 << 2 << 2;
        QTest::newRow("many") << 100000 << 5 << 3031;
    }
    void geometry()
    {
        QFETCH(int, labels);
        QFETCH(int, start);
        QFETCH(int, sheets);
        // Offset 0.5 mm right and 0.3 mm up, added to every slot.
        const SheetGeometry g(a4ThreeByEleven(), QPointF(0.5, -0.3));
        QCOMPARE(g.sheetsFor(labels, start), sheets);
        // Row by row, left to right, the offset added.
        QCOMPARE(g.labelRectMm(0), QRectF(7.7, 8.5, 63.5, 25.4));
        QCOMPARE(g.labelRectMm(2), QRectF(7.2 + 2 * 66.1 + 0.5, 8.5, 63.5, 25.4));
        // Slot 4 is row 1, column 1: one pitch of 66.1 mm across and one of 25.4 mm down.
        QCOMPARE(g.labelRectMm(4), QRectF(7.2 + 66.1 + 0.5, 8.8 + 25.4 - 0.3, 63.5, 25.4));
        // Slot 32 ends the eleventh row, 11 label heights below the top margin.
        QCOMPARE(g.labelRectMm(32).bottom(), 8.8 + 11 * 25.4 - 0.3);
    }

    void everyLabelsWordsStayInItsRectangle_data()
    {
        QTest::addColumn<SheetFormat>("format");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("contact");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<int>("sheets");
        QTest::addColumn<QString>("pageSize");
        QTest::newRow("A4 3x11, two full sheets") << a4ThreeByEleven() << 1 << 66 << false << QPointF() << 2 << "595 x 842 pts (A4)";
        // From slot 30, four labels finish the first sheet and six go on the second.
        QTest::newRow("A4 3x11 from label 30") << a4ThreeByEleven() << 30 << 10 << true << QPointF() << 2 << "595 x 842 pts (A4)";
        QTest::newRow("Letter 3x10, a sheet and one") << letterThreeByTen() << 1 << 31 << false << QPointF(1.2, 0.8) << 2
                                                      << "612 x 792 pts (letter)";
        SheetFormat twoColumns = a4TwoBySeven();
        twoColumns.barcode = true;
        twoColumns.fontMaxPt = 12;
        // On a 2 x 7 sheet starting at slot 14: one label, then a full sheet of 14, then one more,
        // making three sheets.
        QTest::newRow("A4 2x7, barcode, from the last label") << twoColumns << 14 << 16 << true << QPointF(-1.5, 0.6) << 3
                                                              << "595 x 842 pts (A4)";
        // 283 x 425 pts is a 100 x 150 mm page at 72 points per inch. One column, from label 2,
        // with five labels needs two sheets.
        SheetFormat custom = sheetFormat("CUSTOM", 100, 150, 1, 4, 90, 35, 5, 5, 90, 36);
        custom.barcode = true;
        QTest::newRow("custom page, one column") << custom << 2 << 5 << true << QPointF() << 2 << "283 x 425 pts";
    }
    void everyLabelsWordsStayInItsRectangle()
    {
        QFETCH(SheetFormat, format);
        QFETCH(int, start);
        QFETCH(int, count);
        QFETCH(bool, contact);
        QFETCH(QPointF, offset);
        QFETCH(int, sheets);
        QFETCH(QString, pageSize);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("etiquetas.pdf"));
        LabelClientList source(sheetClients(count));
        SheetRun run(format, options(start, contact, offset));
        quiet(run);
        QCOMPARE(run.printToPdf(source, file), SheetRun::Outcome::Printed);
        QCOMPARE(run.labels(), count);
        QCOMPARE(run.sheets(), sheets);
        int withoutCep = 0;
        // Clients whose index leaves 4 when divided by 5 have no CEP, and they count only when
        // bars are asked for; for example, 16 labels give indexes 4, 9 and 14, three of them.
        for (int i = 0; format.barcode && i < count; ++i)
            withoutCep += i % 5 == 4;
        QCOMPARE(run.withoutCep(), withoutCep);
        QCOMPARE(pdfInfo(file, "Pages"), QString::number(sheets));
        QCOMPARE(pdfInfo(file, "Page size"), pageSize);
        // Only the finished PDF remains in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("etiquetas.pdf")});
        // One font, embedded once, whatever the sheets and sizes.
        QCOMPARE(pdfFonts(file), QStringList{QStringLiteral("DejaVuSans yes")});

        const SheetGeometry geometry(format, offset);
        const QMap<int, QList<PdfWord>> labels = wordsByLabel(file, geometry);
        QCOMPARE(labels.size(), count);
        for (int i = 0; i < count; ++i) {
            // Label i of the run belongs in slot start - 1 + i.
            const int slot = start - 1 + i;
            QVERIFY2(labels.contains(slot), qPrintable(QStringLiteral("label %1 not at slot %2").arg(i).arg(slot)));
            // sheetClientWords gives, in reading order, the words client i should show in that
            // layout.
            QCOMPARE(texts(labels.value(slot)), sheetClientWords(i, contact));
        }
    }

    // A name too long for the largest size shrinks (every line of the label
    // with it); one too long for the smallest is cut before the label's edge.
    void longNamesShrinkThenAreCut()
    {
        QList<LabelClient> clients = sheetClients(3);
        clients[1].nom_cli = QStringLiteral("MARIA APARECIDA DOS SANTOS LIMA");
        // Six 12-letter words between JOSÉ and FIM, which the test expects to be cut even at the
        // smallest size.
        const QString longest = QStringLiteral("JOSÉ %1 FIM").arg(QString(12, QLatin1Char('X')).append(QLatin1Char(' ')).repeated(6));
        clients[2].nom_cli = longest;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("longos.pdf"));
        const SheetFormat format = a4ThreeByEleven();
        LabelClientList source(clients);
        SheetRun run(format, options(1));
        quiet(run);
        QCOMPARE(run.printToPdf(source, file), SheetRun::Outcome::Printed);
        const QMap<int, QList<PdfWord>> labels = wordsByLabel(file, SheetGeometry(format));
        QCOMPARE(labels.size(), 3);

        // A word's box is the font's ascent and descent: its height gives the size.
        const double unit = labels.value(0).first().box.height() / format.fontMaxPt;
        const auto sizes = [&](int label) {
            QList<double> out;
            for (const PdfWord &w : labels.value(label))
                out << w.box.height() / unit;
            return out;
        };
        for (const double size : sizes(0))
            QVERIFY(qAbs(size - format.fontMaxPt) < 0.05);
        const QList<double> shrunk = sizes(1);
        // The shrunk size must sit clear of both limits by 0.4 pt, and every word of that label
        // must share it.
        QVERIFY2(shrunk.first() < format.fontMaxPt - 0.4 && shrunk.first() > format.fontMinPt + 0.4, qPrintable(QString::number(shrunk.first())));
        for (const double size : shrunk)
            QVERIFY(qAbs(size - shrunk.first()) < 0.05);
        // The first five words are the whole name, and then the address begins with RUA, so
        // shrinking kept the name uncut.
        QCOMPARE(texts(labels.value(1)).mid(0, 6), clients[1].nom_cli.split(QLatin1Char(' ')) + QStringList{QStringLiteral("RUA")});
        for (const double size : sizes(2))
            QVERIFY(qAbs(size - format.fontMinPt) < 0.05);
        // The first line: the start of the name, no further than the label's edge.
        QStringList first;
        for (const PdfWord &w : labels.value(2))
            if (qAbs(w.box.top() - labels.value(2).first().box.top()) < 0.5)
                first << w.text;
        const QString shown = first.join(QLatin1Char(' '));
        // The line must show more than 20 characters, stop short of the full name and be a prefix
        // of it.
        QVERIFY2(longest.startsWith(shown) && shown.size() > 20 && shown.size() < longest.size(), qPrintable(shown));
        // Cutting the name costs no later line: the last word is still the CEP.
        QVERIFY(labels.value(2).last().text == QStringLiteral("10002-100"));
    }

    void pauseWaitsForTheEndOfTheSheet()
    {
        QTemporaryDir dir;
        LabelClientList source(sheetClients(40));
        SheetRun run(a4ThreeByEleven(), options(1));
        quiet(run);
        int pausedAt = -1;
        // The pause is asked for at label 5, but the test expects it to be taken only at the end
        // of the first sheet, 33 labels in.
        run.onProgress = [&](int) {
            if (run.labels() == 5)
                run.setPaused(true);
        };
        // Called while the run waits paused; resuming from here lets the run carry on.
        run.whilePaused = [&] {
            pausedAt = run.labels();
            run.setPaused(false);
        };
        QCOMPARE(run.printToPdf(source, dir.filePath(QStringLiteral("a.pdf"))), SheetRun::Outcome::Printed);
        QCOMPARE(pausedAt, 33);
        QCOMPARE(run.sheets(), 2);
        QCOMPARE(pdfInfo(dir.filePath(QStringLiteral("a.pdf")), "Pages"), QStringLiteral("2"));
    }

    // A cancelled run (at a label or during a pause) leaves no PDF behind,
    // and an older file of that name as it was.
    void cancelledRunLeavesNoPdf_data()
    {
        QTest::addColumn<bool>("duringPause");
        QTest::newRow("at a label") << false;
        QTest::newRow("while paused") << true;
    }
    void cancelledRunLeavesNoPdf()
    {
        QFETCH(bool, duringPause);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("etiquetas.pdf"));
        QFile old(file);
        // An older file of the same name, holding six known bytes.
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("antigo") == 6);
        old.close();
        LabelClientList source(sheetClients(80));
        SheetRun run(a4ThreeByEleven(), options(1));
        quiet(run);
        // At label 40, on the second sheet, this either cancels outright or pauses; the pause
        // handler then cancels.
        run.onProgress = [&](int) {
            if (run.labels() == 40)
                duringPause ? run.setPaused(true) : run.cancel();
        };
        run.whilePaused = [&] { run.cancel(); };
        QCOMPARE(run.printToPdf(source, file), SheetRun::Outcome::Cancelled);
        // Nothing but the older file remains, byte for byte, so the run must not have written over
        // it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("etiquetas.pdf")});
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("antigo"));
    }

    void refusedOrFailedRunsWriteNothing_data()
    {
        QTest::addColumn<SheetFormat>("format");
        QTest::addColumn<int>("start");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("message");
        SheetFormat noColumns = a4ThreeByEleven();
        noColumns.columns = 0;
        SheetFormat fonts = a4ThreeByEleven();
        fonts.fontMinPt = 11;
        SheetFormat notANumber = a4ThreeByEleven();
        notANumber.fontMaxPt = qQNaN();
        SheetFormat huge = a4ThreeByEleven();
        huge.fontMaxPt = 1e9;
        SheetFormat overlap = a4ThreeByEleven();
        overlap.pitchXMm = 60;
        SheetFormat wide = a4ThreeByEleven();
        wide.labelHeightMm = qInf();
        SheetFormat many = a4ThreeByEleven();
        many.columns = 100000;
        many.rows = 100000;
        // The outcome is carried as an int, since no metatype for it is declared here.
        const int refused = int(SheetRun::Outcome::Refused);
        // A 3 x 11 sheet gives valid starts from 1 to 33.
        QTest::newRow("start 0") << a4ThreeByEleven() << 0 << QPointF() << "a.pdf" << refused << "A etiqueta inicial deve estar entre 1 e 33.";
        QTest::newRow("start past the sheet") << a4ThreeByEleven() << 34 << QPointF() << "a.pdf" << refused << "A etiqueta inicial deve estar entre 1 e 33.";
        const QString layout = QStringLiteral("A folha de etiquetas precisa de 1 a 100 colunas e de 1 a 100 linhas.");
        QTest::newRow("no columns") << noColumns << 1 << QPointF() << "a.pdf" << refused << layout;
        // 100000 x 100000 exceeds the limit of 100 on both counts.
        QTest::newRow("too many labels") << many << 1 << QPointF() << "a.pdf" << refused << layout;
        const QString sizes = QStringLiteral("Os tamanhos da fonte devem estar entre 1 e 72 pontos, o mínimo não maior que o máximo.");
        QTest::newRow("smallest font above largest") << fonts << 1 << QPointF() << "a.pdf" << refused << sizes;
        // NaN fails every comparison, yet it must be refused like an out-of-range size.
        QTest::newRow("font size not a number") << notANumber << 1 << QPointF() << "a.pdf" << refused << sizes;
        QTest::newRow("huge font") << huge << 1 << QPointF() << "a.pdf" << refused << sizes;
        QTest::newRow("labels overlap") << overlap << 1 << QPointF() << "a.pdf" << refused << "A distância entre etiquetas não pode ser menor que a etiqueta.";
        // An infinite height cannot fit on the page.
        QTest::newRow("endless label") << wide << 1 << QPointF() << "a.pdf" << refused << "As medidas da etiqueta precisam ser maiores que zero e caber na página.";
        QTest::newRow("offset not a number") << a4ThreeByEleven() << 1 << QPointF(qQNaN(), 0) << "a.pdf" << refused
                                             << "A calibração da impressora deve estar entre -20 e 20 mm.";
        QTest::newRow("offset off the sheet") << a4ThreeByEleven() << 1 << QPointF(0, -25) << "a.pdf" << refused
                                              << "A calibração da impressora deve estar entre -20 e 20 mm.";
        // A folder that does not exist makes the run fail rather than refuse, with the file name
        // in the message.
        QTest::newRow("missing folder") << a4ThreeByEleven() << 1 << QPointF() << "nada/a.pdf" << int(SheetRun::Outcome::Failed)
                                        << "Não foi possível criar o arquivo a.pdf:";
    }
    void refusedOrFailedRunsWriteNothing()
    {
        QFETCH(SheetFormat, format);
        QFETCH(int, start);
        QFETCH(QPointF, offset);
        QFETCH(QString, name);
        QFETCH(int, outcome);
        QFETCH(QString, message);
        QTemporaryDir dir;
        ScriptedMessages messages;
        LabelClientList source(sheetClients(3));
        SheetRun run(format, options(start, false, offset));
        quiet(run);
        QCOMPARE(int(run.printToPdf(source, dir.filePath(name))), outcome);
        // Each case shows exactly one message box.
        QCOMPARE(messages.shown().size(), 1);
        QVERIFY2(messages.lastText().startsWith(message), qPrintable(messages.lastText()));
        // Not even a partial file may remain.
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }

    // The preview's way: a painter per sheet, each on its own page image.
    void pagesCanComeOneAtATime()
    {
        const SheetFormat format = a4ThreeByEleven();
        const double dpi = 50, unit = dpi / 25.4;
        QList<QImage> images;
        QPainter painter;
        LabelClientList source(sheetClients(35));
        SheetRun run(format, options(32));
        quiet(run);
        const SheetRun::Outcome outcome = run.print(source, [&](int sheet) -> QPainter * {
            if (painter.isActive())
                painter.end();
            images << QImage(int(format.pageWidthMm * unit), int(format.pageHeightMm * unit), QImage::Format_RGB32);
            images.last().setDotsPerMeterX(int(dpi / 0.0254));
            images.last().setDotsPerMeterY(int(dpi / 0.0254));
            images.last().fill(Qt::white);
            // A painter is returned only when the sheets arrive in order 0, 1 and so on, so a
            // skipped or repeated index would get null.
            return sheet == images.size() - 1 && painter.begin(&images.last()) ? &painter : nullptr;
        });
        painter.end();
        QCOMPARE(outcome, SheetRun::Outcome::Printed);
        QCOMPARE(images.size(), 2);
        QCOMPARE(run.sheets(), 2);
        // Labels 32 and 33 of the first sheet, 1 to 33 of the second.
        const SheetGeometry geometry(format);
        const auto inked = [&](const QImage &image, int position) {
            // The slot's rectangle in pixels at 50 dpi.
            const QRect r = QRectF(geometry.labelRectMm(position).topLeft() * unit, geometry.labelRectMm(position).size() * unit).toRect();
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (qGray(image.pixel(x, y)) < 160)
                        return true;
            return false;
        };
        for (int p = 0; p < 33; ++p) {
            // Zero-based slots 31 and 32 are labels 32 and 33; the rest of the first sheet stays
            // blank.
            QCOMPARE(inked(images.at(0), p), p >= 31);
            QCOMPARE(inked(images.at(1), p), true);
        }
    }

    void noClientsWriteNoFile()
    {
        QTemporaryDir dir;
        // With no clients, the run still reports Printed, uses no sheet and creates no file.
        LabelClientList source({});
        SheetRun run(a4ThreeByEleven(), options(1));
        QCOMPARE(run.printToPdf(source, dir.filePath(QStringLiteral("a.pdf"))), SheetRun::Outcome::Printed);
        QCOMPARE(run.sheets(), 0);
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }
};

REMETIX_TEST(SheetRunTest)
#include "SheetRunTest.moc"
