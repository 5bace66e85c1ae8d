/*
 * Tests TPrintFast, the print engine, together with its character filter and code page. The cover
 * includes text-to-byte conversion, defaults, preview style checks, the command log, per-job
 * temporary files, job state shared across instances, and failures on the way to the printer. Most
 * tests send output to a QBuffer or a FailingDevice through setPrinterDevice, and capture the
 * engine's messages with ScriptedPrintUi. The command log named by commandLogName records printed
 * text, with marker lines such as @pcompr20 in place of control codes, and closes with two @Fim
 * lines. Temporary files go to the folder given by PrintTestDir::tempPath.
 */
#include "PrintTestDir.h"
#include "ScriptedPrintUi.h"

#include "printing/PrintCharFilter.h"
#include "printing/PrintCodePage.h"
#include "printing/TPrintFast.h"
#include "testsupport/TestMain.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>

namespace {

const QString closedText = QString::fromUtf8("Porta de impressão está fechada!");

// A printer that takes a few bytes and then goes away.
class FailingDevice : public QIODevice
{
public:
    // Opens itself write-only, so the engine can write to it without opening it first.
    explicit FailingDevice(qint64 budget) : budget_(budget) { open(QIODevice::WriteOnly); }
    QByteArray received;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    // A write is taken whole only while the running total stays within budget. Otherwise nothing
    // is stored and -1 is returned with an error string. With budget 10, the 7 bytes of
    // "12345\r\n" pass, and a later write that would go past 10 bytes fails.
    qint64 writeData(const char *data, qint64 size) override
    {
        if (received.size() + size > budget_) {
            setErrorString(QStringLiteral("Dispositivo desligado"));
            return -1;
        }
        received.append(data, size);
        return size;
    }

private:
    qint64 budget_;
};

} // namespace

class PrintFastTest : public QObject
{
    Q_OBJECT
private slots:
    // Plain text skips the code page's converter: every character must come
    // out as the converter makes it (forced here by a euro sign in front),
    // with accents dropped and '&' as the setting says, whether the bytes
    // are made anew or put after others.
    void charactersAsTheCodePageMakesThem()
    {
        const QString euro(QChar(0x20AC));
        QList<char16_t> points;
        // Every code point below 0x180, plus a few points beyond, each tried between 'a' and 'b'.
        for (char16_t c = 0; c < 0x180; ++c)
            points << c;
        points << 0x20AC << 0x2013 << 0x0152 << 0x4E2D;
        for (const bool ampersandAsIs : {false, true}) {
            for (const char16_t c : points) {
                const QString text = QStringLiteral("a") + QChar(c) + QStringLiteral("b");
                // The same character must give the same bytes whether the filter runs on its fast
                // path or on the converter's path.
                QCOMPARE(PrintCharFilter::apply(text, ampersandAsIs), PrintCharFilter::apply(euro + text, ampersandAsIs).mid(1));
                // Appended, the bytes already there stay whole.
                QByteArray line("x\xe9");
                // The line starts with a non-ASCII byte. append must leave it untouched and add
                // exactly what apply would return.
                PrintCharFilter::append(text, ampersandAsIs, line);
                QCOMPARE(line, "x\xe9" + PrintCharFilter::apply(text, ampersandAsIs));
                QCOMPARE(PrintCodePage::encode(text), PrintCodePage::encode(euro + text).mid(1));
            }
        }
        // With ampersandAsIs false, '&' becomes 'e' and the ordinal sign becomes 'o'. Accented
        // letters lose their accents.
        QCOMPARE(PrintCharFilter::apply(QString::fromUtf8("Ação & Cia º"), false), QByteArray("Acao e Cia o"));
        QCOMPARE(PrintCharFilter::apply(QString::fromUtf8("Ação & Cia"), true), QByteArray("Acao & Cia"));
        // encode keeps the accents as code page bytes: ç, ã and € become 0xE7, 0xE3 and 0x80.
        QCOMPARE(PrintCodePage::encode(QString::fromUtf8("ação€")), QByteArray("a\xe7\xe3o\x80"));
    }

