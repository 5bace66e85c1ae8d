#include "AppFixture.h"

#include "app/UniDesligar.h"
#include "app/UniPri.h"
#include "testsupport/TestMain.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

// The main menu's keys: while it is open Esc closes it, never the program.
class MenuKeysTest : public QObject
{
    Q_OBJECT

private slots:
    void escClosesTheOpenMenuOnly()
    {
        AppFixture f;
        f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("frs_opr"), QStringLiteral("N")}});
        auto entry = f.loggedIn();
        TForPri *main = entry->mainWindow();
        main->show();
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        int exits = 0;
        auto driver = ModalDriver::when<TForDesligar>([&](TForDesligar *d) {
            ++exits;
            d->BtCancelar->click();
        });
        QMenuBar *bar = main->menuBar();
        QAction *files = main->action(QStringLiteral("ArqMen"));
        QVERIFY(files && files->menu());
        bar->setActiveAction(files);
        QTRY_COMPARE(QApplication::activePopupWidget(), files->menu());
        // A submenu open inside it as well: Esc closes one level at a time.
        QMenu *sub = nullptr;
        for (QAction *a : files->menu()->actions())
            if (a->menu() && a->isEnabled() && !sub)
                sub = a->menu();
        QVERIFY(sub);
        files->menu()->setActiveAction(sub->menuAction());
        QTest::keyClick(files->menu(), Qt::Key_Right);
        QTRY_COMPARE(QApplication::activePopupWidget(), sub);
        QTest::keyClick(sub, Qt::Key_Escape);
        QTRY_COMPARE(QApplication::activePopupWidget(), files->menu());
        QTest::keyClick(files->menu(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QTest::qWait(50);
        QCOMPARE(exits, 0);
        QVERIFY(main->isVisible());

        // Closed, the menu hands the keys back: the menu bar leaves its
        // keyboard mode on Esc, and the next Esc asks to leave. (The
        // offscreen platform leaves the closed menu the active window.)
        QApplication::setActiveWindow(main);
        for (int i = 0; i < 3 && main->menuBar()->activeAction(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!main->menuBar()->activeAction());
        QTest::qWait(50);
        QCOMPARE(exits, 0);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : main, Qt::Key_Escape);
        QTRY_COMPARE(exits, 1);
    }
};

REMETIX_TEST(MenuKeysTest)
#include "MenuKeysTest.moc"
