/*
 * Tests TFPreview, the window that shows a PreviewReport's pages. It covers zoom, paging by
 * buttons and keys, saving to a PDF path asked for through the input box, printing through the
 * print dialog, and closing. PagesReport paints a given number of numbered pages and counts its
 * paint calls. ScriptedInput and ScriptedPrintDialog answer in place of the input box and the
 * print dialog through ScopedSeam members, recording or deciding what the preview asks of them.
 */
#include "core/InputBox.h"
#include "ui/PreviewReport.h"
#include "ui/PrintDialogs.h"
#include "core/Session.h"
#include "ui/UPreview.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

class PagesReport : public PreviewReport
{
public:
    explicit PagesReport(int pages) : pages_(pages) {}
    QString name() const override { return QStringLiteral("Etiquetas"); }
    void paint(QPrinter *printer) override
    {
        ++paints;
        QPainter p(printer);
        for (int i = 0; i < pages_; ++i) {
            // newPage is called only between pages, so exactly pages_ pages come out, with no
            // extra blank one.
            if (i)
                printer->newPage();
            p.drawText(100, 100, QStringLiteral("Página %1").arg(i + 1));
        }
    }
    int paints = 0;

private:
    int pages_;
};

class ScriptedInput : public InputBoxService
{
public:
    ScriptedInput() : seam_(*this) {}
    QString ask(const QString &caption, const QString &prompt, const QString &proposal, bool *ok) override
    {
        asked << caption + QLatin1Char('|') + prompt + QLatin1Char('|') + proposal;
        *ok = accept;
        // Abandoning returns the proposal with ok false, as a dismissed box would.
        return accept ? answer : proposal;
    }
    QStringList asked;
    QString answer;
    bool accept = true;

private:
    ScopedSeam<InputBoxService> seam_;
};

class ScriptedPrintDialog : public PrintDialogService
{
public:
    ScriptedPrintDialog() : seam_(*this) {}
    bool choose(QPrinter *printer, QWidget *) override
    {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(target);
        // An empty target reports the dialog as cancelled, so nothing is printed.
        return !target.isEmpty();
    }
    QString target;

private:
    ScopedSeam<PrintDialogService> seam_;
};

} // namespace

class PreviewTest : public QObject
{
    Q_OBJECT
private slots:
    void zoomCyclesFromFullSize()
    {
        TFPreview preview(std::make_shared<PagesReport>(1));
        QCOMPARE(preview.zoomPercent(), 100);
        QList<int> seen;
        for (int i = 0; i < 4; ++i) {
            preview.findChild<QToolButton *>(QStringLiteral("BtZoom"))->click();
            seen << preview.zoomPercent();
        }
        // Four clicks starting from 100 wrap back round to 100, so the cycle has four steps.
        QCOMPARE(seen, (QList<int>{25, 50, 75, 100}));
    }

