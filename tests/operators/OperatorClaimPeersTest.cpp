#include "OperatorFixture.h"

#include "core/RecordLocking.h"
#include "core/Session.h"
#include "operators/OperatorRules.h"
#include "testsupport/TestMain.h"

#include <QProcess>
#include <QTest>

// Two programs on one operator's record, each in a process of its own (on
// the server run each with its own connection): the one that comes second is
// told who holds the record and writes nothing over it.
class OperatorClaimPeersTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<OperatorFixture> fx;

    static QString conflictText()
    {
        return QString::fromUtf8("ERRO DE ATUALIZAÇÃO\r\nNão foi possível completar esta alteração.\r\n"
                                 "Registro já modificado pelo usuário JOAO\r\n"
                                 "Para recarregar o registro escolha \"Sim\".\r\n"
                                 "Para cancelar a operação escolha \"Cancelar\".");
    }
    // Another program claims operator 3 for operator 2 (JOAO): its stamp,
    // written through a cursor of its own.
    void claimElsewhere()
    {
        QProcess peer;
        peer.start(binaryPath(QStringLiteral("core_peer")),
                   {QStringLiteral("hold"), fx->inst.tabelasDir(), QStringLiteral("TbOpr"), QStringLiteral("cod_opr"), QStringLiteral("3")});
        QVERIFY(peer.waitForReadyRead(60000));
        QCOMPARE(peer.readLine().trimmed(), QByteArray("held"));
        peer.write("set ass_opr 2\npost\n");
        QVERIFY(peer.waitForFinished(60000));
        QCOMPARE(peer.exitCode(), 0);
        QCOMPARE(fx->stored(3, QStringLiteral("ass_opr")).toInt(), 2);
    }

private slots:
    void init()
    {
        fx = std::make_unique<OperatorFixture>();
        fx->addOperator(2, QStringLiteral("JOAO"), QStringLiteral("J"), 5);
        fx->addOperator(3, QStringLiteral("PEDRO"), QStringLiteral("P"), 5, {{QStringLiteral("dep_opr"), QStringLiteral("VENDAS")}});
    }
    void cleanup() { fx.reset(); }

    // Claimed elsewhere before this program's change starts, or taken over
    // while this program changes him: told whose he is, cancelled, and the
    // other program's stamp and the stored record stay.
    void claimOfAnotherProgramIsNamed_data()
    {
        QTest::addColumn<bool>("whileChanging");
        QTest::newRow("before the change") << false;
        QTest::newRow("while changing") << true;
    }
    void claimOfAnotherProgramIsNamed()
    {
        QFETCH(bool, whileChanging);
        Table &operators = fx->global->TbOpr;
        OperatorRules rules(*fx->global);
        operators.refresh();
        QVERIFY(operators.locate(QStringLiteral("cod_opr"), {3}));
        if (whileChanging) {
            QVERIFY(rules.claim(operators));
            QCOMPARE(fx->stored(3, QStringLiteral("ass_opr")).toInt(), 1);
        }
        claimElsewhere();
        fx->messages.answer(MsgAnswer::Cancel);
        if (whileChanging) {
            const OperatorForm form{QStringLiteral("5"), QStringLiteral("PEDRO"), QStringLiteral("P"), QStringLiteral("COMPRAS"), {}, {}};
            QCOMPARE(rules.change(form, 3, operators).kind, OperatorRules::Outcome::Cancelled);
        } else {
            operators.refresh();
            QVERIFY(operators.locate(QStringLiteral("cod_opr"), {3}));
            QVERIFY(!rules.claim(operators));
        }
        QCOMPARE(fx->messages.texts(), QStringList{conflictText()});
        QCOMPARE(fx->stored(3, QStringLiteral("ass_opr")).toInt(), 2);
        QCOMPARE(fx->stored(3, QStringLiteral("dep_opr")).toString(), QStringLiteral("VENDAS"));
    }
};

REMETIX_TEST(OperatorClaimPeersTest)
#include "OperatorClaimPeersTest.moc"
