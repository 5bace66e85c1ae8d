/*
 * Tests KeyHook, the application-wide key filter, and KeyHookHold, a window's scope over it. A
 * filter sees each key event, and returning true swallows it. remember stores the filter in force
 * and deactivates it, and restore brings it back or a fallback when none was stored. Holds stack
 * in activation order: each one hides the filters beneath it, passOn forwards to the next one
 * down, and release or destruction removes only that hold's filter.
 */
#include "ui/KeyHook.h"
#include "testsupport/TestMain.h"

#include <QLineEdit>
#include <QTest>

#include <memory>

class KeyHookTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function, so a filter left installed cannot catch the next test's
    // keys.
    void cleanup() { KeyHook::remove(); }

    void filterSwallowsOnlyWhatItTakes()
    {
        QLineEdit edit;
        edit.show();
        QStringList seen;
        KeyHook::install([&](QKeyEvent *e) {
            seen << e->text();
            // Only X is swallowed: a and b reach the edit, and the filter still saw the x it took.
            return e->key() == Qt::Key_X;
        });
        QTest::keyClicks(&edit, QStringLiteral("axb"));
        QCOMPARE(edit.text(), QStringLiteral("ab"));
        QVERIFY(seen.contains(QStringLiteral("x")));
    }

    void rememberAndRestore()
    {
        int a = 0, b = 0;
        const KeyHook::Filter first = [&](QKeyEvent *) { ++a; return true; };
        const KeyHook::Filter fallback = [&](QKeyEvent *) { ++b; return true; };
        QLineEdit edit;
        edit.show();

        KeyHook::install(first);
        KeyHook::remember();
        QVERIFY(!KeyHook::active());
        // A filter was remembered, so restore reinstates first and the fallback is not used; a
        // counts the key and b stays 0.
        KeyHook::restore(fallback);
        QTest::keyClick(&edit, Qt::Key_A);
        QVERIFY(a > 0);
        QCOMPARE(b, 0);

        // Nothing in force when remembered: the fallback comes in.
        KeyHook::remove();
        KeyHook::remember();
        KeyHook::restore(fallback);
        QTest::keyClick(&edit, Qt::Key_A);
        QVERIFY(b > 0);
    }

    void holdPutsBackTheFilterItFound()
    {
        bool outerRan = false;
        KeyHook::install([&](QKeyEvent *) { outerRan = true; return true; });
        {
            KeyHookHold hold;
            hold.install([](QKeyEvent *) { return false; });
            // A hold installed again, as a window activation does, still hides the outer filter.
            // Its filter returns false, so the key reaches the edit while the outer filter never
            // runs.
            hold.install([](QKeyEvent *) { return false; }); // an activation again
            QLineEdit edit;
            edit.show();
            QTest::keyClick(&edit, Qt::Key_A);
            QVERIFY(!outerRan);
            QCOMPARE(edit.text(), QStringLiteral("a"));
        }
        // The hold was destroyed at the end of the block, putting the outer filter back; it
        // swallows the key, so this edit stays empty.
        QLineEdit edit;
        edit.show();
        QTest::keyClick(&edit, Qt::Key_A);
        QVERIFY(outerRan);
        QVERIFY(edit.text().isEmpty());
    }

    // Windows close in any order: each takes away only its own filter, and
    // the keys go to the newest window still open.
    void holdsReleasedOutOfOrder()
    {
        QStringList ran;
        KeyHook::install([&](QKeyEvent *) { ran << QStringLiteral("main"); return true; });
        auto calendar = std::make_unique<KeyHookHold>();
        auto reg = std::make_unique<KeyHookHold>();
        KeyHookHold locking;
        calendar->install([&](QKeyEvent *) { ran << QStringLiteral("calendar"); return true; });
        KeyHookHold *regHold = reg.get();
        // passOn hands the event to whatever filter now lies beneath this hold, found when the key
        // arrives.
        reg->install([&, regHold](QKeyEvent *e) { ran << QStringLiteral("register"); return regHold->passOn(e); });
        QLineEdit edit;
        edit.show();

        // Destroying calendar, beneath register, leaves register on top; its passOn now reaches
        // main directly.
        calendar.reset();
        QTest::keyClick(&edit, Qt::Key_A);
        QCOMPARE(ran, QStringList({QStringLiteral("register"), QStringLiteral("main")}));

        locking.install([&](QKeyEvent *) { ran << QStringLiteral("locking"); return true; });
        // Register goes while locking is above it: locking stays in force, and returning true
        // stops the key there.
        reg.reset();
        ran.clear();
        QTest::keyClick(&edit, Qt::Key_Escape);
        QCOMPARE(ran, QStringList({QStringLiteral("locking")}));

        // With every hold gone, keys fall back to main's filter.
        locking.release();
        ran.clear();
        QTest::keyClick(&edit, Qt::Key_Escape);
        QCOMPARE(ran, QStringList({QStringLiteral("main")}));
    }

    // An activation brings a window's filter back on top of the ones
    // installed after it.
    void activationPutsTheHoldOnTop()
    {
        QStringList ran;
        KeyHookHold first, second;
        first.install([&](QKeyEvent *) { ran << QStringLiteral("first"); return true; });
        second.install([&](QKeyEvent *) { ran << QStringLiteral("second"); return true; });
        // Installing on first again lifts it above second, so releasing first afterwards leaves
        // second in force rather than nothing.
        first.install([&](QKeyEvent *) { ran << QStringLiteral("first"); return true; });
        QLineEdit edit;
        edit.show();
        QTest::keyClick(&edit, Qt::Key_A);
        QCOMPARE(ran, QStringList({QStringLiteral("first")}));
        first.release();
        ran.clear();
        QTest::keyClick(&edit, Qt::Key_A);
        QCOMPARE(ran, QStringList({QStringLiteral("second")}));
    }
};

REMETIX_TEST(KeyHookTest)
#include "KeyHookTest.moc"
