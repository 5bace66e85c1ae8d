#include "printing/CupsQueue.h"
#include "testsupport/PrivateCups.h"
#include "testsupport/TestMain.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cups/cups.h>

namespace {

// A PDF with one page and a binary stream of size bytes, larger than one
// block of the upload.
QByteArray pdfOf(int size)
{
    QByteArray stream(size, Qt::Uninitialized);
    QRandomGenerator generator(29);
    for (char &c : stream)
        c = char(generator.generate() & 0xff);
    QByteArray pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"
                     "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                     "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                     "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >> endobj\n"
                     "4 0 obj << /Length " + QByteArray::number(size) + " >>\nstream\n";
    pdf += stream + "\nendstream\nendobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
    return pdf;
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// Whole files to a print queue of a print server the test runs itself.
class CupsQueueTest : public QObject
{
    Q_OBJECT
private slots:
    // A name typed by the user is refused before anything reaches the
    // server when it could be read as a path, a second part of the request
    // or a line of its own.
    void queueNamesAreChecked()
    {
        const struct
        {
            const char *name;
            bool accepted;
        } cases[] = {
            {"Laser_Sala-2", true}, {"Etiquetas.A4", true}, {"Impressão", true}, {"", false}, {"../etc/passwd", false},
            {"a/b", false}, {"a\\b", false}, {"fila um", false}, {"fila\tum", false}, {"fila\num", false},
            {"a#b", false}, {"a?b", false}, {"a'b", false}, {"a\"b", false},
        };
        for (const auto &c : cases) {
            const QString name = QString::fromUtf8(c.name);
            const QString problem = CupsQueue::nameProblem(name);
            QVERIFY2(problem.isEmpty() == c.accepted, c.name);
            if (!c.accepted)
                QCOMPARE(problem, QStringLiteral("Nome de fila de impressão inválido: \"%1\".").arg(name));
        }
        QVERIFY(CupsQueue::nameProblem(QString(127, QLatin1Char('a'))).isEmpty());
        QVERIFY(!CupsQueue::nameProblem(QString(128, QLatin1Char('a'))).isEmpty());
    }

    // A PDF (larger than one block of the upload) and a raw file arrive
    // whole, each as one job; a queue that does not exist, a refused name
    // and a file that cannot be read say so and send nothing.
    void filesArriveWhole()
    {
        PrivateCups cups;
        QVERIFY2(cups.start(), qPrintable(cups.error()));
        QVERIFY2(cups.addQueue(QStringLiteral("PDFQ")), qPrintable(cups.error()));
        QVERIFY2(cups.addQueue(QStringLiteral("RAWQ")), qPrintable(cups.error()));
        QTemporaryDir dir;
        const QByteArray pdf = pdfOf(700 * 1024);
        const QByteArray raw = QByteArray("\x1b@linha 1\r\n\x00\xff\x0c", 14).repeated(3);
        QVERIFY(write(dir.filePath(QStringLiteral("etiquetas.pdf")), pdf));
        QVERIFY(write(dir.filePath(QStringLiteral("etiquetas.prn")), raw));

        CupsQueue pdfQueue(QStringLiteral("PDFQ"));
        QVERIFY2(pdfQueue.submit(dir.filePath(QStringLiteral("etiquetas.pdf")), CupsQueue::Format::Pdf, QStringLiteral("Etiquetas")),
                 qPrintable(pdfQueue.errorString()));
        QVERIFY(pdfQueue.jobId() > 0);
        CupsQueue rawQueue(QStringLiteral("RAWQ"));
        QVERIFY2(rawQueue.submit(dir.filePath(QStringLiteral("etiquetas.prn")), CupsQueue::Format::Raw, QStringLiteral("Etiquetas")),
                 qPrintable(rawQueue.errorString()));
        QVERIFY2(cups.waitUntilIdle(), cups.log().constData());
        QVERIFY(read(cups.output(QStringLiteral("PDFQ"))) == pdf);
        QCOMPARE(read(cups.output(QStringLiteral("RAWQ"))), raw);

        // The job as the server recorded it: its title, and done.
        cups_job_t *jobs = nullptr;
        const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "PDFQ", 0, CUPS_WHICHJOBS_COMPLETED);
        QCOMPARE(count, 1);
        QCOMPARE(QString::fromUtf8(jobs[0].title), QStringLiteral("Etiquetas"));
        QCOMPARE(jobs[0].id, pdfQueue.jobId());
        cupsFreeJobs(count, jobs);

        const struct
        {
            const char *queue, *file;
            const char *error;
        } refused[] = {
            {"NAO_HA", "etiquetas.pdf", "Fila de impressão inexistente: NAO_HA"},
            {"../PDFQ", "etiquetas.pdf", "Nome de fila de impressão inválido: \"../PDFQ\"."},
            {"PDFQ", "sumiu.pdf", "Não foi possível ler "},
        };
        for (const auto &r : refused) {
            CupsQueue queue(QString::fromUtf8(r.queue));
            QVERIFY(!queue.submit(dir.filePath(QString::fromUtf8(r.file)), CupsQueue::Format::Pdf, QStringLiteral("X")));
            QVERIFY2(queue.errorString().startsWith(QString::fromUtf8(r.error)), qPrintable(queue.errorString()));
            QCOMPARE(queue.jobId(), 0);
        }
        QVERIFY(cups.waitUntilIdle());
        QCOMPARE(cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL), 2);
        cupsFreeJobs(2, jobs);
    }

    // No server answering is told as such, not as a missing queue.
    void aServerThatDoesNotAnswer()
    {
        QTemporaryDir dir;
        cupsSetServer(QFile::encodeName(dir.filePath(QStringLiteral("nada.sock"))).constData());
        CupsQueue queue(QStringLiteral("PDFQ"));
        const bool sent = queue.submit(dir.filePath(QStringLiteral("x.pdf")), CupsQueue::Format::Pdf, QStringLiteral("X"));
        cupsSetServer(nullptr);
        QVERIFY(!sent);
        QVERIFY2(queue.errorString().startsWith(QStringLiteral("O serviço de impressão não respondeu (fila PDFQ): ")),
                 qPrintable(queue.errorString()));
    }
};

REMETIX_TEST(CupsQueueTest)

#include "CupsQueueTest.moc"