    void defaultsAreThePublishedOnes()
    {
        TPrintFast pf;
        QCOMPARE(pf.PageHeader(), false);
        QCOMPARE(pf.PrinterName(), pfNenhuma);
        QCOMPARE(pf.Preview(), false);
        QCOMPARE(pf.QtLines(), 60);
        QCOMPARE(pf.PageWidth(), 80);
        QCOMPARE(pf.PrinterPort(), QStringLiteral("LPT1"));
        QCOMPARE(pf.PrinterAdr(), QStringLiteral("LPT1"));
        QCOMPARE(pf.PreviewFormStyle(), TPrintFast::fsMDIChild);
        QCOMPARE(pf.CheckPrinterStatus(), false);
        QCOMPARE(pf.Pulodelinha(), QStringLiteral("1/6"));
        QCOMPARE(pf.CaracterEspecial(), QString());
        QCOMPARE(pf.HeaderData().FirstPage, 1);
        QVERIFY(pf.HeaderData().Title1.isEmpty());
        QVERIFY(!pf.spool() && !pf.saveToFile());
    }

    // Both refused styles leave the value at fsMDIChild, and each raises its own information box.
    // fsNormal is accepted.
    void previewStylesAMdiParentOrStayOnTopAreRefused()
    {
        ScriptedPrintUi ui;
        TPrintFast pf;
        pf.setPreviewFormStyle(TPrintFast::fsStayOnTop);
        pf.setPreviewFormStyle(TPrintFast::fsMDIForm);
        QCOMPARE(pf.PreviewFormStyle(), TPrintFast::fsMDIChild);
        QCOMPARE(ui.texts(), QStringList(2, QString::fromUtf8("Valor inválido para esta propriedade!")));
        QCOMPARE(ui.boxes().first().icon, PrintMessages::Information);
        pf.setPreviewFormStyle(TPrintFast::fsNormal);
        QCOMPARE(pf.PreviewFormStyle(), TPrintFast::fsNormal);
    }

    void filterStripsAccentsAndMarks_data()
    {
        QTest::addColumn<QString>("caracter");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("printed");
        // Both "N" and an empty setting turn '&' into 'e'. Only "S" keeps it.
        QTest::newRow("ampersand as e") << "N" << QString::fromUtf8("JOÃO & CIA.") << QByteArray("JOAO e CIA.");
        QTest::newRow("empty is N") << "" << QString::fromUtf8("JOÃO & CIA.") << QByteArray("JOAO e CIA.");
        QTest::newRow("ampersand kept") << "S" << QString::fromUtf8("JOÃO & CIA.") << QByteArray("JOAO & CIA.");
        QTest::newRow("vowels") << "N" << QString::fromUtf8("áãâäàÁÃÂÄÀéêëÉÊËíîïÍÎÏóõôöÓÕÔÖúûüÚÛÜçÇ")
                                << QByteArray("aaaaaAAAAAeeeEEEiiiIIIooooOOOOuuuUUUcC");
        // Ordinal signs become letters, and accent marks and the apostrophe each become one space.
        QTest::newRow("ordinals and marks") << "N" << QString::fromUtf8("Nº 5ª§´`^~'x") << QByteArray("No 5a      x");
        // Grave-accented vowels are not stripped; they pass as single code page bytes.
        QTest::newRow("grave accents pass") << "N" << QString::fromUtf8("èìòù") << QByteArray("\xe8\xec\xf2\xf9");
        // A character the code page lacks prints as '?'.
        QTest::newRow("outside the code page") << "N" << QString::fromUtf8("a✓€") << QByteArray("a?\x80");
    }
    void filterStripsAccentsAndMarks()
    {
        QFETCH(QString, caracter);
        QFETCH(QString, text);
        QFETCH(QByteArray, printed);
        PrintTestDir dir;
        QBuffer printer;
        printer.open(QIODevice::WriteOnly);
        TPrintFast pf;
        pf.setCaracterEspecial(caracter);
        pf.setPrinterDevice(&printer);
        QVERIFY(pf.BeginDoc());
        // The false means no line end is added, so the buffer holds only the filtered bytes with
        // no "\r\n".
        QVERIFY(pf.PrintText({}, text, 0, false));
        QVERIFY(pf.EndDoc());
        QCOMPARE(printer.data(), printed);
    }

