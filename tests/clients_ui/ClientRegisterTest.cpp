/*
 * Drives the client register window (TForCli) through its own widgets, found by object name, and
 * checks two things after each step: what the window shows (mode, current page, focused box, box
 * text) and what reached the tables through the fixture `fx`. Every test that builds a window
 * calls start first, so the fixture's storage exists before the window reads its tables. It then
 * clicks the numbered buttons as a user would: BtCli1 starts an insert, BtCli2 a change, BtCli3 a
 * delete and BtCli5 a save. ScriptedMessages captures the dialogs, so tests can answer them and
 * count them. cleanup then tears down the window before the fixture.
 */
#include "ClientWindowFixture.h"

#include "clients/ClientStore.h"
#include "clients_ui/ClientRegister.h"
#include "clients_ui/UniCli.h"
#include "core/Session.h"
#include "core/UniTabEmpresa.h"
#include "storage/SqlConnection.h"
#include "storage/Table.h"
#include "storage/TableFile.h"
#include "storage/TableModel.h"
#include "testsupport/FixedClock.h"
#include "testsupport/RecordedProgress.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"
#include "ui/ListingReport.h"
#include "ui/Listings.h"
#include "ui/RegisterGrid.h"
#include "ui/UPreview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include <memory>

// Qt Test runs each private slot as a test function, and runs every `_data` row as its own pass.
// cleanup runs after each pass, so every test starts from a fresh fixture and a fresh window.
class ClientRegisterTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClientWindowFixture> fx;
    // Owned here rather than by Qt. open turns off delete-on-close, so a close cannot free the
    // window behind this pointer.
    std::unique_ptr<TForCli> window;

    // With automaticCodes on, the code box is disabled and focus starts at the internal code; with
    // it off, focus starts at Ed_Codigo. With supplierLink on, the supplier tick shows enabled and
    // checked for a new client. A failing QVERIFY here returns only from this helper, so the
    // calling test keeps running on a broken fixture.
    void start(bool automaticCodes = true, bool supplierLink = false)
    {
        // A new fixture replaces any that is left over, which also discards the rows the previous
        // test seeded.
        fx = std::make_unique<ClientWindowFixture>();
        QVERIFY(fx->start(automaticCodes, supplierLink));
    }
    // Creates, shows and activates a fresh window and returns it. The window is made active
    // because key clicks and QApplication::focusWidget, which the focus checks read, only reflect
    // the active window.
    TForCli &open()
    {
        window = std::make_unique<TForCli>();
        // Keeps ownership with the unique_ptr: a close neither deletes the window nor leaves the
        // member dangling.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        window->activateWindow();
        // Needed explicitly in headless runs, where show() alone may leave no window active and no
        // widget focused.
        QApplication::setActiveWindow(window.get());
        return *window;
    }
    // findChild returns nullptr for an unknown name, so a misspelt box name crashes at its first
    // use instead of failing a check.
    QLineEdit *edit(const char *name) { return window->findChild<QLineEdit *>(QString::fromLatin1(name)); }
    // Goes through the window's own button lookup and clicks it, so the button's handler runs just
    // as for a user click.
    void click(const char *name) { window->button(QString::fromLatin1(name))->click(); }
    // Leaves the box the way the checks listen to: with Enter.
    void enterIn(const char *name, const QString &text)
    {
        // Focus comes first so that the Enter key event lands on this box and the box's check
        // treats it as being left.
        QLineEdit *e = edit(name);
        e->setFocus();
        e->setText(text);
        // setText alone fires no check; tests that only call setText and then move focus elsewhere
        // are checking what happens when the check never ran.
        QTest::keyClick(e, Qt::Key_Return);
    }
    // Reports the object name of whichever widget holds focus anywhere in the application.
    QString focused() const
    {
        // Gives an empty name when nothing has focus, so a comparison fails cleanly instead of
        // dereferencing null.
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }
    // Starts a change of the client with code.
    void change(int code)
    {
        // Uses the shared client table that the window browses; the current record of this table
        // is the one BtCli2 changes.
        Table &t = TTabEmpresa::instance()->TbCli;
        // Rows seeded through the fixture after the table was opened are only seen after a
        // refresh, and locate would miss them otherwise.
        t.refresh();
        QVERIFY(t.locate(QStringLiteral("cod_cli"), {code}));
        click("BtCli2");
        // Confirms that the change really started. A refused claim leaves the window in Browse,
        // and later steps would then act on the wrong mode.
        QCOMPARE(window->mode(), RegisterWindow::Mode::Change);
    }
    // Starts an insert and sets the name without Enter, so no trade name is proposed and no name
    // check runs.
    void insertNamed(const QString &name)
    {
        click("BtCli1");
        edit("Ed_Nome")->setText(name);
    }

