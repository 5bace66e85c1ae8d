/*
 * Tests the command-line program against a PostgreSQL server that the tests start themselves. Each
 * test asks freshDatabase for a new empty database and fails with the cluster's error text when
 * none can be had. It then builds a TempInstallation and runs commands through cli, which adds
 * only --exe-dir in front of the given arguments. Outcomes are read from the exit code and the
 * output texts, from the server's tables through ServerTables and PgConnection, and from the
 * folders the installation would use. Every refusal is also checked to leave both the database and
 * the folders as they were.
 */
#include "pgstorage/PgConnection.h"
#include "pgstorage/PgEngine.h"
#include "storage/DbError.h"
#include "storage/SharedServices.h"
#include "testsupport/CliRun.h"
#include "testsupport/PgCluster.h"
#include "testsupport/ServerTables.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Receives the reason given by PgCluster::shared when no server can be had; each test shows it in
// its first check.
QString noServerError;

// A fresh empty database of the tests' own server; empty when none starts.
QString freshDatabase()
{
    // All tests draw their databases from one shared cluster; an empty string means no cluster was
    // available, and callers check for it.
    PgCluster *cluster = PgCluster::shared(&noServerError);
    return cluster ? cluster->freshDatabase() : QString();
}

} // namespace

// An installation whose tables are on a PostgreSQL server, as the command
// line makes and reads it.
class ServerInstallationTest : public QObject
{
    Q_OBJECT

    CliRun cli(const TempInstallation &inst, const QStringList &arguments)
    {
        // Only --exe-dir is added, so each test spells out --server and --data-root itself and can
        // leave out --data-root, as the info test does.
        return runCli(QStringList{QStringLiteral("--exe-dir"), inst.exeDir()} + arguments);
    }

private slots:
    // init --server builds the installation on an empty database; the
    // command line's start then finds it there, and check passes on it.
    void initBuildsOnAnEmptyDatabase()
    {
        const QString address = freshDatabase();
        QVERIFY2(!address.isEmpty(), qPrintable(noServerError));
        TempInstallation inst;
        const CliRun init = cli(inst, {QStringLiteral("init"), QStringLiteral("--server"), address, QStringLiteral("--data-root"),
                                       inst.dataRoot()});
        QVERIFY2(init.exitCode == 0, qPrintable(init.err));
        QVERIFY(init.out.contains(QStringLiteral("instalação criada → servidor ")));
        // At least one table on the server shows that init built the installation there and not in
        // the folder.
        QVERIFY(ServerTables::count(address) > 0);
        // Only what is not on the server yet stays in the folder.
        QVERIFY(QDir(inst.tabelasDir()).entryList({QStringLiteral("*.db")}, QDir::Files).isEmpty());
        const CliRun info = cli(inst, {QStringLiteral("info"), QStringLiteral("--server"), address, QStringLiteral("--data-root"),
                                       inst.dataRoot()});
        QVERIFY2(info.exitCode == 0, qPrintable(info.err));
        // The engine line of info's output shows that the program's start found the installation
        // on the server.
        QVERIFY(info.out.contains(QStringLiteral("\nmotor: servidor ")));
        const CliRun check = cli(inst, {QStringLiteral("check"), QStringLiteral("--server"), address, QStringLiteral("--data-root"),
                                        inst.dataRoot()});
        QVERIFY2(check.exitCode == 0, qPrintable(check.out + check.err));
    }

