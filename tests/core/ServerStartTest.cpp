#include "core/DictionaryText.h"
#include "core/Installation.h"
#include "core/InstallationBuilder.h"
#include "core/IntegrityChecker.h"
#include "core/Session.h"
#include "pgstorage/PgConnection.h"
#include "pgstorage/PgEngine.h"
#include "storage/StorageEngine.h"
#include "storage/TableFile.h"
#include "testsupport/PgCluster.h"
#include "testsupport/ServerTables.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

QString freshDatabase(QString *error)
{
    PgCluster *cluster = PgCluster::shared(error);
    return cluster ? cluster->freshDatabase() : QString();
}

// A server engine is mounted on root itself (the tests' own run on the
// server mounts one on "/", which is not the installation's).
bool mountedOn(const QString &root)
{
    const auto *server = dynamic_cast<PgEngine *>(StorageEngine::serverOf(root));
    return server && server->root() == StorageEngine::normalized(root);
}

// An installation whose data root only the start under test mounts a server
// on (the server run mounts a database of its own on every installation).
void onlyTheStartMounts(const TempInstallation &inst) { TestEngine::unmountInstallation(inst.dataRoot()); }

// The state folder of the user's own, for the tests' run only.
class StateHome
{
public:
    StateHome() : old_(qgetenv("XDG_STATE_HOME")) { qputenv("XDG_STATE_HOME", dir_.path().toUtf8()); }
    ~StateHome() { old_.isNull() ? qunsetenv("XDG_STATE_HOME") : qputenv("XDG_STATE_HOME", old_); }
    QString path(const QString &below) const { return dir_.path() + QLatin1Char('/') + below; }

private:
    QTemporaryDir dir_;
    QByteArray old_;
};

} // namespace

// The start of a server installation: the server named in the configuration
// (or on the command line) is mounted on the data root before any table is
// opened, and only once it answered.
class ServerStartTest : public QObject
{
    Q_OBJECT

    QString address_;

private slots:
    void init()
    {
        QString error;
        address_ = freshDatabase(&error);
        QVERIFY2(!address_.isEmpty(), qPrintable(error));
    }
    void cleanup() { Session::reset(); }

    // [BD] SERVIDOR beside LOCAL: the tables are the server's from the start
    // until the end, and nothing is made in the folder. A data root given on
    // the command line alone is a folder installation whatever the
    // configuration names.
    void configuredServerIsMountedUntilTheEnd()
    {
        ServerTables::makeSystemTable(address_);
        TempInstallation inst;
        onlyTheStartMounts(inst);
        QString error;
        QVERIFY2(Installation(inst.programPath()).writeDataRoot(inst.dataRoot(), &error, address_), qPrintable(error));
        ScriptedMessages messages;
        {
            Installation installation(inst.programPath());
            QCOMPARE(installation.serverAddress(), address_);
            QVERIFY(installation.dataRootFound());
            QVERIFY2(installation.start(), qPrintable(messages.texts().join(QLatin1Char('\n'))));
            QCOMPARE(installation.programDir(), inst.dataRoot());
            StorageEngine *server = StorageEngine::serverOf(installation.tabelasDir());
            QVERIFY(mountedOn(inst.dataRoot()));
            QVERIFY(server->description().startsWith(QStringLiteral("servidor ")));
            // Its folder is not needed, nor made.
            QVERIFY(!QFileInfo::exists(inst.dataRoot()));
            installation.finish();
            QVERIFY(!mountedOn(inst.dataRoot()));
        }
        QVERIFY(messages.shown().isEmpty());

        QVERIFY(QDir().mkpath(inst.tabelasDir()));
        Installation folder(inst.programPath());
        folder.setDataRoot(inst.dataRoot());
        QVERIFY(folder.serverAddress().isEmpty());
        QVERIFY(folder.start());
        QVERIFY(!mountedOn(inst.dataRoot()));
        folder.finish();
    }

