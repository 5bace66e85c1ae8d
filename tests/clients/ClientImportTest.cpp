#include "ClientFixture.h"

#include "clients/ClientImport.h"
#include "testsupport/TestEngine.h"
#include "clients/ClientStore.h"
#include "core/Session.h"
#include "storage/Table.h"
#include "testsupport/TestMain.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

QString write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

} // namespace

class ClientImportTest : public QObject
{
    Q_OBJECT
private slots:
    // While an import reads and checks its file it holds no lock and no
    // transaction: another computer's save (the real remetix-cli) goes
    // through at once, and the import's rows follow it, locking on and off.
    void anotherComputerSavesDuringTheCheck_data()
    {
        QTest::addColumn<bool>("locking");
        QTest::newRow("locking on") << true;
        QTest::newRow("locking off") << false;
    }
    void anotherComputerSavesDuringTheCheck()
    {
        QFETCH(bool, locking);
        ClientFixture f;
        QVERIFY(f.start());
        TempInstallation &inst = f.installation();
        inst.writeConfig(f.config() + "[CONFIG]\r\nTRAVAMENTO=" + (locking ? "ATIVO" : "INATIVO")
                         + "\r\n");
        Session::values().LockingActive = locking;
        {
            Table companies;
            companies.setDirectory(inst.tabelasDir());
            companies.setTableName(QStringLiteral("TbEmp"));
            companies.open();
            companies.append();
            companies.setValue(QStringLiteral("cod_emp"), 1);
            companies.setValue(QStringLiteral("nom_emp"), QStringLiteral("EMPRESA UM"));
            companies.setValue(QStringLiteral("cfg_emp"), QStringLiteral("S").leftJustified(87, QLatin1Char('N')));
            companies.post();
        }
        QByteArray bytes("nom_cli;cid_cli\n");
        for (int i = 1; i <= 3000; ++i)
            bytes += "CLIENTE " + QByteArray::number(i) + ";CIDADE\n";
        const QString file = write(inst.root() + QStringLiteral("grande.csv"), bytes);
        const QString single = write(inst.root() + QStringLiteral("um.csv"), "nom_cli\nOUTRO COMPUTADOR\n");

        ClientStore store(f.centralDir());
        ClientImport::Company company;
        company.code = 1;
        company.automaticCodes = true;
        int peerExit = -1;
        QString peerOut;
        ClientImport::Callbacks callbacks;
        callbacks.progress = [&](ClientImport::Phase phase, int rows) {
            if (phase != ClientImport::Phase::Checking || rows != 1000)
                return;
            QProcess peer;
            peer.start(binaryPath(QStringLiteral("remetix-cli")),
                       {QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("import-clients"), QStringLiteral("--company"),
                        QStringLiteral("1"), single});
            if (peer.waitForFinished(30000)) {
                peerExit = peer.exitCode();
                peerOut = QString::fromUtf8(peer.readAllStandardOutput());
            } else {
                peer.kill();
                peer.waitForFinished();
            }
        };
        const ClientImport::Report report = ClientImport::run(file, store, company, callbacks, 1000);
        QCOMPARE(peerExit, 0);
        QCOMPARE(peerOut, QStringLiteral("1 clientes importados, 0 recusados\n"));
        QCOMPARE(report.status, ClientImport::Status::Read);
        QCOMPARE(report.imported, 3000);
        QCOMPARE(f.count(QStringLiteral("TbCli")), 3001);
        QCOMPARE(f.stored(QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 1, QStringLiteral("nom_cli")).toString(),
                 QStringLiteral("OUTRO COMPUTADOR"));
        QCOMPARE(f.stored(QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 3001, QStringLiteral("nom_cli")).toString(),
                 QStringLiteral("CLIENTE 3000"));
    }

    // A file changed between the check and the write is not trusted: the
    // write is rolled back whole, whether the change alters the shape of a
    // row, a value the check would refuse (the write does not check a row the
    // first reading accepted again), or leaves a row out.
    void fileChangedBetweenThePassesWritesNothing()
    {
        ClientFixture f;
        QVERIFY(f.start());
        const QString file = f.installation().root() + QStringLiteral("c.csv");
        ClientStore store(f.centralDir());
        ClientImport::Company company;
        company.automaticCodes = true;
        for (const char *changed : {"nom_cli\nANA\nBIA\nC;A;I;O\n", "nom_cli\nANA\nBIA\nCA\x01O\n",
                                    "nom_cli\nANA\nBIA\n"}) {
            write(file, "nom_cli\nANA\nBIA\nCAIO\n");
            ClientImport::Callbacks callbacks;
            callbacks.progress = [&](ClientImport::Phase phase, int rows) {
                if (phase == ClientImport::Phase::Checking && rows == 3)
                    write(file, changed);
            };
            const ClientImport::Report report = ClientImport::run(file, store, company, callbacks, 1);
            QVERIFY2(report.status == ClientImport::Status::Failed, changed);
            QCOMPARE(report.detail, QString::fromUtf8("o arquivo mudou durante a importação"));
            QCOMPARE(report.imported, 0);
            QCOMPARE(f.count(QStringLiteral("TbCli")), 0);
        }
        write(file, "nom_cli\nANA\nBIA\nC;A;I;O\n");

        // Read as it is now, by a company whose withholding application is
        // installed: the flag a row leaves empty starts as "N".
        company.withholding = true;
        QCOMPARE(ClientImport::run(file, store, company).imported, 2);
        QCOMPARE(f.stored(QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 1, QStringLiteral("ret_cli")).toString(), QStringLiteral("N"));
    }

