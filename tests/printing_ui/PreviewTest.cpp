/*
 * Tests the preview window that a preview job opens at EndDoc. previewOf sets up an Epson 9-pin
 * preview job with its folders and address, prints numbered lines and returns the window. The
 * engine keeps three texts: the printer text with its codes (held in RichEdit2), a plain copy
 * (shown in RichEdit1) and a command log, the last two as files under bin/Temp. Each test drives
 * the window through its button and event methods, with ScriptedPrintUi answering boxes and save
 * dialogs in queued order. The tests then check the pages, zoom, saved files, temp-file cleanup,
 * MDI placement and re-printing of the printer text.
 */
#include "../printing/PrintTestDir.h"
#include "../printing/ScriptedPrintUi.h"

#include "printing/ReportCipher.h"
#include "printing/TPrintFast.h"
#include "printing_ui/PreviewWindows.h"
#include "printing_ui/TPFPreview.h"
#include "testsupport/TestMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTest>

namespace {

// A preview job of count lines "Linha n", each with a bold prefix.
TPFPreview *previewOf(TPrintFast &pf, const PrintTestDir &dir, int count, const QString &id = {})
{
    // The prefix and escape bytes expected by the tests are those of the Epson 9-pin.
    pf.setPrinterName(pfEpson9pinos);
    pf.setPreview(true);
    // The executable folder decides where the job files go: bin/Temp, as the tests below check.
    pf.setExeDir(dir.path(QStringLiteral("bin")));
    // The program folder decides where the save dialog opens: dados/Arquivos.
    pf.setProgramDir(dir.path(QStringLiteral("dados")));
    // Printing from the preview sends the printer text to this file.
    pf.setPrinterAdr(dir.path(QStringLiteral("impressora.prn")));
    // Previews that share a non-empty identification replace each other; see
    // newPreviewWithTheSameIdentificationClosesTheOld.
    pf.PreviewId = id;
    if (!pf.BeginDoc())
        return nullptr;
    for (int i = 1; i <= count; ++i)
        pf.PrintText("\x1b" "E", QStringLiteral("Linha %1 & cia").arg(i), 0, true);
    pf.EndDoc();
    // Returns null if the window is not a TPFPreview, so callers verify it before use.
    return qobject_cast<TPFPreview *>(pf.previewWindow());
}

} // namespace

class PreviewTest : public QObject
{
    Q_OBJECT
private slots:
    // The windows the program installs at start.
    void initTestCase() { PrintingUi::installPreviewWindows(); }

    void showsThePlainCopyAndPagesBy67Lines()
    {
        PrintTestDir dir;
        ScriptedPrintUi ui;
        TPrintFast pf;
        // 134 lines make exactly two pages of 67.
        TPFPreview *preview = previewOf(pf, dir, 134);
        QVERIFY(preview);
        QVERIFY(preview->isVisible());
        QCOMPARE(preview->windowTitle(), QString::fromUtf8("Visualização"));
        QCOMPARE(preview->lineCount(), 134);
        QCOMPARE(preview->RichEdit1->document()->firstBlock().text(), QStringLiteral("Linha 1 e cia"));
        QVERIFY(preview->RichEdit2->toPlainText().startsWith(QStringLiteral("\x1b" "ELinha 1 e cia")));
        QVERIFY(preview->RichEdit1->isReadOnly());
        // The caret starts on page one; one page step moves it 67 lines.
        QCOMPARE(preview->caretLine(), 0);
        preview->BtNextClick();
        QCOMPARE(preview->caretLine(), 67);
        preview->BtNextClick();
        // Next on the last page leaves the caret where it is.
        QCOMPARE(preview->caretLine(), 67);
        preview->BtPriorClick();
        QCOMPARE(preview->caretLine(), 0);
        preview->BtLastClick();
        QCOMPARE(preview->caretLine(), 67);
        preview->BtFirstClick();
        QCOMPARE(preview->caretLine(), 0);
        // The window holds the printer text; its file is gone already.
        QCOMPARE(QDir(dir.path(QStringLiteral("bin/Temp"))).entryList(QDir::Files),
                 (QStringList{QFileInfo(TPrintFast::plainCopyName()).fileName(), QFileInfo(TPrintFast::commandLogName()).fileName()}));
        QVERIFY(ui.texts().isEmpty());
    }