private slots:
    // The window is reset before the fixture, so its teardown still runs while the fixture's
    // storage and tables are alive.
    void cleanup()
    {
        window.reset();
        fx.reset();
    }

    // A new client's defaults: Insert mode on the "Ficha" page with focus at the internal code,
    // the code box disabled because codes are automatic, a default state and country, and only the
    // save and cancel buttons usable.
    void newClientDefaults()
    {
        start();
        // Built before open so that the registration date the window fills in comes from this
        // fixed time, not from the system clock.
        FixedClock clock(QDateTime(QDate(2026, 3, 9), QTime(8, 0)));
        open();
        click("BtCli1");
        QCOMPARE(window->mode(), RegisterWindow::Mode::Insert);
        QCOMPARE(window->pages()->currentWidget(), window->fichaPage());
        QCOMPARE(focused(), QStringLiteral("Ed_CodInterno"));
        QVERIFY(!edit("Ed_Codigo")->isEnabled());
        QCOMPARE(window->box(QStringLiteral("Ed_Uf")), QStringLiteral("PR"));
        QCOMPARE(window->box(QStringLiteral("Cb_Paises")), QStringLiteral("BRASIL"));
        QCOMPARE(window->box(QStringLiteral("lbl_DataNasc")), QStringLiteral("Nascimento"));
        QVERIFY(window->findChild<QWidget *>(QStringLiteral("Pn_DadosPri"))->isVisible());
        // During an insert, change, delete and the other record buttons are off; only BtCli5
        // (save) stays enabled.
        for (const char *off : {"BtCli2", "BtCli3", "BtCli4", "BtCli6"})
            QVERIFY2(!window->button(QString::fromLatin1(off))->isEnabled(), off);
        QVERIFY(window->button(QStringLiteral("BtCli5"))->isEnabled());
        // The registration date is read after focus enters its box, in day/month/year order taken
        // from the fixed clock.
        edit("Ed_DataCad")->setFocus();
        QCOMPARE(edit("Ed_DataCad")->text(), QStringLiteral("09/03/2026"));
    }

    // The complete address and the masks as a save writes them, and a new
    // client's own values.
    void saveComposesAddressAndEmptiesBlankMasks_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("complement");
        QTest::addColumn<QString>("address");
        QTest::newRow("all") << "10" << "AP 2" << "RUA A 10,AP 2";
        QTest::newRow("no number") << "" << "AP 2" << "RUA A,AP 2";
        QTest::newRow("street only") << "" << "" << "RUA A";
    }
    void saveComposesAddressAndEmptiesBlankMasks()
    {
        QFETCH(QString, number);
        QFETCH(QString, complement);
        QFETCH(QString, address);
        start();
        ScriptedMessages messages;
        open();
        insertNamed(QStringLiteral("JOSE DA SILVA"));
        edit("Ed_end")->setText(QStringLiteral("RUA A"));
        edit("Ed_Num")->setText(number);
        edit("Ed_Com")->setText(complement);
        // Entered and left: only the blank patterns show.
        for (const char *masked : {"Ed_Cpf", "Ed_cgc", "Ed_Cep"})
            edit(masked)->setFocus();
        // The mask is still set on the blank box, so its text is the bare pattern rather than an
        // empty string.
        QVERIFY(!edit("Ed_Cpf")->inputMask().isEmpty());
        edit("Ed_Nome")->setFocus();
        // The save runs with focus on the name box, not inside a masked one.
        click("BtCli5");
        // On failure, the captured message texts are joined with '|' into the report, so the
        // refusal that blocked the save is visible.
        QVERIFY2(messages.shown().isEmpty(), qPrintable(messages.texts().join(QLatin1Char('|'))));
        // The first automatic code in an empty table is 1.
        QCOMPARE(fx->client(1, QStringLiteral("edr_cli")).toString(), address);
        // None of these was typed, so all must be stored empty; cct_cli has no box filled here at
        // all.
        for (const char *field : {"cpf_cli", "cgc_cli", "cep_cli", "cct_cli"})
            QVERIFY2(fx->client(1, QString::fromLatin1(field)).toString().isEmpty(), field);
        QCOMPARE(fx->client(1, QStringLiteral("pai_cli")).toString(), QStringLiteral("BRASIL"));
        QCOMPARE(fx->client(1, QStringLiteral("uf_cli")).toString(), QStringLiteral("PR"));
        // The credit used and the counter start at zero for a new client.
        QCOMPARE(fx->client(1, QStringLiteral("lcu_cli")).toDouble(), 0.0);
        QCOMPARE(fx->client(1, QStringLiteral("ven_cli")).toInt(), 0);
        // An insert also creates the complement row in TbCli2 keyed by the same code, even though
        // the complement page was never shown.
        QVERIFY(fx->stored(QStringLiteral("TbCli2"), QStringLiteral("Cod_cli"), 1, QStringLiteral("Cod_cli")).isValid());
    }

    // After a save the insert goes on: the form clears, the default country comes back and focus
    // returns to the internal code, ready for the next client.
    void insertStaysReadyForTheNextClient()
    {
        start();
        ScriptedMessages messages;
        open();
        insertNamed(QStringLiteral("PRIMEIRO"));
        click("BtCli5");
        QCOMPARE(window->mode(), RegisterWindow::Mode::Insert);
        QCOMPARE(window->box(QStringLiteral("Ed_Nome")), QString());
        QCOMPARE(window->box(QStringLiteral("Cb_Paises")), QStringLiteral("BRASIL"));
        QCOMPARE(focused(), QStringLiteral("Ed_CodInterno"));
        edit("Ed_Nome")->setText(QStringLiteral("SEGUNDO"));
        click("BtCli5");
        QVERIFY(messages.shown().isEmpty());
        // Two saves give codes 1 and 2, each with its own name.
        QCOMPARE(fx->client(1, QStringLiteral("nom_cli")).toString(), QStringLiteral("PRIMEIRO"));
        QCOMPARE(fx->client(2, QStringLiteral("nom_cli")).toString(), QStringLiteral("SEGUNDO"));
        // Blank internal codes do not collide.
        QVERIFY(fx->client(2, QStringLiteral("cdi_cli")).toString().isEmpty());
    }

    // A typed code of zero gets one message on Enter and another at save. A code already in use
    // gets the same message both times.
    void typedCodeRefusedOnEnterAndAtSave_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("onEnter");
        QTest::addColumn<QString>("atSave");
        QTest::newRow("zero") << "0" << QString::fromUtf8("Código inválido!") << QString::fromUtf8("Código de cliente inválido!");
        QTest::newRow("taken") << "3" << QString::fromUtf8("Código de cliente já existe!")
                               << QString::fromUtf8("Código de cliente já existe!");
    }
    void typedCodeRefusedOnEnterAndAtSave()
    {
        QFETCH(QString, code);
        QFETCH(QString, onEnter);
        QFETCH(QString, atSave);
        // Automatic codes are off, so the code box is enabled and takes focus first.
        start(false);
        fx->addClient(3, QStringLiteral("TRES"));
        ScriptedMessages messages;
        open();
        click("BtCli1");
        QCOMPARE(focused(), QStringLiteral("Ed_Codigo"));
        enterIn("Ed_Codigo", code);
        QCOMPARE(messages.lastText(), onEnter);
        // A refused code keeps the cursor in its box.
        QCOMPARE(focused(), QStringLiteral("Ed_Codigo"));
        edit("Ed_Nome")->setText(QStringLiteral("NOVO"));
        click("BtCli5");
        // The save checks the code again even though Enter already refused it.
        QCOMPARE(messages.lastText(), atSave);
        // Only the seeded client 3 exists; the refused insert wrote nothing.
        QCOMPARE(fx->count(QStringLiteral("TbCli")), 1);
        // A free code passes, and focus moves on to the internal code box.
        enterIn("Ed_Codigo", QStringLiteral("4"));
        QCOMPARE(focused(), QStringLiteral("Ed_CodInterno"));
    }

    // A taken internal code is refused on Enter, where the cursor stays, and again at save. That
    // makes two messages in all, and no row is written.
    void internalCodeTakenIsRefused()
    {
        start();
        fx->addClient(1, QStringLiteral("UM"), {{QStringLiteral("cdi_cli"), QStringLiteral("X1")}});
        ScriptedMessages messages;
        open();
        insertNamed(QStringLiteral("DOIS"));
        enterIn("Ed_CodInterno", QStringLiteral("X1"));
        QCOMPARE(messages.lastText(), QString::fromUtf8("Código Interno de cliente já existe!"));
        QCOMPARE(focused(), QStringLiteral("Ed_CodInterno"));
        click("BtCli5");
        QCOMPARE(messages.shown().size(), 2);
        QCOMPARE(fx->count(QStringLiteral("TbCli")), 1);
    }

    // Clients 3 and 7 share a CPF: whichever is changed, the other is found.
    void duplicateCpfWarnsAndStillSaves()
    {
        start();
        const QString cpf = QStringLiteral("111111111-11");
        fx->addClient(3, QStringLiteral("TRES"), {{QStringLiteral("cpf_cli"), cpf}});
        fx->addClient(7, QStringLiteral("SETE"), {{QStringLiteral("cpf_cli"), cpf}});
        ScriptedMessages messages;
        RecordedProgress progress;
        open();
        change(3);
        edit("Ed_Nome")->setText(QStringLiteral("TRES ALTERADO"));
        click("BtCli5");
        QCOMPARE(messages.texts(), QStringList{QString::fromUtf8("C.P.F. já cadastrado!")});
        QVERIFY(progress.nonEmpty().contains(QStringLiteral("Validando CPF...")));
        QCOMPARE(fx->client(3, QStringLiteral("nom_cli")).toString(), QStringLiteral("TRES ALTERADO"));
        // Clears the first warning, so the next comparison holds only what the insert produces.
        messages.clear();
        insertNamed(QStringLiteral("NOVO"));
        edit("Ed_Cpf")->setFocus();
        edit("Ed_Cpf")->setText(cpf);
        QTest::keyClick(edit("Ed_Cpf"), Qt::Key_Return);
        // Enter in the CPF box already warns, because the stored clients 3 and 7 share the same
        // value.
        QCOMPARE(messages.texts(), QStringList{QString::fromUtf8("C.P.F. já cadastrado!")});
        click("BtCli5");
        // Two messages: one on Enter and one at save. The save repeats the check but does not
        // stop.
        QCOMPARE(messages.shown().size(), 2);
        // The insert got code 8, after the stored codes 3 and 7, and kept the shared CPF.
        QCOMPARE(fx->client(8, QStringLiteral("cpf_cli")).toString(), cpf);
    }

    // A box left with the mouse never ran its check; the save looks again.
    void wrongCheckDigitsAreRefusedAtSave_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("cpf") << "Ed_Cpf" << "111111111-12" << QString::fromUtf8("C.P.F. inválido!");
        QTest::newRow("cnpj") << "Ed_cgc" << "11.222.333/0001-82" << QString::fromUtf8("C.N.P.J. inválido!");
    }
    void wrongCheckDigitsAreRefusedAtSave()
    {
        QFETCH(QString, box);
        QFETCH(QString, value);
        QFETCH(QString, message);
        start();
        ScriptedMessages messages;
        open();
        insertNamed(QStringLiteral("NOVO"));
        // The box name from the data row is converted to Latin-1 for the helper, which takes a C
        // string.
        QLineEdit *e = edit(box.toLatin1().constData());
        e->setFocus();
        e->setText(value);
        // Focus leaves by setFocus, not by Enter, so the box's own check does not run.
        edit("Ed_Nome")->setFocus();
        click("BtCli5");
        QCOMPARE(messages.texts(), QStringList{message});
        // The save puts the cursor back into the faulty box and writes nothing.
        QCOMPARE(focused(), box);
        QCOMPARE(fx->count(QStringLiteral("TbCli")), 0);
    }

    // The 31st of February is refused on Enter, and the cursor stays in the box. The save refuses
    // it again and keeps focus there. A leap-day date in a leap year then passes and is stored as
    // that date.
    void impossibleDateKeepsTheCursorAndStopsTheSave()
    {
        start();
        ScriptedMessages messages;
        open();
        insertNamed(QStringLiteral("NOVO"));
        enterIn("Ed_Aniv", QStringLiteral("31/02/2020"));
        QCOMPARE(focused(), QStringLiteral("Ed_Aniv"));
        click("BtCli5");
        QCOMPARE(focused(), QStringLiteral("Ed_Aniv"));
        QCOMPARE(fx->count(QStringLiteral("TbCli")), 0);
        enterIn("Ed_Aniv", QStringLiteral("29/02/2020"));
        click("BtCli5");
        QCOMPARE(fx->client(1, QStringLiteral("ani_cli")).toDate(), QDate(2020, 2, 29));
    }

    // Brazilian decimals are read as such; text is never stored as 0.
    void numbersAreReadTheBrazilianWay()
    {
        start();
        ScriptedMessages messages;
        open();
        insertNamed(QStringLiteral("NOVO"));
        edit("Ed_LimiteCredito")->setText(QStringLiteral("muito"));
        click("BtCli5");
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(focused(), QStringLiteral("Ed_LimiteCredito"));
        QCOMPARE(fx->count(QStringLiteral("TbCli")), 0);
        edit("Ed_LimiteCredito")->setText(QStringLiteral("1.234,56"));
        click("BtCli5");
        QCOMPARE(fx->client(1, QStringLiteral("lcm_cli")).toDouble(), 1234.56);
    }

    // Leaving the name box with focus alone leaves the trade name empty. Enter proposes the name's
    // first word as the trade name and moves focus there.
    void nameProposesTheTradeNameOnlyOnEnter()
    {
        start();
        open();
        click("BtCli1");
        edit("Ed_Nome")->setFocus();
        edit("Ed_Nome")->setText(QStringLiteral("JOSE DA SILVA"));
        edit("Ed_end")->setFocus();
        QCOMPARE(window->box(QStringLiteral("Ed_Fan")), QString());
        enterIn("Ed_Nome", QStringLiteral("JOSE DA SILVA"));
        QCOMPARE(window->box(QStringLiteral("Ed_Fan")), QStringLiteral("JOSE"));
        QCOMPARE(focused(), QStringLiteral("Ed_Fan"));
    }

    // A situation typed with Enter that is not yet in TbSitua is added there as a row of type "C".
    // The count of 1 shows it is added only once.
    void typedSituationIsListed()
    {
        start();
        open();
        insertNamed(QStringLiteral("NOVO"));
        enterIn("Ed_Sit", QStringLiteral("X"));
        QCOMPARE(fx->stored(QStringLiteral("TbSitua"), QStringLiteral("Nom_Situa"), QStringLiteral("X"),
                            QStringLiteral("Tip_Situa")).toString(),
                 QStringLiteral("C"));
        QCOMPARE(fx->count(QStringLiteral("TbSitua")), 1);
    }

    void supplierLinkedToAnotherClientIsRefused()
    {
        // Codes are typed and supplier links are on. A new client starts with the supplier tick
        // enabled and checked and the supplier box disabled; unticking enables the box.
        start(false, true);
        fx->addRow(QStringLiteral("TbFor"), {{QStringLiteral("cod_for"), 5}, {QStringLiteral("nom_for"), QStringLiteral("FORNECEDOR CINCO")}});
        // Supplier 5 is already linked to client 12, which makes it unavailable to anyone else.
        fx->addClient(12, QStringLiteral("CLIENTE DOZE"), {{QStringLiteral("for_cli"), 5}});
        ScriptedMessages messages;
        open();
        click("BtCli1");
        auto *tick = window->findChild<QCheckBox *>(QStringLiteral("Cb_Fornecedor"));
        QVERIFY(tick->isEnabled() && tick->isChecked());
        QVERIFY(!edit("Ed_Fornecedor")->isEnabled());
        tick->setChecked(false);
        edit("Ed_Codigo")->setText(QStringLiteral("15"));
        edit("Ed_Nome")->setText(QStringLiteral("CLIENTE QUINZE"));
        // The message names the client that holds the supplier as code and name, on lines split by
        // CR LF.
        const QString expected = QString::fromUtf8("Este fornecedor já foi associado ao cliente: \r\n12 - CLIENTE DOZE\r\n"
                                                   "Um fornecedor não pode ser associado a mais de um cliente!");
        enterIn("Ed_Fornecedor", QStringLiteral("5"));
        QCOMPARE(messages.lastText(), expected);
        // The refused supplier is also cleared from the box.
        QCOMPARE(window->box(QStringLiteral("Ed_Fornecedor")), QString());
        // Chosen before another computer linked it: the save finds it too.
        edit("Ed_Fornecedor")->setProperty("code", 5);
        click("BtCli5");
        QCOMPARE(messages.lastText(), expected);
        QCOMPARE(messages.shown().size(), 2);
        // The second message comes from the save, and client 15 is never written.
        QVERIFY(!fx->client(15, QStringLiteral("cod_cli")).isValid());
    }

    // Columns this program does not own, and a hidden "Complemento", stay.
    void changeKeepsWhatItDoesNotShow()
    {
        start();
        fx->addClient(4, QStringLiteral("QUATRO"), {{QStringLiteral("lcu_cli"), 150.5}, {QStringLiteral("ven_cli"), 7},
                                                    {QStringLiteral("cct_cli"), QStringLiteral("CC1")}});
        fx->addRow(QStringLiteral("TbCli2"), {{QStringLiteral("Cod_cli"), 4}, {QStringLiteral("C01_cli"), QStringLiteral("GUARDADO")}});
        ScriptedMessages messages;
        open();
        QVERIFY(!window->pages()->isTabVisible(window->pages()->indexOf(window->complementoPage())));
        change(4);
        // The credit used is shown with two decimals and a comma: 150.5 becomes "150,50".
        QCOMPARE(window->box(QStringLiteral("Ed_LimiteUtilizado")), QStringLiteral("150,50"));
        edit("Ed_Nome")->setText(QStringLiteral("QUATRO NOVO"));
        click("BtCli5");
        QVERIFY2(messages.shown().isEmpty(), qPrintable(messages.texts().join(QLatin1Char('|'))));
        // Saving a change ends it, and the window goes back to Browse.
        QCOMPARE(window->mode(), RegisterWindow::Mode::Browse);
        QCOMPARE(fx->client(4, QStringLiteral("nom_cli")).toString(), QStringLiteral("QUATRO NOVO"));
        QCOMPARE(fx->client(4, QStringLiteral("lcu_cli")).toDouble(), 150.5);
        QCOMPARE(fx->client(4, QStringLiteral("ven_cli")).toInt(), 7);
        QCOMPARE(fx->client(4, QStringLiteral("cct_cli")).toString(), QStringLiteral("CC1"));
        // The claim on the record is released after the change is saved.
        QCOMPARE(fx->client(4, QStringLiteral("ass_opr")).toInt(), 0);
        QCOMPARE(fx->stored(QStringLiteral("TbCli2"), QStringLiteral("Cod_cli"), 4, QStringLiteral("C01_cli")).toString(),
                 QStringLiteral("GUARDADO"));
    }

    // "Cartão Banrisul" and "Unimed" can be ticked while Auxa.dll is in the
    // working directory: a change writes both, an insert only "Unimed".
    // Without it "Cartão Banrisul" goes back as loaded and "Unimed" stays.
    void siblingFlagsAreWrittenAsTheRecordCarriesThem_data()
    {
        QTest::addColumn<bool>("auxa");
        QTest::newRow("Auxa.dll present") << true;
        QTest::newRow("Auxa.dll absent") << false;
    }
    void siblingFlagsAreWrittenAsTheRecordCarriesThem()
    {
        QFETCH(bool, auxa);
        start();
        // Each run gets its own empty folder as the working directory, so the file's presence is
        // controlled here alone.
        QTemporaryDir here;
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(here.path()));
        // The old working directory is restored when the test function returns, including an early
        // return from a failed check.
        const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
        if (auxa) {
            // An empty file is enough; only its presence is tested. It closes when it leaves this
            // block.
            QFile dll(QStringLiteral("Auxa.dll"));
            QVERIFY(dll.open(QIODevice::WriteOnly));
        }
        // Client 4 is loaded with both flags set to "S"; client 5 has neither.
        fx->addClient(4, QStringLiteral("QUATRO"), {{QStringLiteral("Vis_cli"), QStringLiteral("S")}, {QStringLiteral("Uni_cli"), QStringLiteral("S")}});
        fx->addClient(5, QStringLiteral("CINCO"));
        ScriptedMessages messages;
        open();
        const auto tick = [&](const char *name) { return window->findChild<QCheckBox *>(QString::fromLatin1(name)); };

        // Client 5 with the file: both ticks are set and both are written as "S". Without the
        // file: Vis_cli is written as "N", and Uni_cli keeps the empty value it was loaded with.
        change(5);
        QCOMPARE(tick("Cb_Visa")->isEnabled(), auxa);
        QCOMPARE(tick("Cb_Unimed")->isEnabled(), auxa);
        if (auxa) {
            tick("Cb_Visa")->setChecked(true);
            tick("Cb_Unimed")->setChecked(true);
        }
        click("BtCli5");
        QCOMPARE(fx->client(5, QStringLiteral("Vis_cli")).toString(), QString::fromLatin1(auxa ? "S" : "N"));
        QCOMPARE(fx->client(5, QStringLiteral("Uni_cli")).toString(), QString::fromLatin1(auxa ? "S" : ""));

        // Loaded ticked, cleared where it can be: written back as shown.
        change(4);
        QVERIFY(tick("Cb_Visa")->isChecked() && tick("Cb_Unimed")->isChecked());
        if (auxa) {
            tick("Cb_Visa")->setChecked(false);
            tick("Cb_Unimed")->setChecked(false);
        }
        click("BtCli5");
        QCOMPARE(fx->client(4, QStringLiteral("Vis_cli")).toString(), QString::fromLatin1(auxa ? "N" : "S"));
        QCOMPARE(fx->client(4, QStringLiteral("Uni_cli")).toString(), QString::fromLatin1(auxa ? "N" : "S"));

        // The insert leaves Vis_cli null in every case. Uni_cli is "S" only when its tick could be
        // set.
        insertNamed(QStringLiteral("SEIS"));
        if (auxa) {
            tick("Cb_Visa")->setChecked(true);
            tick("Cb_Unimed")->setChecked(true);
        }
        click("BtCli5");
        QVERIFY2(messages.shown().isEmpty(), qPrintable(messages.texts().join(QLatin1Char('|'))));
        // Three rows: clients 4 and 5, plus the new 6.
        QCOMPARE(fx->count(QStringLiteral("TbCli")), 3);
        QVERIFY(fx->client(6, QStringLiteral("Vis_cli")).isNull());
        QCOMPARE(fx->client(6, QStringLiteral("Uni_cli")).toString(), QString::fromLatin1(auxa ? "S" : ""));
    }

    // Titles given while a client is being changed show "Complemento": it
    // must hold the client's stored fields, not empty boxes saved over them.
    void complementShownDuringAChangeKeepsItsRow()
    {
        start();
        fx->addClient(4, QStringLiteral("QUATRO"));
        fx->addRow(QStringLiteral("TbCli2"), {{QStringLiteral("Cod_cli"), 4},
                                              {QStringLiteral("C01_cli"), QStringLiteral("GUARDADO")},
                                              {QStringLiteral("obs_cli"), QStringLiteral("NOTA")}});
        ScriptedMessages messages;
        open();
        change(4);
        fx->setTitle(1, QStringLiteral("COR"));
        // Activation is what picks up the new title; a tab hidden at open stays hidden without it.
        window->FormActivate();
        QVERIFY(window->pages()->isTabVisible(window->pages()->indexOf(window->complementoPage())));
        QCOMPARE(window->box(QStringLiteral("Ed_Campo1")), QStringLiteral("GUARDADO"));
        click("BtCli5");
        QVERIFY2(messages.shown().isEmpty(), qPrintable(messages.texts().join(QLatin1Char('|'))));
        QCOMPARE(fx->stored(QStringLiteral("TbCli2"), QStringLiteral("Cod_cli"), 4, QStringLiteral("C01_cli")).toString(),
                 QStringLiteral("GUARDADO"));
        QCOMPARE(fx->stored(QStringLiteral("TbCli2"), QStringLiteral("Cod_cli"), 4, QStringLiteral("obs_cli")).toString(),
                 QStringLiteral("NOTA"));
    }

    // Up goes back a box: from the name to the internal code, and out of
    // the memo only from its first line.
    void upArrowGoesBackFromTheNameAndTheMemosFirstLine()
    {
        start();
        fx->setTitle(1, QStringLiteral("COR"));
        open();
        insertNamed(QStringLiteral("JOSE"));
        edit("Ed_Nome")->setFocus();
        QTest::keyClick(edit("Ed_Nome"), Qt::Key_Up);
        QCOMPARE(focused(), QStringLiteral("Ed_CodInterno"));
        // The page is made current first, since a box on a hidden page cannot take focus.
        window->pages()->setCurrentWidget(window->complementoPage());
        auto *memo = window->findChild<QPlainTextEdit *>(QStringLiteral("Ed_Obs"));
        memo->setFocus();
        memo->setPlainText(QStringLiteral("LINHA 1\nLINHA 2"));
        memo->moveCursor(QTextCursor::End);
        QTest::keyClick(memo, Qt::Key_Up);
        QCOMPARE(focused(), QStringLiteral("Ed_Obs"));
        QCOMPARE(memo->textCursor().blockNumber(), 0);
        QTest::keyClick(memo, Qt::Key_Up);
        QCOMPARE(focused(), QStringLiteral("Ed_Campo10"));
    }

    // Two Enter presses in a row end the memo; an Enter after the cursor
    // was moved elsewhere is a new line and takes no character away.
    void twoEntersInTheMemoSaveOnlyInARow()
    {
        start();
        fx->setTitle(1, QStringLiteral("COR"));
        ScriptedMessages messages;
        open();
        insertNamed(QStringLiteral("JOSE"));
        window->pages()->setCurrentWidget(window->complementoPage());
        auto *memo = window->findChild<QPlainTextEdit *>(QStringLiteral("Ed_Obs"));
        memo->setFocus();
        // Typed key by key so the memo's key handling sees each character.
        QTest::keyClicks(memo, QStringLiteral("AB"));
        QTest::keyClick(memo, Qt::Key_Return);
        QTextCursor cursor = memo->textCursor();
        cursor.setPosition(1);
        memo->setTextCursor(cursor);
        QTest::keyClick(memo, Qt::Key_Return);
        QCOMPARE(fx->count(QStringLiteral("TbCli")), 0);
        QCOMPARE(memo->toPlainText(), QStringLiteral("A\nB\n"));
        QTest::keyClick(memo, Qt::Key_Return);
        QVERIFY2(messages.shown().isEmpty(), qPrintable(messages.texts().join(QLatin1Char('|'))));
        QCOMPARE(fx->count(QStringLiteral("TbCli")), 1);
        QCOMPARE(fx->stored(QStringLiteral("TbCli2"), QStringLiteral("Cod_cli"), 1, QStringLiteral("obs_cli")).toString(),
                 QStringLiteral("AB\n"));
        QCOMPARE(window->mode(), RegisterWindow::Mode::Insert);
    }

    // A title shows the complement page at open. Its label is built from the title in capitalised
    // form with a colon, so "TAMANHO" becomes "Tamanho:".
    void complementShowsWithATitle()
    {
        start();
        fx->setTitle(1, QStringLiteral("TAMANHO"));
        fx->addClient(4, QStringLiteral("QUATRO"));
        fx->addRow(QStringLiteral("TbCli2"), {{QStringLiteral("Cod_cli"), 4}, {QStringLiteral("C01_cli"), QStringLiteral("P")}});
        ScriptedMessages messages;
        open();
        QVERIFY(window->pages()->isTabVisible(window->pages()->indexOf(window->complementoPage())));
        QCOMPARE(window->box(QStringLiteral("Lb_Campo1")), QStringLiteral("Tamanho:"));
        change(4);
        QCOMPARE(window->box(QStringLiteral("Ed_Campo1")), QStringLiteral("P"));
        // Enter on the last box of "Ficha" goes on to "Complemento".
        QWidget *rural = window->control(QStringLiteral("Cb_ProdRural"));
        rural->setFocus();
        QTest::keyClick(rural, Qt::Key_Return);
        QCOMPARE(window->pages()->currentWidget(), window->complementoPage());
        QCOMPARE(focused(), QStringLiteral("Ed_Campo1"));
        edit("Ed_Campo1")->setText(QStringLiteral("G"));
        // Complement box 9 is read as a Brazilian number: "1.234,5" is stored as 1234.5 in
        // C09_cli.
        edit("Ed_Campo9")->setText(QStringLiteral("1.234,5"));
        click("BtCli5");
        QVERIFY(messages.shown().isEmpty());
        QCOMPARE(fx->stored(QStringLiteral("TbCli2"), QStringLiteral("Cod_cli"), 4, QStringLiteral("C01_cli")).toString(),
                 QStringLiteral("G"));
        QCOMPARE(fx->stored(QStringLiteral("TbCli2"), QStringLiteral("Cod_cli"), 4, QStringLiteral("C09_cli")).toDouble(), 1234.5);
    }

    // Page Down saves from any box of the form, not only from "Ficha".
    void pageDownSavesFromEveryPage_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("header") << "Ed_Nome";
        QTest::newRow("complemento") << "Ed_Campo1";
        QTest::newRow("memo") << "Ed_Obs";
    }
    void pageDownSavesFromEveryPage()
    {
        QFETCH(QString, box);
        start();
        fx->setTitle(1, QStringLiteral("TAMANHO"));
        ScriptedMessages messages;
        open();
        insertNamed(QStringLiteral("JOSE DA SILVA"));
        // Boxes on the complement page need that page current before they can take focus.
        QWidget *w = window->control(box);
        if (window->complementoPage()->isAncestorOf(w))
            window->pages()->setCurrentWidget(window->complementoPage());
        w->setFocus();
        QCOMPARE(focused(), box);
        // Page Down saves the new client with no message and leaves the window in Insert for the
        // next one.
        QTest::keyClick(w, Qt::Key_PageDown);
        QVERIFY(messages.shown().isEmpty());
        QCOMPARE(fx->count(QStringLiteral("TbCli")), 1);
        QCOMPARE(fx->client(1, QStringLiteral("nom_cli")).toString(), QStringLiteral("JOSE DA SILVA"));
        QCOMPARE(window->mode(), RegisterWindow::Mode::Insert);
    }

    // Another computer saves the client while this one changes it: its save
    // stands, and this one is told and shown it.
    void changeSavedMeanwhileIsNotOverwritten()
    {
        start();
        fx->addClient(1, QStringLiteral("ORIGINAL"), {{QStringLiteral("cid_cli"), QStringLiteral("CURITIBA")}});
        ScriptedMessages messages;
        open();
        change(1);
        {
            // A separate store on the same central folder, closed at the end of this block before
            // the window saves.
            ClientStore other(fx->centralDir());
            ClientRecord record;
            record.set(QStringLiteral("nom_cli"), QStringLiteral("DO OUTRO COMPUTADOR"));
            record.set(QStringLiteral("cid_cli"), QStringLiteral("LONDRINA"));
            record.normalise();
            // The snapshot is taken just before writing, so this write meets no conflict and
            // reports Written.
            QCOMPARE(other.change(1, record, other.snapshot(1), {}).result, ClientStore::Result::Written);
        }
        edit("Ed_Nome")->setText(QStringLiteral("DESTE COMPUTADOR"));
        click("BtCli5");
        QCOMPARE(messages.shown().size(), 1);
        QVERIFY(messages.lastText().contains(QStringLiteral("outro computador")));
        QCOMPARE(fx->client(1, QStringLiteral("nom_cli")).toString(), QStringLiteral("DO OUTRO COMPUTADOR"));
        QCOMPARE(window->mode(), RegisterWindow::Mode::Change);
        QCOMPARE(window->box(QStringLiteral("Ed_Cid")), QStringLiteral("LONDRINA"));
        // Changed again from what is stored now, the save goes through.
        edit("Ed_Nome")->setText(QStringLiteral("DESTE COMPUTADOR"));
        click("BtCli5");
        QCOMPARE(fx->client(1, QStringLiteral("nom_cli")).toString(), QStringLiteral("DESTE COMPUTADOR"));
        QCOMPARE(fx->client(1, QStringLiteral("cid_cli")).toString(), QStringLiteral("LONDRINA"));
    }

    // The same with the other computer a process of its own, writing through
    // its own connection while this window holds the client in change mode.
    void changeSavedByAnotherProcessIsNotOverwritten()
    {
        start();
        fx->addClient(1, QStringLiteral("ORIGINAL"), {{QStringLiteral("cid_cli"), QStringLiteral("CURITIBA")}});
        ScriptedMessages messages;
        open();
        change(1);
        edit("Ed_Nome")->setText(QStringLiteral("DESTE COMPUTADOR"));
        // The peer program writes the same client through its own connection, while this window
        // holds the client in change mode.
        QProcess peer;
        peer.start(binaryPath(QStringLiteral("clients_peer")),
                   {QStringLiteral("change"), fx->centralDir(), QStringLiteral("1"), QStringLiteral("nom_cli=DO OUTRO"),
                    QStringLiteral("cid_cli=LONDRINA")});
        // Waits up to 60 seconds. The peer prints "changed" and exits with 0 when its write went
        // through.
        QVERIFY(peer.waitForFinished(60000));
        QCOMPARE(peer.readAllStandardOutput().trimmed(), QByteArray("changed"));
        QCOMPARE(peer.exitCode(), 0);
        click("BtCli5");
        QCOMPARE(messages.shown().size(), 1);
        QVERIFY(messages.lastText().contains(QStringLiteral("outro computador")));
        QCOMPARE(fx->client(1, QStringLiteral("nom_cli")).toString(), QStringLiteral("DO OUTRO"));
        QCOMPARE(fx->client(1, QStringLiteral("cid_cli")).toString(), QStringLiteral("LONDRINA"));
        QCOMPARE(window->mode(), RegisterWindow::Mode::Change);
        // The window shows the peer's name, not the one typed here.
        QCOMPARE(window->box(QStringLiteral("Ed_Nome")), QStringLiteral("DO OUTRO"));
    }

    // The stored claim belongs to operator 1, and this session is switched to operator 2. Starting
    // a change tells which operator holds the record. Answering Cancel leaves Browse and keeps the
    // other operator's claim.
    void claimHeldByAnotherOperatorIsTold()
    {
        start();
        fx->addClient(1, QStringLiteral("UM"), {{QStringLiteral("ass_opr"), 1}});
        Session::values().OperatorCode = 2;
        ScriptedMessages messages;
        messages.answer(MsgAnswer::Cancel);
        open();
        click("BtCli2");
        QVERIFY(messages.lastText().contains(QStringLiteral("Registro já modificado pelo usuário MASTER")));
        QCOMPARE(window->mode(), RegisterWindow::Mode::Browse);
        QCOMPARE(fx->client(1, QStringLiteral("ass_opr")).toInt(), 1);
    }

    // Another operator took the client over while it was being changed:
    // answering "reload" shows the stored client and the change goes on,
    // claimed by this operator; it is asked once.
    void reloadChosenAtSaveTakesTheClientOver()
    {
        start();
        fx->addClient(1, QStringLiteral("UM"));
        ScriptedMessages messages;
        messages.answer(MsgAnswer::Yes);
        open();
        change(1);
        edit("Ed_Nome")->setText(QStringLiteral("DESTE COMPUTADOR"));
        fx->setStored(1, QStringLiteral("nom_cli"), QStringLiteral("DO OUTRO"));
        fx->setStored(1, QStringLiteral("ass_opr"), 5);
        click("BtCli5");
        QCOMPARE(messages.shown().size(), 1);
        QVERIFY(messages.lastText().contains(QString::fromUtf8("Registro já modificado por outro usuário.")));
        QCOMPARE(window->mode(), RegisterWindow::Mode::Change);
        QCOMPARE(window->box(QStringLiteral("Ed_Nome")), QStringLiteral("DO OUTRO"));
        QCOMPARE(fx->client(1, QStringLiteral("ass_opr")).toInt(), 1);
        edit("Ed_Cid")->setText(QStringLiteral("LONDRINA"));
        click("BtCli5");
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(window->mode(), RegisterWindow::Mode::Browse);
        QCOMPARE(fx->client(1, QStringLiteral("nom_cli")).toString(), QStringLiteral("DO OUTRO"));
        QCOMPARE(fx->client(1, QStringLiteral("cid_cli")).toString(), QStringLiteral("LONDRINA"));
        QCOMPARE(fx->client(1, QStringLiteral("ass_opr")).toInt(), 0);
    }

    // Both answers to the delete question: Yes removes client 2 and its complement row; No keeps
    // both. The claim is left at 0 either way.
    void deleteTakesTheComplementRow_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void deleteTakesTheComplementRow()
    {
        QFETCH(bool, yes);
        start();
        fx->addClient(1, QStringLiteral("UM"));
        fx->addClient(2, QStringLiteral("DOIS"));
        fx->addRow(QStringLiteral("TbCli2"), {{QStringLiteral("Cod_cli"), 2}, {QStringLiteral("C01_cli"), QStringLiteral("A")}});
        ScriptedMessages messages;
        messages.answer(yes ? MsgAnswer::Yes : MsgAnswer::No);
        open();
        // Client 2 is made the current record, so it is the one BtCli3 deletes.
        QVERIFY(TTabEmpresa::instance()->TbCli.locate(QStringLiteral("cod_cli"), {2}));
        click("BtCli3");
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Deseja realmente excluir o cliente?")});
        QCOMPARE(window->mode(), RegisterWindow::Mode::Browse);
        QCOMPARE(fx->count(QStringLiteral("TbCli")), yes ? 1 : 2);
        QCOMPARE(fx->count(QStringLiteral("TbCli2")), yes ? 0 : 1);
        QCOMPARE(fx->client(2, QStringLiteral("ass_opr")).toInt(), 0);
    }

    // A delete the files refuse halfway (here the client row, after its
    // complement row went) leaves both rows and the claim as they were.
    void failedDeleteKeepsBothRows()
    {
        start();
        fx->addClient(2, QStringLiteral("DOIS"));
        fx->addRow(QStringLiteral("TbCli2"), {{QStringLiteral("Cod_cli"), 2}, {QStringLiteral("C01_cli"), QStringLiteral("A")}});
        // Once the delete is confirmed, the client file cannot get its
        // journal (its name is a link into a folder that does not exist;
        // reads do not see it): the complement row goes first, then the
        // client row's write fails and both must come back.
        const QString journal = TableFile::path(fx->centralDir(), QStringLiteral("TbCli")) + QStringLiteral("-journal");
        ScriptedMessages messages;
        // Runs for every message before it is answered. The confirmation places the link. Any
        // later message, the error, removes it again, so the checks and cleanup afterwards use the
        // files normally.
        messages.onAsk = [&](const MessageRequest &request) {
            if (request.text.startsWith(QStringLiteral("Deseja realmente excluir")))
                QVERIFY(QFile::link(fx->centralDir() + QStringLiteral("/nenhuma/pasta"), journal));
            else
                QFile::remove(journal);
        };
        messages.answer(MsgAnswer::Yes);
        open();
        click("BtCli3");
        QCOMPARE(messages.texts(), (QStringList{QStringLiteral("Deseja realmente excluir o cliente?"),
                                                QStringLiteral("Não foi possível excluir o registro!")}));
        QCOMPARE(messages.shown().last().icon, MsgIcon::Error);
        QCOMPARE(window->mode(), RegisterWindow::Mode::Browse);
        QCOMPARE(fx->client(2, QStringLiteral("nom_cli")).toString(), QStringLiteral("DOIS"));
        QCOMPARE(fx->stored(QStringLiteral("TbCli2"), QStringLiteral("Cod_cli"), 2, QStringLiteral("C01_cli")).toString(),
                 QStringLiteral("A"));
        QCOMPARE(fx->client(2, QStringLiteral("ass_opr")).toInt(), 0);
    }

    // Index actions are named "mcl_" plus their position, counting only non-separators, and are
    // captioned without the prefix. Picking the city index bolds the city header (column 3) and
    // sorts by city, so the client from the city that sorts first leads. Ordering by the name
    // column moves the bold there.
    void indexMenuOrdersWithABoldTitle()
    {
        start();
        fx->addClient(1, QStringLiteral("ZULU"), {{QStringLiteral("cid_cli"), QStringLiteral("ARAUCARIA")}});
        fx->addClient(2, QStringLiteral("ALFA"), {{QStringLiteral("cid_cli"), QStringLiteral("XAXIM")}});
        open();
        RegisterGrid *grid = window->grid();
        QAction *byCity = nullptr;
        int position = 0;
        for (QAction *a : grid->indexMenu()->actions()) {
            if (a->isSeparator())
                continue;
            // Named by position, captioned with the bare description.
            QCOMPARE(a->objectName(), QStringLiteral("mcl_%1").arg(position++));
            QVERIFY2(!a->text().startsWith(QString::fromUtf8("Índice por")), qPrintable(a->text()));
            if (a->text().endsWith(QStringLiteral("Cidade")))
                byCity = a;
        }
        // More than one index must exist, or the numbering would prove nothing.
        QVERIFY(position > 1);
        QVERIFY(byCity);
        byCity->trigger();
        const auto bold = [grid](int column) {
            return grid->model()->headerData(column, Qt::Horizontal, Qt::FontRole).value<QFont>().bold();
        };
        QVERIFY(bold(3));
        QVERIFY(!bold(2));
        QCOMPARE(grid->model()->index(0, 2).data().toString(), QStringLiteral("ZULU"));
        // A click on the name's title orders by it.
        QVERIFY(grid->orderByColumn(2));
        QVERIFY(bold(2) && !bold(3));
    }

    // A filter left on the shared client table is switched off when the window is destroyed, so
    // the next window sees both clients.
    void closingSwitchesTheFilterOff()
    {
        start();
        fx->addClient(1, QStringLiteral("UM"));
        fx->addClient(2, QStringLiteral("DOIS"));
        open();
        Table &clients = TTabEmpresa::instance()->TbCli;
        clients.setFilter(QStringLiteral("cod_cli = 1"));
        clients.setFiltered(true);
        window.reset();
        open();
        QCOMPARE(TTabEmpresa::instance()->TbCli.recordCount(), 2);
    }

    // Activating the window again refills the countries but keeps the one
    // chosen in the client being typed.
    void activationKeepsTheChosenCountry()
    {
        start();
        open();
        click("BtCli1");
        auto *countries = window->findChild<QComboBox *>(QStringLiteral("Cb_Paises"));
        QVERIFY(countries->count() > 1);
        const QString other = countries->itemText(0) == QStringLiteral("BRASIL") ? countries->itemText(1) : countries->itemText(0);
        countries->setCurrentIndex(countries->findText(other));
        window->FormActivate();
        QCOMPARE(countries->currentText(), other);
        QCOMPARE(window->mode(), RegisterWindow::Mode::Insert);
    }

    // Inside an MDI area, asking for the register twice returns the same window, and only one
    // subwindow exists. Enter on the grid starts a change of the current client and claims it for
    // operator 1. BtCli7Click releases the claim.
    void oneRegisterAtATimeAndEnterOnTheGridChanges()
    {
        start();
        fx->addClient(1, QStringLiteral("UM"));
        QMdiArea area;
        area.show();
        TForCli *first = openClientRegister(&area);
        QVERIFY(first);
        QCOMPARE(openClientRegister(&area), first);
        QCOMPARE(area.subWindowList().size(), 1);
        QApplication::setActiveWindow(&area);
        first->grid()->setFocus();
        QTest::keyClick(first->grid(), Qt::Key_Return);
        QCOMPARE(first->mode(), RegisterWindow::Mode::Change);
        QCOMPARE(first->box(QStringLiteral("Ed_Nome")), QStringLiteral("UM"));
        QCOMPARE(fx->client(1, QStringLiteral("ass_opr")).toInt(), 1);
        first->BtCli7Click();
        QCOMPARE(fx->client(1, QStringLiteral("ass_opr")).toInt(), 0);
        // The subwindows close while the area is still alive.
        area.closeAllSubWindows();
    }

    // Uses the shared client table directly on the central folder, without a window. An empty
    // table gives no preview and one message. One client gives one row, with the city and state
    // joined as "city/state".
    void listingShowsAddressAndCityWithState()
    {
        start();
        ScriptedMessages messages;
        Table &clients = TTabEmpresa::instance()->TbCli;
        clients.setDirectory(fx->centralDir());
        clients.open();
        QVERIFY(!Listings::fListagem_Cli(clients, nullptr));
        QCOMPARE(messages.texts(), QStringList{QString::fromUtf8("Não há clientes para listar!")});
        fx->addClient(1, QStringLiteral("UM"), {{QStringLiteral("edr_cli"), QStringLiteral("RUA A 10,AP 2")},
                                               {QStringLiteral("cid_cli"), QStringLiteral("CURITIBA")},
                                               {QStringLiteral("uf_cli"), QStringLiteral("PR")},
                                               {QStringLiteral("cep_cli"), QStringLiteral("80020-310")},
                                               {QStringLiteral("tel_cli"), QStringLiteral("4133221100")}});
        // The caller owns the returned preview, and the unique_ptr frees it.
        std::unique_ptr<TFPreview> preview(Listings::fListagem_Cli(clients, nullptr));
        QVERIFY(preview);
        const auto *report = dynamic_cast<const ListingReport *>(preview->report());
        QVERIFY(report);
        QCOMPARE(report->title(), QStringLiteral("Listagem de Clientes"));
        QCOMPARE(report->company(), QStringLiteral("001 - EMPRESA TESTE"));
        QCOMPARE(report->rows(), (QList<QStringList>{{QStringLiteral("1"), QStringLiteral("UM"), QStringLiteral("RUA A 10,AP 2"),
                                                     QStringLiteral("CURITIBA/PR"), QStringLiteral("80020-310"),
                                                     QStringLiteral("4133221100")}}));
        // Closed here so the shared table is not left open for the fixture's teardown.
        clients.close();
    }

    // Switching to the table page during an insert with no name is refused. The page goes back to
    // "Ficha", one message is shown and focus goes to the name.
    void tabelaWhileTypingShowsFicha()
    {
        start();
        ScriptedMessages messages;
        open();
        click("BtCli1");
        window->pages()->setCurrentWidget(window->tablePage());
        QCOMPARE(window->pages()->currentWidget(), window->fichaPage());
        QCOMPARE(messages.texts(), QStringList{QString::fromUtf8("Nome do cliente é obrigatório!")});
        QCOMPARE(focused(), QStringLiteral("Ed_Nome"));
    }
};

// The class is declared in this .cpp with Q_OBJECT, so its moc output is included after this line.
REMETIX_TEST(ClientRegisterTest)
#include "ClientRegisterTest.moc"
