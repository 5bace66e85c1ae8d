#include "BackupFixture.h"
#include "backup/BackupEntries.h"
#include "backup/BackupJob.h"
#include "backup/SevenZip.h"
#include "core/ProcessRunner.h"
#include "storage/Table.h"
#include "testsupport/CliRun.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

// A restore of the global tables replaces the files every running copy has
// open, at the password window too; it refuses while another copy runs and
// keeps copies from starting while it replaces them.
namespace {

const QString Global = QStringLiteral("000 - ARQUIVOS PADRÕES");
const QString Demo = QStringLiteral("001 - EMPRESA DEMONSTRACAO");

// The text field of record 1 (keyField = 1) of a table.
QString textOf(const QString &dir, const QString &table, const QString &keyField, const QString &field)
{
    Table t;
    t.setDirectory(dir);
    t.setTableName(table);
    t.open();
    return t.locate(keyField, {1}) ? t.asString(field).trimmed() : QString();
}

void setText(const QString &dir, const QString &table, const QString &keyField, const QString &field, const QString &value)
{
    Table t;
    t.setDirectory(dir);
    t.setTableName(table);
    t.open();
    QVERIFY(t.locate(keyField, {1}));
    t.edit();
    t.setValue(field, value);
    t.post();
}

QString companyName(const QString &tabelas) { return textOf(tabelas, QStringLiteral("TbEmp"), QStringLiteral("cod_emp"), QStringLiteral("nom_emp")); }

// Another computer with the program open at its password window.
std::unique_ptr<QProcess> openPeer(const QString &programPath)
{
    auto peer = std::make_unique<QProcess>();
    peer->start(binaryPath(QStringLiteral("core_peer")), {QStringLiteral("open"), programPath});
    if (!peer->waitForStarted() || !peer->waitForReadyRead(30000) || peer->readLine().trimmed() != "ready")
        return nullptr;
    return peer;
}

bool endInOrder(QProcess &peer)
{
    peer.closeWriteChannel();
    return peer.waitForFinished(30000) && peer.exitCode() == 0;
}

// Runs the real 7-Zip; while the restore extracts, another copy tries to
// start (and, should it get in, ends at once).
class StartDuringExtract : public ProcessRunner
{
public:
    explicit StartDuringExtract(const QString &programPath) : programPath_(programPath), seam_(*this) {}
    ProcessResult run(const QString &program, const QStringList &arguments, const QString &dir, bool wait) override
    {
        if (!arguments.isEmpty() && arguments.first() == QLatin1String("x") && exitCode == -2) {
            QProcess peer;
            peer.start(binaryPath(QStringLiteral("core_peer")), {QStringLiteral("open"), programPath_});
            peer.closeWriteChannel();
            exitCode = peer.waitForFinished(30000) ? peer.exitCode() : -1;
            errors = QString::fromUtf8(peer.readAllStandardError());
        }
        return real_.run(program, arguments, dir, wait);
    }
    int exitCode = -2; // -2: not tried
    QString errors;

private:
    QString programPath_;
    SystemProcessRunner real_;
    ScopedSeam<ProcessRunner> seam_;
};

} // namespace

class RestoreCopiesTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempInstallation> inst;

    QString archive() const { return inst->root() + QStringLiteral("Bkp01-02.mbk"); }
    BackupJob::Setup setup() const { return BackupFixture::masterSetup(*inst); }
    CliRun restoreGlobal() const
    {
        return runCli({QStringLiteral("--exe-dir"), inst->exeDir(), QStringLiteral("restore"), QStringLiteral("--data-root"), inst->dataRoot(), QStringLiteral("--entry"),
                       QStringLiteral("000"), archive()});
    }

