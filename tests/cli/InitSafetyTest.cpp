// A new installation appears whole or not at all: an init killed half-way
// leaves nothing that blocks or misleads the next one.
#include "pgstorage/PgConnection.h"
#include "pgstorage/PgEngine.h"
#include "storage/Table.h"
#include "storage/TableFile.h"
#include "testsupport/CliRun.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

QStringList initArguments(const TempInstallation &inst, bool demo)
{
    QStringList args{QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("init")};
    if (demo)
        args << QStringLiteral("--demo");
    args << QStringLiteral("--data-root") << inst.dataRoot();
    // A run started here rather than by runCli names the database itself.
    if (!inst.serverAddress().isEmpty())
        args << QStringLiteral("--server") << inst.serverAddress();
    return args;
}

// What the installation keeps on its server, as the text of every row and
// definition of every table (empty on the files engine): files' bytes on the
// server run. Sets *tables to the number of tables.
QByteArray serverContents(const TempInstallation &inst, int *tables)
{
    auto *server = dynamic_cast<PgEngine *>(StorageEngine::serverOf(inst.dataRoot()));
    if (!server)
        return {};
    PgConnection &db = server->connection();
    const PgResult names = db.exec(QStringLiteral("SELECT c.oid::regclass::text FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                                  "WHERE c.relkind = 'r' AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
                                                  "AND n.nspname NOT LIKE 'pg_toast%'"));
    QByteArray all;
    *tables = names.rows();
    for (int row = 0; row < names.rows(); ++row) {
        const QString table = names.value(row, 0).toString();
        all += db.exec(QStringLiteral("SELECT coalesce(obj_description('%1'::regclass, 'pg_class'), '') || "
                                      "coalesce((SELECT string_agg(t::text, E'\\n') FROM %1 t), '')")
                           .arg(table))
                   .value(0, 0)
                   .toString()
                   .toUtf8();
    }
    return all;
}

// Entries of the data root other than the installation itself.
QStringList leftovers(const TempInstallation &inst)
{
    QStringList names = QDir(inst.dataRoot()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral("Tabelas"));
    return names;
}

int clientCount(const TempInstallation &inst)
{
    Table clients;
    clients.setDirectory(inst.tabelasDir() + QStringLiteral("001/"));
    clients.setTableName(QStringLiteral("TbCli"));
    clients.open();
    return clients.recordCount();
}

} // namespace

class InitSafetyTest : public QObject
{
    Q_OBJECT
private slots:
    void blankDataRootIsRefused_data()
    {
        QTest::addColumn<QString>("root");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("   ");
    }
    void blankDataRootIsRefused()
    {
        QFETCH(QString, root);
        TempInstallation inst;
        const QString cwd = inst.root() + QStringLiteral("atual/");
        QVERIFY(QDir().mkpath(cwd));
        QProcess process;
        process.setWorkingDirectory(cwd);
        process.start(binaryPath(QStringLiteral("remetix-cli")),
                      {QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("init"), QStringLiteral("--data-root"), root});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 1);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(err.contains(QString::fromUtf8("Informe o diretório de dados")), qPrintable(err));
        QCOMPARE(QDir(cwd).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(QDir(inst.exeDir()).entryList({QStringLiteral("Tabelas")}, QDir::Dirs), QStringList());
    }

    // Paths typed on the command line are taken from the folder the command
    // runs in, as every command-line program takes them: the program's
    // folder, the data root and the output file alike. A relative LOCAL in
    // remetix.ini stays relative to the program's folder.
    void relativePathsAreTakenFromTheWorkingFolder()
    {
        TempInstallation inst;
        const QString cwd = inst.root() + QStringLiteral("atual/");
        QVERIFY(QDir().mkpath(cwd + QStringLiteral("programa")));
        const QString exeDir = cwd + QStringLiteral("programa/");
        const auto run = [&](const QStringList &arguments) {
            QProcess process;
            process.setWorkingDirectory(cwd);
            process.start(binaryPath(QStringLiteral("remetix-cli")), QStringList{QStringLiteral("--exe-dir"), QStringLiteral("programa")} + arguments);
            const bool ended = process.waitForFinished(120000);
            return ended ? process.exitCode() : -1;
        };
        QCOMPARE(run({QStringLiteral("init"), QStringLiteral("--demo"), QStringLiteral("--data-root"), QStringLiteral("dados")}), 0);
        QVERIFY(QFileInfo::exists(cwd + QStringLiteral("dados/Tabelas/TbStr.db")));
        QVERIFY(!QFileInfo::exists(exeDir + QStringLiteral("dados")));
        QVERIFY(QFileInfo::exists(exeDir + QStringLiteral("Impressoras.ini")));
        QCOMPARE(run({QStringLiteral("check"), QStringLiteral("--data-root"), QStringLiteral("dados")}), 0);
        QCOMPARE(run({QStringLiteral("export-csv"), QStringLiteral("--data-root"), QStringLiteral("dados"), QStringLiteral("--company"),
                      QStringLiteral("001"), QStringLiteral("--fields"), QStringLiteral("nom_cli"), QStringLiteral("saida.csv")}),
                 0);
        QVERIFY(QFileInfo(cwd + QStringLiteral("saida.csv")).size() > 0);

        // The configuration's relative LOCAL names a folder beside the program.
        QVERIFY(QDir().rename(cwd + QStringLiteral("dados"), exeDir + QStringLiteral("local")));
        QFile config(exeDir + QStringLiteral("remetix.ini"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("[BD]\r\nLOCAL=local\r\n");
        config.close();
        QCOMPARE(run({QStringLiteral("check")}), 0);
    }

    // True once no other session of the database is at work (at most 10 s).
    static bool sessionsEnded(const QString &address)
    {
        PgConnection db(address);
        for (int waited = 0; waited < 10000; waited += 20) {
            const PgResult busy = db.exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                                         "AND backend_type = 'client backend' AND pid <> pg_backend_pid() AND state <> 'idle'"));
            if (busy.value(0, 0).toInt() == 0)
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    // True when another session of the database is inside a transaction:
    // on a server the build is one, and leaves no folder to tell of it.
    static bool buildUnderWay(PgConnection &db)
    {
        const PgResult open = db.exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                                     "AND backend_type = 'client backend' AND pid <> pg_backend_pid() "
                                                     "AND xact_start IS NOT NULL"));
        return open.value(0, 0).toInt() > 0;
    }