    void zoomStepsStopAtBothEnds()
    {
        PrintTestDir dir;
        TPrintFast pf;
        TPFPreview *preview = previewOf(pf, dir, 3);
        QVERIFY(preview);
        // The window opens at 75%, a 7-point font; only this first caption includes the word
        // "Zoom".
        QCOMPARE(preview->Lb_Zoon->text(), QStringLiteral("Zoom 75%"));
        QCOMPARE(preview->fontPointSize(), 7);
        // The steps are 4, 5, 7, 10 and 12 points for 25% to 125%; a step past either end leaves
        // the size and caption unchanged.
        const QList<QPair<int, QString>> in = {{10, "100%"}, {12, "125%"}, {12, "125%"}};
        for (const auto &[points, caption] : in) {
            preview->BtZoomClick();
            QCOMPARE(preview->fontPointSize(), points);
            QCOMPARE(preview->Lb_Zoon->text(), caption);
        }
        const QList<QPair<int, QString>> out = {{10, "100%"}, {7, "75%"}, {5, "50%"}, {4, "25%"}, {4, "25%"}};
        for (const auto &[points, caption] : out) {
            preview->BtZoomOutClick();
            QCOMPARE(preview->fontPointSize(), points);
            QCOMPARE(preview->Lb_Zoon->text(), caption);
        }
    }

    void activationRunsTheEventThenZoomsIn()
    {
        PrintTestDir dir;
        TPrintFast pf;
        int activations = 0;
        pf.OnPreviewActivate = [&activations] { ++activations; };
        TPFPreview *preview = previewOf(pf, dir, 3);
        QVERIFY(preview);
        // Counted from here because showing the window may already have fired the event.
        const int before = activations;
        while (preview->fontPointSize() > 4)
            preview->BtZoomOutClick();
        // Activation calls OnPreviewActivate once and then zooms one step in: 4 points becomes 5,
        // that is 50%.
        preview->FormActivate();
        QCOMPARE(activations, before + 1);
        QCOMPARE(preview->fontPointSize(), 5);
        QCOMPARE(preview->Lb_Zoon->text(), QStringLiteral("50%"));
    }

    void mdiChildPreviewOpensInTheWorkspace()
    {
        PrintTestDir dir;
        QMdiArea area;
        area.show();
        TPrintFast pf;
        // With an MDI area set, the preview opens as a maximized sub-window instead of a top-level
        // window.
        pf.setMdiArea(&area);
        TPFPreview *preview = previewOf(pf, dir, 2);
        QVERIFY(preview);
        QCOMPARE(area.subWindowList().size(), 1);
        QCOMPARE(area.subWindowList().first()->widget(), preview);
        QVERIFY(area.subWindowList().first()->isMaximized());
        QTest::keyClick(preview->RichEdit1, Qt::Key_Escape);
        // The sub-window disappears only after the event loop runs, so the test polls.
        QTRY_VERIFY(area.subWindowList().isEmpty());
    }