private slots:
    void init()
    {
        if (SevenZip::locate({}).isEmpty())
            QSKIP("7zz is not installed");
        inst = std::make_unique<TempInstallation>();
        QCOMPARE(runCli({QStringLiteral("--exe-dir"), inst->exeDir(), QStringLiteral("init"), QStringLiteral("--demo"), QStringLiteral("--data-root"), inst->dataRoot()}).exitCode, 0);
        inst->writeStandardConfig();
        BackupJob job(setup());
        QCOMPARE(job.backup({Global, Demo}, archive(), {}), BackupJob::Outcome::Done);
        setText(inst->tabelasDir(), QStringLiteral("TbEmp"), QStringLiteral("cod_emp"), QStringLiteral("nom_emp"), QStringLiteral("MUDOU"));
    }

    // The real program at its password window, no operator logged in: the
    // command line's restore refuses and replaces nothing; once the program
    // is killed nothing of it stands in the way.
    void theProgramAtItsPasswordWindowHoldsOffARestore()
    {
        QVERIFY(QFile::copy(binaryPath(QStringLiteral("remetix")), inst->programPath()));
        QVERIFY(QFile::setPermissions(inst->programPath(), QFile::permissions(binaryPath(QStringLiteral("remetix")))));
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.start(inst->programPath(), {});
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(inst->exeDir() + QStringLiteral("Temp/RX.log")), 20000);

        const CliRun refused = restoreGlobal();
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.err.contains(QStringLiteral("Há 1 computador com o sistema aberto.")), qPrintable(refused.err));
        QCOMPARE(companyName(inst->tabelasDir()), QStringLiteral("MUDOU"));
        QVERIFY(!QFile::exists(BackupEntries::markerPath(inst->dataRoot(), 0)));
        QCOMPARE(program.state(), QProcess::Running);

        program.kill();
        QVERIFY(program.waitForFinished());
        const CliRun restored = restoreGlobal();
        QCOMPARE(restored.exitCode, 0);
        QCOMPARE(companyName(inst->tabelasDir()), QStringLiteral("EMPRESA DEMONSTRACAO"));
    }

    // The rule the window and the command line share: every other copy is
    // counted, and each one that ends in order lets go; while the files are
    // replaced a copy that starts is turned away.
    void copiesAreCountedAndNoneStartsWhileFilesAreReplaced()
    {
        std::unique_ptr<QProcess> first = openPeer(inst->programPath());
        std::unique_ptr<QProcess> second = openPeer(inst->programPath());
        QVERIFY(first && second);
        BackupJob job(setup());
        {
            ScriptedMessages boxes;
            QCOMPARE(job.restore(archive(), {Global}, true), BackupJob::Outcome::Refused);
            QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Há 2 computadores com o sistema aberto.\r\n"
                                                               "Feche o sistema nos outros computadores antes de restaurar os arquivos padrões.")});
        }
        QVERIFY(endInOrder(*first));
        {
            ScriptedMessages boxes;
            QCOMPARE(job.restore(archive(), {Global}, true), BackupJob::Outcome::Refused);
            QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Há 1 computador com o sistema aberto.\r\n"
                                                               "Feche o sistema no outro computador antes de restaurar os arquivos padrões.")});
        }
        QCOMPARE(companyName(inst->tabelasDir()), QStringLiteral("MUDOU"));
        QVERIFY(!QFile::exists(BackupEntries::markerPath(inst->dataRoot(), 0)));

        QVERIFY(endInOrder(*second));
        StartDuringExtract runner(inst->programPath());
        QCOMPARE(job.restore(archive(), {Global}, true), BackupJob::Outcome::Done);
        QCOMPARE(companyName(inst->tabelasDir()), QStringLiteral("EMPRESA DEMONSTRACAO"));
        QCOMPARE(runner.exitCode, 1);
        QVERIFY2(runner.errors.contains(QStringLiteral("Arquivos Padrões em processo de Backup! Acesso negado.")), qPrintable(runner.errors));
        // The gate is open again: a copy starts as before.
        std::unique_ptr<QProcess> after = openPeer(inst->programPath());
        QVERIFY(after);
        QVERIFY(endInOrder(*after));
    }

    // A command line run on the company holds no presence record, yet it has
    // the company's tables open: the company's restore waits for it. The run
    // waits on a named pipe as its import file.
    void aCommandLineRunOnTheCompanyHoldsOffItsRestore()
    {
        const QString company = inst->tabelasDir() + QStringLiteral("001");
        const auto client = [&] { return textOf(company, QStringLiteral("TbCli"), QStringLiteral("cod_cli"), QStringLiteral("nom_cli")); };
        const QString original = client();
        setText(company, QStringLiteral("TbCli"), QStringLiteral("cod_cli"), QStringLiteral("nom_cli"), QStringLiteral("MUDOU"));
        const QString pipe = inst->root() + QStringLiteral("clientes.csv");
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QProcess import;
        QStringList arguments{QStringLiteral("--exe-dir"), inst->exeDir(), QStringLiteral("import-clients"), QStringLiteral("--data-root"), inst->dataRoot()};
        if (TestEngine::server())
            arguments << QStringLiteral("--server") << inst->serverAddress();
        import.start(binaryPath(QStringLiteral("remetix-cli")), arguments + QStringList{QStringLiteral("--company"), QStringLiteral("001"), pipe});
        QVERIFY(import.waitForStarted());
        // Its tables checked, it waits on the file.
        int writer = -1;
        QTRY_VERIFY_WITH_TIMEOUT((writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK)) >= 0, 30000);
        BackupJob job(setup());
        {
            ScriptedMessages boxes;
            QCOMPARE(job.restore(archive(), {Demo}, true), BackupJob::Outcome::Refused);
            QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Há 1 computador com a empresa 001 aberta.\r\n"
                                                               "Feche a empresa no outro computador antes de restaurá-la.")});
        }
        QCOMPARE(client(), QStringLiteral("MUDOU"));
        QVERIFY(!QFile::exists(BackupEntries::markerPath(inst->dataRoot(), 1)));
        // Killed, it leaves nothing that holds the restore off.
        import.kill();
        QVERIFY(import.waitForFinished(30000));
        ::close(writer);
        QCOMPARE(job.restore(archive(), {Demo}, true), BackupJob::Outcome::Done);
        QCOMPARE(client(), original);
    }
};

REMETIX_TEST(RestoreCopiesTest)
#include "RestoreCopiesTest.moc"
