/*
 * Checks the bytes a LabelRun sends for a list of clients, read back either from the file its
 * TPrintFast address names or from the jobs a JobRecorder device collects. printToFile wraps one
 * whole run in a fresh LabelTestDir and returns the file's bytes, and noWait builds options that
 * always have page waits off. Pause and cancel are driven from the run's onProgress and
 * whilePaused callbacks, which the run calls while printing; a pause ends the current job, and the
 * next part starts a new one. ScriptedMessages collects the message boxes of refused models, and
 * FixedClock records the waits before each sheet.
 */
#include "LabelTestSupport.h"

#include "labels/LabelCopies.h"
#include "labels/LabelLayout.h"
#include "labels/LabelRun.h"
#include "printing/TPrintFast.h"
#include "testsupport/FixedClock.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TestMain.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

const QByteArray crlf = "\r\n";

// Left-justifies text to width with spaces and converts it to Latin-1. leftJustified does not
// truncate by default, so a longer text would come back whole; every text passed here fits its
// width.
QByteArray padded(const QString &text, int width) { return text.leftJustified(width, QLatin1Char(' ')).toLatin1(); }

// The run of clients on model to a file address with the engine's printer model.
QByteArray printToFile(const LabelModel &model, const QList<LabelClient> &clients, LabelRun::Options options,
                       TPrinterName printer = pfNenhuma, LabelRun::Outcome *outcome = nullptr)
{
    // A new LabelTestDir per call, so each call reads only its own run's bytes from porta.prn.
    LabelTestDir dir;
    TPrintFast pf;
    pf.setPrinterName(printer);
    pf.setPrinterAdr(dir.path(QStringLiteral("porta.prn")));
    LabelClientList source(clients);
    LabelRun run(pf, model, options);
    // outcome is optional: with the default null the result is dropped and the caller sees only
    // the bytes.
    const LabelRun::Outcome result = run.print(source);
    if (outcome)
        *outcome = result;
    return LabelTestDir::read(dir.path(QStringLiteral("porta.prn")));
}

// Every set of options made here has pageWait off. Only continuous form and the eject after
// printing vary, defaulting to continuous form without the eject.
LabelRun::Options noWait(bool continuous = true, bool eject = false)
{
    LabelRun::Options o;
    o.continuousForm = continuous;
    o.ejectAfter = eject;
    o.pageWait = false;
    return o;
}

} // namespace

// The print run's bytes: the layout of a row of labels, pages and sheets,
// pause and cancel, the test print, and models that cannot hold a label.
class LabelRunTest : public QObject
{
    Q_OBJECT
private slots:
    void threeColumnsStandSideBySideAndLongTextsAreCut()
    {
        // 10 cm at 12 characters per inch: 48 characters a label.
        const LabelModel model = labelModel(3, 10.0, 2, 2, 1, 0);
        QCOMPARE(model.width(), 48);
        // Sixty characters, twelve more than a label holds, so the first name must come out cut to
        // 48.
        const QString longName(60, QLatin1Char('A'));
        const QByteArray out = printToFile(model, {client(longName, QStringLiteral("RUA UM")), client(QStringLiteral("BEATRIZ")),
                                                   client(QStringLiteral("CARLOS"))},
                                           noWait(), pfEpson9pinos);
        // The printer reset, the 12 cpp sequence, then the row: its first line
        // follows the reset, which left the engine at column 2, so it gets no
        // extra space; every other line starts with one.
        const QByteArray names = "  " + QByteArray(48, 'A') + "  " + padded(QStringLiteral("BEATRIZ"), 48) + "  " + "CARLOS";
        // Three leading spaces: the extra one every line after the first gets, plus the two before
        // the first label. The line stops after the gap before the third label, whose street is
        // empty.
        const QByteArray streets = "   " + padded(QStringLiteral("RUA UM"), 48) + "  " + QByteArray(48, ' ') + "  ";
        // The last column is not padded here: the name line ends at CARLOS, and the two blank
        // lines end with the gap before the third label.
        const QByteArray expected = QByteArray("\x1b@") + "\x1bM\x12" + names + crlf + streets + crlf
                                    + " " + QByteArray(2 + 48 + 2, ' ') + QByteArray(48, ' ') + "  " + crlf
                                    + " " + QByteArray(2 + 48 + 2, ' ') + QByteArray(48, ' ') + "  " + crlf;
        QCOMPARE(out, expected);
        // Buffer positions 2-49, 52-99 and 102-149.
        QCOMPARE(names.mid(2, 48), QByteArray(48, 'A'));
        // Each next label starts 50 characters on: 2 + 48 + 2 = 52, then 52 + 48 + 2 = 102.
        QCOMPARE(names.mid(52, 7), QByteArray("BEATRIZ"));
        QCOMPARE(names.mid(102), QByteArray("CARLOS"));
    }

