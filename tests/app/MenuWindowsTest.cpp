#include "AppFixture.h"

#include "access/UniOpr.h"
#include "app/UniPri.h"
#include "backup_ui/UniBac.h"
#include "core/StructureBuilder.h"
#include "core/UniTabPadroes.h"
#include "postal/CepTableWriter.h"
#include "testsupport/TestMain.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolButton>

namespace {

// A postal table of one street, as an import leaves it.
void addPostalTable(const AppFixture &f)
{
    CepTableWriter writer(f.inst.tabelasDir(), StructureBuilder::definition(QStringLiteral("CEP"), f.inst.dataRoot()));
    writer.add({QStringLiteral("01310-100"), QStringLiteral("SP"), QStringLiteral("SÃO PAULO"), QStringLiteral("PAULISTA"),
                QString(), QStringLiteral("AVENIDA"), QStringLiteral("BELA VISTA")});
    writer.finish();
}

// MASTER (level 0) working on company 001, without the phrase of the day.
std::unique_ptr<ProgramEntry> loggedInWithCompany(AppFixture &f)
{
    f.addCompany(1, QStringLiteral("EMPRESA UM"));
    f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("emp_opr"), 1}, {QStringLiteral("frs_opr"), QStringLiteral("N")}});
    return f.loggedIn();
}

QStringList childClasses(TForPri *main)
{
    QStringList classes;
    for (QMdiSubWindow *frame : main->area()->subWindowList())
        classes << QString::fromLatin1(frame->widget()->metaObject()->className());
    return classes;
}

} // namespace

class MenuWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    // Each command of the main menu and tool bar whose window the program
    // registers opens that window for a level-0 operator, with no box.
    void entryOpensItsWindow_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("windowClass");
        QTest::newRow("clients") << "CadMen" << "TForCli";
        QTest::newRow("client import") << "ImpCli" << "TForImpCli";
        QTest::newRow("labels") << "EtqMen" << "TForEtq";
        QTest::newRow("printer settings") << "ImpArq" << "TForImp";
        QTest::newRow("operators") << "OprArq" << "TForOpr";
        QTest::newRow("password levels") << "NivArq" << "TForNiv";
        QTest::newRow("field titles") << "TitArq" << "TForTit";
        QTest::newRow("csv export") << "ExpOut" << "TForExp";
        QTest::newRow("postal codes") << "bForCep" << "TForCep";
        QTest::newRow("backup") << "BacArq" << "TForBac";
    }
    void entryOpensItsWindow()
    {
        QFETCH(QString, entry);
        QFETCH(QString, windowClass);
        AppFixture f;
        addPostalTable(f);
        auto program = loggedInWithCompany(f);
        TForPri *main = program->mainWindow();
        QVERIFY(main->isVisible());
        f.messages.clear();
        // The backup window is modal: it is seen, then left with its exit button.
        std::unique_ptr<ModalDriver> backup = ModalDriver::when<TForBac>([](TForBac *w) { w->BtSair->click(); });
        if (QAction *action = main->action(entry)) {
            QVERIFY(action->isEnabled());
            action->trigger();
        } else {
            // Only a tool button acts as the postal lookup.
            QToolButton *button = main->button(entry);
            QVERIFY(button && button->isEnabled());
            button->click();
        }
        if (windowClass == QLatin1String("TForBac"))
            QVERIFY(backup->seen());
        else
            QCOMPARE(childClasses(main), QStringList{windowClass});
        QCOMPARE(f.messages.texts(), QStringList());
    }

    void postalButtonNeedsThePostalTable()
    {
        AppFixture f;
        auto program = loggedInWithCompany(f);
        QVERIFY(!program->mainWindow()->button(QStringLiteral("bForCep"))->isEnabled());
    }

    // The status bar names the session's operator as soon as he renames
    // himself in the operators' register.
    void renamedOperatorShowsInTheStatusBar()
    {
        AppFixture f;
        auto program = loggedInWithCompany(f);
        TForPri *main = program->mainWindow();
        QCOMPARE(main->panel(2)->text(), QStringLiteral("MASTER"));
        main->action(QStringLiteral("OprArq"))->trigger();
        auto *window = qobject_cast<TForOpr *>(main->area()->activeSubWindow()->widget());
        QVERIFY(window);
        QVERIFY(TTabPadroes::instance()->TbOpr.locate(QStringLiteral("cod_opr"), {1}));
        window->BtOpr2Click();
        window->box(QStringLiteral("Ed_Nome"))->setText(QStringLiteral("MESTRE"));
        window->box(QStringLiteral("Ed_Senha"))->setText(QStringLiteral("ZELNOK"));
        window->BtOpr6Click();
        QCOMPARE(window->mode(), RegisterWindow::Mode::Browse);
        QCOMPARE(main->panel(2)->text(), QStringLiteral("MESTRE"));
    }
};

REMETIX_TEST(MenuWindowsTest)
#include "MenuWindowsTest.moc"
