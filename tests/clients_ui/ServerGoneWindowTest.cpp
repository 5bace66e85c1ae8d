#include "ClientWindowFixture.h"

#include "clients_ui/UniCli.h"
#include "pgstorage/PgEngine.h"
#include "storage/StorageEngine.h"
#include "testsupport/PgCluster.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TestMain.h"

#include <QApplication>
#include <QFileInfo>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <memory>

// The client register of a program whose server goes away while it is open:
// the operator is told, in Portuguese, that the server cannot be reached, the
// window stays, and once the server is back the same step works.
class ServerGoneWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void registerSaysTheServerIsUnreachable()
    {
        QString error;
        const std::unique_ptr<PgCluster> cluster = PgCluster::own(&error);
        QVERIFY2(cluster, qPrintable(error));
        const QString address = cluster->freshDatabase();
        auto fx = std::make_unique<ClientWindowFixture>();
        const QString root = fx->installation().dataRoot();
        PgEngine::mount(root, address);
        std::unique_ptr<TForCli> window;
        const auto done = qScopeGuard([&] {
            window.reset();
            fx.reset();
            StorageEngine::unmount(root);
        });
        QVERIFY(fx->start());
        fx->addClient(1, QStringLiteral("CLIENTE UM"));
        QVERIFY(!QFileInfo::exists(fx->centralDir() + QStringLiteral("TbCli.db"))); // the server's, not a file
        window = std::make_unique<TForCli>();
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        QApplication::setActiveWindow(window.get());

        cluster->stopServer();
        ScriptedMessages messages;
        window->button(QStringLiteral("BtCli2"))->click();
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().first().icon, MsgIcon::Error);
        QVERIFY2(messages.lastText().contains(QStringLiteral("está inacessível")), qPrintable(messages.lastText()));
        QCOMPARE(window->mode(), RegisterWindow::Mode::Browse);

        QVERIFY2(cluster->startServer(&error), qPrintable(error));
        messages.clear();
        window->button(QStringLiteral("BtCli2"))->click();
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(window->mode(), RegisterWindow::Mode::Change);
    }
};

REMETIX_TEST(ServerGoneWindowTest)

#include "ServerGoneWindowTest.moc"
