/*
 * Drives the postal-code lookup window and the clients window together inside an MDI area. init
 * clears the remembered search texts, starts a client window fixture, writes a six-row Cep table
 * with CepTableWriter and shows the area; cleanup drops the area before the fixture. Cases type
 * into the lookup's boxes and read the current entry of the shared TbCep register. They then close
 * the lookup with its buttons or with Enter on the grid, and read back the five address boxes of
 * the clients window.
 */
#include "ClientWindowFixture.h"

#include "clients_ui/UniCli.h"
#include "core/Session.h"
#include "core/StructureBuilder.h"
#include "core/UniTabPadroes.h"
#include "postal/CepTableWriter.h"
#include "postal_ui/UCep.h"
#include "storage/Table.h"
#include "testsupport/RecordedProgress.h"
#include "testsupport/TestMain.h"
#include "ui/RegisterGrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace {

// The clients window's address boxes in the order code, street, district, city, state, the order
// of every expected list below.
const char *const kAddressBoxes[] = {"Ed_Cep", "Ed_end", "Ed_Bairro", "Ed_Cid", "Ed_Uf"};

} // namespace

class CepWindowTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClientWindowFixture> fx;
    std::unique_ptr<QMdiArea> area;

    // Returns null when the window reports it is not ready, before it enters the area; otherwise
    // it becomes the active subwindow, and its frame deletes it on close, so a QPointer to it
    // turns null.
    TForCep *openLookup()
    {
        auto *lookup = new TForCep;
        if (!lookup->ready())
            return nullptr;
        QMdiSubWindow *frame = area->addSubWindow(lookup);
        frame->setAttribute(Qt::WA_DeleteOnClose);
        frame->show();
        area->setActiveSubWindow(frame);
        return lookup;
    }
    // Shown but not made active; each case decides which window is active.
    TForCli *openClients()
    {
        auto *clients = new TForCli;
        QMdiSubWindow *frame = area->addSubWindow(clients);
        frame->setAttribute(Qt::WA_DeleteOnClose);
        frame->show();
        return clients;
    }
    static QLineEdit *edit(QWidget *w, const char *name) { return w->findChild<QLineEdit *>(QString::fromLatin1(name)); }
    static QStringList address(TForCli *clients)
    {
        QStringList texts;
        for (const char *name : kAddressBoxes)
            texts << clients->box(QString::fromLatin1(name));
        return texts;
    }
    // TbCep is the register under the lookup's grid, so its cep field is the entry the grid shows.
    static QString currentCep() { return TTabPadroes::instance()->TbCep.asString(QStringLiteral("cep")); }
    // The lookup goes on the current entry of the grid.
    static void select(const QString &cep)
    {
        // QVERIFY here marks the test failed and returns from this helper only, so the caller goes
        // on.
        QVERIFY(TTabPadroes::instance()->TbCep.locate(QStringLiteral("cep"), {cep}));
    }

