#include "AppFixture.h"

#include "access/UniNiv.h"
#include "app/UniDesligar.h"
#include "app/UniPri.h"
#include "core/IniFile.h"
#include "export_ui/UniExp.h"
#include "testsupport/TestMain.h"
#include "ui/RegisterWindow.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

namespace {

// MASTER (level 0) working on company 001 (or on none), without the phrase
// of the day, in a main window of 1024×700.
std::unique_ptr<ProgramEntry> smallOffice(AppFixture &f, bool company = true)
{
    f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("frs_opr"), QStringLiteral("N")}});
    if (company) {
        f.addCompany(1, QStringLiteral("EMPRESA UM"));
        f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("emp_opr"), 1}});
    }
    auto entry = f.loggedIn();
    TForPri *main = entry->mainWindow();
    main->showNormal();
    main->setGeometry(0, 0, 1024, 700);
    QTest::qWait(20);
    return entry;
}

QMdiSubWindow *open(TForPri *main, const QString &entry)
{
    main->action(entry)->trigger();
    QTest::qWait(10);
    return main->area()->activeSubWindow();
}

QString describe(const QRect &r) { return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

// What is wrong with the frame's place: on each axis it lies inside the
// area's visible part, or, when its contents need more than that part, it
// starts at the area's edge at the size they need and the area scrolls to
// the rest.
QString misplaced(QMdiArea *area, QMdiSubWindow *frame)
{
    const QSize visible = area->viewport()->size();
    const QSize least = frame->minimumSizeHint();
    const QRect g = frame->geometry();
    const auto axis = [](int at, int size, int least, int extent, const QScrollBar *bar) {
        if (least <= extent)
            return at >= 0 && at + size <= extent;
        return at == 0 && size == least && bar->maximum() > 0;
    };
    if (axis(g.x(), g.width(), least.width(), visible.width(), area->horizontalScrollBar())
        && axis(g.y(), g.height(), least.height(), visible.height(), area->verticalScrollBar()))
        return {};
    return frame->widget()->objectName() + QLatin1Char(' ') + describe(g) + QStringLiteral(" needing ")
           + QStringLiteral("%1×%2").arg(least.width()).arg(least.height()) + QStringLiteral(" in ")
           + QStringLiteral("%1×%2").arg(visible.width()).arg(visible.height());
}

// The frame in its place and every shown control of its window inside the
// window: none cut by the frame's edges or by the area's.
QString cutControls(QMdiArea *area, QMdiSubWindow *frame)
{
    QStringList cut;
    const QString place = misplaced(area, frame);
    if (!place.isEmpty())
        cut << place;
    QWidget *window = frame->widget();
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window) || w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!window->rect().contains(inWindow))
            cut << w->objectName() + QLatin1Char(' ') + describe(inWindow);
    }
    return cut.join(QStringLiteral("; "));
}

} // namespace