    void topMarginFollowsTheResetWithOneSpace()
    {
        const QByteArray out = printToFile(labelModel(1, 5.0, 0, 0, 1, 0, false, 2), {client(QStringLiteral("ANA"))},
                                           noWait(), pfEpson9pinos);
        // After the reset and the pitch come two blank lines before the label. The first is a
        // single space because it follows the reset; the second gets the extra leading space too.
        // The name line starts with only that extra space.
        QVERIFY(out.startsWith(QByteArray("\x1b@\x1bM\x12") + " \r\n" + "  \r\n" + " ANA\r\n"));
    }

    void sevenClientsOnThreeColumnsLeaveTheLastRowBlankAfterTheFirst()
    {
        const LabelModel model = labelModel(3, 5.0, 0, 1, 3, 1); // 24 characters
        // Seven clients on three columns need three rows, the last holding client 7 alone.
        // Continuous form with the eject after printing ends the output with a form feed.
        const QByteArray out = printToFile(model, numbered(7), noWait(true, true));
        QList<QByteArray> lines = out.split('\n');
        QCOMPARE(lines.takeLast(), QByteArray("\x0c")); // the eject after printing
        // Each row is four lines followed by a blank line, the last row included: 3 × (4 + 1) = 15
        // lines once the form feed element is taken off.
        QCOMPARE(lines.size(), 3 * (4 + 1));
        QCOMPARE(lines.at(0), " " + padded(QStringLiteral("CLIENTE 1"), 24) + " " + padded(QStringLiteral("CLIENTE 2"), 24) + " "
                                  + "CLIENTE 3\r");
        // Index 10 opens the third row (2 × 5). The two empty places after client 7 leave only the
        // gap after the first label.
        QCOMPARE(lines.at(10), " " + padded(QStringLiteral("CLIENTE 7"), 24) + " \r");
        // Index 13 is that row's fourth line, holding client 7's CEP.
        QCOMPARE(lines.at(13), " " + padded(QStringLiteral("80000-007"), 24) + " \r");
        // Index 14 is the blank line after the last row, kept in continuous form.
        QCOMPARE(lines.at(14), QByteArray("  \r")); // a blank line is a space at column 1
    }

    void sheetsEjectAfterTheirLastRowOnlyWhenMoreFollow_data()
    {
        QTest::addColumn<int>("clients");
        QTest::addColumn<int>("pages");
        // Ten rows on one column: 10 clients fill one sheet exactly, and 11 spill one label onto a
        // second sheet.
        QTest::newRow("one sheet full") << 10 << 1;
        QTest::newRow("one more client") << 11 << 2;
    }
    void sheetsEjectAfterTheirLastRowOnlyWhenMoreFollow()
    {
        QFETCH(int, clients);
        QFETCH(int, pages);
        // The FixedClock exists before the run, so the run's waits are recorded on it; waitedMs
        // gives their total.
        FixedClock clock;
        LabelTestDir dir;
        TPrintFast pf;
        pf.setPrinterAdr(dir.path(QStringLiteral("porta.prn")));
        LabelClientList source(numbered(clients));
        LabelRun::Options options;
        options.continuousForm = false;
        options.ejectAfter = false;
        // Sheets, not continuous form, and no eject after printing, so a form feed can only stand
        // between sheets.
        LabelRun run(pf, labelModel(1, 5.0, 0, 0, 10, 1), options);
        QCOMPARE(run.print(source), LabelRun::Outcome::Printed);
        QCOMPARE(run.pages(), pages);
        // The one-second wait before each page goes through the clock.
        QCOMPARE(clock.waitedMs(), qint64(1000 * pages));
        const QByteArray out = LabelTestDir::read(dir.path(QStringLiteral("porta.prn")));
        // Ten rows of four lines with a blank line between them, none after the tenth.
        const QByteArray sheet = out.left(out.indexOf("80000-010\r\n") + 11);
        // 49 = 40 label lines plus 9 blank lines: one between each pair of rows and none after the
        // tenth.
        QCOMPARE(sheet.count(crlf), 10 * 4 + 9);
        QCOMPARE(out.count('\x0c'), pages - 1);
        if (pages == 2)
            QCOMPARE(out.mid(sheet.size()), QByteArray("\x0c CLIENTE 11\r\n RUA 11\r\n CIDADE - PR\r\n 80000-011\r\n  \r\n"));
        else
            QCOMPARE(out.size(), sheet.size());
    }

