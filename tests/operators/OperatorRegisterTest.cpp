// The operator register: who may do what, the checks of the boxes and the
// save, and the delete with its refusals.
#include "OperatorFixture.h"

#include "access/UniOpr.h"
#include "core/OperatorService.h"
#include "core/Session.h"
#include "storage/Table.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <memory>

// Each test gets a new fixture; cleanup destroys the window before the fixture it was opened on.
class OperatorRegisterTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<OperatorFixture> fx;
    std::unique_ptr<TForOpr> window;

    // Shows a new register and waits until it is active so key clicks reach it; if it never
    // becomes active the test only warns.
    TForOpr &open()
    {
        window = std::make_unique<TForOpr>();
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        QApplication::setActiveWindow(window.get());
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("register not active");
        return *window;
    }
    // The register's buttons act on the global TbOpr's current record, so select moves that
    // cursor; a failed QVERIFY returns only from this helper.
    void select(int code) { QVERIFY(fx->global->TbOpr.locate(QStringLiteral("cod_opr"), {code})); }
    // Setting the text directly sends no key events, so the checks that run when a box is left
    // with Enter do not run here.
    void fill(const QString &level, const QString &name, const QString &password)
    {
        window->box(QStringLiteral("Ed_Nivel"))->setText(level);
        window->box(QStringLiteral("Ed_Nome"))->setText(name);
        window->box(QStringLiteral("Ed_Senha"))->setText(password);
    }