    // On a database that holds an installation: info tells the engine and
    // the server (the folder being the user's own when only the server is
    // named), and init refuses to build another, touching nothing.
    void infoShowsTheServerAndInitRefusesASecond()
    {
        const QString address = freshDatabase();
        QVERIFY2(!address.isEmpty(), qPrintable(noServerError));
        // Puts one table on the server to stand for an existing installation; the count of 1
        // checked after init is this table.
        ServerTables::makeSystemTable(address);
        QTemporaryDir state;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // XDG_STATE_HOME points at a private folder, so the default data root that info reports
        // without --data-root lands inside it and can be matched exactly.
        environment.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
        TempInstallation inst;
        const CliRun info = runCli({QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("info"), QStringLiteral("--server"), address},
                                   environment);
        QVERIFY2(info.exitCode == 0, qPrintable(info.err));
        QVERIFY(info.out.contains(QStringLiteral("\nservidor: ") + address + QLatin1Char('\n')));
        // The engine line must carry the same text that PgConnection::server gives for this
        // address.
        QVERIFY(info.out.contains(QStringLiteral("\nmotor: servidor ") + PgConnection(address).server() + QLatin1Char('\n')));
        QVERIFY(info.out.contains(QStringLiteral("\nraiz-de-dados: ") + state.path() + QStringLiteral("/remetix/servidores/")));

        const CliRun again = cli(inst, {QStringLiteral("init"), QStringLiteral("--server"), address, QStringLiteral("--data-root"),
                                        inst.dataRoot()});
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains(QStringLiteral("Já existe uma instalação no servidor ")), qPrintable(again.err));
        // init's refusal touched nothing: the server still holds only the one table, and no
        // Tabelas folder was made.
        QCOMPARE(ServerTables::count(address), 1);
        QVERIFY(!QFileInfo::exists(inst.tabelasDir()));
    }

    // A database holding anything else is no place for a new installation,
    // nor is the folder of a folder installation; nothing is touched.
    void initRefusesWhatIsInUse_data()
    {
        QTest::addColumn<bool>("foreignTable");
        QTest::addColumn<QString>("message");
        QTest::newRow("database in use") << true << QString::fromUtf8("não está vazia (tabelas: 1)");
        QTest::newRow("folder installation") << false << QString::fromUtf8("guarda tabelas de uma instalação em arquivos");
    }
    void initRefusesWhatIsInUse()
    {
        QFETCH(bool, foreignTable);
        QFETCH(QString, message);
        const QString address = freshDatabase();
        QVERIFY2(!address.isEmpty(), qPrintable(noServerError));
        TempInstallation inst;
        if (foreignTable) {
            // The foreign row adds one unrelated table, which the expected message counts as
            // "tabelas: 1".
            PgConnection(address).exec(QStringLiteral("CREATE TABLE public.alheia (x int)"));
        } else {
            QVERIFY(QDir().mkpath(inst.tabelasDir()));
            // An empty TbStr.db in the tables folder is enough for init to see a folder
            // installation; the file only has to exist.
            QFile table(inst.tabelasDir() + QStringLiteral("TbStr.db"));
            QVERIFY(table.open(QIODevice::WriteOnly));
        }
        const CliRun run = cli(inst, {QStringLiteral("init"), QStringLiteral("--server"), address, QStringLiteral("--data-root"),
                                      inst.dataRoot()});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // Nothing is added either way: the server keeps only the foreign table or stays empty, and
        // the data root holds exactly the Tabelas folder the test made, or nothing.
        QCOMPARE(ServerTables::count(address), foreignTable ? 1 : 0);
        QCOMPARE(QFileInfo::exists(inst.tabelasDir()), !foreignTable);
        QCOMPARE(QDir(inst.dataRoot()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 foreignTable ? QStringList() : QStringList{QStringLiteral("Tabelas")});
    }

    // What the program keeps beside the tables (markers, documents) of an
    // earlier look at the database is no installation: init goes on.
    void initTakesADatabaseHoldingOnlyTheServicesTables()
    {
        const QString address = freshDatabase();
        QVERIFY2(!address.isEmpty(), qPrintable(noServerError));
        TempInstallation inst;
        try {
            // Mounting the engine and writing a document through its services puts the services'
            // tables on the server; unmounting before init lets the command meet the database from
            // outside.
            const auto engine = PgEngine::mount(inst.dataRoot(), address);
            engine->services()->writeDocument(inst.tabelasDir(), QStringLiteral("ErrosSQL.txt"), "x");
            StorageEngine::unmount(inst.dataRoot());
        } catch (const DbError &e) {
            // A DbError from this setup fails the test with its message instead of leaving the
            // slot.
            QFAIL(qPrintable(e.message()));
        }
        const CliRun run = cli(inst, {QStringLiteral("init"), QStringLiteral("--server"), address, QStringLiteral("--data-root"),
                                      inst.dataRoot()});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    }

    // --write-config never replaces a configuration that names another
    // server, or a folder installation at the same root: refused before
    // anything is built.
    void writeConfigKeepsAnotherInstallationsConfiguration_data()
    {
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<QString>("message");
        QTest::newRow("another server") << QByteArray("\nSERVIDOR=service=outro") << QString::fromUtf8("indica outro servidor (service=outro)");
        QTest::newRow("no server") << QByteArray() << QString::fromUtf8("indica uma instalação sem servidor");
    }
    void writeConfigKeepsAnotherInstallationsConfiguration()
    {
        QFETCH(QByteArray, server);
        QFETCH(QString, message);
        const QString address = freshDatabase();
        QVERIFY2(!address.isEmpty(), qPrintable(noServerError));
        TempInstallation inst;
        // The saved configuration names the same data root under LOCAL; only the SERVIDOR line
        // differs, naming another service or being absent.
        const QByteArray config = "[BD]\nLOCAL=" + inst.dataRoot().toUtf8() + server + "\n";
        inst.writeConfig(config);
        const CliRun run = cli(inst, {QStringLiteral("init"), QStringLiteral("--write-config"), QStringLiteral("--server"), address,
                                      QStringLiteral("--data-root"), inst.dataRoot()});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // The configuration is unchanged byte for byte, the server has no table and the data root
        // was never made, so the refusal came before any work.
        QCOMPARE(inst.readConfig(), config);
        QCOMPARE(ServerTables::count(address), 0);
        QVERIFY(!QFileInfo::exists(inst.dataRoot()));
    }

    // An address that carries a password, a server that does not answer and
    // a database without an installation: every command ends with exit 1
    // and a Portuguese message, and init makes nothing.
    void badServersAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("password") << "password" << QString::fromUtf8("não pode conter a senha: guarde-a no arquivo ~/.pgpass");
        QTest::newRow("no answer") << "silent" << QString::fromUtf8("Não foi possível conectar ao servidor");
    }
    void badServersAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString address = freshDatabase();
        QVERIFY2(!address.isEmpty(), qPrintable(noServerError));
        QTemporaryDir nowhere;
        // The first bad address is the real one with a password appended. The second is a libpq
        // host given as a socket folder with no server in it, port 1 and a two-second connect
        // timeout, so the connection fails quickly.
        const QString bad = kind == QLatin1String("password")
            ? address + QStringLiteral(" password=segredo")
            : QStringLiteral("host=%1 port=1 dbname=remetix connect_timeout=2").arg(nowhere.path());
        TempInstallation inst;
        // init, info and check must all refuse the same address the same way.
        for (const QString &command : {QStringLiteral("init"), QStringLiteral("info"), QStringLiteral("check")}) {
            const CliRun run = cli(inst, {command, QStringLiteral("--server"), bad, QStringLiteral("--data-root"), inst.dataRoot()});
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.err.contains(message), qPrintable(command + QStringLiteral(": ") + run.err));
        }
        // After all three commands no tables folder exists and the database is still empty.
        QVERIFY(!QFileInfo::exists(inst.tabelasDir()));
        QCOMPARE(ServerTables::count(address), 0);
    }

    // A demonstration installation on the server takes an import of clients
    // through the command line: codes follow the highest, names keep their
    // sort keys, and a row the rules refuse leaves the others written.
    void demoTakesAnImportOfClients()
    {
        const QString address = freshDatabase();
        QVERIFY2(!address.isEmpty(), qPrintable(noServerError));
        TempInstallation inst;
        const QStringList where{QStringLiteral("--server"), address, QStringLiteral("--data-root"), inst.dataRoot()};
        const CliRun init = cli(inst, QStringList{QStringLiteral("init"), QStringLiteral("--demo")} + where);
        QVERIFY2(init.exitCode == 0, qPrintable(init.err));
        PgConnection db(address);
        // Counts company 1's clients and takes their highest code; the imported codes must follow
        // that highest code.
        const QString count = QStringLiteral("SELECT count(*), max(cod_cli) FROM tabelas_001.tbcli");
        const int before = db.exec(count).value(0, 0).toInt();
        const int highest = db.exec(count).value(0, 1).toInt();
        QVERIFY(before > 0);

        const QString file = inst.root() + QStringLiteral("novos.csv");
        QFile csv(file);
        QVERIFY(csv.open(QIODevice::WriteOnly));
        // Three rows: two named clients and one with an empty name, which the import refuses; the
        // accented names are written as UTF-8.
        csv.write("nom_cli;cid_cli\nÉRICA NOVA;SÃO PAULO\n;SEM NOME\nBRUNO NOVO;RECIFE\n");
        csv.close();
        const CliRun import = cli(inst, QStringList{QStringLiteral("import-clients")} + where
                                            + QStringList{QStringLiteral("--company"), QStringLiteral("1"), file});
        QVERIFY2(import.exitCode == 0, qPrintable(import.out + import.err));
        QVERIFY2(import.out.contains(QStringLiteral("2 clientes importados, 1 recusados")), qPrintable(import.out));
        QCOMPARE(db.exec(count).value(0, 0).toInt(), before + 2);
        // Only rows above the old highest code are new ones; ordered by code they must be ÉRICA at
        // highest + 1 and BRUNO at highest + 2, so the codes follow the file's order.
        const PgResult rows = db.exec(QStringLiteral("SELECT cod_cli, nom_cli, \"nom_cli#k\" FROM tabelas_001.tbcli WHERE cod_cli > $1 "
                                                     "ORDER BY cod_cli"),
                                      {highest});
        QCOMPARE(rows.rows(), 2);
        QCOMPARE(rows.value(0, 0).toInt(), highest + 1);
        QCOMPARE(rows.value(0, 1).toString(), QString::fromUtf8("ÉRICA NOVA"));
        QCOMPARE(rows.value(1, 0).toInt(), highest + 2);
        // The nom_cli#k column holds each name's sort key, and both new rows must have one.
        QVERIFY(!rows.value(0, 2).isNull() && !rows.value(1, 2).isNull());
        // check must still pass after the import, so the new rows agree with the installation's
        // rules.
        const CliRun check = cli(inst, QStringList{QStringLiteral("check")} + where);
        QVERIFY2(check.exitCode == 0, qPrintable(check.out + check.err));
    }

    void startWithoutAnInstallationOnTheServer()
    {
        const QString address = freshDatabase();
        QVERIFY2(!address.isEmpty(), qPrintable(noServerError));
        TempInstallation inst;
        // The data root exists, so the failure that follows comes from the server and not from a
        // missing folder.
        QVERIFY(QDir().mkpath(inst.dataRoot()));
        const CliRun run = cli(inst, {QStringLiteral("check"), QStringLiteral("--server"), address, QStringLiteral("--data-root"),
                                      inst.dataRoot()});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("Tabelas do sistema não encontradas no servidor ")), qPrintable(run.err));
        // check's refusal creates nothing on the server.
        QCOMPARE(ServerTables::count(address), 0);
    }
};

REMETIX_TEST(ServerInstallationTest)

#include "ServerInstallationTest.moc"