    // Each stops the start with its reason; nothing stays mounted.
    void refusedServersStopTheStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("password in the address") << "password" << QString::fromUtf8("guarde-a no arquivo ~/.pgpass");
        QTest::newRow("server does not answer") << "silent" << QString::fromUtf8("Não foi possível conectar ao servidor");
        QTest::newRow("no installation there") << "empty" << QString::fromUtf8("Tabelas do sistema não encontradas no servidor ");
    }
    void refusedServersStopTheStart()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir nowhere;
        const QString address = kind == QLatin1String("password") ? address_ + QStringLiteral(" password=segredo")
            : kind == QLatin1String("silent") ? QStringLiteral("host=%1 port=1 dbname=remetix").arg(nowhere.path())
                                                : address_;
        TempInstallation inst;
        onlyTheStartMounts(inst);
        QVERIFY(QDir().mkpath(inst.dataRoot()));
        inst.writeConfig("[BD]\nLOCAL=" + inst.dataRoot().toUtf8() + "\nSERVIDOR=" + address.toUtf8() + "\n");
        ScriptedMessages messages;
        Installation installation(inst.programPath());
        QVERIFY(!installation.start());
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown()[0].icon, MsgIcon::Error);
        QVERIFY2(messages.lastText().contains(message), qPrintable(messages.lastText()));
        QVERIFY(messages.lastText().endsWith(QStringLiteral("Impossível continuar a execução da aplicação!")));
        QVERIFY(!mountedOn(inst.dataRoot()));
        QVERIFY(!QFileInfo::exists(inst.tabelasDir()));
    }

    // --server without --data-root: a folder of the user's own for that
    // address, private, one per address; a link in its place is refused.
    void serverAloneKeepsAPrivateFolderPerAddress()
    {
        ServerTables::makeSystemTable(address_);
        StateHome state;
        TempInstallation inst;
        ScriptedMessages messages;
        QString root;
        {
            Installation installation(inst.programPath());
            installation.setServer(address_);
            QVERIFY2(installation.start(), qPrintable(messages.texts().join(QLatin1Char('\n'))));
            root = installation.programDir();
            QVERIFY2(root.startsWith(state.path(QStringLiteral("remetix/servidores/"))), qPrintable(root));
            struct stat st {};
            QCOMPARE(::lstat(QFile::encodeName(root).constData(), &st), 0);
            QCOMPARE(st.st_mode & 0777, mode_t(0700));
            QVERIFY(mountedOn(root));
            QString error;
            QVERIFY(installation.ownServerRoot(address_ + QStringLiteral(" sslmode=require"), &error) != root);
            installation.finish();
        }
        QVERIFY(QDir(state.path(QStringLiteral("remetix"))).removeRecursively());
        QTemporaryDir elsewhere;
        QVERIFY(QFile::link(elsewhere.path(), state.path(QStringLiteral("remetix"))));
        Installation linked(inst.programPath());
        linked.setServer(address_);
        QVERIFY(!linked.start());
        QVERIFY2(messages.lastText().contains(QString::fromUtf8("é um atalho")), qPrintable(messages.lastText()));
        QVERIFY(QDir(elsewhere.path()).isEmpty());
    }

    // The integrity check of a server installation's table is the server
    // engine's: the table is never taken for a missing file (reported as
    // "to be made" and passed unexamined), and it passes only when the
    // engine finds it sound.
    void serverTablesAreExaminedByTheServer()
    {
        TempInstallation inst;
        QVERIFY(QDir().mkpath(inst.tabelasDir()));
        std::shared_ptr<PgEngine> engine;
        QString error;
        QVERIFY2(Installation::mountServer(inst.dataRoot(), address_, &engine, &error), qPrintable(error));
        const DictionaryText dictionary = DictionaryText::load(QStringLiteral(":/data/dictionary.txt"));
        TableDef def = dictionary.find(QStringLiteral("TBMOD"))->definition;
        def.name = QStringLiteral("TbMod");
        TableFile::create(inst.tabelasDir(), QStringLiteral("TbMod"), def);
        QStringList lines;
        bool passed = false, missingPassed = false;
        {
            const IntegrityChecker::Redirect sink([&](const QString &line) { lines << line; });
            passed = IntegrityChecker::CheckTable(inst.tabelasDir() + QStringLiteral("TbMod.db"), inst.dataRoot());
            lines << QStringLiteral("--");
            missingPassed = IntegrityChecker::CheckTable(inst.tabelasDir() + QStringLiteral("TbEmp.db"), inst.dataRoot());
        }
        StorageEngine::unmount(inst.dataRoot());
        const qsizetype split = lines.indexOf(QStringLiteral("--"));
        const QStringList table = lines.mid(0, split), missing = lines.mid(split + 1);
        QVERIFY2(!table.join(QLatin1Char('\n')).contains(QStringLiteral("não encontrad")), qPrintable(table.join(QLatin1Char('\n'))));
        QCOMPARE(passed, !table.isEmpty() && table.last().endsWith(QStringLiteral("TbMod.db: OK")));
        QVERIFY(missingPassed);
        QCOMPARE(missing, QStringList{inst.tabelasDir() + QStringLiteral("TbEmp.db: tabela não encontrada no servidor; será criada.")});
        QCOMPARE(QDir(inst.tabelasDir()).entryList(QDir::Files), QStringList());
    }

    // A build that fails after writing tables (here its fill) leaves the
    // database as it found it and no folder behind.
    void failedBuildLeavesTheDatabaseEmpty()
    {
        TempInstallation inst;
        std::shared_ptr<PgEngine> engine;
        QString error;
        QVERIFY2(Installation::mountServer(inst.dataRoot(), address_, &engine, &error), qPrintable(error));
        ScriptedMessages messages;
        const bool built = InstallationBuilder::build(inst.dataRoot(), &error, [](const QString &, QString *why) {
            *why = QStringLiteral("parou");
            return false;
        });
        StorageEngine::unmount(inst.dataRoot());
        QVERIFY(!built);
        QCOMPARE(ServerTables::count(address_), 0);
        QCOMPARE(QDir(inst.dataRoot()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // A server mounted above the data roots (one database for many folders,
    // as the tests' own runs on the server do): each installation is built
    // under its data root's own folder of the server, found there, and is
    // refused only where one already stands.
    void installationsBelowAServerRootKeepToTheirFolders()
    {
        QTemporaryDir top;
        const QString first = top.filePath(QStringLiteral("um/dados/"));
        const QString second = top.filePath(QStringLiteral("dois/dados/"));
        QVERIFY(QDir().mkpath(first) && QDir().mkpath(second));
        StorageEngine::mount(top.path(), std::make_shared<PgEngine>(top.path(), address_));
        const auto unmount = qScopeGuard([&] { StorageEngine::unmount(top.path()); });
        ScriptedMessages messages;
        QString error;
        QVERIFY2(InstallationBuilder::build(first, &error), qPrintable(error));
        QVERIFY(TableFile::exists(first + QStringLiteral("Tabelas"), QStringLiteral("TbStr")));
        QVERIFY(!TableFile::exists(second + QStringLiteral("Tabelas"), QStringLiteral("TbStr")));
        QVERIFY2(InstallationBuilder::build(second, &error), qPrintable(error));
        QVERIFY(TableFile::exists(second + QStringLiteral("Tabelas"), QStringLiteral("TbStr")));
        QVERIFY(!InstallationBuilder::build(first, &error));
        QVERIFY2(error.contains(QStringLiteral("Já existe uma instalação")), qPrintable(error));
    }
};

REMETIX_TEST(ServerStartTest)

#include "ServerStartTest.moc"
