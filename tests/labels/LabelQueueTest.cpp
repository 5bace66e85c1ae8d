#include "LabelTestSupport.h"

#include "labels/LabelRun.h"
#include "printing/TPrintFast.h"
#include "testsupport/PrivateCups.h"
#include "testsupport/TestMain.h"

#include <QTest>

// A text label run through a system print queue: the printer gets what the
// same run writes to a file, byte for byte, pauses included.
class LabelQueueTest : public QObject
{
    Q_OBJECT
private slots:
    void aQueueGetsTheRunsBytes()
    {
        PrivateCups cups;
        QVERIFY2(cups.start(), qPrintable(cups.error()));
        QVERIFY2(cups.addQueue(QStringLiteral("ETIQUETAS")), qPrintable(cups.error()));
        LabelTestDir dir;
        const LabelModel model = labelModel(3, 5.0, 1, 1, 4, 1, true, 2);
        QList<LabelClient> clients = numbered(11);
        clients[4].con_cli = QStringLiteral("MARIA");
        clients[5].nom_cli = QString::fromUtf8("JOÃO & FILHOS");
        const auto print = [&](const QString &address, bool pauseOnce) {
            TPrintFast pf;
            pf.setPrinterName(pfEpson9pinos);
            pf.setPrinterAdr(address);
            LabelClientList source(clients);
            LabelRun::Options options;
            options.pageWait = false;
            options.continuousForm = false;
            LabelRun run(pf, model, options);
            // A pause after the fourth label: the run's second part is a job of its own.
            if (pauseOnce)
                run.onProgress = [&run, left = 4](int) mutable {
                    if (--left == 0)
                        run.setPaused(true);
                };
            run.whilePaused = [&run] { run.setPaused(false); };
            return run.print(source);
        };
        // The queue's file holds every job it printed, one after another.
        for (const bool pause : {false, true}) {
            const QString file = dir.path(pause ? QStringLiteral("pausa.prn") : QStringLiteral("direto.prn"));
            QCOMPARE(print(file, pause), LabelRun::Outcome::Printed);
            QFile::remove(cups.output(QStringLiteral("ETIQUETAS")));
            QCOMPARE(print(QStringLiteral("ETIQUETAS"), pause), LabelRun::Outcome::Printed);
            QVERIFY2(cups.waitUntilIdle(), cups.log().constData());
            const QByteArray expected = LabelTestDir::read(file);
            QVERIFY(expected.size() > 500);
            QCOMPARE(LabelTestDir::read(cups.output(QStringLiteral("ETIQUETAS"))), expected);
            QCOMPARE(cups.jobsDone(QStringLiteral("ETIQUETAS")), pause ? 3 : 1);
        }
    }
};

REMETIX_TEST(LabelQueueTest)

#include "LabelQueueTest.moc"
