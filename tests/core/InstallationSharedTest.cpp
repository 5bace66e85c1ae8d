#include "core/AppCodes.h"
#include "core/DataDictionary.h"
#include "core/GlobalStructure.h"
#include "core/IntegrityChecker.h"
#include "core/RunningCopies.h"
#include "core/Session.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>

// What the computers of an installation share besides the tables: the
// installed applications list, the integrity report and the running copies'
// presence and gate. A folder installation keeps them as files of its
// folders; a server installation keeps them on the server and writes nothing
// in the data root.
namespace {

// Every file below dir, relative to it.
QStringList filesBelow(const QString &dir)
{
    QStringList found;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(dir).relativeFilePath(it.next());
    found.sort();
    return found;
}

// Another computer with the program open at its password window; null when
// it did not get there (its error output in *refusal).
std::unique_ptr<QProcess> openPeer(const QString &programPath, QString *refusal = nullptr)
{
    auto peer = std::make_unique<QProcess>();
    peer->start(binaryPath(QStringLiteral("core_peer")), {QStringLiteral("open"), programPath});
    if (peer->waitForStarted() && peer->waitForReadyRead(30000) && peer->readLine().trimmed() == "ready")
        return peer;
    peer->closeWriteChannel();
    peer->waitForFinished(30000);
    if (refusal)
        *refusal = QString::fromUtf8(peer->readAllStandardError());
    return nullptr;
}

} // namespace

class InstallationSharedTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempInstallation> inst;

private slots:
    void init()
    {
        Session::reset();
        inst = std::make_unique<TempInstallation>();
        QVERIFY(inst->initData());
        inst->writeStandardConfig();
        Session::values().ExeDir = inst->exeDir();
        Session::values().ProgramDir = inst->dataRoot();
    }
    void cleanup()
    {
        inst.reset();
        Session::reset();
    }

    // Written whole and read back, codes in capitals, this program's first;
    // the folder's file only on a folder installation.
    void applicationsListIsTheInstallations()
    {
        const QString file = inst->tabelasDir() + InstalledApplications::fileName();
        QVERIFY(!InstalledApplications::load(inst->tabelasDir()).contains(QStringLiteral("TD")));
        QString error;
        QVERIFY2(InstalledApplications::write(inst->tabelasDir(), {QStringLiteral("td"), QStringLiteral("LG")}, &error), qPrintable(error));
        const InstalledApplications list = InstalledApplications::load(inst->tabelasDir());
        for (const char *code : {"RX", "TD", "LG"})
            QVERIFY2(list.contains(QLatin1String(code)), code);
        QVERIFY(!list.contains(QStringLiteral("TY")));
        if (TestEngine::server()) {
            QVERIFY(!QFile::exists(file));
        } else {
            QFile written(file);
            QVERIFY(written.open(QIODevice::ReadOnly));
            QCOMPARE(written.readAll(), QByteArray("RX\r\nTD\r\nLG\r\n"));
        }
    }

    // The findings of a check are read back by the result window and
    // cleared by it; on a server installation they are the server's.
    void integrityReportIsReadAndCleared()
    {
        ScriptedMessages messages;
        Session::values().IntegrityCheckMode = 1;
        IntegrityChecker::clearReport();
        {
            DataDictionary dictionary;
            GlobalStructure structure(dictionary, inst->dataRoot());
            QVERIFY2(structure.runGlobal(), qPrintable(messages.texts().join(QLatin1Char('\n'))));
        }
        const QString report = IntegrityChecker::readReport();
        QVERIFY2(report.contains(QStringLiteral("TbEmp.db: OK\r\n")), qPrintable(report));
        QCOMPARE(QFile::exists(IntegrityChecker::reportPath()), !TestEngine::server());
        IntegrityChecker::clearReport();
        QCOMPARE(IntegrityChecker::readReport(), QString());
    }

    // A replacement closes the gate only while no copy of another process
    // has the folder open (this process's own copies do not count), and no
    // copy comes in while it is closed; a killed copy counts no more.
    void gateKeepsCopiesOut()
    {
        RunningCopy own;
        QString error;
        QCOMPARE(own.take(inst->tabelasDir(), &error), RunningCopy::Result::Taken);
        std::unique_ptr<QProcess> other = openPeer(inst->programPath());
        QVERIFY(other);
        std::unique_ptr<QProcess> third = openPeer(inst->programPath());
        QVERIFY(third);

        ReplacementGate gate;
        QCOMPARE(gate.close(inst->tabelasDir(), &error), 2);
        QVERIFY(gate.closed());
        QString refusal;
        QVERIFY(!openPeer(inst->programPath(), &refusal));
        QVERIFY2(refusal.contains(QString::fromUtf8("Arquivos Padrões em processo de Backup! Acesso negado.")), qPrintable(refusal));
        gate.open();

        third->kill();
        third->waitForFinished(30000);
        other->closeWriteChannel();
        QVERIFY(other->waitForFinished(30000));
        QCOMPARE(other->exitCode(), 0);
        // The server notices the killed copy's connection end in a moment.
        int others = -1;
        for (int attempt = 0; attempt < 100 && others != 0; ++attempt) {
            others = gate.close(inst->tabelasDir(), &error);
            if (others != 0)
                QTest::qWait(50);
        }
        QCOMPARE(others, 0);
        gate.open();
        std::unique_ptr<QProcess> after = openPeer(inst->programPath());
        QVERIFY(after);
        after->closeWriteChannel();
        QVERIFY(after->waitForFinished(30000));

        const QStringList lockFiles = filesBelow(inst->dataRoot()).filter(QStringLiteral("Computadores.lck"));
        QCOMPARE(lockFiles, TestEngine::server() ? QStringList() : QStringList{QStringLiteral("Tabelas/Computadores.lck")});
    }
};

REMETIX_TEST(InstallationSharedTest)
#include "InstallationSharedTest.moc"