    // The check alone reports what an import would and writes nothing; a
    // cancel during the writing leaves nothing of the rows written before
    // it; columns the caller leaves out are not read.
    void checkOnlyAndCancelWriteNothing()
    {
        ClientFixture f;
        QVERIFY(f.start());
        QByteArray bytes("Nome;Idade;Cidade\nSEM CPF;30;X\n;40;SEM NOME\n");
        for (int i = 1; i <= 50; ++i)
            bytes += "CLIENTE " + QByteArray::number(i) + ";" + QByteArray::number(i) + ";CIDADE\n";
        const QString file = write(f.installation().root() + QStringLiteral("c.csv"), bytes);
        ClientStore store(f.centralDir());
        ClientImport::Company company;
        company.automaticCodes = true;
        QStringList refused;
        ClientImport::Callbacks callbacks;
        callbacks.refused = [&](int line, const QString &why) { refused << QStringLiteral("%1 %2").arg(line).arg(why); };
        ClientImport::Options options;
        options.columns = {QStringLiteral("nom_cli"), QString(), QStringLiteral("cid_cli")};
        options.checkOnly = true;
        const ClientImport::Report checked = ClientImport::run(file, store, company, callbacks, 10, options);
        QCOMPARE(checked.status, ClientImport::Status::Read);
        QCOMPARE(checked.rows, 52);
        QCOMPARE(checked.refused, 1);
        QCOMPARE(checked.imported, 0);
        QCOMPARE(refused, QStringList{QString::fromUtf8("3 Nome do cliente é obrigatório!")});
        QCOMPARE(f.count(QStringLiteral("TbCli")), 0);

        options.checkOnly = false;
        bool writing = false;
        callbacks.progress = [&](ClientImport::Phase phase, int rows) { writing = phase == ClientImport::Phase::Writing && rows >= 30; };
        options.cancelled = [&] { return writing; };
        const ClientImport::Report cancelled = ClientImport::run(file, store, company, callbacks, 10, options);
        QCOMPARE(cancelled.status, ClientImport::Status::Cancelled);
        QCOMPARE(cancelled.imported, 0);
        QCOMPARE(f.count(QStringLiteral("TbCli")), 0);
        QCOMPARE(f.count(QStringLiteral("TbCli2")), 0);

        options.cancelled = {};
        const ClientImport::Report imported = ClientImport::run(file, store, company, {}, 10, options);
        QCOMPARE(imported.imported, 51);
        QCOMPARE(imported.firstCode, 1);
        QCOMPARE(f.stored(QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 2, QStringLiteral("nom_cli")).toString(),
                 QStringLiteral("CLIENTE 1"));
    }

    // A write the engine cannot make (here: past the process's file-size
    // limit) is told as its cause in Portuguese and the file, without the
    // engine's English or its statement, and nothing of the file stays.
    void anEngineFailureIsToldInPortuguese()
    {
        REMETIX_FILES_ONLY("the disk that fills is under the table files");
        ClientFixture f;
        QVERIFY(f.start());
        QByteArray rows("nom_cli;end_cli\n");
        for (int i = 0; i < 5000; ++i)
            rows += "CLIENTE DE NOME BEM COMPRIDO " + QByteArray::number(i) + ";RUA DE ENDERECO IGUALMENTE COMPRIDO\n";
        const QString file = write(f.installation().root() + QStringLiteral("c.csv"), rows);
        ClientStore store(f.centralDir());
        ClientImport::Company company;
        company.automaticCodes = true;

        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = 256 * 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        const ClientImport::Report report = ClientImport::run(file, store, company);
        setrlimit(RLIMIT_FSIZE, &saved);

        QCOMPARE(report.status, ClientImport::Status::Failed);
        QCOMPARE(report.imported, 0);
        const bool known = report.detail.startsWith(QString::fromUtf8("erro de leitura ou gravação no disco (")) || report.detail.startsWith(QStringLiteral("disco cheio ("));
        QVERIFY2(known && report.detail.contains(f.centralDir()), qPrintable(report.detail));
        for (const char *english : {"database", "disk", "INSERT", "SQL"})
            QVERIFY2(!report.detail.contains(QLatin1String(english)), qPrintable(report.detail));
        QCOMPARE(f.count(QStringLiteral("TbCli")), 0);
    }
};

REMETIX_TEST(ClientImportTest)
#include "ClientImportTest.moc"
