/*
 * Tests where a print job's bytes end up and when a job is refused: unusable file addresses, TCP
 * printers, a file that stops accepting writes, spool copies made after the job, and the
 * printer-status check. Each test builds a PrintTestDir and a ScriptedPrintUi before the
 * TPrintFast, so every message box is recorded rather than shown. The tests then drive BeginDoc,
 * PrintText, SendCode and EndDoc in that order and compare the recorded texts, the files and the
 * received bytes. Spool jobs finish in the background, so the spool tests call
 * TPrintFast::waitForSpoolCopy or poll the event loop before checking the result.
 */
#include "PrintTestDir.h"
#include "ScriptedPrintUi.h"

#include "printing/JobFileNames.h"
#include "printing/PrinterStatus.h"
#include "printing/TPrintFast.h"
#include "testsupport/TestMain.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTcpServer>
#include <QTcpSocket>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Accepts one connection and collects everything the peer sends until it disconnects or stays
// silent for 3 s. If no connection arrives, it returns a readable marker, so the comparison fails
// with a clear value instead of an empty array.
QByteArray readAllFrom(QTcpServer &server)
{
    if (!server.waitForNewConnection(5000))
        return "<no connection>";
    // The socket belongs to the server, so it is freed with the server at the end of the test.
    QTcpSocket *peer = server.nextPendingConnection();
    QByteArray bytes;
    while (peer->state() == QAbstractSocket::ConnectedState && peer->waitForReadyRead(3000))
        bytes += peer->readAll();
    // A final read collects bytes that were already buffered when the loop stopped because the
    // peer closed the connection.
    bytes += peer->readAll();
    return bytes;
}

} // namespace

// Where the printer bytes go: files and devices, network printers, the
// spool file, and the printer's state before a job.
class PrinterOutputTest : public QObject
{
    Q_OBJECT
private slots:
    void unusableAddressRefusesTheJob_data()
    {
        // "@dir" in these rows is a placeholder: the data function has no test folder yet, so the
        // test function substitutes the real path.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("message");
        QTest::newRow("folder cannot be made") << "/proc/remetix-nao-existe/x.prn"
                                               << QString::fromUtf8("Não foi possivel criar diretório!");
        QTest::newRow("address is a folder") << "@dir"
                                             << QString::fromUtf8("Não foi possível iniciar impressora especificada em:\r\n@dir");
        // An empty message marks the case where opening succeeds and only the first write fails.
        QTest::newRow("full device") << "/dev/full" << QString();
    }
    void unusableAddressRefusesTheJob()
    {
        QFETCH(QString, address);
        QFETCH(QString, message);
        PrintTestDir dir;
        ScriptedPrintUi ui;
        address.replace(QStringLiteral("@dir"), dir.path());
        message.replace(QStringLiteral("@dir"), dir.path());
        TPrintFast pf;
        pf.setPrinterAdr(address);
        if (message.isEmpty()) {
            // Opens, then refuses the first byte: the job ends with the system's text.
            QVERIFY(pf.BeginDoc());
            // The last argument true ends the line, so the single "x" is written at once and the
            // write fails immediately.
            QVERIFY(!pf.PrintText({}, QStringLiteral("x"), 0, true));
            QCOMPARE(ui.texts().size(), 1);
            QVERIFY(ui.texts().first().startsWith(QStringLiteral("Erro ao imprimir! ")));
            // "Erro ao imprimir! " is 18 characters, so a longer text proves that a system reason
            // follows the prefix.
            QVERIFY(ui.texts().first().size() > 18);
            QVERIFY(!pf.EndDoc());
            return;
        }
        QVERIFY(!pf.BeginDoc());
        QCOMPARE(ui.texts(), QStringList{message});
        QCOMPARE(ui.boxes().first().icon, PrintMessages::Error);
        // A refused job stays refused: later prints fail without a second message box.
        QVERIFY(!pf.PrintText({}, QStringLiteral("x"), 0, true));
    }

