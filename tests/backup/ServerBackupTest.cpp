#include "BackupFixture.h"

#include "backup/BackupEntries.h"
#include "backup/ServerBackup.h"
#include "backup/SevenZip.h"
#include "core/BackupMarker.h"
#include "pgstorage/PgConnection.h"
#include "pgstorage/PgEngine.h"
#include "storage/DbError.h"
#include "storage/Table.h"
#include "storage/TableFile.h"
#include "testsupport/CliRun.h"
#include "testsupport/PgCluster.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

using namespace BackupFixture;

namespace {

const QStringList Folders{QString(), QStringLiteral("001/")};

// One installation of the test: its data root and, on a server, the address.
struct Side
{
    QString root;
    QString address;
    bool server() const { return !address.isEmpty(); }
    QString tabelas() const { return root + QStringLiteral("Tabelas/"); }
};

// A table of every kind beside the demo's, with what a copy may lose:
// accents, bytes, doubles with every digit, a deleted row's gap in the
// identities.
void addEveryKind(const QString &tabelas)
{
    TableDef def;
    def.name = QStringLiteral("TbProva");
    def.fields = {{QStringLiteral("cod_pro"), FieldKind::AutoInc}, {QStringLiteral("nom_pro"), FieldKind::Text, 40},
                  {QStringLiteral("qtd_pro"), FieldKind::Integer}, {QStringLiteral("val_pro"), FieldKind::Currency},
                  {QStringLiteral("dia_pro"), FieldKind::Date},    {QStringLiteral("hor_pro"), FieldKind::Time},
                  {QStringLiteral("qdo_pro"), FieldKind::Timestamp}, {QStringLiteral("obs_pro"), FieldKind::Memo},
                  {QStringLiteral("atv_pro"), FieldKind::Logical}, {QStringLiteral("fot_pro"), FieldKind::Blob}};
    def.indexes = {{QString(), {QStringLiteral("cod_pro")}, true, true}, {QStringLiteral("nome"), {QStringLiteral("nom_pro")}}};
    TableFile::create(tabelas, def.name, def);
    Table t;
    t.setDirectory(tabelas);
    t.setTableName(def.name);
    t.open();
    const QList<QVariantList> rows{
        {QString::fromUtf8("JOÃO D'ÁVILA"), 7, 0.1 + 0.2, QDate(1999, 12, 31), QTime(23, 59, 58), QDateTime(QDate(2026, 2, 28), QTime(8, 0, 1)),
         QString::fromUtf8("linha 1\r\nlinha\t2 \\ fim"), true, QByteArray("\x00\xff\t\n\\N", 6)},
        {QStringLiteral("a apagar"), 1, 1.0, QDate(2000, 1, 1), QTime(0, 0), QVariant(), QVariant(), false, QVariant()},
        {QString::fromUtf8("ÂNGELA"), -9000000000LL, -12.5, QVariant(), QVariant(), QVariant(), QStringLiteral("x"), false, QByteArray("b")},
    };
    for (const QVariantList &row : rows) {
        t.append();
        for (int i = 0; i < row.size(); ++i)
            t.setValue(def.fields.at(i + 1).name, row.at(i));
        t.post();
    }
    QVERIFY(t.locate(QStringLiteral("nom_pro"), {QStringLiteral("a apagar")}));
    t.remove();
}

} // namespace

// A server installation's backups are the same archives as a folder
// installation's: one made on either engine restores onto the other, every
// table with its rows, identities and values; a restore onto a server is one
// transaction. Each run pairs its own installation with one on the other
// engine (a server on the files run, a folder on the server run).
class ServerBackupTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempInstallation> inst_;
    Side mine_, theirs_;
    std::shared_ptr<PgEngine> theirServer_;
    std::unique_ptr<ServerBackup::FilesFolder> theirFolder_;

    const Side &serverSide() const { return mine_.server() ? mine_ : theirs_; }
    QString archive(const QString &name) const { return inst_->root() + QStringLiteral("copias/") + name; }

    // remetix-cli <command> --data-root <side> [--server <address>] <arguments>
    CliRun cli(const Side &side, const QString &command, const QStringList &arguments = {}) const
    {
        QStringList all{QStringLiteral("--exe-dir"), inst_->exeDir(), command, QStringLiteral("--data-root"), side.root};
        // runCli names the server of the run's own installation itself.
        if (side.server() && side.root != inst_->dataRoot())
            all << QStringLiteral("--server") << side.address;
        return runCli(all + arguments);
    }
    static QStringList entries(const QString &file)
    {
        return {QStringLiteral("--entry"), QStringLiteral("000"), QStringLiteral("--entry"), QStringLiteral("001"), file};
    }

