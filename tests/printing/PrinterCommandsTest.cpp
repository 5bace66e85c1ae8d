/*
 * Runs the remetix-cli program's replay and print-test commands as separate processes. It checks
 * the bytes they send to a printer address, the summary they print on standard output, and their
 * error messages. fullLog builds a saved job holding every marker, and expectedBytes builds what
 * replay must send for a model from ControlCodes::forModel. Each run gets TMPDIR inside the test's
 * folder through environment().
 */
#include "PrintTestDir.h"

#include "printing/ControlCodes.h"
#include "printing/PrinterModels.h"
#include "printing/ReportCipher.h"
#include "testsupport/CliRun.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"

#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

// The command's temporary files stay inside the test's own folder.
QProcessEnvironment environment(const PrintTestDir &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), dir.path(QStringLiteral("tmp")));
    return env;
}

CliRun cli(const PrintTestDir &dir, const QStringList &arguments) { return runCli(arguments, environment(dir)); }

// The order matches the codes array in expectedBytes, one on/off pair per setting followed by the
// page length. So each marker lines up with its model sequence.
const char *const markers[] = {"@p8linpol", "@t8linpol", "@pcompr175", "@tcompr175", "@pcompr20", "@tcompr20",
                               "@pelite12", "@telite12", "@pnegrito", "@tnegrito", "@pexpand", "@texpand",
                               "@plinpage"};

// A saved job holding every marker, text between them, an eject, its end,
// and a line after the end that must not print.
QByteArray fullLog()
{
    QByteArray log = "Cabecalho & cia\r\n";
    for (const char *marker : markers)
        log += QByteArray(marker) + "\r\n";
    // Everything from the first @Fim on ends the job, so "nunca" must appear neither on the
    // printer nor in the new log.
    log += "  Linha recuada\r\n@Ejetar\r\nUltima\r\n@Fim\r\n@Fim\r\nnunca\r\n";
    return log;
}

QByteArray expectedBytes(TPrinterName model)
{
    // "1/6" is the engine's default line spacing, which presumably shapes the PageLength sequence.
    const ControlCodes c = ControlCodes::forModel(model, QStringLiteral("1/6"));
    const QByteArray codes[] = {c.Lpi8On, c.Lpi8Off, c.Compr175On, c.Compr175Off, c.Compr20On, c.Compr20Off,
                                c.Elite12On, c.Elite12Off, c.BoldOn, c.BoldOff, c.ExpandOn, c.ExpandOff,
                                c.PageLength};
    QByteArray bytes = "Cabecalho & cia\r\n";
    for (const QByteArray &code : codes)
        bytes += code;
    // Each marker line becomes its sequence with no line end, @Ejetar becomes a form feed, and
    // nothing after @Fim remains.
    return bytes + "  Linha recuada\r\n\x0cUltima\r\n";
}

} // namespace

class PrinterCommandsTest : public QObject
{
    Q_OBJECT
private slots:
    void replayTurnsMarkersIntoTheModelsSequences_data()
    {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<int>("model");
        QTest::newRow("Epson 9 pinos") << "Epson 9 pinos" << int(pfEpson9pinos);
        QTest::newRow("DeskJet 600") << "DeskJet 600" << int(pfDeskjet600);
        QTest::newRow("LaserJet 5L") << "LaserJet 5L" << int(pfLaserJet5L);
    }
    void replayTurnsMarkersIntoTheModelsSequences()
    {
        QFETCH(QString, printer);
        QFETCH(int, model);
        PrintTestDir dir;
        PrintTestDir::write(dir.path(QStringLiteral("job.txt")), fullLog());
        const QString out = dir.path(QStringLiteral("printer.prn"));
        const QString log = dir.path(QStringLiteral("new.log"));
        // replay writes the printer bytes to out and records the job again as a fresh command log
        // at log.
        const CliRun run = cli(dir, {QStringLiteral("replay"), QStringLiteral("--printer"), printer, QStringLiteral("--address"),
                                  out, QStringLiteral("--log"), log, dir.path(QStringLiteral("job.txt"))});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QCOMPARE(PrintTestDir::read(out), expectedBytes(TPrinterName(model)));
        // The three lines are the text lines Cabecalho, Linha recuada and Ultima. The byte count
        // is the whole expectedBytes size.
        QCOMPARE(run.out.trimmed(), QString::fromUtf8("3 linhas, %1 bytes → %2").arg(expectedBytes(TPrinterName(model)).size()).arg(out));
        const QByteArray newLog = PrintTestDir::read(log);
        QVERIFY(newLog.startsWith("Cabecalho & cia\r\n@p8linpol\r\n@t8linpol\r\n@pcompr175\r\n"));
        QVERIFY(newLog.endsWith("  Linha recuada\r\n@Ejetar\r\nUltima\r\n@Fim\r\n@Fim\r\n"));
    }