private slots:
    void init() { fx = std::make_unique<OperatorFixture>(); }
    void cleanup()
    {
        window.reset();
        fx.reset();
    }

    // A level-3 JOAO may change himself only: not the level-0 JOAO who
    // shares his name, nor insert or delete anyone.
    void levelRulesOfTheButtons()
    {
        // Two operators share the name JOAO: code 2 at level 0 and code 3 at level 3; the session
        // is then logged in as code 3.
        fx->addOperator(2, QStringLiteral("JOAO"), QStringLiteral("A"), 0);
        fx->addOperator(3, QStringLiteral("JOAO"), QStringLiteral("B"), 3);
        fx->addLevel(3, QStringLiteral("CAD_CLI"), QStringLiteral("SSSS"));
        fx->logInAs(3);
        TForOpr &w = open();
        // Insert and delete are disabled, and clicking them anyway is still refused with a
        // message.
        QVERIFY(!w.button(QStringLiteral("BtOpr1"))->isEnabled());
        QVERIFY(!w.button(QStringLiteral("BtOpr3"))->isEnabled());
        w.BtOpr1Click();
        QCOMPARE(fx->messages.lastText(), QStringLiteral("Acesso não permitido!"));
        w.BtOpr3Click();
        QCOMPARE(fx->messages.lastText(), QStringLiteral("Acesso não autorizado!"));
        select(2);
        w.BtOpr2Click();
        QCOMPARE(fx->messages.lastText(), QStringLiteral("Acesso não autorizado!"));
        QCOMPARE(w.mode(), RegisterWindow::Mode::Browse);
        // The refused change leaves operator 2's ass_opr at 0.
        QCOMPARE(fx->stored(2, QStringLiteral("ass_opr")).toInt(), 0);

        fx->messages.clear();
        select(3);
        w.BtOpr2Click();
        // Changing his own record is allowed: the level is read-only and the password box starts
        // empty, so it must be typed again.
        QCOMPARE(w.mode(), RegisterWindow::Mode::Change);
        QVERIFY(w.box(QStringLiteral("Ed_Nivel"))->isReadOnly());
        QVERIFY(w.box(QStringLiteral("Ed_Senha"))->text().isEmpty());
        QVERIFY(fx->messages.texts().isEmpty());
    }

    void insertRefusals_data()
    {
        // Each row gives a bad entry, the message expected and the box that must get the focus.
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("focus");
        // MASTER exists with another password: the name alone decides.
        QTest::newRow("name taken") << "0" << "MASTER" << "OUTRA" << "Operador já cadastrado!" << "Ed_Nome";
        // No level 7 was added to the installation.
        QTest::newRow("no level 7") << "7" << "ANA" << "X" << "Nível não cadastrado!" << "Ed_Nivel";
        QTest::newRow("no password") << "0" << "ANA" << "" << "Dados incompletos!" << "Ed_Senha";
        QTest::newRow("no name") << "0" << "" << "X" << "Dados incompletos!" << "Ed_Nome";
        // An empty level gives a different message from an empty name or password.
        QTest::newRow("no level") << "" << "ANA" << "X" << "Campo Obrigatório!" << "Ed_Nivel";
    }
    void insertRefusals()
    {
        QFETCH(QString, level);
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, text);
        QFETCH(QString, focus);
        TForOpr &w = open();
        w.BtOpr1Click();
        fill(level, name, password);
        // BtOpr6 is the save.
        w.BtOpr6Click();
        QCOMPARE(fx->messages.lastText(), text);
        // The register stays in Insert with the focus on the offending box, and code 2, the code a
        // new operator would take after MASTER, is not written.
        QCOMPARE(w.mode(), RegisterWindow::Mode::Insert);
        QCOMPARE(w.focusWidget(), w.box(focus));
        QCOMPARE(fx->count(QStringLiteral("TbOpr"), QStringLiteral("cod_opr"), 2), 0);
    }

    // Enter walks every box in the order of the page, the level's check
    // included, and only Enter on the last box saves: nothing typed after
    // the level goes anywhere but the department.
    void enterVisitsEveryBoxAndTheLastOneSaves()
    {
        // Level 4 must exist for the level box's check to pass.
        fx->addLevel(4, QStringLiteral("CAD_CLI"), QStringLiteral("SSSS"));
        TForOpr &w = open();
        w.BtOpr1Click();
        const QStringList order{QStringLiteral("Ed_Nome"),         QStringLiteral("Ed_Senha"),
                                QStringLiteral("Ed_Nivel"),        QStringLiteral("Ed_Departamento"),
                                QStringLiteral("Ed_Telefone"),     QStringLiteral("Ed_Nascimento")};
        // "Expedição" has non-ASCII letters and is sent through the branch below; "01021990" is
        // read as day 01, month 02, year 1990.
        const QStringList typed{QStringLiteral("Ana"),       QStringLiteral("x"),    QStringLiteral("4"),
                                QStringLiteral("Expedição"), QStringLiteral("3222"), QStringLiteral("01021990")};
        for (int i = 0; i < order.size(); ++i) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            QCOMPARE(focus->objectName(), order[i]);
            for (const QChar c : typed[i]) {
                // keyClicks takes Latin-1 letters only.
                if (c.unicode() < 128)
                    QTest::keyClick(focus, char(c.unicode()));
                else
                    QTest::sendKeyEvent(QTest::Click, focus, Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
            // On every box but the last, Enter must not save yet.
            if (i + 1 < order.size())
                QCOMPARE(fx->count(QStringLiteral("TbOpr"), QStringLiteral("cod_opr"), 2), 0);
            QTest::keyClick(focus, Qt::Key_Return);
        }
        QVERIFY2(fx->messages.texts().isEmpty(), qPrintable(fx->messages.texts().join(QLatin1Char('|'))));
        // The name is stored in capitals: "Ana" becomes "ANA".
        QCOMPARE(fx->stored(2, QStringLiteral("nom_opr")).toString().trimmed(), QStringLiteral("ANA"));
        QCOMPARE(fx->stored(2, QStringLiteral("niv_opr")).toInt(), 4);
        QCOMPARE(fx->stored(2, QStringLiteral("dep_opr")).toString().trimmed(), QStringLiteral("EXPEDIÇÃO"));
        QCOMPARE(fx->stored(2, QStringLiteral("fon_opr")).toString().trimmed(), QStringLiteral("3222"));
        QCOMPARE(fx->stored(2, QStringLiteral("nas_opr")).toDate(), QDate(1990, 2, 1));
        // Ready for the next operator.
        QCOMPARE(w.mode(), RegisterWindow::Mode::Insert);
        QCOMPARE(w.focusWidget(), w.box(QStringLiteral("Ed_Nome")));

        // A level that does not exist keeps the cursor on the level box.
        QTest::keyClicks(w.box(QStringLiteral("Ed_Nome")), QStringLiteral("BIA"));
        QTest::keyClick(w.box(QStringLiteral("Ed_Nome")), Qt::Key_Return);
        QTest::keyClicks(w.box(QStringLiteral("Ed_Senha")), QStringLiteral("y"));
        QTest::keyClick(w.box(QStringLiteral("Ed_Senha")), Qt::Key_Return);
        QTest::keyClicks(w.box(QStringLiteral("Ed_Nivel")), QStringLiteral("7"));
        QTest::keyClick(w.box(QStringLiteral("Ed_Nivel")), Qt::Key_Return);
        QCOMPARE(fx->messages.lastText(), QStringLiteral("Nível não cadastrado!"));
        QCOMPARE(w.focusWidget(), w.box(QStringLiteral("Ed_Nivel")));
    }

    // The password box left with Enter already tells a taken name.
    void passwordBoxTellsATakenName()
    {
        TForOpr &w = open();
        w.BtOpr1Click();
        // The level is left empty, so only the name check can produce a message.
        fill(QString(), QStringLiteral("MASTER"), QStringLiteral("OUTRA"));
        w.box(QStringLiteral("Ed_Senha"))->setFocus();
        QTest::keyClick(w.box(QStringLiteral("Ed_Senha")), Qt::Key_Return);
        QCOMPARE(fx->messages.lastText(), QStringLiteral("Operador já cadastrado!"));
        // The focus goes back to the name box.
        QCOMPARE(w.focusWidget(), w.box(QStringLiteral("Ed_Nome")));
    }

    // A name taken on another computer after the boxes were checked is
    // refused by the save itself.
    void nameTakenMeanwhileIsRefusedBySave()
    {
        TForOpr &w = open();
        w.BtOpr1Click();
        fill(QStringLiteral("0"), QStringLiteral("BIA"), QStringLiteral("X"));
        // The other operator is written straight to the table, after the boxes were filled.
        fx->addOperator(5, QStringLiteral("BIA"), QStringLiteral("Y"), 0);
        w.BtOpr6Click();
        QCOMPARE(fx->messages.lastText(), QStringLiteral("Operador já cadastrado!"));
        // Only the operator added directly exists under that name.
        QCOMPARE(fx->count(QStringLiteral("TbOpr"), QStringLiteral("nom_opr"), QStringLiteral("BIA")), 1);
    }

    // The new operator takes the next code and the template operator's
    // printer port, control fields and appearance.
    void insertCopiesTheTemplateOperator()
    {
        // Fields the new operator should copy from the template operator.
        const QVariantMap look{{QStringLiteral("lpt_opr"), QStringLiteral("LPT2")},
                               {QStringLiteral("c10_opr"), QStringLiteral("#15")},
                               {QStringLiteral("tpf_opr"), QStringLiteral("PAPEL")},
                               {QStringLiteral("frs_opr"), QStringLiteral("S")},
                               {QStringLiteral("bot_opr"), QStringLiteral("E")}};
        // AAA comes before MASTER by name.
        fx->addOperator(2, QStringLiteral("AAA"), QStringLiteral("A"), 0, look); // first by name
        fx->addLevel(4, QStringLiteral("CAD_CLI"), QStringLiteral("NNNS"));
        TForOpr &w = open();
        w.BtOpr1Click();
        // The name and password are typed in lower case and stored in capitals: RITA, and the
        // stored form of SOL.
        fill(QStringLiteral("4"), QStringLiteral("rita"), QStringLiteral("sol"));
        // Read as day 02, month 03, so 2 March 1990.
        w.box(QStringLiteral("Ed_Nascimento"))->setText(QStringLiteral("02/03/1990"));
        w.BtOpr6Click();
        QVERIFY2(fx->messages.texts().isEmpty(), qPrintable(fx->messages.texts().join(QLatin1Char('|'))));
        QCOMPARE(w.mode(), RegisterWindow::Mode::Insert);
        QVERIFY(w.box(QStringLiteral("Ed_Nome"))->text().isEmpty());
        // The new operator takes code 3, since 1 and 2 are taken.
        QCOMPARE(fx->stored(3, QStringLiteral("nom_opr")).toString(), QStringLiteral("RITA"));
        QCOMPARE(fx->stored(3, QStringLiteral("sen_opr")).toString(), OperatorService::storedPassword(QStringLiteral("SOL")));
        QCOMPARE(fx->stored(3, QStringLiteral("niv_opr")).toInt(), 4);
        QCOMPARE(fx->stored(3, QStringLiteral("nas_opr")).toDate(), QDate(1990, 3, 2));
        for (auto it = look.begin(); it != look.end(); ++it)
            QCOMPARE(fx->stored(3, it.key()), it.value());
        // These fields come out as N, 1 and 0, since none of them is in the template's map.
        QCOMPARE(fx->stored(3, QStringLiteral("lan_opr")).toString(), QStringLiteral("N"));
        QCOMPARE(fx->stored(3, QStringLiteral("ldn_opr")).toInt(), 1);
        QCOMPARE(fx->stored(3, QStringLiteral("emp_opr")).toInt(), 0);
    }

    // Saving a change without the password typed again is refused; with it,
    // the logged-in operator renamed is the session's operator at once.
    void operatorRenamesHimself()
    {
        fx->addOperator(3, QStringLiteral("JOAO"), QStringLiteral("B"), 3);
        fx->addLevel(3, QStringLiteral("CAD_CLI"), QStringLiteral("SSSS"));
        fx->logInAs(3);
        TForOpr &w = open();
        QString announced;
        // The lambda captures announced by reference; the window, which emits the signal, goes
        // away in cleanup.
        connect(&w, &TForOpr::sessionOperatorChanged, this, [&](const QString &name) { announced = name; });
        select(3);
        w.BtOpr2Click();
        w.box(QStringLiteral("Ed_Nome"))->setText(QStringLiteral("JOAO PAULO"));
        w.BtOpr6Click();
        // The password box was left empty, so the save is refused.
        QCOMPARE(fx->messages.lastText(), QStringLiteral("Dados incompletos!"));
        w.box(QStringLiteral("Ed_Senha"))->setText(QStringLiteral("nova"));
        w.BtOpr6Click();
        QCOMPARE(w.mode(), RegisterWindow::Mode::Browse);
        const SessionValues &s = Session::values();
        // The session takes the new name and the stored form of the new password typed in
        // capitals, NOVA, at once.
        QCOMPARE(s.OperatorName, QStringLiteral("JOAO PAULO"));
        QCOMPARE(s.OperatorPassword, OperatorService::storedPassword(QStringLiteral("NOVA")));
        QCOMPARE(announced, QStringLiteral("JOAO PAULO"));
        QCOMPARE(fx->stored(3, QStringLiteral("nom_opr")).toString(), QStringLiteral("JOAO PAULO"));
        // ass_opr is 0 after the save.
        QCOMPARE(fx->stored(3, QStringLiteral("ass_opr")).toInt(), 0);
        // The session operator is still found after the rename.
        QVERIFY(OperatorService::findSessionOperator());
    }

    // An operator logged in on another computer cannot be deleted, even
    // when he logs in while the questions are open.
    void operatorInUseIsNotDeleted()
    {
        // Operator 2, ANA, at level 5.
        fx->addOperator(2, QStringLiteral("ANA"), QStringLiteral("A"), 5);
        TForOpr &w = open();
        QProcess peer;
        // operators_peer "present" logs operator 2 in from another process and reports "held" once
        // it has.
        const auto logIn = [&] {
            peer.start(binaryPath(QStringLiteral("operators_peer")),
                       {QStringLiteral("present"), fx->inst.dataRoot(), QStringLiteral("2")});
            QVERIFY(peer.waitForReadyRead(60000));
            QCOMPARE(peer.readLine().trimmed(), QByteArray("held"));
        };
        logIn();
        select(2);
        w.BtOpr3Click();
        // Only one message: the delete is refused before the confirmation question is asked.
        QCOMPARE(fx->messages.texts(), QStringList{QStringLiteral("Operador em uso. Exclusão impossível!")});
        peer.closeWriteChannel();
        QVERIFY(peer.waitForFinished(60000));

        // He logs in while "Deseja realmente excluir" waits for its answer.
        fx->messages.clear();
        // Runs when a question is asked; it logs ANA in only if the peer is not already running,
        // so she logs in between the question and its answer, and the delete must check again
        // after the Yes.
        fx->messages.onAsk = [&](const MessageRequest &) {
            if (peer.state() == QProcess::NotRunning)
                logIn();
        };
        fx->messages.answer(MsgAnswer::Yes);
        select(2);
        w.BtOpr3Click();
        QCOMPARE(fx->messages.texts(), (QStringList{QStringLiteral("Deseja realmente excluir o operador?"),
                                                   QStringLiteral("Operador em uso. Exclusão impossível!")}));
        // ANA's record is still stored.
        QVERIFY(fx->stored(2, QStringLiteral("cod_opr")).isValid());
        // The hook captures this function's locals by reference while the fixture lasts longer, so
        // it is cleared before they go.
        fx->messages.onAsk = nullptr;
        peer.closeWriteChannel();
        QVERIFY(peer.waitForFinished(60000));
    }

    // A level-0 operator is asked about twice; the last one is kept.
    void supervisorDelete()
    {
        // ANA is level 0, so her delete asks a second question.
        fx->addOperator(2, QStringLiteral("ANA"), QStringLiteral("A"), 0);
        TForOpr &w = open();
        // Answers are used in order: Yes to the first question, No to the level-0 confirmation.
        fx->messages.answer(MsgAnswer::Yes);
        fx->messages.answer(MsgAnswer::No);
        select(2);
        w.BtOpr3Click();
        QCOMPARE(fx->messages.texts(), (QStringList{QStringLiteral("Deseja realmente excluir o operador?"),
                                                   QStringLiteral("Atenção: O operador é de nível 0. Confirma?")}));
        QVERIFY(fx->stored(2, QStringLiteral("cod_opr")).isValid());

        fx->messages.clear();
        // Two Yes answers delete her.
        fx->messages.answer(MsgAnswer::Yes);
        fx->messages.answer(MsgAnswer::Yes);
        select(2);
        w.BtOpr3Click();
        QVERIFY(!fx->stored(2, QStringLiteral("cod_opr")).isValid());

        // MASTER is now the only one who can add operators.
        fx->messages.clear();
        // MASTER is the only level-0 operator left, so deleting him is refused with one message
        // and no question.
        select(1);
        w.BtOpr3Click();
        QCOMPARE(fx->messages.texts(), QStringList{QString::fromUtf8(OperatorTexts::lastSupervisorDelete)});
        QVERIFY(fx->stored(1, QStringLiteral("cod_opr")).isValid());
        // Nor may his level be lowered.
        fx->messages.clear();
        select(1);
        w.BtOpr2Click();
        // fill below overwrites this with level 2, which exists only after the addLevel that
        // follows and so is present at the save.
        w.box(QStringLiteral("Ed_Nivel"))->setText(QStringLiteral("0"));
        fx->addLevel(2, QStringLiteral("CAD_CLI"), QStringLiteral("SSSS"));
        fill(QStringLiteral("2"), QStringLiteral("MASTER"), QStringLiteral("ZELNOK"));
        w.BtOpr6Click();
        QCOMPARE(fx->messages.lastText(), QString::fromUtf8(OperatorTexts::lastSupervisorLevel));
        // The refused save leaves MASTER at level 0.
        QCOMPARE(fx->stored(1, QStringLiteral("niv_opr")).toInt(), 0);
    }
};

REMETIX_TEST(OperatorRegisterTest)
#include "OperatorRegisterTest.moc"