private slots:
    void initTestCase()
    {
        if (SevenZip::locate({}).isEmpty())
            QSKIP("7zz is not installed");
        inst_ = std::make_unique<TempInstallation>();
        mine_ = {inst_->dataRoot(), inst_->serverAddress()};
        theirs_.root = inst_->root() + QStringLiteral("outra/");
        if (mine_.server()) {
            // Below the run's server mounted on "/": kept as files here, as
            // remetix-cli keeps it.
            QVERIFY(QDir().mkpath(theirs_.root));
            theirFolder_ = std::make_unique<ServerBackup::FilesFolder>(theirs_.root);
        } else {
            QString error;
            PgCluster *cluster = PgCluster::shared(&error);
            QVERIFY2(cluster, qPrintable(error));
            theirs_.address = cluster->freshDatabase();
            theirServer_ = PgEngine::mount(StorageEngine::normalized(theirs_.root), theirs_.address);
        }
        for (const Side &side : {mine_, theirs_}) {
            const CliRun made = cli(side, QStringLiteral("init"), {QStringLiteral("--demo")});
            QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        }
    }

    void cleanupTestCase()
    {
        if (theirServer_)
            StorageEngine::unmount(theirServer_->root());
    }

    // Either kind of archive, both ways: this run's installation (changed,
    // with a table of every kind) onto the other engine's, then the other's
    // (changed again) back onto this run's.
    void anArchiveGoesAcrossTheEngines_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("7-Zip") << QStringLiteral("ida.mbk");
        QTest::newRow("older kind") << QStringLiteral("ida.bck");
    }
    void anArchiveGoesAcrossTheEngines()
    {
        QFETCH(QString, name);
        try {
            if (!TableFile::exists(mine_.tabelas(), QStringLiteral("TbProva")))
                addEveryKind(mine_.tabelas());
            setField(mine_.tabelas() + QStringLiteral("001"), QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 2, QStringLiteral("nom_cli"), QStringLiteral("ALTERADO NA IDA ") + name);
            struct Way
            {
                Side from, to;
            };
            for (const Way &way : {Way{mine_, theirs_}, Way{theirs_, mine_}}) {
                const QStringList before = rows(way.from.tabelas(), Folders);
                QVERIFY(before.size() > 100);
                const QString file = archive(QString::number(way.from.server()) + name);
                const CliRun made = cli(way.from, QStringLiteral("backup"), entries(file));
                QVERIFY2(made.exitCode == 0, qPrintable(made.err));
                QVERIFY(rows(way.to.tabelas(), Folders) != before);
                const CliRun restored = cli(way.to, QStringLiteral("restore"), entries(file));
                QVERIFY2(restored.exitCode == 0, qPrintable(restored.err));
                QCOMPARE(rows(way.to.tabelas(), Folders), before);
                setField(way.to.tabelas() + QStringLiteral("001"), QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 3, QStringLiteral("nom_cli"), QStringLiteral("ALTERADO NA VOLTA ") + name);
            }
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.message()));
        }
        // The server's tables are its own: no table file came to its data root.
        const Side &server = serverSide();
        QCOMPARE(QDir(server.tabelas()).entryList({QStringLiteral("*.db")}, QDir::Files), QStringList());
        QCOMPARE(QDir(server.tabelas() + QStringLiteral("001")).entryList({QStringLiteral("*.db")}, QDir::Files), QStringList());
    }

    // A table the server cannot take (a text longer than its field, written
    // into the archive by another tool) fails the restore after the tables
    // before it were replaced: the transaction leaves every table as it was.
    void aRestoreFailingHalfWayLeavesTheServerTables()
    {
        const Side &server = serverSide();
        const QString file = archive(QStringLiteral("longo.mbk"));
        const CliRun made = cli(server, QStringLiteral("backup"), {QStringLiteral("--entry"), QStringLiteral("001"), file});
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        QTemporaryDir out;
        const ServerBackup::FilesFolder files(out.path());
        QProcess zip;
        zip.setWorkingDirectory(out.path());
        zip.start(SevenZip::locate({}), {QStringLiteral("x"), QStringLiteral("-bd"), file, QStringLiteral("001/TbTit.db")});
        QVERIFY(zip.waitForFinished(60000));
        QCOMPARE(zip.exitCode(), 0);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("longo"));
            db.setDatabaseName(out.filePath(QStringLiteral("001/TbTit.db")));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("INSERT INTO TbTit (C01_Tit) VALUES ('%1')").arg(QString(300, QLatin1Char('X')))));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("longo"));
        zip.start(SevenZip::locate({}), {QStringLiteral("u"), QStringLiteral("-bd"), file, QStringLiteral("001/TbTit.db")});
        QVERIFY(zip.waitForFinished(60000));
        QCOMPARE(zip.exitCode(), 0);

        setField(server.tabelas() + QStringLiteral("001"), QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 1, QStringLiteral("nom_cli"), QStringLiteral("DEPOIS DO BACKUP"));
        const QStringList before = rows(server.tabelas(), Folders);
        const CliRun restored = cli(server, QStringLiteral("restore"), {QStringLiteral("--entry"), QStringLiteral("001"), file});
        QCOMPARE(restored.exitCode, 1);
        QVERIFY2(restored.err.contains(QStringLiteral("Restauração cancelada ou com falhas!")), qPrintable(restored.err));
        QCOMPARE(rows(server.tabelas(), Folders), before);
        QCOMPARE(BackupMarker::state(BackupEntries::markerPath(server.root, 1)), BackupMarker::State::Absent);
    }

    // A restore killed while it replaces the tables (held up by a reader of
    // the last one) leaves the old tables; the next restore succeeds.
    void aKilledRestoreLeavesTheOldTables()
    {
        const Side &server = serverSide();
        const QString file = archive(QStringLiteral("morto.mbk"));
        const CliRun made = cli(server, QStringLiteral("backup"), {QStringLiteral("--entry"), QStringLiteral("001"), file});
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        const QStringList archived = rows(server.tabelas(), Folders);
        setField(server.tabelas() + QStringLiteral("001"), QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 1, QStringLiteral("nom_cli"), QStringLiteral("DEPOIS DO BACKUP"));
        const QStringList before = rows(server.tabelas(), Folders);

        PgConnection reader(server.address);
        reader.exec(QStringLiteral("BEGIN"));
        reader.exec(QStringLiteral("LOCK TABLE tabelas_001.tbtit IN ACCESS SHARE MODE"));
        QProcess restore;
        QStringList arguments{QStringLiteral("--exe-dir"), inst_->exeDir(), QStringLiteral("restore"), QStringLiteral("--data-root"), server.root,
                              QStringLiteral("--server"), server.address, QStringLiteral("--entry"), QStringLiteral("001"), file};
        restore.start(binaryPath(QStringLiteral("remetix-cli")), arguments);
        QVERIFY(restore.waitForStarted());
        // Waiting for the reader: the tables before the last one are replaced, uncommitted.
        PgConnection watch(server.address);
        QElapsedTimer waited;
        waited.start();
        while (watch.exec(QStringLiteral("SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation "
                                         "WHERE NOT l.granted AND c.relname = 'tbtit'"))
                   .value(0, 0)
                   .toInt()
               == 0) {
            QVERIFY2(waited.elapsed() < 60000 && restore.state() == QProcess::Running, restore.readAllStandardError().constData());
            QTest::qWait(50);
        }
        ::kill(pid_t(restore.processId()), SIGKILL);
        QVERIFY(restore.waitForFinished(60000));
        reader.exec(QStringLiteral("ROLLBACK"));
        QCOMPARE(rows(server.tabelas(), Folders), before);

        const CliRun again = cli(server, QStringLiteral("restore"), {QStringLiteral("--entry"), QStringLiteral("001"), file});
        QVERIFY2(again.exitCode == 0, qPrintable(again.err));
        QCOMPARE(rows(server.tabelas(), Folders), archived);
    }
};

REMETIX_TEST(ServerBackupTest)
#include "ServerBackupTest.moc"