    // The printer bytes and the command log of one job, to a file address
    // whose folder does not exist yet.
    void jobWritesPrinterBytesAndCommandLog()
    {
        PrintTestDir dir;
        ScriptedPrintUi ui;
        // Neither saida nor lpt exists yet. The job must create the folders before writing the
        // file.
        const QString address = dir.path(QStringLiteral("saida/lpt/impressora.prn"));
        TPrintFast pf;
        pf.setPrinterName(pfEpson9pinos);
        pf.setPrinterAdr(address);
        pf.setKeepCommandLog(true);
        QVERIFY(pf.BeginDoc());
        // A code taken from a named slot of the model sends its bytes and writes its marker,
        // @pcompr20, to the log.
        QVERIFY(pf.SendCode(pf.codes().Compr20On));
        QVERIFY(pf.PrintText({}, QStringLiteral("Nome"), 0, false));
        // "Nome" ends at column 4, so six spaces pad "Cidade" out to column 10. The true closes
        // the line with "\r\n".
        QVERIFY(pf.PrintText({}, QStringLiteral("Cidade"), 10, true));
        // The prefix bytes go out before the padding and take no column: three spaces put X at
        // column 3. In the log they stay inside the text line because they name no slot.
        QVERIFY(pf.PrintText("\x1b" "E", QStringLiteral("X"), 3, false));
        QVERIFY(pf.PrintText({}, QStringLiteral("Y"), 2, true)); // behind the current column: no padding
        QVERIFY(pf.SendCode("abc"));                             // no slot: bytes, no marker
        // On the printer this is a form feed; in the log it is an @Ejetar line.
        QVERIFY(pf.Eject());
        QVERIFY(pf.EndDoc());
        QVERIFY(ui.texts().isEmpty());
        QCOMPARE(PrintTestDir::read(address),
                 QByteArray("\x1bM\x0fNome      Cidade\r\n\x1b" "E   XY\r\nabc\x0c"));
        // The log stays in the temporary folder even though the printer address lies elsewhere.
        QVERIFY(QFileInfo(TPrintFast::commandLogName()).path() == QFileInfo(dir.tempPath(QStringLiteral("x"))).path());
        QCOMPARE(PrintTestDir::read(TPrintFast::commandLogName()),
                 QByteArray("@pcompr20\r\nNome      Cidade\r\n\x1b" "E   XY\r\n@Ejetar\r\n@Fim\r\n@Fim\r\n"));
    }

    // Two jobs of one program have files of their own, and a job leaves
    // nothing in the temporary folder once it ends, printed or failed.
    void jobFilesAreTheJobsOwnAndGoWithIt()
    {
        PrintTestDir dir;
        ScriptedPrintUi ui;
        const QDir temp(dir.tempPath(QString()));
        QBuffer printer;
        printer.open(QIODevice::WriteOnly);
        TPrintFast pf;
        pf.setPrinterDevice(&printer);
        QVERIFY(pf.BeginDoc());
        // The log exists from BeginDoc on and is named for this job only.
        const QString first = TPrintFast::commandLogName();
        QVERIFY(QFile::exists(first));
        QVERIFY(pf.PrintText({}, QStringLiteral("um"), 0, true));
        QVERIFY(pf.EndDoc());
        // Without setKeepCommandLog, EndDoc removes the job's log and the temporary folder ends up
        // empty.
        QCOMPARE(temp.entryList(QDir::Files), QStringList());
        QVERIFY(pf.BeginDoc());
        QVERIFY(TPrintFast::commandLogName() != first);
        QVERIFY(pf.EndDoc());
        QCOMPARE(temp.entryList(QDir::Files), QStringList());

        // A budget of 3 makes the first line's write fail. The failed job must clear its files
        // too.
        FailingDevice failing(3);
        pf.setPrinterDevice(&failing);
        QVERIFY(pf.BeginDoc());
        QVERIFY(!pf.PrintText({}, QStringLiteral("longo demais"), 0, true));
        QCOMPARE(temp.entryList(QDir::Files), QStringList());
    }