    // A .art file is enciphered with ReportCipher. replay must decipher it before turning its
    // markers into bytes.
    void replayOfAReportFileDeciphersItFirst()
    {
        PrintTestDir dir;
        ReportCipher cipher;
        QByteArray report;
        QVERIFY(cipher.encrypt(fullLog(), &report));
        PrintTestDir::write(dir.path(QStringLiteral("job.art")), report);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QProcess process;
        process.setProcessEnvironment(environment(dir));
        process.start(binaryPath(QStringLiteral("remetix-cli")),
                      {QStringLiteral("replay"), QStringLiteral("--printer"), QStringLiteral("Lady II"), QStringLiteral("--address"),
                       QStringLiteral("socket://127.0.0.1:%1").arg(server.serverPort()), dir.path(QStringLiteral("job.art"))});
        QVERIFY(server.waitForNewConnection(10000));
        QTcpSocket *peer = server.nextPendingConnection();
        QByteArray received;
        // Reads until the command closes the connection or 5 seconds pass with no data. The last
        // readAll collects bytes that arrived together with the close.
        while (peer->state() == QAbstractSocket::ConnectedState && peer->waitForReadyRead(5000))
            received += peer->readAll();
        received += peer->readAll();
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(received, expectedBytes(pfLadyII));
    }

    void printTestPrintsEveryPitchAndStyle()
    {
        PrintTestDir dir;
        const QString out = dir.path(QStringLiteral("teste.prn"));
        const CliRun run = cli(dir, {QStringLiteral("print-test"), QStringLiteral("--printer"), QStringLiteral("Epson 9 pinos"),
                                  QStringLiteral("--address"), out});
        QCOMPARE(run.exitCode, 0);
        const QByteArray bytes = PrintTestDir::read(out);
        const ControlCodes c = ControlCodes::forModel(pfEpson9pinos, QStringLiteral("1/6"));
        QVERIFY(bytes.startsWith(QByteArray("Remetix - teste de impressao\r\nNormal 10 cpp: ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789\r\n")));
        for (const QByteArray &on : {c.Compr175On, c.Compr20On, c.Elite12On, c.BoldOn, c.ExpandOn, c.Lpi8On})
            QVERIFY(bytes.contains(on));
        QVERIFY(bytes.contains(c.BoldOn + "Negrito: ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789\r\n" + c.BoldOff));
        // There are eight text lines in all, the title plus one per pitch and style.
        QCOMPARE(bytes.count("\r\n"), 8);
        // The test ends by turning 8 lines per inch off, then ejects the page.
        QVERIFY(bytes.endsWith(c.Lpi8Off + "\x0c"));
        QCOMPARE(run.out.trimmed(), QString::fromUtf8("8 linhas, %1 bytes → %2").arg(bytes.size()).arg(out));
    }

    void badRequestsFailWithTheReason_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // "@dir" stands for the test folder and is replaced before the run.
        QTest::newRow("unknown model") << QStringList{"print-test", "--printer", "Epson 10 pinos", "--address", "@dir/x"}
                                       << 1 << "Impressora desconhecida \"Epson 10 pinos\"";
        QTest::newRow("no address") << QStringList{"replay", "--printer", "Rima", "@dir/job.txt"} << 1 << "uso: remetix-cli replay";
        QTest::newRow("address cannot be opened")
            << QStringList{"print-test", "--printer", "Rima", "--address", "@dir"} << 1
            << QString::fromUtf8("Não foi possível iniciar impressora especificada em:\n@dir");
        QTest::newRow("print queue the spooler does not know")
            << QStringList{"print-test", "--printer", "Rima", "--address", "remetix_fila_inexistente"} << 1
            << QString::fromUtf8("Não foi possível iniciar impressora especificada em:\nremetix_fila_inexistente");
        QTest::newRow("parallel port without its device")
            << QStringList{"print-test", "--printer", "Rima", "--address", "LPT9"} << 1
            << QString::fromUtf8("Não foi possível iniciar impressora especificada em:\nLPT9");
        // Writes to /dev/full fail with no space left, so printing fails part-way.
        QTest::newRow("printer fails half-way")
            << QStringList{"print-test", "--printer", "Rima", "--address", "/dev/full"} << 1 << "Erro ao imprimir! ";
        QTest::newRow("missing file") << QStringList{"replay", "--printer", "Rima", "--address", "@dir/x", "@dir/none.art"}
                                      << 1 << QString::fromUtf8("replay: não foi possível ler @dir/none.art");
    }
    void badRequestsFailWithTheReason()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        PrintTestDir dir;
        PrintTestDir::write(dir.path(QStringLiteral("job.txt")), fullLog());
        for (QString &argument : arguments)
            argument.replace(QStringLiteral("@dir"), dir.path());
        message.replace(QStringLiteral("@dir"), dir.path());
        // LPT9 is /dev/lp8, which no test machine has; a file made in its
        // place would print nowhere.
        const QString lp8 = QStringLiteral("/dev/lp8");
        // If the device exists, the case cannot show the failure, so it is skipped.
        if (arguments.contains(QStringLiteral("LPT9")) && QFileInfo::exists(lp8))
            QSKIP("this machine has /dev/lp8");
        const bool hadLp8 = QFileInfo::exists(lp8);
        const CliRun run = cli(dir, arguments);
        // A regular file created at /dev/lp8 by the command is removed, and the case fails.
        const bool madeLp8 = !hadLp8 && QFileInfo::exists(lp8);
        if (madeLp8)
            QFile::remove(lp8);
        QVERIFY(!madeLp8);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
    }
};

REMETIX_TEST(PrinterCommandsTest)
#include "PrinterCommandsTest.moc"
