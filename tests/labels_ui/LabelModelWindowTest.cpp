/*
 * Drives the label models window TForEtq through its buttons and setBox against a fresh
 * installation from LabelsUiFixture, and checks both what the window shows and what lands in table
 * Tbetq, which is read back through the fixture's own cursor. BtEtq1 starts an insert, BtEtq5 is
 * the "&Ok" that validates and stores, BtEtq7 leaves insert for browse, BtEtq2 changes the located
 * row, BtEtq3 deletes and BtEtq4 prints. While a ScriptedMessages lives, it records every message
 * box and supplies the queued answers, so each refusal is checked by its exact text and by the box
 * left with the focus.
 */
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

// One box to fill: the object name of a window box and the text for it, both as C strings so that
// tables of them can be written inline.
struct Typed
{
    const char *box;
    const char *text;
};

// Sets the boxes in the order listed. Order matters because choosing Cb_Tipo or a Cb_Folha preset
// shows, hides and refills other boxes, so those must come before the boxes that depend on them.
void fill(TForEtq &w, std::initializer_list<Typed> boxes)
{
    for (const Typed &t : boxes)
        w.setBox(QString::fromLatin1(t.box), QString::fromUtf8(t.text));
}

// A valid three-column model under name.
void fillValid(TForEtq &w, const QString &name)
{
    // Decimal boxes take a comma, as in 10,00. The name is set apart because it comes in as a
    // QString rather than as fixed text.
    fill(w, {{"Ed_Col", "3"}, {"Ed_Epc", "10"}, {"Ed_lge", "10,00"}, {"Ed_Mge", "2"}, {"Ed_cee", "2"}});
    w.setBox(QStringLiteral("Ed_Nome"), name);
}

