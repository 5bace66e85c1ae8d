#include "core/AppCodes.h"
#include "core/RunningCopies.h"
#include "pgstorage/PgConnection.h"
#include "pgstorage/PgEngine.h"
#include "storage/DbError.h"
#include "storage/Table.h"
#include "storage/TableFile.h"
#include "testsupport/CliRun.h"
#include "testsupport/PgCluster.h"
#include "testsupport/ServerTables.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestTables.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

namespace {

QString noServerError;

QString freshDatabase()
{
    PgCluster *cluster = PgCluster::shared(&noServerError);
    return cluster ? cluster->freshDatabase() : QString();
}

// Every table file below tabelas as SQLite reads it (TestTables::fileRows).
QStringList dump(const QString &tabelas)
{
    QStringList lines;
    QStringList folders{QString()};
    for (const QString &company : QDir(tabelas).entryList({QStringLiteral("[0-9][0-9][0-9]")}, QDir::Dirs))
        folders << company + QLatin1Char('/');
    for (const QString &folder : std::as_const(folders))
        for (const QString &file : QDir(tabelas + folder).entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name))
            lines += TestTables::fileRows(tabelas + folder + file, folder + file);
    return lines;
}

} // namespace

// A whole installation moved between the engines by remetix-cli migrate:
// table files onto an empty server database and back into a new folder.
class MigrateEnginesTest : public QObject
{
    Q_OBJECT

    TempInstallation inst_;
    QString source_;  // a folder installation's data root
    QString address_; // the database it went to
    QString back_;    // the folder it came back to

    CliRun cli(const QStringList &arguments) { return runCli(QStringList{QStringLiteral("--exe-dir"), inst_.exeDir()} + arguments); }

    // A table of every kind beside the demo's, with what a copy may lose:
    // accents, an empty text beside a null, bytes COPY escapes, doubles
    // with every digit, and a deleted row leaving a gap in the rowids.
    void addHandMadeRows()
    {
        const QString tabelas = source_ + QStringLiteral("Tabelas/");
        TableDef def;
        def.name = QStringLiteral("TbMigra");
        def.fields = {{QStringLiteral("cod_mig"), FieldKind::AutoInc},  {QStringLiteral("nom_mig"), FieldKind::Text, 40},
                      {QStringLiteral("qtd_mig"), FieldKind::Integer},  {QStringLiteral("val_mig"), FieldKind::Currency},
                      {QStringLiteral("pes_mig"), FieldKind::Number},   {QStringLiteral("dia_mig"), FieldKind::Date},
                      {QStringLiteral("hor_mig"), FieldKind::Time},     {QStringLiteral("qdo_mig"), FieldKind::Timestamp},
                      {QStringLiteral("obs_mig"), FieldKind::Memo},     {QStringLiteral("atv_mig"), FieldKind::Logical},
                      {QStringLiteral("fot_mig"), FieldKind::Blob}};
        def.indexes = {{QStringLiteral(""), {QStringLiteral("cod_mig")}, true, true},
                       {QStringLiteral("nome"), {QStringLiteral("nom_mig")}}};
        TableFile::create(tabelas, def.name, def);
        Table t;
        t.setDirectory(tabelas);
        t.setTableName(def.name);
        t.open();
        const QList<QVariantList> rows{
            {QString::fromUtf8("JOÃO D'ÁVILA"), 7, 0.1 + 0.2, 1e-300, QDate(1999, 12, 31), QTime(23, 59, 58),
             QDateTime(QDate(2026, 2, 28), QTime(8, 0, 1)), QString::fromUtf8("linha 1\r\nlinha\t2 \\ fim"), true,
             QByteArray("\x00\xff\t\n\\N", 6)},
            {QString::fromUtf8("a apagar"), 1, 1.0, 2.0, QDate(2000, 1, 1), QTime(0, 0), QVariant(), QVariant(), false, QVariant()},
            {QString::fromUtf8("ÂNGELA"), -9000000000LL, -12.5, 3.0, QVariant(), QVariant(), QVariant(), QStringLiteral("x"), false,
             QByteArray("b")},
        };
        for (const QVariantList &row : rows) {
            t.append();
            for (int i = 0; i < row.size(); ++i)
                t.setValue(def.fields.at(i + 1).name, row.at(i));
            t.post();
        }
        QVERIFY(t.locate(QStringLiteral("nom_mig"), {QStringLiteral("a apagar")}));
        t.remove();
        t.close();
        // An empty text is not a null: only another tool stores one.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("hand"));
        db.setDatabaseName(TableFile::path(tabelas, def.name));
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("UPDATE TbMigra SET obs_mig = '' WHERE rowid = 3")));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("hand"));
    }

