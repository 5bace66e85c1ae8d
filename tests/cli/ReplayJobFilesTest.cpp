/*
 * Runs the remetix-cli replay command as a child process against saved job files in a temporary
 * folder, then checks the log copy and what the run leaves behind. Each run gets TMPDIR pointed at
 * a folder of its own through withTemp, so a test can list that folder afterwards and require it
 * to be empty. One test starts two replays at once, three rounds over, and compares each log with
 * its own saved job byte for byte. Another puts a device, pipe, symbolic link or folder at the log
 * path and requires a refusal that leaves the entry's type and inode unchanged. The last test
 * replaces an existing regular log.
 */
#include "testsupport/CliRun.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Reads a whole file; a file that cannot be opened yields the text "<missing>", so a comparison
// with an absent log fails and shows a readable value instead of an empty one.
QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A failed open is recorded as a test failure and returns from this helper only; the calling test
// goes on.
void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A saved job of many lines, each naming its job, with a marker now and then.
QByteArray savedJob(const QByteArray &name)
{
    // Builds 20000 CR LF lines, each the job's name and its index, plus an extra marker line after
    // every index divisible by 1000 (21 of them: 0, 1000, ..., 19000). Two jobs' logs therefore
    // differ on nearly every line, so any mixing of them shows.
    QByteArray log;
    for (int i = 0; i < 20000; ++i) {
        log += name + ' ' + QByteArray::number(i) + "\r\n";
        if (i % 1000 == 0)
            log += "@pnegrito\r\n";
    }
    // Every saved job in these tests ends with the same two closing lines.
    return log + "@Fim\r\n@Fim\r\n";
}

QProcessEnvironment withTemp(const QString &temp)
{
    // Copies the caller's whole environment and replaces only TMPDIR, so the child's temporary
    // files land where the test can list them.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temp);
    return env;
}

QStringList replayArguments(const QTemporaryDir &dir, const QString &job, const QString &log)
{
    // The job's .prn file is the output address, the log path comes after --log, and the job's
    // .txt file is the last, positional argument; the log is later compared with that .txt file.
    return {QStringLiteral("replay"), QStringLiteral("--printer"), QStringLiteral("Epson 9 pinos"), QStringLiteral("--address"),
            dir.filePath(job + QStringLiteral(".prn")), QStringLiteral("--log"), log, dir.filePath(job + QStringLiteral(".txt"))};
}

} // namespace

// Print jobs of two programs on one computer keep to their own files, and
// the command log copy goes only where a regular file may be written.
class ReplayJobFilesTest : public QObject
{
    Q_OBJECT
private slots:
    void twoReplaysAtOnceEachWriteTheirOwnLog()
    {
        QTemporaryDir dir;
        const QString temp = dir.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(temp));
        const QStringList jobs{QStringLiteral("primeiro"), QStringLiteral("segundo")};
        for (const QString &job : jobs)
            write(dir.filePath(job + QStringLiteral(".txt")), savedJob(job.toLatin1()));
        // Each round starts fresh processes that write over the previous round's logs.
        for (int round = 0; round < 3; ++round) {
            QProcess runs[2];
            for (int i = 0; i < 2; ++i) {
                runs[i].setProcessEnvironment(withTemp(temp));
                // Both processes are started before either is waited on, so they run at the same
                // time and share one TMPDIR.
                runs[i].start(binaryPath(QStringLiteral("remetix-cli")),
                              replayArguments(dir, jobs[i], dir.filePath(jobs[i] + QStringLiteral(".log"))));
            }
            for (int i = 0; i < 2; ++i) {
                // Each run gets up to 60 seconds; a timeout, a nonzero exit or any text on
                // standard error fails the round, with the job's name as the message.
                QVERIFY(runs[i].waitForFinished(60000));
                QCOMPARE(runs[i].exitCode(), 0);
                QVERIFY2(runs[i].readAllStandardError().isEmpty(), qPrintable(jobs[i]));
            }
            for (const QString &job : jobs)
                QVERIFY2(read(dir.filePath(job + QStringLiteral(".log"))) == read(dir.filePath(job + QStringLiteral(".txt"))),
                         qPrintable(job));
            // Nothing of either job stays in the temporary folder.
            QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        }
    }

    void logThatIsNotARegularFileIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("device") << "device";
        QTest::newRow("pipe") << "pipe";
        QTest::newRow("symbolic link") << "link";
        QTest::newRow("folder") << "folder";
    }
    void logThatIsNotARegularFileIsRefused()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        write(dir.filePath(QStringLiteral("job.txt")), "Linha\r\n@Fim\r\n@Fim\r\n");
        const QString target = dir.filePath(QStringLiteral("alvo"));
        const QString linked = dir.filePath(QStringLiteral("ligado.txt"));
        const QByteArray path = QFile::encodeName(target);
        // Making a character device usually needs privileges, so a failed mknod skips this row
        // instead of failing it; the other kinds need only ordinary rights.
        if (kind == QLatin1String("device") && ::mknod(path.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("no right to make a device node here");
        if (kind == QLatin1String("pipe"))
            QVERIFY(::mkfifo(path.constData(), 0600) == 0);
        if (kind == QLatin1String("link")) {
            write(linked, "intocado");
            // Makes target a symbolic link pointing at linked, whose content must still read
            // "intocado" after the refusal.
            QVERIFY(QFile::link(linked, target));
        }
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(target));
        struct stat before{};
        // lstat describes the entry itself and not what a link points to, so a replaced link would
        // show up as a changed mode or inode.
        QVERIFY(::lstat(path.constData(), &before) == 0);

        const QString temp = dir.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(temp));
        const CliRun run = runCli(replayArguments(dir, QStringLiteral("job"), target), withTemp(temp));
        QCOMPARE(run.exitCode, 1);
        // The refusal must be exactly this message, with nothing else on standard error.
        QCOMPARE(run.err, QStringLiteral("replay: %1 não é um arquivo comum; o registro não foi gravado\n").arg(target));
        struct stat after{};
        QVERIFY(::lstat(path.constData(), &after) == 0);
        // The same mode and inode show that the entry was neither removed nor recreated under the
        // same name.
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_ino, before.st_ino);
        if (kind == QLatin1String("link"))
            QCOMPARE(read(linked), QByteArray("intocado"));
        QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // A regular file is replaced only once the new log is complete.
    void regularLogFileIsReplaced()
    {
        QTemporaryDir dir;
        write(dir.filePath(QStringLiteral("job.txt")), "Linha\r\n@Fim\r\n@Fim\r\n");
        const QString target = dir.filePath(QStringLiteral("registro.log"));
        write(target, "antigo");
        // TMPDIR here is the job folder itself, so a leftover temporary file would sit beside the
        // log.
        const CliRun run = runCli(replayArguments(dir, QStringLiteral("job"), target), withTemp(dir.path()));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(read(target), QByteArray("Linha\r\n@Fim\r\n@Fim\r\n"));
        // No file whose name starts with PF may remain in the folder once the log has been
        // replaced.
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("PF*")}, QDir::Files), QStringList());
    }
};

REMETIX_TEST(ReplayJobFilesTest)
#include "ReplayJobFilesTest.moc"