    // Whatever file stands in for the printer, a print or save job that
    // cannot make it names the printer's address; only a preview names its file.
    void outputFileThatCannotBeMadeNamesTheAddress_data()
    {
        QTest::addColumn<int>("mode");
        // Mode 0 uses a spool file and mode 1 saves to file; both must report the address.
        QTest::newRow("spool") << 0;
        QTest::newRow("save to file") << 1;
    }
    void outputFileThatCannotBeMadeNamesTheAddress()
    {
        QFETCH(int, mode);
        PrintTestDir dir;
        ScriptedPrintUi ui;
        TPrintFast pf;
        const QString address = dir.path(QStringLiteral("impressora.prn"));
        pf.setPrinterAdr(address);
        // A fixed clock makes the save-to-file name predictable: 9 Dec, 23:14:05 gives
        // "PF0912231405".
        pf.setClock([] { return QDateTime(QDate(2026, 12, 9), QTime(23, 14, 5)); });
        // Predicts the job number the engine will use: one above the value this call returns now.
        const int job = JobFileNames::nextJob() + 1;
        QString output;
        if (mode == 0) {
            pf.setSpool(true, dir.path(QStringLiteral("RX001.tmp")));
            // The spool path gets the process id and the job number inserted before its extension:
            // RX001.<pid>.<job>.tmp.
            output = dir.path(QStringLiteral("RX001.%1.%2.tmp").arg(QCoreApplication::applicationPid()).arg(job));
        } else {
            pf.setSaveToFile(true);
            output = JobFileNames::name(dir.tempPath(QString()), QStringLiteral("PF0912231405"), job);
        }
        // A folder that is not empty stands where the file would be made.
        QVERIFY(QDir().mkpath(output + QStringLiteral("/ocupado")));
        QVERIFY(!pf.BeginDoc());
        QVERIFY(!ui.texts().isEmpty());
        // The error names the configured address even though the failing path is the spool or save
        // file.
        QCOMPARE(ui.texts().last(), QString::fromUtf8("Não foi possível iniciar impressora especificada em:\r\n") + address);
        QCOMPARE(ui.boxes().last().icon, PrintMessages::Error);
        QVERIFY(!pf.PrintText({}, QStringLiteral("x"), 0, true));
    }