    // Copies stand side by side; a start past label 1 leaves the places
    // before it blank, row by row, over as many pages as it takes.
    void startAndCopiesFillThePlacesInOrder_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("startAt");
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("clients");
        QTest::addColumn<QStringList>("names"); // each row's labels, "-" blank; "" a row of blanks
        QTest::addColumn<int>("pages");
        QTest::newRow("copies") << 3 << 1 << 2 << 2 << QStringList{"1 1 2", "2"} << 1;
        QTest::newRow("start in the first row") << 3 << 3 << 1 << 2 << QStringList{"- - 1", "2"} << 1;
        // Six labels from place 2 fill "- 1 1", then "1 2 2", then "2", with a client's copies
        // next to each other.
        QTest::newRow("start and copies") << 3 << 2 << 3 << 2 << QStringList{"- 1 1", "1 2 2", "2"} << 1;
        // One row a page. Places 1-3 make page one's blank row, place 4 stays blank, places 5-6
        // take clients 1 and 2, and client 3 needs a third page.
        QTest::newRow("start on the second page") << 1 << 5 << 1 << 3 << QStringList{"", "- 1 2", "3"} << 3;
        // Places 1-3 make a blank first row, and place 4 puts client 1 first in the second row.
        QTest::newRow("start past the clients' row") << 2 << 4 << 1 << 1 << QStringList{"", "1"} << 1;
    }
    void startAndCopiesFillThePlacesInOrder()
    {
        QFETCH(int, rows);
        QFETCH(int, startAt);
        QFETCH(int, copies);
        QFETCH(int, clients);
        QFETCH(QStringList, names);
        QFETCH(int, pages);
        const LabelModel model = labelModel(3, 5.0, 0, 1, rows, 0); // 24 characters a label
        LabelTestDir dir;
        TPrintFast pf;
        pf.setPrinterAdr(dir.path(QStringLiteral("porta.prn")));
        LabelClientList list(numbered(clients));
        // LabelCopies gives each client copies times in a row, so the run counts clients × copies
        // labels.
        LabelCopies source(list, copies);
        QCOMPARE(source.count(), clients * copies);
        LabelRun::Options options = noWait(false);
        // startAt counts places from 1, row by row across the columns and on over pages.
        options.startAt = startAt;
        LabelRun run(pf, model, options);
        QCOMPARE(run.print(source), LabelRun::Outcome::Printed);
        QCOMPARE(run.labelsPrinted(), clients * copies);
        QCOMPARE(run.pages(), pages);
        const QByteArray out = LabelTestDir::read(dir.path(QStringLiteral("porta.prn")));
        QCOMPARE(out.count('\x0c'), pages - 1);
        // Each row is four lines; the names are on the first.
        QList<QByteArray> lines = out.split('\n');
        QStringList printed;
        // i + 4 < size steps over rows of four lines and skips the empty element after the last
        // newline. No blank line stands between rows on this model.
        for (qsizetype i = 0; i + 4 < lines.size(); i += 4) {
            QByteArray row = lines.at(i);
            // A sheet's first row carries the form feed that ended the sheet before it.
            if (row.startsWith('\x0c'))
                row.remove(0, 1);
            // Trailing CRs and spaces go, so a row of blanks becomes empty, lists no labels and
            // compares as "".
            while (row.endsWith('\r') || row.endsWith(' '))
                row.chop(1);
            QStringList labels;
            // Column c's label sits at 1 + 25c: one leading space, then 24 characters and a
            // one-character gap per column. A row cut short ends the loop, so trailing blank
            // places are not listed.
            for (int c = 0; c < 3 && 1 + 25 * c < row.size(); ++c) {
                const QString text = QString::fromLatin1(row.mid(1 + 25 * c, 24)).trimmed();
                // The eight characters "CLIENTE " are dropped to leave the client's number; a
                // blank place shows as "-".
                labels << (text.isEmpty() ? QStringLiteral("-") : text.mid(8));
            }
            printed << labels.join(QLatin1Char(' '));
        }
        QCOMPARE(printed, names);
    }

    void contactAndStandardLabelsShareARow()
    {
        // The contact has spaces around it, which the printed label drops.
        LabelClient withContact = client(QStringLiteral("EMPRESA X"), QStringLiteral("RUA A"), QStringLiteral("CURITIBA"),
                                         QStringLiteral("PR"), QStringLiteral("80000-000"), QStringLiteral("  JOAO  "));
        withContact.num_cli = QStringLiteral("10");
        withContact.com_cli = QStringLiteral("SALA 2");
        const LabelClient without = client(QStringLiteral("MARIA"), QStringLiteral("RUA B"), QStringLiteral("SANTOS"),
                                           QStringLiteral("SP"), QStringLiteral("11000-000"));
        const QByteArray out = printToFile(labelModel(2, 5.0, 0, 2, 1, 0, true), {withContact, without}, noWait());
        // The row takes five lines because one label has a contact. The other label's lines move
        // up, so its fifth line is blank. The contact follows "A/C ", and street, number and
        // complement join with single spaces.
        const QByteArray expected = " " + padded(QStringLiteral("EMPRESA X"), 24) + "  MARIA\r\n"
                                    + " " + padded(QStringLiteral("A/C JOAO"), 24) + "  RUA B\r\n"
                                    + " " + padded(QStringLiteral("RUA A 10 SALA 2"), 24) + "  SANTOS - SP\r\n"
                                    + " " + padded(QStringLiteral("CURITIBA - PR"), 24) + "  11000-000\r\n"
                                    + " " + padded(QStringLiteral("80000-000"), 24) + "  \r\n";
        QCOMPARE(out, expected);
    }

    void placeLine_data()
    {
        QTest::addColumn<QString>("district");
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("uf");
        QTest::addColumn<QString>("place");
        QTest::newRow("all three") << "CENTRO " << " CURITIBA" << "PR" << "CENTRO - CURITIBA - PR";
        QTest::newRow("no district") << "" << "CURITIBA" << "PR" << "CURITIBA - PR";
        QTest::newRow("state alone") << "" << "" << "SP" << " - SP";
        QTest::newRow("district alone") << "CENTRO" << "" << "" << "CENTRO";
        QTest::newRow("blank state kept as stored") << "" << "" << "  " << "  ";
        QTest::newRow("control characters trimmed") << "\tCENTRO\x01" << "" << "" << "CENTRO";
    }
    void placeLine()
    {
        QFETCH(QString, district);
        QFETCH(QString, city);
        QFETCH(QString, uf);
        QFETCH(QString, place);
        LabelClient c = client(QStringLiteral("X"), {}, city, uf);
        c.bai_cli = district;
        QString lines[LabelLayout::lineCount];
        // Index 2 holds the place line, after the name and the address, as in the MARIA label of
        // the contact test.
        LabelLayout::labelLines(c, false, lines);
        QCOMPARE(lines[2], place);
    }

    void pausesDeliverEachPartAsAJobOfItsOwn()
    {
        const LabelModel model = labelModel(2, 5.0, 1, 1, 2, 1, true);
        const QList<LabelClient> clients = numbered(9);
        // The same model and clients printed in one unpaused run; the paused run's jobs must join
        // to exactly these bytes.
        const QByteArray whole = printToFile(model, clients, noWait(false, true), pfEpson24pinos);

        JobRecorder printer;
        TPrintFast pf;
        pf.setPrinterName(pfEpson24pinos);
        pf.setPrinterDevice(&printer);
        LabelClientList source(clients);
        LabelRun run(pf, model, noWait(false, true));
        int waits = 0;
        run.onProgress = [&](int percent) {
            // The percents come cut down, not rounded: 3 × 100 / 9 = 33 and 7 × 100 / 9 = 77.
            // Rounding would give 78 and miss the second pause.
            if (percent == 33 || percent == 77) // after the 3rd and the 7th client
                run.setPaused(true);
        };
        run.whilePaused = [&] {
            ++waits;
            run.setPaused(false);
        };
        QCOMPARE(run.print(source), LabelRun::Outcome::Printed);
        QCOMPARE(waits, 2);
        // Two pauses split the run into three jobs, each recorded on its own.
        QCOMPARE(printer.jobs.size(), 3);
        QCOMPARE(run.jobs(), 3);
        // Nothing lost, nothing added: the reset and pitch are not sent again.
        QCOMPARE(printer.jobs.join(), whole);
    }

    // A file address gets every part of a paused run, printed directly or
    // through the spool copy; the next run starts the file anew.
    void pausedRunKeepsEveryPartInAFile_data()
    {
        QTest::addColumn<bool>("spool");
        QTest::newRow("direct") << false;
        QTest::newRow("spooled") << true;
    }
    void pausedRunKeepsEveryPartInAFile()
    {
        QFETCH(bool, spool);
        const LabelModel model = labelModel(2, 5.0, 1, 1, 2, 1);
        const QList<LabelClient> clients = numbered(9);
        // The bytes one unpaused run writes; both rounds must leave exactly these in the file.
        const QByteArray whole = printToFile(model, clients, noWait(false, true), pfEpson9pinos);
        LabelTestDir dir;
        const QString file = dir.path(QStringLiteral("porta.prn"));
        TPrintFast pf;
        pf.setPrinterName(pfEpson9pinos);
        pf.setPrinterAdr(file);
        // With spool on, each job goes through the copy named here. waitForSpoolCopy must then
        // report every copy done before the file is read.
        if (spool)
            pf.setSpool(true, dir.path(QStringLiteral("Temp/remetix/RX001.tmp")));
        // The second round shows that a new run starts the file anew: afterwards the file still
        // equals one run, not two.
        for (int round = 0; round < 2; ++round) {
            LabelClientList source(clients);
            LabelRun run(pf, model, noWait(false, true));
            run.onProgress = [&](int percent) {
                if (percent == 33 || percent == 77)
                    run.setPaused(true);
            };
            run.whilePaused = [&] { run.setPaused(false); };
            QCOMPARE(run.print(source), LabelRun::Outcome::Printed);
            QCOMPARE(run.jobs(), 3);
            QVERIFY(TPrintFast::waitForSpoolCopy());
            QCOMPARE(LabelTestDir::read(file), whole);
        }
        // The test print's repeats and its eject are one run too.
        QVERIFY(LabelRun::testPrint(pf, model, true, [n = 0]() mutable { return ++n < 2; }));
        QVERIFY(TPrintFast::waitForSpoolCopy());
        const QByteArray test = LabelTestDir::read(file);
        // Each pass is one row: 2 passes × 4 lines × 2 columns of 24 X's.
        QCOMPARE(test.count("XXXXXXXXXXXXXXXXXXXXXXXX"), 2 * 4 * 2);
        QVERIFY(test.endsWith('\x0c'));
    }

    void pauseWhileTheSpoolCopyRunsKeepsEveryPart()
    {
        const LabelModel model = labelModel(1, 5.0, 0, 0, 1, 0);
        const QList<LabelClient> clients = numbered(3);
        const QByteArray whole = printToFile(model, clients, noWait(true, false));
        QTcpServer printer;
        QVERIFY(printer.listen(QHostAddress::LocalHost, 0));
        LabelTestDir dir;
        {
            TPrintFast pf;
            // The address is host:port of the local server, so each job arrives as a TCP
            // connection.
            pf.setPrinterAdr(QStringLiteral("127.0.0.1:%1").arg(printer.serverPort()));
            pf.setSpool(true, dir.path(QStringLiteral("Temp/remetix/RX001.tmp")));
            LabelClientList source(clients);
            LabelRun run(pf, model, noWait(true, false));
            // Each pause ends a job whose copy starts at once; the next job
            // begins while it may still be sending.
            run.onProgress = [&](int percent) { run.setPaused(percent > 0 && percent < 100); };
            run.whilePaused = [&] { run.setPaused(false); };
            QCOMPARE(run.print(source), LabelRun::Outcome::Printed);
            QCOMPARE(run.jobs(), 3);
            QVERIFY(TPrintFast::waitForSpoolCopy());
        }
        QByteArray received;
        // Each job is its own connection: read until the sender closes or three seconds pass with
        // nothing new, then take whatever is left.
        for (int job = 0; job < 3; ++job) {
            QVERIFY(printer.hasPendingConnections() || printer.waitForNewConnection(10000));
            QTcpSocket *peer = printer.nextPendingConnection();
            while (peer->state() == QAbstractSocket::ConnectedState && peer->waitForReadyRead(3000))
                received += peer->readAll();
            received += peer->readAll();
        }
        // Joined in arrival order, the three connections must give the unpaused run's bytes, so
        // the parts arrive in order.
        QCOMPARE(received, whole);
    }

    void cancelEndsTheJobWithAnEjectUnlessPaused_data()
    {
        QTest::addColumn<bool>("whilePaused");
        QTest::addColumn<int>("jobs");
        QTest::newRow("running") << false << 1;
        QTest::newRow("paused") << true << 1;
    }
    void cancelEndsTheJobWithAnEjectUnlessPaused()
    {
        QFETCH(bool, whilePaused);
        QFETCH(int, jobs);
        JobRecorder printer;
        TPrintFast pf;
        pf.setPrinterDevice(&printer);
        LabelClientList source(numbered(6));
        // One column, two rows a sheet, six clients, ejecting after printing. Progress 50 is 3 ×
        // 100 / 6, reported with the third client.
        LabelRun run(pf, labelModel(1, 5.0, 0, 0, 2, 0), noWait(false, true));
        run.onProgress = [&](int percent) {
            if (percent != 50)
                return;
            if (whilePaused)
                run.setPaused(true);
            else
                run.cancel();
        };
        // A paused run is cancelled from whilePaused, after the pause has already ended the first
        // job.
        run.whilePaused = [&] { run.cancel(); };
        QCOMPARE(run.print(source), LabelRun::Outcome::Cancelled);
        // Either way, one job was delivered and nothing is left in current.
        QCOMPARE(printer.jobs.size(), jobs);
        QCOMPARE(printer.current, QByteArray());
        const QByteArray job = printer.jobs.first();
        // One sheet of two rows was printed and ejected; the third label
        // stays unprinted, and only a running job gets the cancel's eject.
        QVERIFY(job.contains("CLIENTE 2") && !job.contains("CLIENTE 3"));
        // A running job gets the sheet's own form feed plus the cancel's eject; a paused one gets
        // only the sheet's.
        QCOMPARE(job.count('\x0c'), whilePaused ? 1 : 2);
    }

    void testPrintRepeatsThePatternWhileAsked()
    {
        JobRecorder printer;
        TPrintFast pf;
        pf.setPrinterName(pfEpson9pinos);
        pf.setPrinterDevice(&printer);
        int asked = 0;
        // 5 cm at 10 cpp: 20 characters.
        QVERIFY(LabelRun::testPrint(pf, labelModel(2, 5.0, 1, 3, 8, 2, true, 1, QStringLiteral("10")), true,
                                    [&] { return ++asked < 3; }));
        // Three asks mean three passes. The jobs below show each pass sent on its own, with the
        // pitch sequence and the top line only in the first and the eject as a fourth job.
        QCOMPARE(asked, 3);
        // One pattern line: two 20-X labels, the first after two spaces and the second three
        // spaces on.
        const QByteArray pattern = "  " + QByteArray(20, 'X') + "   " + QByteArray(20, 'X') + crlf;
        // Five lines of X, then two blank lines, make one row of the test print.
        const QByteArray labels = pattern.repeated(5) + " \r\n \r\n";
        // ESC P DC2: 20 cpp off on this model; no reset.
        QCOMPARE(printer.jobs, (QList<QByteArray>{"\x1bP\x12  \r\n" + labels, labels, labels, "\x0c"}));
    }

    void modelsThatCannotHoldALabelAreRefused_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("width");
        QTest::addColumn<QString>("message");
        QTest::newRow("no columns") << 0 << 10 << 8.0 << QString::fromUtf8("O número de colunas deve ser maior que zero!");
        QTest::newRow("no rows") << 2 << 0 << 8.0
                                 << QString::fromUtf8("O número de etiquetas por coluna deve ser maior que zero!");
        QTest::newRow("no width") << 2 << 10 << 0.0 << QString::fromUtf8("A largura da etiqueta deve ser maior que zero!");
        // 0.2 cm is over zero but too narrow for a single character.
        QTest::newRow("under one character") << 2 << 10 << 0.2
                                             << QString::fromUtf8("A largura da etiqueta não comporta nenhum caractere!");
    }
    void modelsThatCannotHoldALabelAreRefused()
    {
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(double, width);
        QFETCH(QString, message);
        ScriptedMessages boxes;
        JobRecorder printer;
        TPrintFast pf;
        pf.setPrinterDevice(&printer);
        const LabelModel model = labelModel(columns, width, 0, 0, rows, 0);
        LabelClientList source(numbered(3));
        LabelRun run(pf, model, noWait());
        // A refused model prints nothing, and testPrint refuses the same model.
        QCOMPARE(run.print(source), LabelRun::Outcome::Refused);
        QVERIFY(!LabelRun::testPrint(pf, model, true, [] { return false; }));
        // Each refusal shows its message once: one box for print and one for testPrint.
        QCOMPARE(boxes.texts(), (QStringList{message, message}));
        // Nothing at all reaches the device in either case.
        QCOMPARE(printer.all(), QByteArray());
    }
};

REMETIX_TEST(LabelRunTest)

#include "LabelRunTest.moc"