    void markerAfterAnOpenPieceStartsItsOwnLine()
    {
        PrintTestDir dir;
        QBuffer printer;
        printer.open(QIODevice::WriteOnly);
        TPrintFast pf;
        pf.setPrinterName(pfEpson9pinos);
        pf.setPrinterDevice(&printer);
        pf.setKeepCommandLog(true);
        QVERIFY(pf.BeginDoc());
        // "A" is left open with no line end. The marker that follows breaks it onto its own log
        // line, while the printer bytes stay on one line.
        QVERIFY(pf.PrintText({}, QStringLiteral("A"), 0, false));
        QVERIFY(pf.SendCode(pf.codes().BoldOn));
        // The control bytes take no column, so B at column 2 needs just one space after "A".
        QVERIFY(pf.PrintText({}, QStringLiteral("B"), 2, false));
        QVERIFY(pf.EndDoc());
        QCOMPARE(printer.data(), QByteArray("A\x1b" "E B"));
        QCOMPARE(PrintTestDir::read(TPrintFast::commandLogName()),
                 QByteArray("A\r\n@pnegrito\r\n B\r\n@Fim\r\n@Fim\r\n"));
    }

    void genericModelSendsNoBytesButLogsTheFirstEmptySlot()
    {
        PrintTestDir dir;
        QBuffer printer;
        printer.open(QIODevice::WriteOnly);
        TPrintFast pf;
        pf.setPrinterDevice(&printer);
        pf.setKeepCommandLog(true);
        QVERIFY(pf.BeginDoc());
        // For the default model BoldOn holds no bytes, so nothing is sent. The log still gets the
        // marker of the first empty slot, @pcompr175, not @pnegrito.
        QVERIFY(pf.SendCode(pf.codes().BoldOn));
        QVERIFY(pf.SendCode(pf.codes().Lpi8On));
        QVERIFY(pf.EndDoc());
        QCOMPARE(printer.data(), QByteArray("\x1b" "0"));
        QCOMPARE(PrintTestDir::read(TPrintFast::commandLogName()),
                 QByteArray("@pcompr175\r\n@p8linpol\r\n@Fim\r\n@Fim\r\n"));
    }

    void closedJobRefusesEveryOutput()
    {
        PrintTestDir dir;
        ScriptedPrintUi ui;
        TPrintFast pf;
        // EndDoc with no open job fails silently. The three writes after it each show closedText.
        QVERIFY(!pf.EndDoc());
        QVERIFY(ui.texts().isEmpty());
        QVERIFY(!pf.PrintText({}, QStringLiteral("x"), 0, true));
        QVERIFY(!pf.SendCode("\x0f"));
        QVERIFY(!pf.Eject());
        QCOMPARE(ui.texts(), QStringList(3, closedText));
        // With no job open, no log file is made in the temporary folder.
        QVERIFY(!QFile::exists(dir.tempPath(QStringLiteral("PF3.txt"))));
    }

    void jobStateIsSharedByEveryInstance()
    {
        PrintTestDir dir;
        ScriptedPrintUi ui;
        QBuffer printer;
        printer.open(QIODevice::WriteOnly);
        TPrintFast first;
        TPrintFast second;
        first.setPrinterDevice(&printer);
        QVERIFY(first.BeginDoc());
        // second never called BeginDoc, yet writes into the job first opened, because job state is
        // shared. "ab" then "c" at column 4 gives two spaces of padding.
        QVERIFY(second.PrintText({}, QStringLiteral("ab"), 0, false));
        QVERIFY(second.PrintText({}, QStringLiteral("c"), 4, true));
        QVERIFY(second.EndDoc());
        // second's EndDoc closed the shared job, so first is refused too.
        QVERIFY(!first.PrintText({}, QStringLiteral("late"), 0, true));
        QCOMPARE(printer.data(), QByteArray("ab  c\r\n"));
        QCOMPARE(ui.texts(), QStringList{closedText});
    }