    void killedInitLeavesNothingInTheWay_data()
    {
        QTest::addColumn<bool>("demo");
        QTest::newRow("init") << false;
        QTest::newRow("init --demo") << true;
    }
    void killedInitLeavesNothingInTheWay()
    {
        QFETCH(bool, demo);
        // How long a whole init takes here, so the kills fall inside it.
        qint64 whole = 0;
        {
            TempInstallation inst;
            QElapsedTimer timer;
            timer.start();
            QCOMPARE(runCli(initArguments(inst, demo)).exitCode, 0);
            whole = timer.elapsed();
        }
        int caughtBuilding = 0;
        for (const double share : {0.1, 0.3, 0.5, 0.7, 0.9}) {
            const int delay = int(whole * share) + int(QRandomGenerator::global()->bounded(qMax<qint64>(whole / 10, 1)));
            const QByteArray where = "killed after " + QByteArray::number(delay) + " ms of " + QByteArray::number(whole);
            TempInstallation inst;
            std::unique_ptr<PgConnection> watch;
            if (!inst.serverAddress().isEmpty())
                watch = std::make_unique<PgConnection>(inst.serverAddress());
            QProcess killed;
            killed.start(binaryPath(QStringLiteral("remetix-cli")), initArguments(inst, demo));
            QVERIFY(killed.waitForStarted());
            QThread::msleep(delay);
            const bool building = watch && buildUnderWay(*watch);
            killed.kill();
            QVERIFY(killed.waitForFinished(60000));
            // A commit already sent is the server's to finish, killed client
            // or not: what the run left is seen once its session has ended.
            if (!inst.serverAddress().isEmpty())
                QVERIFY2(sessionsEnded(inst.serverAddress()), where);

            // Whatever the killed run left: it is either a whole installation or nothing.
            const bool installed = TableFile::exists(inst.tabelasDir(), QStringLiteral("TbStr"));
            caughtBuilding += building || !leftovers(inst).isEmpty() ? 1 : 0;
            const CliRun again = runCli(initArguments(inst, demo));
            if (installed) {
                QVERIFY2(again.exitCode == 1 && again.err.contains(QString::fromUtf8("Já existe uma instalação")), where);
            } else {
                QVERIFY2(again.exitCode == 0, where + ": " + again.err.toUtf8());
                QVERIFY2(leftovers(inst).isEmpty(), where + ": " + leftovers(inst).join(QLatin1Char(' ')).toUtf8());
            }
            const CliRun check = runCli({QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("check"),
                                         QStringLiteral("--data-root"), inst.dataRoot()});
            QVERIFY2(check.exitCode == 0, where + ": " + check.err.toUtf8());
            QVERIFY2(!check.out.contains(QStringLiteral("Criando")), where + ": " + check.out.toUtf8());
            if (demo)
                QVERIFY2(clientCount(inst) == 200, where);
        }
        // The kills did land while a build was under way.
        QVERIFY(caughtBuilding > 0);
    }

    // The installation is built elsewhere and moved into place: nothing in
    // its files may name the folder it was built in, nor any full path.
    void installationNamesNoPathOfItsOwn()
    {
        TempInstallation inst;
        const CliRun init = runCli(initArguments(inst, true));
        QCOMPARE(init.exitCode, 0);
        QCOMPARE(leftovers(inst), QStringList());
        QDirIterator it(inst.tabelasDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        int files = 0;
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            QVERIFY2(!bytes.contains(inst.root().toUtf8()), qPrintable(file.fileName()));
            QVERIFY2(!bytes.contains(inst.root().toUpper().toUtf8()), qPrintable(file.fileName()));
            ++files;
        }
        int tables = 0;
        const QByteArray onServer = serverContents(inst, &tables);
        QVERIFY2(!onServer.contains(inst.root().toUtf8()) && !onServer.contains(inst.root().toUpper().toUtf8()), onServer.constData());
        QVERIFY(files + tables > 10);

        Table ver;
        ver.setDirectory(inst.tabelasDir());
        ver.setTableName(QStringLiteral("TbVerEstru"));
        ver.open();
        QVERIFY(ver.locate(QStringLiteral("tab_est"), {QStringLiteral("TABELAS\\TBEMP.DB")}));
        QVERIFY(ver.locate(QStringLiteral("tab_est"), {QStringLiteral("TABELAS\\001\\TBCLI.DB")}));
    }
};

REMETIX_TEST(InitSafetyTest)
#include "InitSafetyTest.moc"