private slots:
    void init()
    {
        // The remembered texts outlive the window, so each case starts with none.
        TForCep::remembered() = {};
        fx = std::make_unique<ClientWindowFixture>();
        QVERIFY(fx->start());
        const QString tabelas = fx->global().tabelasDir();
        // Six codes in two states; SÃO PAULO against SAO CARLOS and ÁLVARES against plain letters
        // feed the accent cases, and 90010-300 has no street type.
        CepTableWriter writer(tabelas, StructureBuilder::definition(QStringLiteral("CEP"), Session::values().ProgramDir));
        writer.add({"90010-100", "RS", "PORTO ALEGRE", "ANDRADAS", "", "RUA", "CENTRO HISTÓRICO"});
        writer.add({"90010-200", "RS", "PORTO ALEGRE", "BORGES DE MEDEIROS", "", "AVENIDA", "CENTRO"});
        writer.add({"90010-300", "RS", "PORTO ALEGRE", "SARMENTO LEITE", "", "", "FARROUPILHA"});
        writer.add({"01310-100", "SP", "SÃO PAULO", "PAULISTA", "", "AVENIDA", "BELA VISTA"});
        writer.add({"01310-200", "SP", "SÃO PAULO", "ÁLVARES PENTEADO", "", "RUA", "CENTRO"});
        writer.add({"13560-000", "SP", "SAO CARLOS", "EPISCOPAL", "", "RUA", "CENTRO"});
        writer.finish();
        area = std::make_unique<QMdiArea>();
        area->resize(1200, 800);
        area->show();
        QApplication::setActiveWindow(area.get());
    }
    void cleanup()
    {
        // The windows go before the fixture they read from.
        area.reset();
        fx.reset();
    }

    // A second opening shows the texts typed before, on the nearest entry;
    // coming back to the window keeps what was typed since it opened.
    void remembersTheSearchTexts()
    {
        QPointer<TForCep> lookup = openLookup();
        QVERIFY(lookup);
        // Each box moves the grid as it is typed: RS, PORTO ALEGRE and BO land on BORGES DE
        // MEDEIROS, 90010-200.
        edit(lookup, "Ed_Uf")->setText(QStringLiteral("RS"));
        edit(lookup, "Ed_Cidade")->setText(QStringLiteral("PORTO ALEGRE"));
        edit(lookup, "Ed_End")->setText(QStringLiteral("BO"));
        QCOMPARE(currentCep(), QStringLiteral("90010-200"));
        // BtCep2 closes the lookup and the frame deletes it, turning the QPointer null.
        lookup->BtCep2->click();
        QTRY_VERIFY(!lookup);

        lookup = openLookup();
        QCOMPARE(edit(lookup, "Ed_Uf")->text(), QStringLiteral("RS"));
        QCOMPARE(edit(lookup, "Ed_Cidade")->text(), QStringLiteral("PORTO ALEGRE"));
        QCOMPARE(edit(lookup, "Ed_End")->text(), QStringLiteral("BO"));
        QCOMPARE(currentCep(), QStringLiteral("90010-200"));

        // S lands on SARMENTO LEITE, 90010-300; FormActivate, run again as when the window is
        // entered, must keep that and not restore the texts from the opening.
        edit(lookup, "Ed_End")->setText(QStringLiteral("S"));
        QCOMPARE(currentCep(), QStringLiteral("90010-300"));
        lookup->FormActivate();
        QCOMPARE(edit(lookup, "Ed_End")->text(), QStringLiteral("S"));
        QCOMPARE(currentCep(), QStringLiteral("90010-300"));
    }

    // The boxes find a city or street as people read it, whether the
    // postal table or the person wrote the accents.
    void findsCitiesAndStreetsWhateverTheirAccents_data()
    {
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("street");
        QTest::addColumn<QString>("cep");
        // Table and typed spellings differ only in accents: sao paulo against SÃO PAULO, alv
        // against ÁLVARES, SÃO CARLOS against SAO CARLOS, PAULÍSTA against PAULISTA.
        QTest::newRow("city typed plain") << "sao paulo" << "" << "01310-200";
        QTest::newRow("street typed plain") << QString::fromUtf8("SÃO PAULO") << "alv" << "01310-200";
        QTest::newRow("city typed with accents") << QString::fromUtf8("SÃO CARLOS") << "" << "13560-000";
        QTest::newRow("street typed with accents") << "SAO PAULO" << QString::fromUtf8("PAULÍSTA") << "01310-100";
    }
    void findsCitiesAndStreetsWhateverTheirAccents()
    {
        QFETCH(QString, city);
        QFETCH(QString, street);
        QFETCH(QString, cep);
        TForCep *lookup = openLookup();
        QVERIFY(lookup);
        // Typed key by key and in lower case, as a person types.
        QTest::keyClicks(edit(lookup, "Ed_Uf"), QStringLiteral("sp"));
        QTest::keyClicks(edit(lookup, "Ed_Cidade"), city);
        QTest::keyClicks(edit(lookup, "Ed_End"), street);
        QCOMPARE(currentCep(), cep);
    }

    void transferWithoutAClientRegisterOnlyCloses()
    {
        QPointer<TForCep> lookup = openLookup();
        QVERIFY(lookup);
        // With no clients window open, BtCep1 only closes the lookup.
        lookup->BtCep1->click();
        QTRY_VERIFY(!lookup);
    }

    // Browsing, or inserting on another page: the register stays as it was.
    void transferIntoABrowsingRegisterChangesNothing()
    {
        // The client is shown on its record page without being edited, so every box must stay as
        // it was and the clients window must be active again.
        fx->addClient(1, QStringLiteral("CLIENTE UM"), {{QStringLiteral("end_cli"), QStringLiteral("RUA A")},
                                                        {QStringLiteral("cep_cli"), QStringLiteral("80000-000")}});
        TForCli *clients = openClients();
        clients->pages()->setCurrentWidget(clients->fichaPage());
        const QStringList before = address(clients);
        QCOMPARE(before.at(1), QStringLiteral("RUA A"));
        QPointer<TForCep> lookup = openLookup();
        select(QStringLiteral("90010-100"));
        lookup->BtCep1->click();
        QTRY_VERIFY(!lookup);
        QCOMPARE(address(clients), before);
        QCOMPARE(area->activeSubWindow()->widget(), clients);
    }

    void transferFillsTheClientBeingInserted()
    {
        TForCli *clients = openClients();
        // BtCli1 starts a new client; the typed AV BRASIL is replaced by SARMENTO LEITE alone,
        // since that entry has no type or title.
        clients->button(QStringLiteral("BtCli1"))->click();
        QCOMPARE(clients->mode(), RegisterWindow::Mode::Insert);
        clients->setBox(QStringLiteral("Ed_end"), QStringLiteral("AV BRASIL"));
        QPointer<TForCep> lookup = openLookup();
        select(QStringLiteral("90010-300"));
        // Enter on the grid transfers as BtCep1 does, and closes the lookup.
        QTest::keyClick(lookup->DBGrid1, Qt::Key_Return);
        QTRY_VERIFY(!lookup);
        QCOMPARE(address(clients), (QStringList{"90010-300", "SARMENTO LEITE", "FARROUPILHA", "PORTO ALEGRE", "RS"}));
    }

    // F9 in the postal-code or street box, or Enter out of a filled
    // postal-code box while the street is empty.
    void fillsTheAddressFromItsCode()
    {
        RecordedProgress progress;
        TForCli *clients = openClients();
        // The only subwindow is the clients window, made active here since openClients does not.
        area->setActiveSubWindow(area->subWindowList().first());
        clients->button(QStringLiteral("BtCli1"))->click();
        QLineEdit *cep = edit(clients, "Ed_Cep");
        QLineEdit *street = edit(clients, "Ed_end");

        cep->setFocus();
        cep->setText(QStringLiteral("90010-100"));
        // F9 in the code box fills all five boxes from 90010-100, the street built as RUA
        // ANDRADAS.
        QTest::keyClick(cep, Qt::Key_F9);
        QCOMPARE(address(clients), (QStringList{"90010-100", "RUA ANDRADAS", "CENTRO HISTÓRICO", "PORTO ALEGRE", "RS"}));

        // An unknown code leaves the other boxes as they were and reports the miss as the last
        // progress message.
        cep->setText(QStringLiteral("99999-999"));
        street->setFocus();
        QTest::keyClick(street, Qt::Key_F9);
        QCOMPARE(address(clients), (QStringList{"99999-999", "RUA ANDRADAS", "CENTRO HISTÓRICO", "PORTO ALEGRE", "RS"}));
        QCOMPARE(progress.nonEmpty().last(), QStringLiteral("CEP 99999-999 não encontrado."));

        // Enter looks up only while the street is empty.
        cep->setFocus();
        cep->setText(QStringLiteral("01310-100"));
        // The street still holds RUA ANDRADAS, so Enter does not look up 01310-100; once it is
        // cleared, the same Enter fills the address.
        QTest::keyClick(cep, Qt::Key_Return);
        QCOMPARE(clients->box(QStringLiteral("Ed_end")), QStringLiteral("RUA ANDRADAS"));
        street->clear();
        cep->setFocus();
        QTest::keyClick(cep, Qt::Key_Return);
        QCOMPARE(address(clients), (QStringList{"01310-100", "AVENIDA PAULISTA", "BELA VISTA", "SÃO PAULO", "SP"}));
    }
};

REMETIX_TEST(CepWindowTest)
#include "CepWindowTest.moc"