    void printerFailingHalfWayClosesTheJobAndSaysWhy()
    {
        PrintTestDir dir;
        ScriptedPrintUi ui;
        FailingDevice printer(10);
        TPrintFast pf;
        pf.setPrinterDevice(&printer);
        QVERIFY(pf.BeginDoc());
        QVERIFY(pf.PrintText({}, QStringLiteral("12345"), 0, true));
        // This line would take the device past its 10-byte budget. The error box joins "Erro ao
        // imprimir! " to the device's error string, and the job is closed.
        QVERIFY(!pf.PrintText({}, QStringLiteral("ABCDEFGH"), 0, true));
        QCOMPARE(ui.texts(), QStringList{QStringLiteral("Erro ao imprimir! Dispositivo desligado")});
        QCOMPARE(ui.boxes().first().icon, PrintMessages::Error);
        QVERIFY(!pf.PrintText({}, QStringLiteral("more"), 0, true));
        QCOMPARE(ui.texts().last(), closedText);
        // The failure already closed the job, so EndDoc has nothing to end.
        QVERIFY(!pf.EndDoc());
        // Only the first line reached the device; the refused write stored nothing.
        QCOMPARE(printer.received, QByteArray("12345\r\n"));
    }

    void commandLogThatCannotBeReplacedRefusesTheJob()
    {
        PrintTestDir dir;
        ScriptedPrintUi ui;
        QBuffer printer;
        printer.open(QIODevice::WriteOnly);
        TPrintFast pf;
        pf.setPrinterDevice(&printer);
        QVERIFY(pf.BeginDoc() && pf.EndDoc());
        // The next job's log is the last one's with the next job number.
        const QString last = TPrintFast::commandLogName();
        // Log names end in ".<job number>.txt". Starting the search at size - 5 skips the dot of
        // ".txt". For a name ending ".7.txt", chopped(4) leaves 7, and the next log ends ".8.txt".
        const qsizetype dot = last.lastIndexOf(QLatin1Char('.'), last.size() - 5);
        const QString log = last.left(dot + 1) + QString::number(last.mid(dot + 1).chopped(4).toInt() + 1) + QStringLiteral(".txt");
        // A non-empty folder at the next log's path can be neither deleted nor replaced by a file.
        // BeginDoc shows both errors and leaves no job open.
        QDir().mkpath(log + QStringLiteral("/busy"));
        QVERIFY(!pf.BeginDoc());
        QCOMPARE(ui.texts().size(), 2);
        QVERIFY(ui.texts()[0].startsWith(QString::fromUtf8("Erro ao deletar arquivo temporário! ")));
        QCOMPARE(ui.texts()[1], QString::fromUtf8("Não foi possível criar arquivo:\r\n") + log);
        QVERIFY(!pf.PrintText({}, QStringLiteral("x"), 0, true));
        QVERIFY(printer.data().isEmpty());
    }

    // Its own files, those of processes that are gone and those of older
    // names go; another running program's files stay.
    void engineRemovesItsTemporaryFilesWhenItGoes()
    {
        PrintTestDir dir;
        const QString own = QString::number(QCoreApplication::applicationPid());
        // These go: old-style PF3.txt and PF<digits>.txt, this process's own PF3.<pid>.<n>.txt,
        // and a PF2 file of a process id that is not running.
        const QStringList gone = {QStringLiteral("PF3.txt"), QStringLiteral("PF0912231405.txt"), QStringLiteral("PF3.%1.7.txt").arg(own),
                                  QStringLiteral("PF2.999999999.1.txt")};
        // These stay: a file in a subfolder, names that do not begin with the PF pattern, a .prn
        // file, and PF3.1.4.txt, whose process id 1 is running.
        const QStringList kept = {QStringLiteral("sub/PF3.txt"), QStringLiteral("XPF.txt"), QStringLiteral("PF.prn"),
                                  QStringLiteral("PF3.1.4.txt")};
        QDir().mkpath(dir.tempPath(QStringLiteral("sub")));
        for (const QString &name : gone + kept)
            PrintTestDir::write(dir.tempPath(name), "x");
        const QString spool = dir.path(QStringLiteral("RX001.tmp"));
        PrintTestDir::write(spool, "x");
        {
            TPrintFast pf;
            // The engine is destroyed at the end of this block, and that removes the spool file as
            // well as the temporary files.
            pf.setSpool(true, spool);
        }
        for (const QString &name : gone)
            QVERIFY2(!QFile::exists(dir.tempPath(name)), qPrintable(name));
        for (const QString &name : kept)
            QVERIFY2(QFile::exists(dir.tempPath(name)), qPrintable(name));
        QVERIFY(!QFile::exists(spool));
    }

};

REMETIX_TEST(PrintFastTest)
#include "PrintFastTest.moc"