    void networkPrinterReceivesExactlyThePrinterBytes_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("host:port") << "127.0.0.1:%1";
        QTest::newRow("socket uri") << "socket://127.0.0.1:%1";
    }
    void networkPrinterReceivesExactlyThePrinterBytes()
    {
        QFETCH(QString, form);
        PrintTestDir dir;
        ScriptedPrintUi ui;
        QTcpServer server;
        // Port 0 lets the system pick a free port, which is then put into the address.
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        TPrintFast pf;
        pf.setPrinterName(pfLaserJet5L);
        pf.setPrinterAdr(form.arg(server.serverPort()));
        QVERIFY(pf.BeginDoc());
        // The LaserJet 5L's compression codes mark where printer codes sit among the text bytes.
        QVERIFY(pf.SendCode(pf.codes().Compr175On));
        QVERIFY(pf.PrintText({}, QString::fromUtf8("Ação"), 2, true));
        QVERIFY(pf.SendCode(pf.codes().Compr175Off));
        QVERIFY(pf.Eject());
        QVERIFY(pf.EndDoc());
        // Byte trace: the on code "\x1b&k2S" (5), two spaces of indent (7), "Ação" reduced to
        // "Acao" (11) and CRLF (13). Then the off code's single NUL, which needs its own
        // QByteArray because a literal NUL would end the string, and finally the eject's form
        // feed.
        QCOMPARE(readAllFrom(server), QByteArray("\x1b&k2S  Acao\r\n", 13) + QByteArray(1, '\0') + "\x0c");
        QVERIFY(ui.texts().isEmpty());
    }

    void networkPrinterThatIsNotListeningRefusesTheJob()
    {
        PrintTestDir dir;
        ScriptedPrintUi ui;
        quint16 port = 0;
        {
            // The probe takes a free port and closes at the end of this block, so nothing is
            // listening there when the job connects.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        TPrintFast pf;
        pf.setPrinterAdr(QStringLiteral("127.0.0.1:%1").arg(port));
        QVERIFY(!pf.BeginDoc());
        QCOMPARE(ui.texts(), QStringList{QString::fromUtf8("Não foi possível iniciar impressora especificada em:\r\n127.0.0.1:%1").arg(port)});
    }

    // A file that stops taking bytes (here the process's file size limit,
    // as a full disk) fails the job, at the latest when it ends; the user is
    // told once, in Portuguese, with the file and the cause. The file is
    // written aside and renamed when whole, so what the address held stays
    // as it was: the old file, or the run's earlier jobs when appending.
    void fileThatStopsTakingBytesFailsTheJob_data()
    {
        // Covers both a job that replaces the file and one appended to the earlier jobs of the
        // run.
        QTest::addColumn<bool>("append");
        QTest::newRow("new file") << false;
        QTest::newRow("appended to the run") << true;
    }
    void fileThatStopsTakingBytesFailsTheJob()
    {
        QFETCH(bool, append);
        PrintTestDir dir;
        ScriptedPrintUi ui;
        // A scope guard that lowers the file-size limit and restores the limit and the signal
        // handler when it is destroyed.
        struct Limit
        {
            rlimit before{};
            void (*handler)(int) = SIG_DFL;
            Limit()
            {
                // SIGXFSZ is ignored so that writing past the limit makes the write fail instead
                // of killing the test process.
                handler = std::signal(SIGXFSZ, SIG_IGN);
                getrlimit(RLIMIT_FSIZE, &before);
                rlimit small = before;
                // Only the soft limit is lowered, to 4096 bytes; the loop below writes up to 100
                // lines of 100 bytes (98 "x" plus CRLF), well past it.
                small.rlim_cur = 4096;
                setrlimit(RLIMIT_FSIZE, &small);
            }
            ~Limit()
            {
                setrlimit(RLIMIT_FSIZE, &before);
                std::signal(SIGXFSZ, handler);
            }
        };
        const QString address = dir.path(QStringLiteral("porta.prn"));
        // Earlier content that must survive the failed job unchanged.
        PrintTestDir::write(address, "JOB ANTERIOR\r\n");
        TPrintFast pf;
        pf.setPrinterAdr(address);
        pf.setAppendToFile(append);
        bool ended = false;
        {
            // Only this block runs under the limit; it is lifted before any QVERIFY below can
            // leave the function.
            Limit limit;
            QVERIFY(pf.BeginDoc());
            bool printed = true;
            for (int i = 0; printed && i < 100; ++i)
                printed = pf.PrintText({}, QString(98, QLatin1Char('x')), 0, true);
            // EndDoc runs only if every line was accepted; the failure may show up either during
            // printing or when the job ends.
            ended = printed && pf.EndDoc();
        }
        QVERIFY(!ended);
        QCOMPARE(ui.texts(), QStringList{QString::fromUtf8("Erro ao imprimir! Não foi possível gravar %1: arquivo maior que o limite permitido")
                                             .arg(address)});
        QCOMPARE(PrintTestDir::read(address), QByteArray("JOB ANTERIOR\r\n"));
        // Hidden files are listed too, so any leftover side file, dot-named or not, fails the
        // check.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("porta.prn")});

        // A job that fits adds to the run, or replaces the file, whole.
        ui.clear();
        // The same TPrintFast, with the limit lifted, must start a fresh job normally after the
        // failure.
        QVERIFY(pf.BeginDoc());
        QVERIFY(pf.PrintText({}, QStringLiteral("NOVO"), 0, true));
        QVERIFY(pf.EndDoc());
        QCOMPARE(PrintTestDir::read(address), QByteArray(append ? "JOB ANTERIOR\r\nNOVO\r\n" : "NOVO\r\n"));
        QVERIFY(ui.texts().isEmpty());
    }

    // A full disk is named as such, whichever device the bytes go to.
    void aFullDiskIsNamed()
    {
        PrintTestDir dir;
        ScriptedPrintUi ui;
        TPrintFast pf;
        pf.setPrinterAdr(QStringLiteral("/dev/full"));
        QVERIFY(pf.BeginDoc());
        QVERIFY(!pf.PrintText({}, QStringLiteral("x"), 0, true));
        // Writes to /dev/full fail with "no space", which the message reports as a full disk
        // instead of the generic write error.
        QCOMPARE(ui.texts(), QStringList{QString::fromUtf8("Erro ao imprimir! Não foi possível gravar /dev/full: disco cheio")});
    }

    void spoolFileIsCopiedToTheAddressAfterTheJob()
    {
        PrintTestDir dir;
        ScriptedPrintUi ui;
        const QString spool = dir.path(QStringLiteral("Temp/remetix/RX007.tmp"));
        const QString address = dir.path(QStringLiteral("porta.prn"));
        // Each pass uses a new TPrintFast with the same spool path, so the second job must not
        // find traces of the first.
        for (const QString &text : {QStringLiteral("primeiro"), QStringLiteral("segundo")}) {
            TPrintFast pf;
            pf.setPrinterName(pfEpson9pinos);
            pf.setPrinterAdr(address);
            pf.setSpool(true, spool);
            QVERIFY(pf.BeginDoc());
            QVERIFY(pf.SendCode(pf.codes().BoldOn));
            QVERIFY(pf.PrintText({}, text, 0, true));
            QVERIFY(pf.EndDoc());
            // The copy to the address runs after EndDoc, so the content is checked only once it
            // has finished.
            QVERIFY(TPrintFast::waitForSpoolCopy());
            // The address holds only this job, so the spool copy replaces the file. For the Epson
            // 9-pin, BoldOn is the two bytes ESC "E"; the literal is split because E would
            // otherwise be read as part of the hex escape.
            QCOMPARE(PrintTestDir::read(address), QByteArray("\x1b" "E") + text.toLatin1() + "\r\n");
            // Each job spools into a file of its own, gone once it was sent.
            QCOMPARE(QDir(QFileInfo(spool).path()).entryList(QDir::Files), QStringList());
        }
        QVERIFY(!QFile::exists(spool)); // the engine removes its spool file when it goes
        QVERIFY(ui.texts().isEmpty());
    }

    void spoolCopyThatFailsIsReported_data()
    {
        QTest::addColumn<bool>("waited");
        QTest::newRow("next job waits") << true;
        QTest::newRow("event loop tells") << false;
    }
    void spoolCopyThatFailsIsReported()
    {
        QFETCH(bool, waited);
        PrintTestDir dir;
        ScriptedPrintUi ui;
        TPrintFast pf;
        // The job succeeds into the spool; only the later copy to /dev/full fails.
        pf.setPrinterAdr(QStringLiteral("/dev/full"));
        pf.setSpool(true, dir.path(QStringLiteral("RX001.tmp")));
        QVERIFY(pf.BeginDoc());
        QVERIFY(pf.PrintText({}, QStringLiteral("x"), 0, true));
        QVERIFY(pf.EndDoc());
        if (waited)
            QVERIFY(!TPrintFast::waitForSpoolCopy());
        // Either way the error message arrives exactly once, so QTRY polls the event loop until it
        // does.
        QTRY_COMPARE(ui.texts().size(), 1);
        // A second wait returns true: a failure that has been reported is not reported again.
        QVERIFY(TPrintFast::waitForSpoolCopy());
        QCOMPARE(ui.texts().size(), 1);
        QVERIFY(ui.texts().first().startsWith(QStringLiteral("Erro ao imprimir! ")));
    }

    void readyNeedsNotBusyAndSelected_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ready");
        // 0x90 is 0x80 plus 0x10. Either bit alone (the next rows) is not ready, so both must be
        // set; 0xdf sets both and ignores the other bits.
        QTest::newRow("ready") << 0x90 << true;
        QTest::newRow("ready with other bits") << 0xdf << true;
        QTest::newRow("busy") << 0x10 << false;
        QTest::newRow("not selected") << 0x80 << false;
        QTest::newRow("off") << 0x00 << false;
    }
    void readyNeedsNotBusyAndSelected()
    {
        QFETCH(int, status);
        QFETCH(bool, ready);
        QCOMPARE(PrinterStatus::isReady(status), ready);
    }

    void unreadableStatusAsksWhetherToGoOn_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("begins");
        QTest::newRow("yes") << int(PrintMessages::AnswerYes) << true;
        QTest::newRow("cancel") << int(PrintMessages::AnswerCancel) << false;
    }
    void unreadableStatusAsksWhetherToGoOn()
    {
        QFETCH(int, answer);
        QFETCH(bool, begins);
        int status = 0;
        // The test needs the status of the device at index 8 to be unreadable; that index matches
        // the lpt9 port set below.
        if (PrinterStatus::read(8, &status))
            QSKIP("this machine has a readable /dev/lp8");
        PrintTestDir dir;
        ScriptedPrintUi ui;
        ui.answer(PrintMessages::Answer(answer));
        TPrintFast pf;
        pf.setPrinterPort(QStringLiteral("lpt9"));
        pf.setPrinterAdr(dir.path(QStringLiteral("out.prn")));
        pf.setCheckPrinterStatus(true);
        // The status check runs inside BeginDoc: Yes lets the job start and Cancel refuses it.
        QCOMPARE(pf.BeginDoc(), begins);
        QCOMPARE(ui.boxes().size(), 1);
        QCOMPARE(ui.boxes().first().icon, PrintMessages::Error);
        QCOMPARE(ui.boxes().first().buttons, PrintMessages::YesCancel);
        QCOMPARE(ui.texts().first(),
                 QString::fromUtf8("Erro na verificação do estado da impressora.\r\n\r\nPara desabilitar esta verificação "
                                   "acesse Arquivos / Configurações / Impressoras\r\ne desmarque a opção \"Verificar "
                                   "estado da impressora\".\r\n\r\nDeseja continuar a impressão mesmo sem testar o "
                                   "estado atual da impressora?"));
        // Closes the job when it began; in the Cancel row it is called on a job that never
        // started.
        pf.EndDoc();
    }
};

REMETIX_TEST(PrinterOutputTest)
#include "PrinterOutputTest.moc"
