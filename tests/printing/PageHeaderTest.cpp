/*
 * Checks the page header that TPrintFast writes when setPageHeader is on. Each test builds a
 * HeaderJob whose printer is an in-memory buffer and whose clock is fixed, prints body lines, then
 * compares the buffer byte for byte with the text built by header(). The cases cover a page break
 * forced by the line limit, an eject made by the caller, optional header lines with several column
 * headers, and printing with no job open. Page numbers count up from HeaderData().FirstPage and
 * are written as four digits.
 */
#include "PrintTestDir.h"
#include "ScriptedPrintUi.h"

#include "printing/TPrintFast.h"
#include "testsupport/TestMain.h"

#include <QBuffer>
#include <QTest>

namespace {

// Page header of a 60-column page on 9 December 2026 at 23:14:05.
QByteArray header(const char *page)
{
    // Both header lines fill exactly 60 columns. The first is 8+3+8+7+9+13+7+1+4 for date, time,
    // title, label and page number. The second is 7+19+8+20+6 for the left, centre and right
    // texts. "Código" comes out as "Codigo" because the accent is dropped.
    const QByteArray sp(1, ' ');
    return "09/12/26" + sp.repeated(3) + "23:14:05" + sp.repeated(7) + "RELATORIO" + sp.repeated(13) + "Pagina:" + sp + page
           + "\r\n" + "Empresa" + sp.repeated(19) + "Clientes" + sp.repeated(20) + "Filtro\r\n"
           + " \r\n" + "Codigo\r\n" + QByteArray(60, '-') + "\r\n";
}

// One header job on the 9-pin Epson model, writing into an in-memory buffer. Members are built in
// declaration order, so printer exists before pf is given its address.
struct HeaderJob
{
    PrintTestDir dir;
    QBuffer printer;
    TPrintFast pf;

    HeaderJob()
    {
        printer.open(QIODevice::WriteOnly);
        pf.setPrinterName(pfEpson9pinos);
        pf.setPrinterDevice(&printer);
        // The fixed clock makes every header read 09/12/26 23:14:05, so header() can state the
        // exact bytes.
        pf.setClock([] { return QDateTime(QDate(2026, 12, 9), QTime(23, 14, 5)); });
        pf.setPageHeader(true);
        pf.setPageWidth(60);
        THeaderData &h = pf.HeaderData();
        // With FirstPage at 5, the first header reads "Pagina: 0005" and the next page reads 0006.
        h.FirstPage = 5;
        h.Title1 = QStringLiteral("RELATORIO");
        h.Title2 = QStringLiteral("Clientes");
        h.Left2 = QStringLiteral("Empresa");
        h.Right2 = QStringLiteral("Filtro");
        // The column header is given as text, a comma, then its column. This puts "Codigo" at
        // column 0.
        h.ColHeader1 = QString::fromUtf8("Código,0");
    }
};

} // namespace

class PageHeaderTest : public QObject
{
    Q_OBJECT
private slots:
    // The header counts as nine lines (title lines and rule count twice), so
    // with 11 lines a page the third body line passes the limit.
    void headerOpensEveryPageAndNumbersFromFirstPage()
    {
        HeaderJob job;
        job.pf.setQtLines(11);
        job.pf.setKeepCommandLog(true);
        QVERIFY(job.pf.BeginDoc());
        for (const char *line : {"L1", "L2", "L3", "L4"})
            QVERIFY(job.pf.PrintText({}, QString::fromLatin1(line), 0, true));
        QVERIFY(job.pf.EndDoc());
        // L3 still prints on page five. The form feed and page six's header come only when L4
        // needs room.
        QCOMPARE(job.printer.data(), header("0005") + "L1\r\nL2\r\nL3\r\n\x0c" + header("0006") + "L4\r\n");
        const QByteArray log = PrintTestDir::read(TPrintFast::commandLogName());
        // In the command log the page break appears as an @Ejetar marker line, placed between L3
        // and the date that opens the next header.
        QVERIFY(log.contains("L3\r\n@Ejetar\r\n09/12/26"));
    }

    void pageEjectedByTheCallerStillGetsTheNextNumber()
    {
        HeaderJob job;
        QVERIFY(job.pf.BeginDoc());
        QVERIFY(job.pf.PrintText({}, QStringLiteral("L1"), 0, true));
        // An eject made by the caller also advances the page number, so L2 opens under header
        // 0006.
        QVERIFY(job.pf.Eject());
        QVERIFY(job.pf.PrintText({}, QStringLiteral("L2"), 0, true));
        QVERIFY(job.pf.EndDoc());
        QCOMPARE(job.printer.data(), header("0005") + "L1\r\n\x0c" + header("0006") + "L2\r\n");
    }

    void optionalLinesAndSeveralColumnHeaders()
    {
        HeaderJob job;
        THeaderData &h = job.pf.HeaderData();
        h.FirstPage = 1;
        h.Title1.clear();
        h.Title2.clear();
        h.Left2.clear();
        h.Right2.clear();
        h.Left4 = QStringLiteral("Esq");
        h.Right4 = QStringLiteral("Dir");
        // Entries are separated by ';', each a text and its column. A at 0, B at 5 and C at 10
        // give "A    B    C".
        h.ColHeader1 = QStringLiteral("A,0;B,5;C,10");
        // ColHeader3 adds a second column-header line, with Z at column 2.
        h.ColHeader3 = QStringLiteral("Z,2");
        job.pf.setPageWidth(20);
        QVERIFY(job.pf.BeginDoc());
        QVERIFY(job.pf.PrintText({}, QStringLiteral("x"), 0, true));
        QVERIFY(job.pf.EndDoc());
        // With the titles empty, the second line is still written as 20 spaces. Left4 and Right4
        // are pushed to the two edges, 3+14+3 columns.
        QCOMPARE(job.printer.data(),
                 QByteArray("09/12/26   23:14:05Pagina: 0001\r\n") + QByteArray(20, ' ') + "\r\n"
                     + "Esq" + QByteArray(14, ' ') + "Dir\r\n"
                     + QByteArray(" \r\n"
                            "A    B    C\r\n"
                            "  Z\r\n"
                            "--------------------\r\n"
                            "x\r\n"));
    }

    void headerOnAClosedJobIsRefused()
    {
        HeaderJob job;
        ScriptedPrintUi ui;
        // No BeginDoc was called, so the header is never written. The refusal is shown through
        // ScriptedPrintUi and the buffer stays empty.
        QVERIFY(!job.pf.PrintText({}, QStringLiteral("x"), 0, true));
        QCOMPARE(ui.texts(), QStringList{QString::fromUtf8("Porta de impressão está fechada!")});
        QVERIFY(job.printer.data().isEmpty());
    }
};

REMETIX_TEST(PageHeaderTest)
#include "PageHeaderTest.moc"
