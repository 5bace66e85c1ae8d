#include "PgFixture.h"

#include "pgstorage/PgEngine.h"
#include "storage/Table.h"
#include "testsupport/CliRun.h"
#include "testsupport/PgCluster.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>

// The program on a server where it has only what the office gives it: a role
// that is no superuser, may make no database and no role, and owns the one
// database of the installation (as README's setup makes it). Every command
// works with exactly those rights; a computer's own role that acts as the
// office's keeps the office as the tables' owner; a role without rights on
// the database is refused with the server's reason and leaves nothing made.
class LeastRightsTest : public QObject
{
    Q_OBJECT
    PgFixture fx;
    int made_ = 0;

    // A new role (owning a new database when owns) and its address.
    QString officeRole(const QString &role, bool owns)
    {
        const QString database = role + QStringLiteral("_db");
        fx.db->exec(QStringLiteral("CREATE ROLE %1 LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE").arg(role));
        fx.db->exec(QStringLiteral("CREATE DATABASE %1 OWNER %2 TEMPLATE template0 ENCODING 'UTF8' LOCALE 'C'")
                        .arg(database, owns ? role : QStringLiteral("remetix")));
        QString error;
        return QStringLiteral("host=%1 port=5432 user=%2 dbname=%3").arg(PgCluster::shared(&error)->socketDir(), role, database);
    }

    QString uniqueName(const char *stem) { return QStringLiteral("%1_%2_%3").arg(QLatin1String(stem)).arg(QCoreApplication::applicationPid()).arg(++made_); }

    static CliRun cli(const TempInstallation &inst, const QString &address, const QStringList &arguments)
    {
        QStringList command{QStringLiteral("--exe-dir"), inst.exeDir(), arguments.first(), QStringLiteral("--server"), address,
                            QStringLiteral("--data-root"), inst.dataRoot()};
        return runCli(command + arguments.mid(1));
    }