    void savesPlainTextOrAReportThatDeciphersToTheCommandLog()
    {
        PrintTestDir dir;
        ScriptedPrintUi ui;
        TPrintFast pf;
        TPFPreview *preview = previewOf(pf, dir, 5);
        QVERIFY(preview);
        // The command log starts with the first line's prefix and text and ends with two "@Fim"
        // lines.
        const QByteArray log = PrintTestDir::read(TPrintFast::commandLogName());
        QVERIFY(log.startsWith("\x1b" "ELinha 1 e cia\r\n"));
        QVERIFY(log.endsWith("@Fim\r\n@Fim\r\n"));

        // Queued answers are used in order: the first click saves the report, the second the plain
        // text.
        ui.chooseFile(dir.path(QStringLiteral("relatorio.art")));
        // No extension is given, so the "txt" default suffix turns this into texto.txt.
        ui.chooseFile(dir.path(QStringLiteral("texto")));
        preview->BtFileClick();
        preview->BtFileClick();
        QCOMPARE(ui.texts(), QStringList(2, QStringLiteral("Arquivo salvo com sucesso!")));
        const PrintFileDialogs::SaveRequest &request = ui.saveRequests().first();
        QCOMPARE(request.filter, QString::fromUtf8("Arquivos Texto|*.txt|Arquivo Relatório|*.art"));
        QCOMPARE(request.selectedFilter, 1);
        QCOMPARE(request.defaultSuffix, QStringLiteral("txt"));
        QCOMPARE(request.directory, dir.path(QStringLiteral("dados/Arquivos")));

        ReportCipher cipher;
        QByteArray deciphered;
        // The .art file is the command log enciphered with ReportCipher; deciphering gives it back
        // byte for byte.
        QVERIFY(cipher.decrypt(PrintTestDir::read(dir.path(QStringLiteral("relatorio.art"))), &deciphered));
        QCOMPARE(deciphered, log);
        QCOMPARE(PrintTestDir::read(dir.path(QStringLiteral("texto.txt"))),
                 PrintTestDir::read(TPrintFast::plainCopyName()));
        QVERIFY(PrintTestDir::read(dir.path(QStringLiteral("texto.txt"))).startsWith("Linha 1 e cia\r\nLinha 2"));

        ui.clear();
        // A folder that does not exist makes saving fail with an error box.
        ui.chooseFile(dir.path(QStringLiteral("nao/existe/x.art")));
        preview->BtFileClick();
        QCOMPARE(ui.texts(), QStringList{QString::fromUtf8("Não foi possível salvar arquivo!")});
        QCOMPARE(ui.boxes().first().icon, PrintMessages::Error);
    }

    void escClosesAndRemovesTheJobFiles()
    {
        PrintTestDir dir;
        TPrintFast pf;
        bool closed = false;
        pf.OnPreviewClose = [&closed] { closed = true; };
        QPointer<TPFPreview> preview = previewOf(pf, dir, 2);
        QVERIFY(preview);
        const QDir temp(dir.path(QStringLiteral("bin/Temp")));
        // Only the command log and the plain copy remain on disk; the printer text exists only in
        // the window.
        QCOMPARE(temp.entryList(QDir::Files).size(), 2); // the printer text is in the window
        QVERIFY(QFile::exists(TPrintFast::commandLogName()) && QFile::exists(TPrintFast::plainCopyName()));
        QTest::keyClick(preview->RichEdit1, Qt::Key_Escape);
        // OnPreviewClose runs during the key press, before the window is deleted.
        QVERIFY(closed);
        QTRY_VERIFY(preview.isNull());
        // Closing removes both job files.
        QCOMPARE(temp.entryList(QDir::Files), QStringList());
    }

    void newPreviewWithTheSameIdentificationClosesTheOld()
    {
        PrintTestDir dir;
        TPrintFast first, second, other;
        QPointer<TPFPreview> old = previewOf(first, dir, 2, QStringLiteral("log"));
        // A different identification leaves this window open.
        QPointer<TPFPreview> unrelated = previewOf(other, dir, 2, QStringLiteral("clientes"));
        QPointer<TPFPreview> fresh = previewOf(second, dir, 2, QStringLiteral("log"));
        // The old window is deleted through the event loop, so the test polls.
        QTRY_VERIFY(old.isNull());
        QVERIFY(fresh && unrelated);
    }