// Window sizes and places in a main window the size of a small office
// screen: the arrangements keep to the area, every window opens whole, and
// the places of windows still open at the end are kept.
class WindowGeometryTest : public QObject
{
    Q_OBJECT

private slots:
    void arrangementsKeepToTheArea_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("Ordenar (F7)") << "JanOrd";
        QTest::newRow("Cascata (F5)") << "JanCas";
    }
    void arrangementsKeepToTheArea()
    {
        QFETCH(QString, command);
        AppFixture f;
        auto entry = smallOffice(f);
        TForPri *main = entry->mainWindow();
        for (const char *e : {"EmpArq", "CadMen", "OprArq", "NivArq", "Trv_con", "Cld_Arq"})
            QVERIFY2(open(main, QString::fromLatin1(e)), e);
        QCOMPARE(main->area()->subWindowList().size(), 6);
        const QSize before = main->size();
        main->action(command)->trigger();
        QTest::qWait(20);
        QCOMPARE(main->size(), before);
        for (QMdiSubWindow *frame : main->area()->subWindowList()) {
            const QString wrong = misplaced(main->area(), frame);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }
    }

    void placesOfWindowsOpenAtExitAreKept()
    {
        AppFixture f;
        auto entry = smallOffice(f, false); // no company: no backup reminder at the exit
        TForPri *main = entry->mainWindow();
        QMdiSubWindow *frame = open(main, QStringLiteral("Trv_con"));
        QVERIFY(frame);
        frame->move(57, 31);
        const QRect moved = frame->geometry();
        auto leave = ModalDriver::when<TForDesligar>([](TForDesligar *d) { d->BtOk->click(); });
        main->close();
        QVERIFY(leave->seen());
        IniFile ini(f.inst.configFile());
        QVERIFY(ini.load());
        QCOMPARE(ini.value(QStringLiteral("ForTrava"), QStringLiteral("Left")), QString::number(moved.left()));
        QCOMPARE(ini.value(QStringLiteral("ForTrava"), QStringLiteral("Top")), QString::number(moved.top()));
        QCOMPARE(ini.value(QStringLiteral("ForTrava"), QStringLiteral("Width")), QString::number(moved.width()));
        QCOMPARE(ini.value(QStringLiteral("ForTrava"), QStringLiteral("Height")), QString::number(moved.height()));
    }

    void registersOpenWhole_data()
    {
        QTest::addColumn<QString>("entry");
        for (const char *e : {"EmpArq", "CadMen", "EtqMen", "OprArq", "NivArq", "TitArq", "ImpArq"})
            QTest::newRow(e) << e;
    }
    void registersOpenWhole()
    {
        QFETCH(QString, entry);
        AppFixture f;
        auto program = smallOffice(f);
        TForPri *main = program->mainWindow();
        QMdiSubWindow *frame = open(main, entry);
        QVERIFY(frame);
        auto *reg = qobject_cast<RegisterWindow *>(frame->widget());
        for (int page = 0; page < (reg ? reg->pages()->count() : 1); ++page) {
            if (reg)
                reg->pages()->setCurrentIndex(page);
            QTest::qWait(10);
            const QString cut = cutControls(main->area(), frame);
            QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("page %1: ").arg(page) + cut));
        }
    }

    // The levels window shows every column of its rights grid.
    void levelsGridShowsAllItsColumns()
    {
        AppFixture f;
        auto program = smallOffice(f);
        TForPri *main = program->mainWindow();
        QMdiSubWindow *frame = open(main, QStringLiteral("NivArq"));
        auto *levels = qobject_cast<TForNiv *>(frame ? frame->widget() : nullptr);
        QVERIFY(levels);
        levels->BtNiv1Click();
        QTest::qWait(10);
        QVERIFY(levels->Grade->rowCount() > 0);
        QCOMPARE(levels->Grade->horizontalScrollBar()->maximum(), 0);
    }

    // Without a working company there are no clients to export: the entry
    // is off, and the window, if open, says so before asking for a file.
    void exportNeedsAWorkingCompany()
    {
        AppFixture f;
        f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("frs_opr"), QStringLiteral("N")}});
        auto program = f.loggedIn();
        TForPri *main = program->mainWindow();
        QVERIFY(!main->action(QStringLiteral("ExpOut"))->isEnabled());

        TForExp window;
        window.Lb_Disp->setCurrentRow(0);
        window.BtVaiClick();
        QCOMPARE(window.Lb_Selec->count(), 1);
        f.messages.clear();
        window.BtExp1Click();
        QCOMPARE(f.messages.texts(),
                 QStringList{QStringLiteral("Nenhuma empresa selecionada! Selecione uma empresa para exportar seus clientes.")});
    }

    // A saved company and a saved client are confirmed in the status bar.
    void savesAreConfirmedInTheStatusBar()
    {
        AppFixture f;
        auto program = smallOffice(f);
        TForPri *main = program->mainWindow();
        QLabel *status = main->panel(1);

        auto *companies = qobject_cast<RegisterWindow *>(open(main, QStringLiteral("EmpArq"))->widget());
        QVERIFY(companies);
        companies->button(QStringLiteral("BtEmp1"))->click();
        companies->findChild<QLineEdit *>(QStringLiteral("Ed_Codigo"))->setText(QStringLiteral("7"));
        companies->findChild<QLineEdit *>(QStringLiteral("Ed_Nome"))->setText(QStringLiteral("sete ltda"));
        companies->button(QStringLiteral("BtEmp6"))->click();
        QCOMPARE(status->text(), QStringLiteral("Empresa 007 - SETE LTDA gravada."));
        main->area()->closeAllSubWindows();

        auto *clients = qobject_cast<RegisterWindow *>(open(main, QStringLiteral("CadMen"))->widget());
        QVERIFY(clients);
        clients->button(QStringLiteral("BtCli1"))->click();
        clients->findChild<QLineEdit *>(QStringLiteral("Ed_Codigo"))->setText(QStringLiteral("1"));
        clients->findChild<QLineEdit *>(QStringLiteral("Ed_Nome"))->setText(QStringLiteral("PRIMEIRO"));
        clients->button(QStringLiteral("BtCli5"))->click();
        QCOMPARE(status->text(), QStringLiteral("Cliente 1 gravado."));
        QCOMPARE(f.messages.texts(), QStringList());
    }
};

REMETIX_TEST(WindowGeometryTest)
#include "WindowGeometryTest.moc"
