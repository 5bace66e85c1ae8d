#include "LabelTestSupport.h"

#include "core/RecordLocking.h"
#include "core/Session.h"
#include "labels/LabelModelRules.h"
#include "storage/Table.h"
#include "testsupport/MasterLogin.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TestMain.h"

#include <QProcess>
#include <QTest>

// Two programs on one label model, each in a process of its own (on the
// server run each with its own connection): the one that comes second is
// told who holds the model and writes nothing over it.
class ModelPeersTest : public QObject
{
    Q_OBJECT
    MasterInstallation m;
    Table models;

    static QString conflictText()
    {
        return QString::fromUtf8("ERRO DE ATUALIZAÇÃO\r\nNão foi possível completar esta alteração.\r\n"
                                 "Registro já modificado pelo usuário JOAO\r\n"
                                 "Para recarregar o registro escolha \"Sim\".\r\n"
                                 "Para cancelar a operação escolha \"Cancelar\".");
    }
    int storedStamp() const
    {
        return StoredRows::value(m.inst.tabelasDir(), QStringLiteral("Tbetq"), QStringLiteral("nom_etq"), QStringLiteral("TESTE"),
                                 QStringLiteral("ass_opr"))
            .toInt();
    }
    // Another program claims the model for operator 2: its stamp, written
    // through a cursor of its own.
    void claimElsewhere()
    {
        QProcess peer;
        peer.start(binaryPath(QStringLiteral("core_peer")),
                   {QStringLiteral("hold"), m.inst.tabelasDir(), QStringLiteral("Tbetq"), QStringLiteral("nom_etq"), QStringLiteral("TESTE")});
        QVERIFY(peer.waitForReadyRead(60000));
        QCOMPARE(peer.readLine().trimmed(), QByteArray("held"));
        peer.write("set ass_opr 2\npost\n");
        QVERIFY(peer.waitForFinished(60000));
        QCOMPARE(peer.exitCode(), 0);
        QCOMPARE(storedStamp(), 2);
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
        models.setDirectory(m.inst.tabelasDir());
        models.setTableName(QStringLiteral("Tbetq"));
        models.open();
        ScriptedMessages none;
        QVERIFY(!LabelModelRules(models).insert(LabelModelForm::fromModel(labelModel(3, 5.0, 1, 1, 4, 1))));
    }
    void init()
    {
        LabelModelRules rules(models);
        QVERIFY(rules.makeCurrent(QStringLiteral("TESTE")));
        QVERIFY(RecordLocking::clearStamp(models));
    }

    void claimOfAnotherProgramIsNamed()
    {
        claimElsewhere();
        LabelModelRules rules(models);
        QVERIFY(rules.makeCurrent(QStringLiteral("TESTE")));
        ScriptedMessages messages;
        messages.answer(MsgAnswer::Cancel);
        QVERIFY(!rules.claim());
        QCOMPARE(messages.texts(), QStringList{conflictText()});
        QCOMPARE(storedStamp(), 2);
    }

    // This program claimed the model and another one took it over while it
    // was being changed: the save is told whose it is now, and cancelled
    // leaves the model as the other program has it.
    void modelTakenOverWhileChangingIsNotOverwritten()
    {
        LabelModelRules rules(models);
        QVERIFY(rules.makeCurrent(QStringLiteral("TESTE")));
        {
            ScriptedMessages none;
            QVERIFY(rules.claim());
        }
        QCOMPARE(storedStamp(), 1);
        claimElsewhere();
        LabelModelForm form = LabelModelForm::fromModel(labelModel(3, 6.0, 1, 1, 4, 1));
        ScriptedMessages messages;
        messages.answer(MsgAnswer::Cancel);
        QCOMPARE(rules.change(form, QStringLiteral("TESTE")), LabelModelRules::ChangeResult::Cancelled);
        QCOMPARE(messages.texts(), QStringList{conflictText()});
        QCOMPARE(LabelModelRules::stored(m.inst.tabelasDir(), QStringLiteral("TESTE"))->widthCm, 5.0);
        QCOMPARE(storedStamp(), 2);
    }
};

REMETIX_TEST(ModelPeersTest)
#include "ModelPeersTest.moc"