    static QString write(const TempInstallation &inst, const QString &name, const QByteArray &bytes)
    {
        QFile file(inst.root() + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return file.fileName();
    }

private slots:
    void initTestCase() { QVERIFY(fx.open()); }

    // The day's work of an office, command by command, as the office's role.
    void everyCommandWorksWithTheOfficesRights()
    {
        const QString office = uniqueName("escritorio");
        QString address;
        PG_TRY(address = officeRole(office, true);)
        TempInstallation inst;
        const QString clients = write(inst, QStringLiteral("novos.csv"), "Nome;Cidade\nJOSÉ DA SILVA;SÃO PAULO\nANA;CURITIBA\n");
        const QString ceps = write(inst, QStringLiteral("ceps.csv"), "cep;uf;cid;desc\n01310-100;SP;SAO PAULO;PAULISTA\n");
        const QString company{QStringLiteral("--company")};
        const QList<QStringList> day{
            {QStringLiteral("init"), QStringLiteral("--demo")},
            {QStringLiteral("import-clients"), company, QStringLiteral("1"), clients},
            {QStringLiteral("import-cep"), ceps},
            {QStringLiteral("labels"), company, QStringLiteral("1"), QStringLiteral("--model"), QStringLiteral("ETIQUETA 3 COLUNAS"),
             QStringLiteral("--name"), QStringLiteral("JOSE"), QStringLiteral("--sheet"), QStringLiteral("6180"), QStringLiteral("--pdf"),
             inst.root() + QStringLiteral("etiquetas.pdf")},
            {QStringLiteral("export-csv"), company, QStringLiteral("1"), QStringLiteral("--fields"), QStringLiteral("nom_cli,cid_cli"),
             inst.root() + QStringLiteral("clientes.csv")},
            {QStringLiteral("check")},
            // The markers, the running copies' gate and the documents of the
            // server's own schema, made on first need with the same rights.
            {QStringLiteral("backup"), QStringLiteral("--entry"), QStringLiteral("000"), QStringLiteral("--entry"), QStringLiteral("001"),
             inst.root() + QStringLiteral("copia.mbk")},
            {QStringLiteral("restore"), QStringLiteral("--entry"), QStringLiteral("000"), QStringLiteral("--entry"), QStringLiteral("001"),
             inst.root() + QStringLiteral("copia.mbk")},
        };
        for (const QStringList &command : day) {
            const CliRun run = cli(inst, address, command);
            QVERIFY2(run.exitCode == 0, qPrintable(command.first() + QStringLiteral(": ") + run.out + run.err));
        }
        // A filter of a grid on a text without a key of its own compares
        // through the server function the program makes on first need.
        const std::shared_ptr<PgEngine> engine = PgEngine::mount(inst.dataRoot(), address);
        const auto unmount = qScopeGuard([&] { StorageEngine::unmount(inst.dataRoot()); });
        PG_TRY({
            Table table;
            table.setDirectory(inst.tabelasDir() + QStringLiteral("001"));
            table.setTableName(QStringLiteral("TbCli"));
            table.setFilter(QStringLiteral("end_cli LIKE '%a%'"));
            table.setFiltered(true);
            table.open();
            QVERIFY(table.recordCount() >= 1);
            QVERIFY(engine->connection().exec(QStringLiteral("SELECT to_regprocedure('public.rx_sort_key(text)') IS NOT NULL")).value(0, 0).toBool());
        })
    }

    // A computer's role acting as the office's: its work is the office's,
    // so the tables keep one owner whichever computer made them.
    void aComputersRoleWorksAsTheOffice()
    {
        const QString office = uniqueName("escritorio");
        const QString computer = uniqueName("pc");
        QString address;
        PG_TRY({
            address = officeRole(office, true);
            fx.db->exec(QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE %2").arg(computer, office));
            fx.db->exec(QStringLiteral("ALTER ROLE %1 SET role TO %2").arg(computer, office));
        })
        address.replace(QStringLiteral("user=") + office, QStringLiteral("user=") + computer);
        TempInstallation inst;
        const QString clients = write(inst, QStringLiteral("novos.csv"), "Nome;Cidade\nCLIENTE NOVO;NATAL\n");
        for (const QStringList &command : QList<QStringList>{{QStringLiteral("init"), QStringLiteral("--demo")},
                                                              {QStringLiteral("import-clients"), QStringLiteral("--company"), QStringLiteral("1"), clients}}) {
            const CliRun run = cli(inst, address, command);
            QVERIFY2(run.exitCode == 0, qPrintable(command.first() + QStringLiteral(": ") + run.out + run.err));
        }
        PG_TRY({
            PgConnection db(address);
            const PgResult owners = db.exec(QStringLiteral("SELECT DISTINCT tableowner FROM pg_tables WHERE schemaname LIKE 'tabelas%'"));
            QCOMPARE(owners.rows(), 1);
            QCOMPARE(owners.value(0, 0).toString(), office);
        })
    }

    // A role the database gives nothing to: init says why and makes nothing.
    void aRoleWithoutRightsIsRefusedAndNothingIsMade()
    {
        const QString stranger = uniqueName("estranho");
        QString address;
        PG_TRY(address = officeRole(stranger, false);)
        TempInstallation inst;
        const CliRun init = cli(inst, address, {QStringLiteral("init"), QStringLiteral("--demo")});
        QCOMPARE(init.exitCode, 1);
        QVERIFY2(init.err.contains(QStringLiteral("permission denied")) || init.err.contains(QStringLiteral("permissão negada")),
                 qPrintable(init.err));
        PG_TRY({
            const PgResult schemas = PgConnection(address).exec(
                QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname LIKE 'tabelas%'"));
            QCOMPARE(schemas.value(0, 0).toInt(), 0);
        })
    }
};

REMETIX_TEST(LeastRightsTest)
#include "LeastRightsTest.moc"