    void printAsksThenSendsThePrinterText_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QByteArray>("printed");
        QTest::newRow("yes, special characters")
            << QByteArray("[Configuracoes]\r\ncaracter=S\r\n") << int(PrintMessages::AnswerYes)
            << QByteArray("\x1b" "ELinha 1 e cia\r\n\x1b" "ELinha 2 e cia");
        QTest::newRow("no") << QByteArray("[CONFIGURACOES]\r\nCARACTER=S\r\n") << int(PrintMessages::AnswerNo)
                            << QByteArray("<missing>");
    }
    void printAsksThenSendsThePrinterText()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, answer);
        QFETCH(QByteArray, printed);
        PrintTestDir dir;
        ScriptedPrintUi ui;
        TPrintFast pf;
        QVariant printedWith;
        pf.OnAfterPrint = [&printedWith](const QVariant &data) { printedWith = data; };
        // The data is only passed along; the test checks that OnAfterPrint ran, and only when the
        // answer was Yes.
        pf.AfterPrintData = 42;
        TPFPreview *preview = previewOf(pf, dir, 2);
        QVERIFY(preview);
        // The ini is written after the window opens, so it is read when Print is clicked.
        PrintTestDir::write(dir.path(QStringLiteral("bin/Impressoras.ini")), ini);
        ui.answer(PrintMessages::Answer(answer));
        preview->BtPrinterClick();
        QCOMPARE(ui.texts(), QStringList{QString::fromUtf8("Confirma a impressão?")});
        QCOMPARE(ui.boxes().first().buttons, PrintMessages::YesNo);
        QCOMPARE(preview->PrintFast1->CaracterEspecial(), QStringLiteral("S"));
        QCOMPARE(PrintTestDir::read(dir.path(QStringLiteral("impressora.prn"))), printed);
        QCOMPARE(printedWith.isValid(), answer == PrintMessages::AnswerYes);
    }

    // The printer text already went through the filter once; printing it
    // again must not touch its control sequences ("&" in the LaserJet 5L's
    // pitch codes) nor the prefixes, nor the rest of the text.
    void printSendsThePrinterTextUnfiltered()
    {
        PrintTestDir dir;
        ScriptedPrintUi ui;
        TPrintFast pf;
        pf.setPrinterName(pfLaserJet5L);
        pf.setPreview(true);
        pf.setExeDir(dir.path(QStringLiteral("bin")));
        pf.setPrinterAdr(dir.path(QStringLiteral("impressora.prn")));
        QVERIFY(pf.BeginDoc());
        QVERIFY(pf.SendCode(pf.codes().Compr175On));
        QVERIFY(pf.PrintText("\x1b&l8D", QStringLiteral("João & Cia"), 2, true));
        QVERIFY(pf.SendCode(pf.codes().Compr175Off));
        QVERIFY(pf.PrintText({}, QStringLiteral("fim"), 0, false));
        QVERIFY(pf.EndDoc());
        auto *preview = qobject_cast<TPFPreview *>(pf.previewWindow());
        QVERIFY(preview);
        ui.answer(PrintMessages::AnswerYes);
        preview->BtPrinterClick();
        QCOMPARE(ui.texts(), QStringList{QString::fromUtf8("Confirma a impressão?")});
        // 28-byte trace: "\x1b&k2S" (5), prefix "\x1b&l8D" (10), two spaces of indent and "Joao e
        // Cia" (22), CRLF (24), the off code's NUL (25), then "fim" with no line end (28). The
        // explicit length keeps the embedded NUL.
        QCOMPARE(PrintTestDir::read(dir.path(QStringLiteral("impressora.prn"))),
                 QByteArray("\x1b&k2S\x1b&l8D  Joao e Cia\r\n\0fim", 28));
    }

    void printToAPrinterThatCannotBeOpenedStopsAtTheRefusal()
    {
        PrintTestDir dir;
        ScriptedPrintUi ui;
        TPrintFast pf;
        TPFPreview *preview = previewOf(pf, dir, 3);
        QVERIFY(preview);
        // A folder as address cannot be opened as a printer.
        preview->PrintFast1->setPrinterAdr(dir.path());
        preview->BtPrinterClick();
        // After the confirmation, the refusal is the last message; nothing is printed or shown
        // after it.
        QCOMPARE(ui.texts(), (QStringList{QString::fromUtf8("Confirma a impressão?"),
                                          QString::fromUtf8("Não foi possível iniciar impressora especificada em:\r\n") + dir.path()}));
    }

    void saveToFileModeNamesItsFilesByTheClockAndOffersTheDialog()
    {
        PrintTestDir dir;
        ScriptedPrintUi ui;
        TPrintFast pf;
        pf.setPrinterName(pfEpson9pinos);
        // The clock sets the name stem "PF0912231405" (day, month, hour, minute, second).
        pf.setClock([] { return QDateTime(QDate(2026, 12, 9), QTime(23, 14, 5)); });
        pf.setProgramDir(dir.path(QStringLiteral("dados")));
        pf.HeaderData().Title1 = QStringLiteral("Etiquetas");
        pf.setSaveToFile(true);
        ui.chooseFile(dir.path(QStringLiteral("etiquetas.art")));
        QVERIFY(pf.BeginDoc());
        const QString own = QStringLiteral(".%1.").arg(QCoreApplication::applicationPid());
        // The command log adds "3" to the stem, the plain copy adds "2" and the printer text adds
        // nothing; each is followed by the process id.
        QVERIFY(TPrintFast::commandLogName().startsWith(dir.tempPath(QStringLiteral("PF09122314053") + own)));
        QVERIFY(TPrintFast::plainCopyName().startsWith(dir.tempPath(QStringLiteral("PF09122314052") + own)));
        // The printer-text name is derived from the plain-copy name by dropping its "2".
        const QString printerText = TPrintFast::plainCopyName().replace(QStringLiteral("PF09122314052."), QStringLiteral("PF0912231405."));
        const QString plainCopy = TPrintFast::plainCopyName();
        QVERIFY(pf.SendCode(pf.codes().Compr20On));
        QVERIFY(pf.PrintText("\x1b" "E", QStringLiteral("Maria"), 2, true));
        // For the Epson, Compr20On writes ESC "M" followed by 0x0f ahead of the prefix; the plain
        // copy keeps only the indented text.
        QCOMPARE(PrintTestDir::read(printerText), QByteArray("\x1bM\x0f\x1b" "E  Maria\r\n"));
        QCOMPARE(PrintTestDir::read(plainCopy), QByteArray("  Maria\r\n"));
        QVERIFY(pf.EndDoc());
        // Saved, the job's files go.
        QCOMPARE(QDir(dir.tempPath(QString())).entryList(QDir::Files), QStringList());
        // After the job, the save-to-file setting reads false.
        QVERIFY(!pf.saveToFile());
        QCOMPARE(ui.saveRequests().size(), 1);
        // The dialog proposes the header's first title as the file name.
        QCOMPARE(ui.saveRequests().first().proposedName, QStringLiteral("Etiquetas"));
        QCOMPARE(ui.texts(), QStringList{QStringLiteral("Arquivo salvo com sucesso!")});
        ReportCipher cipher;
        QByteArray log;
        QVERIFY(cipher.decrypt(PrintTestDir::read(dir.path(QStringLiteral("etiquetas.art"))), &log));
        // The command log records the compression code as "@pcompr20" rather than its bytes, and
        // ends with two "@Fim" lines.
        QCOMPARE(log, QByteArray("@pcompr20\r\n\x1b" "E  Maria\r\n@Fim\r\n@Fim\r\n"));
    }
};

REMETIX_TEST(PreviewTest)
#include "PreviewTest.moc"
