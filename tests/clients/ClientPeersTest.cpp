#include "clients/ClientRecord.h"
#include "clients/ClientRules.h"
#include "clients/ClientStore.h"
#include "core/DataDictionary.h"
#include "core/GlobalStructure.h"
#include "core/RecordLocking.h"
#include "core/Session.h"
#include "storage/Table.h"
#include "testsupport/FixedClock.h"
#include "testsupport/MasterLogin.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>

// Two programs on one client, each in a process of its own (on the server
// run each with its own connection): the second is told who holds the client
// and writes nothing over the first.
class ClientPeersTest : public QObject
{
    Q_OBJECT
    MasterInstallation m;

    QString central() const { return m.inst.tabelasDir() + QStringLiteral("001/"); }
    QVariant stored(const QString &field) const
    {
        return StoredRows::value(central(), QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 1, field);
    }
    static ClientRecord named(const QString &name)
    {
        ClientRecord record;
        record.set(QStringLiteral("nom_cli"), name);
        record.normalise();
        return record;
    }
    // The other program: core_peer with its arguments, once it says "held".
    void startPeer(QProcess &peer, const QStringList &args)
    {
        peer.start(binaryPath(QStringLiteral("core_peer")), args);
        QVERIFY(peer.waitForReadyRead(60000));
        QCOMPARE(peer.readLine().trimmed(), QByteArray("held"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m.start());
        Table operators;
        operators.setDirectory(m.inst.tabelasDir());
        operators.setTableName(QStringLiteral("TbOpr"));
        operators.open();
        operators.append();
        operators.setValue(QStringLiteral("cod_opr"), 2);
        operators.setValue(QStringLiteral("nom_opr"), QStringLiteral("JOAO"));
        operators.post();
    }
    void init()
    {
        SessionValues &s = Session::values();
        s.CompanyCode = s.CentralCode = 1;
        s.CompanyDir = s.CentralDir = central();
        s.LockingActive = true;
        QDir().mkpath(central());
        DataDictionary dictionary;
        GlobalStructure structure(dictionary, m.inst.dataRoot());
        QVERIFY(structure.openDictionary() && structure.openVerifiedStructures()
                && structure.checkCompanyTables(central(), central()));
        ClientStore store(central());
        if (store.snapshot(1).isEmpty())
            QCOMPARE(store.insert(named(QStringLiteral("ANA")), 1, {}).result, ClientStore::Result::Written);
    }

    // The other program claimed the client for a change (its operator's
    // stamp): this one is named who has it and, cancelling, leaves it so.
    void claimOfAnotherProgramIsNamed()
    {
        QProcess peer;
        startPeer(peer, {QStringLiteral("hold"), central(), QStringLiteral("TbCli"), QStringLiteral("cod_cli"), QStringLiteral("1")});
        peer.write("set ass_opr 2\npost\n");
        QVERIFY(peer.waitForFinished(60000));
        QCOMPARE(peer.exitCode(), 0);

        Table clients;
        clients.setDirectory(central());
        clients.setTableName(QStringLiteral("TbCli"));
        clients.open();
        QVERIFY(clients.locate(QStringLiteral("cod_cli"), {1}));
        ScriptedMessages messages;
        messages.answer(MsgAnswer::Cancel);
        QVERIFY(!ClientRules::claim(clients));
        QCOMPARE(messages.texts(),
                 QStringList{QString::fromUtf8("ERRO DE ATUALIZAÇÃO\r\nNão foi possível completar esta alteração.\r\n"
                                               "Registro já modificado pelo usuário JOAO\r\n"
                                               "Para recarregar o registro escolha \"Sim\".\r\n"
                                               "Para cancelar a operação escolha \"Cancelar\".")});
        QCOMPARE(stored(QStringLiteral("ass_opr")).toInt(), 2);
        QVERIFY(RecordLocking::clearStamp(clients));
    }

    // The other program holds the clients' semaphore while this one saves:
    // it is named, the save given up writes nothing, and once the other
    // program is killed the save goes through within the retries.
    void saveWhileAnotherProgramHoldsTheSemaphore()
    {
        QProcess peer;
        startPeer(peer, {QStringLiteral("semaphore"), m.inst.dataRoot(), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("TbCli")});
        ClientStore store(central());
        const QVariantMap loaded = store.snapshot(1);
        {
            FixedClock clock;
            ScriptedMessages messages;
            messages.answer(MsgAnswer::No);
            QCOMPARE(store.change(1, named(QStringLiteral("ANA DESTE")), loaded, {}).result, ClientStore::Result::Busy);
            QCOMPARE(messages.texts(),
                     QStringList{QString::fromUtf8("ERRO DE TRAVAMENTO\r\nOperador JOAO\r\nestá travando o registro desejado.\r\n"
                                                   "Para continuar tentando escolha \"Sim\".\r\n"
                                                   "Para abortar o processo escolha \"Não\".")});
            QCOMPARE(stored(QStringLiteral("nom_cli")).toString(), QStringLiteral("ANA"));
        }
        peer.kill();
        QVERIFY(peer.waitForFinished(10000));
        FixedClock clock;
        clock.onDelay = [](int) { QThread::msleep(100); };
        ScriptedMessages none;
        QCOMPARE(store.change(1, named(QStringLiteral("ANA DESTE")), loaded, {}).result, ClientStore::Result::Written);
        QVERIFY(clock.delays() < RecordLocking::attempts);
        QCOMPARE(stored(QStringLiteral("nom_cli")).toString(), QStringLiteral("ANA DESTE"));
        // The semaphores of a server installation are the server's.
        QCOMPARE(QFile::exists(central() + QStringLiteral("Semaforo.trv")), !TestEngine::server());
    }
};

REMETIX_TEST(ClientPeersTest)
#include "ClientPeersTest.moc"
