#include "LabelsUiFixture.h"

#include "labels_ui/Unietq.h"
#include "ui/RegisterGrid.h"
#include "testsupport/TestMain.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

struct Typed
{
    const char *box;
    const char *text;
};

void fill(TForEtq &w, std::initializer_list<Typed> boxes)
{
    for (const Typed &t : boxes)
        w.setBox(QString::fromLatin1(t.box), QString::fromUtf8(t.text));
}

// A valid three-column model under name.
void fillValid(TForEtq &w, const QString &name)
{
    fill(w, {{"Ed_Col", "3"}, {"Ed_Epc", "10"}, {"Ed_lge", "10,00"}, {"Ed_Mge", "2"}, {"Ed_cee", "2"}});
    w.setBox(QStringLiteral("Ed_Nome"), name);
}

// A valid model saved under name through the window, back in browse mode.
void addModel(TForEtq &w, const QString &name)
{
    w.BtEtq1Click();
    fillValid(w, name);
    w.BtEtq5Click();
    w.BtEtq7Click();
}

} // namespace

// The label models window: what "&Ok" refuses and stores, renaming, and the
// way to the print.
class LabelModelWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void insertRefusesWhatCannotBePrinted_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("blank name") << "   " << "3" << "10" << "10,00" << QString::fromUtf8("Nome da etiqueta é obrigatória!") << "Ed_Nome";
        QTest::newRow("no columns") << "A" << "" << "10" << "10,00" << QString::fromUtf8("O número de colunas deve ser maior que zero!") << "Ed_Col";
        QTest::newRow("no rows") << "A" << "3" << "0" << "10,00"
                                 << QString::fromUtf8("O número de etiquetas por coluna deve ser maior que zero!") << "Ed_Epc";
        QTest::newRow("no width") << "A" << "3" << "10" << "" << QString::fromUtf8("A largura da etiqueta deve ser maior que zero!") << "Ed_lge";
        QTest::newRow("existing name") << "MODELO" << "3" << "10" << "10,00"
                                       << QString::fromUtf8("Já existe etiqueta com este nome. Impossível cadastrar novamente!") << "Ed_Nome";
    }
    void insertRefusesWhatCannotBePrinted()
    {
        QFETCH(QString, name);
        QFETCH(QString, columns);
        QFETCH(QString, rows);
        QFETCH(QString, width);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        LabelsUiFixture f;
        QVERIFY(f.start());
        TForEtq w;
        QVERIFY(w.ready());
        w.show();
        QApplication::setActiveWindow(&w);
        w.BtEtq1Click();
        fillValid(w, QStringLiteral("MODELO"));
        {
            ScriptedMessages none;
            w.BtEtq5Click();
            QCOMPARE(none.texts(), QStringList());
        }
        QCOMPARE(f.count(), 1);
        ScriptedMessages boxes;
        fill(w, {{"Ed_Col", qPrintable(columns)}, {"Ed_Epc", qPrintable(rows)}, {"Ed_lge", qPrintable(width)}});
        w.setBox(QStringLiteral("Ed_Nome"), name);
        w.BtEtq5Click();
        QCOMPARE(boxes.texts(), QStringList{message});
        QCOMPARE(f.count(), 1);
        QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focus);
        QCOMPARE(w.mode(), RegisterWindow::Mode::Insert);
    }

    void insertStoresTheBoxesAndStaysForTheNext()
    {
        LabelsUiFixture f;
        QVERIFY(f.start());
        TForEtq w;
        w.BtEtq1Click();
        fill(w, {{"Ed_Nome", "ETIQUETA 2 COLUNAS"}, {"Ed_Col", "2"}, {"Ed_Epc", "12"}, {"Ed_lge", "8,5"},
                 {"Cb_Cpp", "20 CPP"}, {"Cb_ImpCont", "N"}});
        w.BtEtq5Click();
        const QString name = QStringLiteral("ETIQUETA 2 COLUNAS");
        QCOMPARE(f.stored(name, QStringLiteral("qcl_etq")).toInt(), 2);
        QCOMPARE(f.stored(name, QStringLiteral("lge_etq")).toDouble(), 8.5);
        QCOMPARE(f.stored(name, QStringLiteral("mge_etq")).toInt(), 0); // empty numbers are 0
        QCOMPARE(f.stored(name, QStringLiteral("cpp_etq")).toString(), QStringLiteral("20"));
        QCOMPARE(f.stored(name, QStringLiteral("flg_etq")).toString(), QStringLiteral("N"));
        QCOMPARE(f.stored(name, QStringLiteral("ass_opr")).toInt(), 0);
        QCOMPARE(w.mode(), RegisterWindow::Mode::Insert);
        QCOMPARE(w.box(QStringLiteral("Ed_Nome")), QString());
    }

    void renameRefusesAnotherModelsName()
    {
        LabelsUiFixture f;
        QVERIFY(f.start());
        TForEtq w;
        w.BtEtq1Click();
        fillValid(w, QStringLiteral("AAA"));
        w.BtEtq5Click();
        fillValid(w, QStringLiteral("BBB"));
        w.BtEtq5Click();
        w.BtEtq7Click();
        QCOMPARE(f.count(), 2);
        QVERIFY(w.grid()->table()->locate(QStringLiteral("nom_etq"), {QStringLiteral("BBB")}));
        w.BtEtq2Click();
        QCOMPARE(w.mode(), RegisterWindow::Mode::Change);
        {
            ScriptedMessages boxes;
            w.setBox(QStringLiteral("Ed_Nome"), QStringLiteral("AAA"));
            w.BtEtq5Click();
            QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("Nome de etiqueta já cadastrado!")});
            QCOMPARE(w.mode(), RegisterWindow::Mode::Change);
        }
        // Its own name, and then a new one, are taken.
        w.setBox(QStringLiteral("Ed_Nome"), QStringLiteral("BBB"));
        w.setBox(QStringLiteral("Ed_Col"), QStringLiteral("4"));
        w.BtEtq5Click();
        QCOMPARE(w.mode(), RegisterWindow::Mode::Browse);
        QCOMPARE(f.stored(QStringLiteral("BBB"), QStringLiteral("qcl_etq")).toInt(), 4);
        QCOMPARE(f.stored(QStringLiteral("BBB"), QStringLiteral("ass_opr")).toInt(), 0);
        w.BtEtq2Click();
        w.setBox(QStringLiteral("Ed_Nome"), QStringLiteral("CCC"));
        w.BtEtq5Click();
        QCOMPARE(f.count(), 2);
        QCOMPARE(f.stored(QStringLiteral("CCC"), QStringLiteral("qcl_etq")).toInt(), 4);
    }

    void aChangeCannotStoreZeroColumns()
    {
        LabelsUiFixture f;
        QVERIFY(f.start());
        TForEtq w;
        addModel(w, QStringLiteral("AAA"));
        w.BtEtq2Click();
        ScriptedMessages boxes;
        w.setBox(QStringLiteral("Ed_Col"), QStringLiteral("0"));
        w.BtEtq5Click();
        QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("O número de colunas deve ser maior que zero!")});
        QCOMPARE(f.stored(QStringLiteral("AAA"), QStringLiteral("qcl_etq")).toInt(), 3);
    }

    void printNeedsACompanyAndModels()
    {
        {
            LabelsUiFixture f;
            QVERIFY(f.start(false));
            TForEtq w;
            QVERIFY(!w.button(QStringLiteral("BtEtq4"))->isEnabled());
        }
        LabelsUiFixture f;
        QVERIFY(f.start(true));
        TForEtq w;
        QVERIFY(w.button(QStringLiteral("BtEtq4"))->isEnabled());
        QString printed;
        auto selection = std::make_unique<QWidget>();
        TForEtq::setPrintHandler([&](TForEtq *from) {
            printed = from->currentModel().name;
            return selection.get();
        });
        {
            ScriptedMessages boxes;
            w.BtEtq4Click();
            QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("Não há modelos de etiquetas cadastradas!")});
            QCOMPARE(printed, QString());
        }
        addModel(w, QStringLiteral("AAA"));
        // "Im&primir" stays pressed while the selection window stands, a
        // second click included, and comes up when it goes.
        QPushButton *print = w.button(QStringLiteral("BtEtq4"));
        print->click();
        QCOMPARE(printed, QStringLiteral("AAA"));
        QVERIFY(print->isDown());
        print->click();
        QVERIFY(print->isDown());
        selection.reset();
        QVERIFY(!print->isDown());
        TForEtq::setPrintHandler({});
    }

    void deleteAsksFirst()
    {
        LabelsUiFixture f;
        QVERIFY(f.start());
        TForEtq w;
        addModel(w, QStringLiteral("AAA"));
        ScriptedMessages boxes;
        boxes.answer(MsgAnswer::No);
        w.BtEtq3Click();
        QCOMPARE(f.count(), 1);
        boxes.answer(MsgAnswer::Yes);
        w.BtEtq3Click();
        QCOMPARE(boxes.texts(), QStringList(2, QStringLiteral("Deseja realmente excluir o registro?")));
        QCOMPARE(f.count(), 0);
        QCOMPARE(w.mode(), RegisterWindow::Mode::Browse);
    }

    // Another operator's stamp on the model: "delete anyway" and the
    // confirmation delete it; a reload answer asks again from the start.
    void deleteAnywayOverAnotherOperatorsStamp()
    {
        LabelsUiFixture f;
        QVERIFY(f.start());
        TForEtq w;
        addModel(w, QStringLiteral("AAA"));
        {
            Table other; // the other operator's window, through a cursor of its own
            other.setDirectory(f.inst.tabelasDir());
            other.setTableName(QStringLiteral("Tbetq"));
            other.open();
            other.edit();
            other.setValue(QStringLiteral("ass_opr"), 2);
            other.post();
        }
        const QString anyway = QString::fromUtf8("ERRO DE EXCLUSÃO\r\nRegistro está sendo modificado por outro usuário.\r\n"
                                                 "Deseja exclui-lo mesmo assim?");
        const QString reload = QString::fromUtf8("ERRO DE EXCLUSÃO\r\nRegistro está sendo modificado por outro usuário.\r\n"
                                                 "Para recarregar o registro escolha \"Sim\".\r\n"
                                                 "Para cancelar a operação escolha \"Cancelar\".");
        const QString confirm = QStringLiteral("Deseja realmente excluir o registro?");
        ScriptedMessages boxes;
        for (MsgAnswer a : {MsgAnswer::No, MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::Cancel})
            boxes.answer(a);
        w.BtEtq3Click();
        QCOMPARE(boxes.texts(), (QStringList{anyway, reload, anyway, reload}));
        QCOMPARE(f.count(), 1);
        QCOMPARE(f.stored(QStringLiteral("AAA"), QStringLiteral("ass_opr")).toInt(), 2);

        boxes.clear();
        // (a last Cancel ends the delete should another question come)
        for (MsgAnswer a : {MsgAnswer::No, MsgAnswer::Yes, MsgAnswer::Yes, MsgAnswer::Yes, MsgAnswer::Cancel})
            boxes.answer(a);
        w.BtEtq3Click();
        QCOMPARE(boxes.texts(), (QStringList{anyway, reload, anyway, confirm}));
        QCOMPARE(f.count(), 0);
        QCOMPARE(w.mode(), RegisterWindow::Mode::Browse);
    }
};

REMETIX_TEST(LabelModelWindowTest)

#include "LabelModelWindowTest.moc"