// A valid model saved under name through the window, back in browse mode.
void addModel(TForEtq &w, const QString &name)
{
    // The window stays in Insert after a save, so BtEtq7 is needed before the row can be located,
    // changed or deleted.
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
    // Each row spoils one value of an otherwise valid model and names the single message expected
    // and the box that must take the focus. The "existing name" row clashes with MODELO, which the
    // test itself stores first.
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
        // The window must be shown and active for QApplication::focusWidget to report which box
        // the refusal focused.
        w.show();
        QApplication::setActiveWindow(&w);
        w.BtEtq1Click();
        // A first valid save under MODELO, which must raise no message, makes the "existing name"
        // row possible and leaves the window in Insert for the next attempt.
        fillValid(w, QStringLiteral("MODELO"));
        {
            ScriptedMessages none;
            w.BtEtq5Click();
            QCOMPARE(none.texts(), QStringList());
        }
        QCOMPARE(f.count(), 1);
        ScriptedMessages boxes;
        // Only the three figures and the name are refilled. qPrintable's pointer stays valid
        // because the temporary it points into lives until the end of this full expression, which
        // includes the fill call.
        fill(w, {{"Ed_Col", qPrintable(columns)}, {"Ed_Epc", qPrintable(rows)}, {"Ed_lge", qPrintable(width)}});
        w.setBox(QStringLiteral("Ed_Nome"), name);
        w.BtEtq5Click();
        QCOMPARE(boxes.texts(), QStringList{message});
        QCOMPARE(f.count(), 1);
        QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focus);
        // A refusal stores nothing, since the count stays at 1, and keeps the window in Insert so
        // the box can be corrected.
        QCOMPARE(w.mode(), RegisterWindow::Mode::Insert);
    }

    void insertStoresTheBoxesAndStaysForTheNext()
    {
        LabelsUiFixture f;
        QVERIFY(f.start());
        TForEtq w;
        w.BtEtq1Click();
        // Cb_Cpp is given its shown text "20 CPP" but only 20 is stored. Ed_Mge is never filled
        // and is stored as 0.
        fill(w, {{"Ed_Nome", "ETIQUETA 2 COLUNAS"}, {"Ed_Col", "2"}, {"Ed_Epc", "12"}, {"Ed_lge", "8,5"},
                 {"Cb_Cpp", "20 CPP"}, {"Cb_ImpCont", "N"}});
        w.BtEtq5Click();
        const QString name = QStringLiteral("ETIQUETA 2 COLUNAS");
        QCOMPARE(f.stored(name, QStringLiteral("qcl_etq")).toInt(), 2);
        QCOMPARE(f.stored(name, QStringLiteral("lge_etq")).toDouble(), 8.5);
        QCOMPARE(f.stored(name, QStringLiteral("mge_etq")).toInt(), 0); // empty numbers are 0
        QCOMPARE(f.stored(name, QStringLiteral("cpp_etq")).toString(), QStringLiteral("20"));
        QCOMPARE(f.stored(name, QStringLiteral("flg_etq")).toString(), QStringLiteral("N"));
        // ass_opr is the stamp that deleteAnywayOverAnotherOperatorsStamp sets to 2 from another
        // cursor; a finished save leaves it at 0.
        QCOMPARE(f.stored(name, QStringLiteral("ass_opr")).toInt(), 0);
        QCOMPARE(w.mode(), RegisterWindow::Mode::Insert);
        // The name box is cleared while the mode stays Insert, ready for another model.
        QCOMPARE(w.box(QStringLiteral("Ed_Nome")), QString());
    }

    // A sheet model: the kind shows its boxes, a preset fills them, and
    // what is saved is what they show; typing over a preset's figure leaves
    // the preset behind.
    void sheetModelFromAPreset()
    {
        LabelsUiFixture f;
        QVERIFY(f.start());
        TForEtq w;
        w.show();
        w.BtEtq1Click();
        // Boxes are found by object name. isHidden reports a box hidden on purpose, which is what
        // choosing the kind toggles.
        const auto hidden = [&w](const char *name) { return w.findChild<QWidget *>(QString::fromLatin1(name))->isHidden(); };
        QVERIFY(!hidden("Ed_lge") && !hidden("Cb_Cpp") && hidden("Ed_PasH") && hidden("Cb_Folha") && hidden("Cb_Barras"));
        fill(w, {{"Ed_Nome", "A4 TRES"}, {"Cb_Tipo", "Folha"}});
        // Choosing Folha swaps the sets: Ed_lge, Cb_Cpp and Ed_Qli hide and the sheet boxes show,
        // while columns, rows and Cb_ImpCont serve both kinds.
        QVERIFY(hidden("Ed_lge") && hidden("Cb_Cpp") && hidden("Ed_Qli") && !hidden("Ed_PasH") && !hidden("Cb_Folha"));
        QVERIFY(!hidden("Ed_Col") && !hidden("Ed_Epc") && !hidden("Cb_ImpCont"));
        // The A4256 preset fills every box listed next; only Cb_Barras and Ed_FonMax are set by
        // hand.
        fill(w, {{"Cb_Folha", "A4256"}, {"Cb_Barras", "S"}, {"Ed_FonMax", "12"}});
        const QList<QPair<const char *, const char *>> shown{{"Cb_Pagina", "A4"}, {"Ed_LarPag", "210,00"}, {"Ed_AltPag", "297,00"},
                                                              {"Ed_Col", "3"}, {"Ed_Epc", "11"}, {"Ed_LarEtq", "63,50"},
                                                              {"Ed_AltEtq", "25,40"}, {"Ed_MgSup", "8,80"}, {"Ed_MgEsq", "7,20"},
                                                              {"Ed_PasH", "66,10"}, {"Ed_PasV", "25,40"}, {"Ed_FonMin", "6,00"}};
        for (const auto &[box, text] : shown)
            QCOMPARE(w.box(QString::fromLatin1(box)), QString::fromUtf8(text));
        // A named page such as A4 fixes its size, so the size boxes are disabled;
        // pageChoiceSetsItsSize shows another size enabling them.
        QVERIFY(!w.findChild<QWidget *>(QStringLiteral("Ed_LarPag"))->isEnabled());
        {
            ScriptedMessages none;
            w.BtEtq5Click();
            QCOMPARE(none.texts(), QStringList());
        }
        const QString name = QStringLiteral("A4 TRES");
        // Expected values mix strings and numbers. Each is compared through toString, so 3 matches
        // a stored integer 3 and 63.5 a stored double whatever the variant's type.
        const QList<QPair<const char *, QVariant>> stored{{"tip_etq", "F"}, {"pag_etq", "A4"}, {"pre_etq", "A4256"},
                                                           {"qcl_etq", 3}, {"epc_etq", 11}, {"lar_etq", 63.5},
                                                           {"phz_etq", 66.1}, {"mla_etq", 7.2}, {"fmx_etq", 12.0},
                                                           {"fmn_etq", 6.0}, {"cba_etq", "S"}};
        for (const auto &[field, value] : stored)
            QCOMPARE(f.stored(name, QString::fromLatin1(field)).toString(), value.toString());
        w.BtEtq7Click();

        // The saved row is located by nom_etq so that currentModel reflects it and BtEtq2 opens it
        // for change.
        QVERIFY(w.grid()->table()->locate(QStringLiteral("nom_etq"), {name}));
        QVERIFY(w.currentModel().isSheet());
        w.BtEtq2Click();
        QCOMPARE(w.box(QStringLiteral("Cb_Tipo")), QStringLiteral("Folha"));
        // The preset box shows more than the code, so only its first five characters are compared.
        QCOMPARE(w.box(QStringLiteral("Cb_Folha")).left(5), QStringLiteral("A4256"));
        QCOMPARE(w.box(QStringLiteral("Cb_Barras")), QStringLiteral("S"));
        auto *pitch = w.findChild<QLineEdit *>(QStringLiteral("Ed_PasH"));
        pitch->clear();
        // Typed as keystrokes, the new pitch clears Cb_Folha. Then 66.2 is stored and pre_etq is
        // left empty.
        QTest::keyClicks(pitch, QStringLiteral("66.2"));
        QCOMPARE(w.box(QStringLiteral("Cb_Folha")), QString());
        w.BtEtq5Click();
        // A change, unlike an insert, returns to Browse once it is stored.
        QCOMPARE(w.mode(), RegisterWindow::Mode::Browse);
        QCOMPARE(f.stored(name, QStringLiteral("phz_etq")).toDouble(), 66.2);
        QCOMPARE(f.stored(name, QStringLiteral("pre_etq")).toString(), QString());
    }

    // Each row starts from the valid A4256 sheet and breaks one figure. With 4 columns, the
    // preset's 7,20 left margin, 66,10 pitch and 63,50 width make the last label end at 7,20 + 3 ×
    // 66,10 + 63,50 = 269,00 mm, past the 210,00 mm page. A pitch of 25 is below the 25,40 height,
    // and 40 lies outside 4 to 36 points.
    void sheetRefusalsFocusTheirBox_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("past the right edge") << "Ed_Col" << "4" << QString::fromUtf8("As etiquetas passam da largura da página (269,00 mm de 210,00 mm)!") << "Ed_Col";
        QTest::newRow("labels overlap") << "Ed_PasV" << "25" << QString::fromUtf8("O passo vertical não pode ser menor que a altura da etiqueta!") << "Ed_PasV";
        QTest::newRow("font min over max") << "Ed_FonMin" << "12" << QString::fromUtf8("A fonte mínima não pode ser maior que a máxima!") << "Ed_FonMin";
        QTest::newRow("font too big") << "Ed_FonMax" << "40" << QString::fromUtf8("A fonte máxima deve estar entre 4 e 36 pontos!") << "Ed_FonMax";
        QTest::newRow("no label height") << "Ed_AltEtq" << "" << QString::fromUtf8("A altura da etiqueta deve ser maior que zero!") << "Ed_AltEtq";
        QTest::newRow("another page without its size") << "Cb_Pagina" << "Outro tamanho" << QString::fromUtf8("A largura da página deve ser maior que zero!") << "Ed_LarPag";
    }
    void sheetRefusalsFocusTheirBox()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QString, message);
        LabelsUiFixture f;
        QVERIFY(f.start());
        TForEtq w;
        w.show();
        QApplication::setActiveWindow(&w);
        w.BtEtq1Click();
        fill(w, {{"Ed_Nome", "FOLHA"}, {"Cb_Tipo", "Folha"}, {"Cb_Folha", "A4256"}});
        w.setBox(box, text);
        // The width box is emptied so that the other-size row reaches the zero-width refusal,
        // which focuses Ed_LarPag rather than Cb_Pagina.
        if (box == QLatin1String("Cb_Pagina"))
            w.setBox(QStringLiteral("Ed_LarPag"), QString());
        ScriptedMessages boxes;
        w.BtEtq5Click();
        QCOMPARE(boxes.texts(), QStringList{message});
        QCOMPARE(f.count(), 0);
        // QTEST compares against the row's focus column directly, so focus needs no QFETCH.
        QTEST(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), "focus");
    }

    // The page's size follows its choice; another size is typed.
    void pageChoiceSetsItsSize()
    {
        LabelsUiFixture f;
        QVERIFY(f.start());
        TForEtq w;
        w.BtEtq1Click();
        fill(w, {{"Cb_Tipo", "Folha"}, {"Cb_Pagina", "Carta"}});
        QCOMPARE(w.box(QStringLiteral("Ed_LarPag")), QStringLiteral("215,90"));
        QCOMPARE(w.box(QStringLiteral("Ed_AltPag")), QStringLiteral("279,40"));
        QVERIFY(!w.findChild<QWidget *>(QStringLiteral("Ed_AltPag"))->isEnabled());
        // CUSTOM enables the size boxes. The card fits: 5 + 90 = 95 mm across and 5 + 3 × 35 + 30
        // = 140 mm down, inside the 100 by 150 page, so it saves without a message.
        fill(w, {{"Cb_Pagina", "CUSTOM"}, {"Ed_LarPag", "100"}, {"Ed_AltPag", "150"}, {"Ed_Nome", "CARTAO"}, {"Ed_Col", "1"},
                 {"Ed_Epc", "4"}, {"Ed_LarEtq", "90"}, {"Ed_AltEtq", "30"}, {"Ed_MgSup", "5"}, {"Ed_MgEsq", "5"}, {"Ed_PasV", "35"}});
        QVERIFY(w.findChild<QWidget *>(QStringLiteral("Ed_AltPag"))->isEnabled());
        ScriptedMessages none;
        w.BtEtq5Click();
        QCOMPARE(none.texts(), QStringList());
        QCOMPARE(f.stored(QStringLiteral("CARTAO"), QStringLiteral("pag_etq")).toString(), QStringLiteral("CUSTOM"));
        QCOMPARE(f.stored(QStringLiteral("CARTAO"), QStringLiteral("apg_etq")).toDouble(), 150.0);
    }

    void renameRefusesAnotherModelsName()
    {
        LabelsUiFixture f;
        QVERIFY(f.start());
        TForEtq w;
        w.BtEtq1Click();
        // Both models are saved in one insert session, since the window stays in Insert after each
        // save.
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
            // In a change, another model's name is refused with a message of its own, and the mode
            // stays Change.
            w.setBox(QStringLiteral("Ed_Nome"), QStringLiteral("AAA"));
            w.BtEtq5Click();
            QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("Nome de etiqueta já cadastrado!")});
            QCOMPARE(w.mode(), RegisterWindow::Mode::Change);
        }
        // Its own name, and then a new one, are taken.
        w.setBox(QStringLiteral("Ed_Nome"), QStringLiteral("BBB"));
        // Keeping its own name is no clash: the change stores 4 columns and clears the stamp.
        w.setBox(QStringLiteral("Ed_Col"), QStringLiteral("4"));
        w.BtEtq5Click();
        QCOMPARE(w.mode(), RegisterWindow::Mode::Browse);
        QCOMPARE(f.stored(QStringLiteral("BBB"), QStringLiteral("qcl_etq")).toInt(), 4);
        QCOMPARE(f.stored(QStringLiteral("BBB"), QStringLiteral("ass_opr")).toInt(), 0);
        w.BtEtq2Click();
        w.setBox(QStringLiteral("Ed_Nome"), QStringLiteral("CCC"));
        w.BtEtq5Click();
        // Renaming to a free name rewrites the same row, so the count stays 2 and CCC carries the
        // 4 columns.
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
        // The refused change leaves the stored row with the 3 columns from fillValid.
        QCOMPARE(f.stored(QStringLiteral("AAA"), QStringLiteral("qcl_etq")).toInt(), 3);
    }

    void printNeedsACompanyAndModels()
    {
        {
            LabelsUiFixture f;
            // Without a working company, set by start(false), the print button starts disabled.
            QVERIFY(f.start(false));
            TForEtq w;
            QVERIFY(!w.button(QStringLiteral("BtEtq4"))->isEnabled());
        }
        LabelsUiFixture f;
        QVERIFY(f.start(true));
        TForEtq w;
        QVERIFY(w.button(QStringLiteral("BtEtq4"))->isEnabled());
        QString printed;
        // The selection window that the handler returns. It is declared before the handler, which
        // captures it by reference, and destroyed below to end the print.
        auto selection = std::make_unique<QWidget>();
        // The handler is static and stands for every TForEtq until it is cleared at the end; it
        // records the model the print started from.
        TForEtq::setPrintHandler([&](TForEtq *from) {
            printed = from->currentModel().name;
            return selection.get();
        });
        {
            ScriptedMessages boxes;
            w.BtEtq4Click();
            // With no model stored, the window says so and the handler is never reached.
            QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("Não há modelos de etiquetas cadastradas!")});
            QCOMPARE(printed, QString());
        }
        addModel(w, QStringLiteral("AAA"));
        // "Im&primir" stays pressed while the selection window stands, a
        // second click included, and comes up when it goes.
        QPushButton *print = w.button(QStringLiteral("BtEtq4"));
        print->click();
        QCOMPARE(printed, QStringLiteral("AAA"));
        // The button stays down while the returned widget exists, even through a second click;
        // destroying the widget releases it.
        QVERIFY(print->isDown());
        print->click();
        QVERIFY(print->isDown());
        selection.reset();
        QVERIFY(!print->isDown());
        // Cleared so that no later test inherits a handler pointing at this test's locals.
        TForEtq::setPrintHandler({});
    }

    void deleteAsksFirst()
    {
        LabelsUiFixture f;
        QVERIFY(f.start());
        TForEtq w;
        addModel(w, QStringLiteral("AAA"));
        ScriptedMessages boxes;
        // Answers are queued. No keeps the row; Yes on the second delete removes it, and both
        // deletes ask the same question.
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
            // Stamps the only row with operator 2. The block closes this cursor before the window
            // tries to delete.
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
        // No to "delete anyway" leads to the reload question. Yes reloads and asks "delete anyway"
        // again, No brings back reload, and Cancel ends it, leaving the row with stamp 2.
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
        // This time Yes to "delete anyway" leads to the ordinary confirmation, Yes removes the
        // row, and the trailing Cancel is never asked for.
        w.BtEtq3Click();
        QCOMPARE(boxes.texts(), (QStringList{anyway, reload, anyway, confirm}));
        QCOMPARE(f.count(), 0);
        QCOMPARE(w.mode(), RegisterWindow::Mode::Browse);
    }
};

REMETIX_TEST(LabelModelWindowTest)

#include "LabelModelWindowTest.moc"