    void pagingByButtonsAndKeys()
    {
        TFPreview preview(std::make_shared<PagesReport>(4));
        preview.show();
        preview.viewer()->updatePreview();
        QCOMPARE(preview.pageCount(), 4);
        QCOMPARE(preview.currentPage(), 1);
        preview.findChild<QToolButton *>(QStringLiteral("BtNext"))->click();
        QCOMPARE(preview.currentPage(), 2);
        QCOMPARE(preview.statusText(), QStringLiteral("Página 2 de 4"));
        // Ctrl with PageDown or PageUp jumps to the last or first page; plain PageDown on the last
        // page stays there.
        QTest::keyClick(preview.viewer(), Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(preview.currentPage(), 4);
        QTest::keyClick(preview.viewer(), Qt::Key_PageDown);
        QCOMPARE(preview.currentPage(), 4);
        QTest::keyClick(preview.viewer(), Qt::Key_PageUp);
        QCOMPARE(preview.currentPage(), 3);
        QTest::keyClick(preview.viewer(), Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(preview.currentPage(), 1);
        preview.findChild<QToolButton *>(QStringLiteral("BtLast"))->click();
        preview.findChild<QToolButton *>(QStringLiteral("BtPrior"))->click();
        QCOMPARE(preview.currentPage(), 3);
        preview.findChild<QToolButton *>(QStringLiteral("BtFirst"))->click();
        QCOMPARE(preview.currentPage(), 1);
    }

    void archiveIsWrittenWhereTheAnswerSays()
    {
        QTemporaryDir dir;
        Session::values().ProgramDir = dir.path() + QLatin1Char('/');
        ScriptedMessages messages;
        ScriptedInput input;
        auto report = std::make_shared<PagesReport>(3);
        TFPreview preview(report);
        const QString path = dir.path() + QStringLiteral("/saida.pdf");
        // The spaces around the answer are trimmed before the file is written to path.
        input.answer = QStringLiteral("  ") + path + QStringLiteral(" ");
        preview.saveToArchive();
        // The proposal is ProgramDir followed by the report's name and .pdf.
        QCOMPARE(input.asked, QStringList{QStringLiteral("Salvar Relatório|Local|") + dir.path()
                                          + QStringLiteral("/Etiquetas.pdf")});
        QVERIFY(QFileInfo(path).size() > 0);
        QVERIFY(messages.shown().isEmpty());
        // Session is reset so that ProgramDir does not carry over into later tests.
        Session::reset();
    }

    void emptyOrAbandonedAnswerSavesNothing()
    {
        QTemporaryDir dir;
        Session::values().ProgramDir = dir.path() + QLatin1Char('/');
        ScriptedMessages messages;
        ScriptedInput input;
        TFPreview preview(std::make_shared<PagesReport>(1));
        input.answer = QStringLiteral("   ");
        preview.saveToArchive();
        // A blank answer shows one message and writes nothing; abandoning the box afterwards adds
        // no further message.
        QCOMPARE(messages.texts(), QStringList{QString::fromUtf8("Informe o Local para salvar o relatório!")});
        input.accept = false;
        preview.saveToArchive();
        QCOMPARE(messages.shown().size(), 1);
        QVERIFY(QDir(dir.path()).isEmpty());
        Session::reset();
    }

    void printGoesThroughThePrintDialog()
    {
        QTemporaryDir dir;
        ScriptedPrintDialog dialog;
        auto report = std::make_shared<PagesReport>(2);
        TFPreview preview(report);
        const int before = report->paints;
        preview.print();
        // With no target the dialog refuses, so print paints nothing; once a target is set, the
        // printer button writes the PDF.
        QCOMPARE(report->paints, before);
        dialog.target = dir.path() + QStringLiteral("/impresso.pdf");
        preview.findChild<QToolButton *>(QStringLiteral("BtPrinter"))->click();
        QVERIFY(QFileInfo(dialog.target).size() > 0);
    }

    void oneClosePerActivationAndEscapeLeaves()
    {
        QMdiArea area;
        area.show();
        // A hook is installed first, so the test can check that one is still active after the
        // preview has gone.
        KeyHook::install([](QKeyEvent *) { return false; });
        const KeyHook::Filter before = KeyHook::current();
        TFPreview *preview = TFPreview::open(std::make_shared<PagesReport>(1), &area);
        QPointer<TFPreview> alive(preview);
        QCOMPARE(area.subWindowList().size(), 1);
        preview->activated();
        QTest::keyClick(preview->viewer(), Qt::Key_Escape);
        // Escape closes the subwindow and deletes the preview, so the QPointer becomes null; QTRY
        // keeps polling until that has happened.
        QTRY_VERIFY(!alive);
        QTRY_COMPARE(area.subWindowList().size(), 0);
        QVERIFY(KeyHook::active());
        KeyHook::remove();

        TFPreview standalone(std::make_shared<PagesReport>(1));
        // Kept on the stack and not deleted on close, so it can be shown and closed again.
        standalone.setAttribute(Qt::WA_DeleteOnClose, false);
        standalone.show();
        QVERIFY(standalone.close());
        standalone.show();
        // After one close, any further close is refused until activated() is called again.
        QVERIFY(!standalone.close());
        standalone.activated();
        QVERIFY(standalone.close());
    }
};

REMETIX_TEST(PreviewTest)
#include "PreviewTest.moc"
