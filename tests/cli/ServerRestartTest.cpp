#include "pgstorage/PgConnection.h"
#include "pgstorage/PgEngine.h"
#include "storage/DbError.h"
#include "storage/Query.h"
#include "storage/StorageEngine.h"
#include "storage/Table.h"
#include "testsupport/CliRun.h"
#include "testsupport/PgCluster.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

// A server stopped and started again (an office's maintenance, a crash) while
// the command line or a long-lived program works on it. The server is the
// test's own, so stopping it disturbs no other test.
class ServerRestartTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<PgCluster> cluster_;
    QTemporaryDir dir_;
    QString address_;

    QString exeDir() const { return dir_.filePath(QStringLiteral("bin")); }
    QString dataRoot() const { return dir_.filePath(QStringLiteral("dados")); }
    QStringList where() const { return {QStringLiteral("--server"), address_, QStringLiteral("--data-root"), dataRoot()}; }
    CliRun cli(const QStringList &arguments) const { return runCli(QStringList{QStringLiteral("--exe-dir"), exeDir()} + arguments); }

    QVariant scalar(const QString &sql) const { return PgConnection(address_).exec(sql).value(0, 0); }
    int clients() const { return scalar(QStringLiteral("SELECT count(*) FROM tabelas_001.tbcli")).toInt(); }
    QString printLog() const { return scalar(QStringLiteral("SELECT coalesce(string_agg(mem_log, ''), '') FROM tabelas_001.tblog")).toString(); }

    // Starts remetix-cli with arguments; once ready() holds (polled on a
    // connection of its own), the server is stopped and started again.
    // Returns the run's exit code, with its standard error in *err.
    int restartedDuring(const QStringList &arguments, const std::function<bool(PgConnection &)> &ready, QString *err)
    {
        QProcess run;
        run.start(binaryPath(QStringLiteral("remetix-cli")), QStringList{QStringLiteral("--exe-dir"), exeDir()} + arguments);
        if (!run.waitForStarted(10000))
            return -2;
        {
            PgConnection watch(address_);
            QElapsedTimer waited;
            waited.start();
            while (!ready(watch)) {
                if (run.state() == QProcess::NotRunning || waited.elapsed() > 60000) {
                    *err = QStringLiteral("the run ended before the restart: ") + QString::fromUtf8(run.readAllStandardError());
                    return -3;
                }
                QThread::msleep(5);
            }
        }
        cluster_->stopServer();
        QString error;
        if (!cluster_->startServer(&error)) {
            *err = error;
            return -4;
        }
        if (!run.waitForFinished(120000))
            return -1;
        *err = QString::fromUtf8(run.readAllStandardError());
        return run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1;
    }

    // Whether a session of remetix-cli on the server meets condition: it has
    // written rows in its transaction, or it waits for a lock.
    static std::function<bool(PgConnection &)> session(const QString &condition)
    {
        return [condition](PgConnection &db) {
            return db.exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'remetix' "
                                          "AND pid <> pg_backend_pid() AND ")
                           + condition)
                       .value(0, 0)
                       .toInt()
                   > 0;
        };
    }

    QString csv(int rows) const
    {
        const QString path = dir_.filePath(QStringLiteral("novos.csv"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        QByteArray bytes("nom_cli;cid_cli\n");
        for (int i = 0; i < rows; ++i)
            bytes += "CLIENTE NOVO " + QByteArray::number(i) + ";CIDADE NOVA\n";
        file.write(bytes);
        return path;
    }

private slots:
    void initTestCase()
    {
        QString error;
        cluster_ = PgCluster::own(&error);
        QVERIFY2(cluster_, qPrintable(error));
        address_ = cluster_->freshDatabase();
        const CliRun init = cli(QStringList{QStringLiteral("init"), QStringLiteral("--demo")} + where());
        QVERIFY2(init.exitCode == 0, qPrintable(init.err));
    }

    // An import whose server restarts half way is refused whole, says why
    // in Portuguese, and the same import run again takes every row.
    void importInterruptedByARestart()
    {
        const int rows = 40000;
        const QString file = csv(rows);
        const QStringList import = QStringList{QStringLiteral("import-clients")} + where() + QStringList{QStringLiteral("--company"), QStringLiteral("1"), file};
        const int before = clients();
        QString err;
        QCOMPARE(restartedDuring(import, session(QStringLiteral("backend_xid IS NOT NULL")), &err), 1);
        // The reason in one line, as the import tells it.
        QVERIFY2(err.contains(QRegularExpression(QStringLiteral("Importação interrompida, nada foi importado: A conexão com o servidor \\S+ foi perdida\\.\n"))),
                 qPrintable(err));
        QCOMPARE(clients(), before);

        const CliRun again = cli(import);
        QVERIFY2(again.exitCode == 0, qPrintable(again.err));
        QCOMPARE(clients(), before + rows);
    }

    // A label run whose server restarts while its clients are being
    // selected prints nothing and logs nothing; run again, it prints and logs.
    void labelRunInterruptedByARestart()
    {
        const QString printer = dir_.filePath(QStringLiteral("impressora.prn"));
        QFile::remove(printer);
        const QStringList labels = QStringList{QStringLiteral("labels")} + where()
                                   + QStringList{QStringLiteral("--company"), QStringLiteral("001"), QStringLiteral("--model"),
                                                 QStringLiteral("ETIQUETA 1 COLUNA"), QStringLiteral("--no-page-wait"), QStringLiteral("--printer"),
                                                 QStringLiteral("Epson 9 pinos"), QStringLiteral("--address"), printer};
        const QString logBefore = printLog();
        QString err;
        {
            // The clients held by another session: the run waits inside its
            // selection until the restart ends that session and its own.
            PgConnection holder(address_);
            holder.exec(QStringLiteral("BEGIN"));
            holder.exec(QStringLiteral("LOCK TABLE tabelas_001.tbcli IN ACCESS EXCLUSIVE MODE"));
            QCOMPARE(restartedDuring(labels, session(QStringLiteral("wait_event_type = 'Lock'")), &err), 1);
        }
        QVERIFY2(err.contains(QStringLiteral("Não foi possível abrir consulta de clientes.")) && err.contains(QStringLiteral(" foi perdida.")),
                 qPrintable(err));
        QVERIFY2(!QFileInfo(printer).exists() || QFileInfo(printer).size() == 0, "labels printed for a run that failed");
        QCOMPARE(printLog(), logBefore);

        const CliRun again = cli(labels);
        QVERIFY2(again.exitCode == 0, qPrintable(again.err));
        QVERIFY(again.out.contains(QStringLiteral(" etiquetas, ")));
        QVERIFY(QFileInfo(printer).size() > 0);
        QVERIFY(printLog().size() > logBefore.size());
    }

    // A program left open while the server restarts goes on at its next
    // step: the thread's connection and the spare ones of the selects are
    // made again, and a record it had in edit is held again.
    void longLivedProgramGoesOnAfterARestart()
    {
        const QString tabelas = dataRoot() + QStringLiteral("/Tabelas");
        auto engine = PgEngine::mount(dataRoot(), address_);
        const auto unmount = qScopeGuard([&] { StorageEngine::unmount(dataRoot()); });
        const auto count = [&] {
            Query query;
            query.setDirectory(tabelas + QStringLiteral("/001"));
            query.setSql(QStringLiteral("SELECT count(*) AS n FROM TbCli"));
            query.open();
            return query.value(QStringLiteral("n")).toInt();
        };
        const int before = count();
        QVERIFY(before > 0);
        Table held;
        held.setDirectory(tabelas + QStringLiteral("/001"));
        held.setTableName(QStringLiteral("TbCli"));
        held.open();
        held.first();
        held.edit();

        cluster_->stopServer();
        QString error;
        QVERIFY2(cluster_->startServer(&error), qPrintable(error));

        // The record is this program's again: another session is refused it.
        Table other;
        other.setDirectory(tabelas + QStringLiteral("/001"));
        other.setTableName(QStringLiteral("TbCli"));
        other.open();
        QCOMPARE(other.recordCount(), before);
        QCOMPARE(count(), before);
        const qint64 oid = scalar(QStringLiteral("SELECT 'tabelas_001.tbcli'::regclass::oid::bigint")).toLongLong();
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND classid = %1::bigint::oid").arg(oid))
                     .toInt(),
                 1);
        held.setValue(QStringLiteral("nom_cli"), QStringLiteral("ALTERADO DEPOIS DO REINÍCIO"));
        held.post();
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM tabelas_001.tbcli WHERE nom_cli = 'ALTERADO DEPOIS DO REINÍCIO'")).toInt(), 1);
    }

    // A record in edit that another computer took while the server was
    // away is not written over: the next step says so, and nothing is saved.
    void recordTakenMeanwhileIsNotOverwritten()
    {
        const QString company = dataRoot() + QStringLiteral("/Tabelas/001");
        PgEngine::mount(dataRoot(), address_);
        const auto unmount = qScopeGuard([&] { StorageEngine::unmount(dataRoot()); });
        Table held;
        held.setDirectory(company);
        held.setTableName(QStringLiteral("TbCli"));
        held.open();
        held.last();
        const QString name = held.value(QStringLiteral("nom_cli")).toString();
        held.edit();
        const qint64 rowid = held.bookmark();

        cluster_->stopServer();
        QString error;
        QVERIFY2(cluster_->startServer(&error), qPrintable(error));
        PgConnection other(address_);
        QVERIFY(other.exec(QStringLiteral("SELECT pg_try_advisory_lock('tabelas_001.tbcli'::regclass::oid::int4, $1::int4)"), {rowid})
                    .value(0, 0)
                    .toBool());

        held.setValue(QStringLiteral("nom_cli"), QStringLiteral("SOBRESCRITO"));
        try {
            held.post();
            QFAIL("a record another computer holds was written");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("tomados por outro computador")), qPrintable(e.message()));
        }
        held.cancel();
        QCOMPARE(scalar(QStringLiteral("SELECT nom_cli FROM tabelas_001.tbcli WHERE rowid = %1").arg(rowid)).toString(), name);
    }
};

REMETIX_TEST(ServerRestartTest)

#include "ServerRestartTest.moc"