private slots:
    void initTestCase()
    {
        // Its source is a folder installation and its server a database of
        // its own: both engines are at work on the files run already. (Each
        // function skips: a class skipped whole here would leave the next
        // classes of the run skipped too.)
        if (TestEngine::server())
            return;
        address_ = freshDatabase();
        QVERIFY2(!address_.isEmpty(), qPrintable(noServerError));
        source_ = inst_.root() + QStringLiteral("pasta/");
        back_ = inst_.root() + QStringLiteral("de-volta");
        const CliRun init = cli({QStringLiteral("init"), QStringLiteral("--demo"), QStringLiteral("--data-root"), source_});
        QVERIFY2(init.exitCode == 0, qPrintable(init.err));
        try {
            addHandMadeRows();
            QVERIFY(InstalledApplications::write(source_ + QStringLiteral("Tabelas/"), {QStringLiteral("LG")}));
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    void init() { REMETIX_FILES_ONLY("a migração faz a sua própria instalação em pasta e o seu servidor"); }

    // Both directions refuse while another program has the source open,
    // and make nothing; the copy is held meanwhile.
    void refusedWhileSomeoneWorksInTheSource()
    {
        RunningCopy other;
        QString error;
        QCOMPARE(other.take(source_ + QStringLiteral("Tabelas/"), &error), RunningCopy::Result::Taken);
        // A run on a company holds its folder too: still one computer.
        RunningCopy company;
        QCOMPARE(company.take(source_ + QStringLiteral("Tabelas/001/"), &error), RunningCopy::Result::Taken);
        const CliRun up = cli({QStringLiteral("migrate"), QStringLiteral("--to-server"), address_, QStringLiteral("--data-root"), source_});
        QCOMPARE(up.exitCode, 1);
        QVERIFY2(up.err.contains(QString::fromUtf8("Há 1 computador com o sistema aberto.")), qPrintable(up.err));
        QCOMPARE(ServerTables::count(address_), 0);
        other.release();
        company.release();

        // The migration itself: the database gets the installation, the
        // configuration names it.
        const CliRun done = cli({QStringLiteral("migrate"), QStringLiteral("--to-server"), address_, QStringLiteral("--write-config"),
                                 QStringLiteral("--data-root"), source_});
        QVERIFY2(done.exitCode == 0, qPrintable(done.err));
        QVERIFY2(done.out.contains(QString::fromUtf8(" registros → servidor ")), qPrintable(done.out));

        // A copy of the server installation: its presence is the server's.
        PgEngine::mount(source_, address_);
        QCOMPARE(other.take(source_ + QStringLiteral("Tabelas/"), &error), RunningCopy::Result::Taken);
        const CliRun down = cli({QStringLiteral("migrate"), QStringLiteral("--to-folder"), back_, QStringLiteral("--server"), address_,
                                 QStringLiteral("--data-root"), source_});
        other.release();
        StorageEngine::unmount(source_);
        QCOMPARE(down.exitCode, 1);
        QVERIFY2(down.err.contains(QString::fromUtf8("Há 1 computador com o sistema aberto.")), qPrintable(down.err));
        QVERIFY(!QFileInfo::exists(back_));
        QCOMPARE(QDir(inst_.root()).entryList({QStringLiteral(".de-volta*")}, QDir::Dirs | QDir::Hidden), QStringList());
    }

    // Files → server → files: every table as it was, row by row; the folder
    // left as it was; the server installation found through the written
    // configuration and sound; the server's
    // next row after the highest rowid.
    void roundTripKeepsEveryTable()
    {
        QVERIFY2(ServerTables::count(address_) > 0, "refusedWhileSomeoneWorksInTheSource migrates first");
        const QStringList before = dump(source_ + QStringLiteral("Tabelas/"));
        // Found where the configuration written by the migration says.
        QVERIFY(inst_.readConfig().contains("SERVIDOR=" + address_.toUtf8()));
        const CliRun check = cli({QStringLiteral("check")});
        QVERIFY2(check.exitCode == 0, qPrintable(check.out + check.err));
        const CliRun down = cli({QStringLiteral("migrate"), QStringLiteral("--to-folder"), back_, QStringLiteral("--server"), address_,
                                 QStringLiteral("--data-root"), source_});
        QVERIFY2(down.exitCode == 0, qPrintable(down.err));
        QVERIFY2(down.out.contains(QString::fromUtf8(" registros → ") + back_ + QStringLiteral("/Tabelas")), qPrintable(down.out));
        const QStringList after = dump(back_ + QStringLiteral("/Tabelas/"));
        QVERIFY(before.size() > 100);
        QCOMPARE(after, before);
        QCOMPARE(dump(source_ + QStringLiteral("Tabelas/")), before);
        // The installed applications list went with the tables both ways
        // (the source folder's file is not where the way back reads it).
        PgEngine::mount(source_, address_);
        const bool onServer = InstalledApplications::load(source_ + QStringLiteral("Tabelas/")).contains(QStringLiteral("LG"));
        StorageEngine::unmount(source_);
        QVERIFY(onServer);
        QVERIFY(InstalledApplications::load(back_ + QStringLiteral("/Tabelas/")).contains(QStringLiteral("LG")));
        const CliRun checkBack = cli({QStringLiteral("check"), QStringLiteral("--data-root"), back_});
        QVERIFY2(checkBack.exitCode == 0, qPrintable(checkBack.out + checkBack.err));

        qlonglong next = 0;
        try {
            PgConnection db(address_);
            next = db.exec(QStringLiteral("INSERT INTO tabelas.tbmigra (nom_mig) VALUES ('NOVO') RETURNING rowid")).value(0, 0).toLongLong();
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.message()));
        }
        QCOMPARE(next, 4LL);
    }

    // A value the server cannot take (a text longer than its field, written
    // by another tool) fails the whole move: nothing is left on the server.
    void aFailedTableLeavesNothing()
    {
        const QString root = inst_.root() + QStringLiteral("outra/");
        const CliRun init = cli({QStringLiteral("init"), QStringLiteral("--data-root"), root});
        QVERIFY2(init.exitCode == 0, qPrintable(init.err));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("long"));
            db.setDatabaseName(TableFile::path(root + QStringLiteral("Tabelas"), QStringLiteral("TbGiaPai")));
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("UPDATE TbGiaPai SET nom_pai = '%1' WHERE rowid = 1").arg(QString(300, QLatin1Char('X')))));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("long"));
        const QString other = freshDatabase();
        const CliRun up = cli({QStringLiteral("migrate"), QStringLiteral("--to-server"), other, QStringLiteral("--data-root"), root});
        QCOMPARE(up.exitCode, 1);
        QVERIFY2(up.err.startsWith(QStringLiteral("Tabela TbGiaPai de Tabelas não foi migrada: ")) && up.err.contains(QStringLiteral("Nada foi migrado.")),
                 qPrintable(up.out + up.err));
        QCOMPARE(ServerTables::count(other), 0);
    }

    // The folder beside the destination may be one others write in: a link
    // named as a killed run's scratch folder is never followed, so what it
    // points to keeps every file.
    void aScratchNameHeldByALinkIsNotFollowed()
    {
        const QString victim = inst_.root() + QStringLiteral("alheia/");
        QVERIFY(QDir().mkpath(victim));
        QFile kept(victim + QStringLiteral("guardado.txt"));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.close();
        // A process number no process has: the run takes it for a killed one.
        QVERIFY(QFile::link(victim, inst_.root() + QStringLiteral(".ligada.migrar-2147483000")));
        const QString target = inst_.root() + QStringLiteral("ligada");
        const CliRun down = cli({QStringLiteral("migrate"), QStringLiteral("--to-folder"), target, QStringLiteral("--server"), address_,
                                 QStringLiteral("--data-root"), source_});
        QVERIFY2(down.exitCode == 0, qPrintable(down.err));
        QVERIFY(QFile::exists(victim + QStringLiteral("guardado.txt")));
        QVERIFY(QFile::exists(target + QStringLiteral("/Tabelas/TbStr.db")));
    }

    // A destination that holds anything is refused, and left as it was.
    void refusesADestinationInUse()
    {
        const CliRun again = cli({QStringLiteral("migrate"), QStringLiteral("--to-server"), address_, QStringLiteral("--data-root"), source_});
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains(QString::fromUtf8("Já existe uma instalação no servidor")), qPrintable(again.err));

        const QString other = freshDatabase();
        PgConnection(other).exec(QStringLiteral("CREATE TABLE alheia (x int)"));
        const CliRun foreign = cli({QStringLiteral("migrate"), QStringLiteral("--to-server"), other, QStringLiteral("--data-root"), source_});
        QCOMPARE(foreign.exitCode, 1);
        QVERIFY2(foreign.err.contains(QString::fromUtf8("não está vazia (tabelas: 1)")), qPrintable(foreign.err));
        QCOMPARE(ServerTables::count(other), 1);

        const QString full = inst_.root() + QStringLiteral("cheia");
        QVERIFY(QDir().mkpath(full));
        QFile note(full + QStringLiteral("/nota.txt"));
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.close();
        const CliRun down = cli({QStringLiteral("migrate"), QStringLiteral("--to-folder"), full, QStringLiteral("--server"), address_,
                                 QStringLiteral("--data-root"), source_});
        QCOMPARE(down.exitCode, 1);
        QVERIFY2(down.err.contains(QString::fromUtf8("já existe e não está vazio")), qPrintable(down.err));
        QCOMPARE(QDir(full).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("nota.txt")});
    }
};

REMETIX_TEST(MigrateEnginesTest)
#include "MigrateEnginesTest.moc"
