/*
 * Checks that window geometry is saved to and restored from the configuration file, and that a
 * child window stays inside the MDI area. The main window is checked in section ForPri and the
 * locking window ("Trv_con") in section ForTrava. Each test builds its own AppFixture, switches
 * off the phrase of the day, and logs in. It then either writes Top/Left/Width/Height into the ini
 * file before a window opens, or reads them back after the window closes. The window under test is
 * taken as the area's active subwindow right after its action is triggered.
 */
#include "AppFixture.h"

#include "app/UniPri.h"
#include "core/IniFile.h"
#include "testsupport/TestMain.h"

#include <QAction>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTest>

namespace {

// Sets MASTER's frs_opr field to N, the same setting the geometry tests use to log in without the
// phrase of the day.
void noPhrase(AppFixture &f) { f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("frs_opr"), QStringLiteral("N")}}); }

QMdiSubWindow *openLocking(TForPri *main)
{
    // The window is looked up through its action's name. The frame returned is whatever subwindow
    // is active afterwards, so it is null if the trigger opened nothing.
    main->action(QStringLiteral("Trv_con"))->trigger();
    return main->area()->activeSubWindow();
}

} // namespace

// Windows come back where they were left, in the configuration file's
// section named after each window, and a child window always opens whole
// inside the main window's area.
class WindowPlacementTest : public QObject
{
    Q_OBJECT

private slots:
    // With no ForPri geometry stored, the first login must come up maximised. The inner block ends
    // that program before the file is edited.
    void mainWindowStartsMaximisedThenWhereItWasLeft()
    {
        AppFixture f;
        noPhrase(f);
        {
            auto entry = f.loggedIn();
            QVERIFY(entry->mainWindow()->isMaximized());
        }
        // The file is loaded only after the first program has gone, so the values written here are
        // not overwritten by its exit.
        IniFile ini(f.inst.configFile());
        QVERIFY(ini.load());
        ini.setValue(QStringLiteral("ForPri"), QStringLiteral("Top"), QStringLiteral("20"));
        ini.setValue(QStringLiteral("ForPri"), QStringLiteral("Left"), QStringLiteral("30"));
        ini.setValue(QStringLiteral("ForPri"), QStringLiteral("Width"), QStringLiteral("700"));
        ini.setValue(QStringLiteral("ForPri"), QStringLiteral("Height"), QStringLiteral("500"));
        QVERIFY(ini.save());
        QFile::remove(f.markerPath()); // as after an orderly exit
        auto entry = f.loggedIn();
        QVERIFY(!entry->mainWindow()->isMaximized());
        // The stored Left 30, Top 20, Width 700 and Height 500 must come back as the rectangle
        // (30, 20, 700×500).
        QCOMPARE(entry->mainWindow()->geometry(), QRect(30, 20, 700, 500));
    }

    void childWindowComesBackWhereItWasClosed()
    {
        AppFixture f;
        noPhrase(f);
        auto entry = f.loggedIn();
        TForPri *main = entry->mainWindow();
        QMdiSubWindow *frame = openLocking(main);
        QVERIFY(frame);
        frame->setGeometry(40, 25, 450, 200);
        // Closing the frame is what writes its geometry. The short wait lets pending events run
        // before the file is read.
        frame->close();
        QTest::qWait(10);

        IniFile ini(f.inst.configFile());
        QVERIFY(ini.load());
        // The section is empty unless ForTrava exists, so a failure message lists the sections
        // that were actually written.
        const QString section = ini.sections().contains(QStringLiteral("ForTrava")) ? QStringLiteral("ForTrava") : QString();
        QVERIFY2(!section.isEmpty(), qPrintable(ini.sections().join(',')));
        QCOMPARE(ini.value(section, QStringLiteral("Left")), QStringLiteral("40"));
        QCOMPARE(ini.value(section, QStringLiteral("Top")), QStringLiteral("25"));
        QCOMPARE(ini.value(section, QStringLiteral("Width")), QStringLiteral("450"));
        QCOMPARE(ini.value(section, QStringLiteral("Height")), QStringLiteral("200"));

        // The window is reopened in the same main window, and the closed rectangle must come back
        // unchanged.
        frame = openLocking(main);
        QVERIFY(frame);
        QCOMPARE(frame->geometry(), QRect(40, 25, 450, 200));
    }

    // The program maximised on an 800-pixel screen: the company register
    // needs more width than the area has. It opens at the width its
    // contents need, at the area's left edge, and the area scrolls to the
    // rest; it is never squeezed below that width, which cuts controls.
    void companyRegisterOnANarrowScreenScrollsRatherThanClips()
    {
        AppFixture f;
        noPhrase(f);
        auto entry = f.loggedIn();
        TForPri *main = entry->mainWindow();
        main->action(QStringLiteral("EmpArq"))->trigger();
        QMdiSubWindow *frame = main->area()->activeSubWindow();
        QVERIFY(frame);
        // The viewport is the area's visible part, excluding its scroll bars.
        const QSize visible = main->area()->viewport()->size();
        const QSize needed = frame->minimumSizeHint();
        // Without this precondition the width checks below would pass trivially and prove nothing.
        QVERIFY2(needed.width() > visible.width(), "the screen is no longer narrower than the register");
        QCOMPARE(frame->width(), needed.width());
        QCOMPARE(frame->x(), 0);
        // bottom() is y + height − 1, so being below the visible height means the frame fits
        // vertically.
        QVERIFY(frame->y() >= 0 && frame->geometry().bottom() < visible.height());
        // This is polled because the scroll range is updated by layout after the frame has been
        // placed.
        QTRY_VERIFY(main->area()->horizontalScrollBar()->maximum() > 0);
    }

    void childWindowOpensWholeInsideTheArea_data()
    {
        QTest::addColumn<QRect>("stored");
        // Three stored rectangles: one with a negative left edge, one far beyond the area, and one
        // larger than any area.
        QTest::newRow("left side cut off") << QRect(-150, 10, 300, 200);
        QTest::newRow("past the bottom right") << QRect(5000, 4000, 300, 200);
        QTest::newRow("larger than the area") << QRect(0, 0, 9000, 9000);
    }
    void childWindowOpensWholeInsideTheArea()
    {
        QFETCH(QRect, stored);
        AppFixture f;
        noPhrase(f);
        auto entry = f.loggedIn();
        IniFile ini(f.inst.configFile());
        QVERIFY(ini.load());
        // The values are written after login but before the window opens, so opening it reads them
        // from the file.
        ini.setValue(QStringLiteral("ForTrava"), QStringLiteral("Top"), QString::number(stored.top()));
        ini.setValue(QStringLiteral("ForTrava"), QStringLiteral("Left"), QString::number(stored.left()));
        ini.setValue(QStringLiteral("ForTrava"), QStringLiteral("Width"), QString::number(stored.width()));
        ini.setValue(QStringLiteral("ForTrava"), QStringLiteral("Height"), QString::number(stored.height()));
        QVERIFY(ini.save());
        TForPri *main = entry->mainWindow();
        QMdiSubWindow *frame = openLocking(main);
        QVERIFY(frame);
        // The rectangle starts at the viewport's origin, and contains() needs the whole frame
        // inside it on both axes.
        const QRect visible(QPoint(0, 0), main->area()->viewport()->size());
        QVERIFY2(visible.contains(frame->geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                                                     .arg(frame->x()).arg(frame->y())
                                                                     .arg(frame->width()).arg(frame->height())
                                                                     .arg(visible.width()).arg(visible.height())));
    }
};

REMETIX_TEST(WindowPlacementTest)
#include "WindowPlacementTest.moc"
