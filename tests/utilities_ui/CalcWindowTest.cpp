/*
 * Exercises the calculator window TForCalc through keyboard and button input. Keys typed into
 * EdDisplay drive the keypad, the memory label and the log, and the log key sets the window width.
 * openActive opens a calculator through TForCalc::open and waits until it is the active window,
 * because the tests send keys to it and one checks which box of the owner form it copies into.
 * Each window is held in a QPointer, so a test can see it become null once the window is deleted
 * after Escape or close.
 */
#include "utilities_ui/UniCalc.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TestMain.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Types text into the active calculator, one key a character.
void type(QWidget *receiver, const QString &text)
{
    // Each character is sent as a key click of its Latin-1 code.
    for (QChar c : text)
        QTest::keyClick(receiver, c.toLatin1());
}

TForCalc *openActive(QWidget *owner = nullptr)
{
    TForCalc *calc = TForCalc::open(owner);
    QApplication::setActiveWindow(calc);
    // A failed wait only warns, and the test carries on.
    if (!QTest::qWaitForWindowActive(calc))
        qWarning("calculator not active");
    return calc;
}

} // namespace

class CalcWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void keyboardDrivesKeypadMemoryAndLog()
    {
        QPointer<TForCalc> calc = openActive();
        // A calculator opened this way starts at full width with its log visible.
        QCOMPARE(calc->width(), TForCalc::kFullWidth);
        QVERIFY(calc->mLog->isVisible());
        type(calc->EdDisplay, QStringLiteral("2+3"));
        QTest::keyClick(calc->EdDisplay, Qt::Key_Tab); // Tab acts as "="
        QCOMPARE(calc->EdDisplay->text(), QStringLiteral("5"));
        QCOMPARE(calc->mLog->toPlainText(), QStringLiteral("2 +  3 = 5"));
        type(calc->EdDisplay, QStringLiteral("sx.7"));   // M+, an unknown key, comma typed as "."
        QCOMPARE(calc->LbMemoria->text(), QStringLiteral("M"));
        QCOMPARE(calc->EdDisplay->text(), QStringLiteral("0,7"));
        QTest::keyClick(calc->EdDisplay, Qt::Key_Space); // ON/C keeps the memory
        QCOMPARE(calc->EdDisplay->text(), QStringLiteral("0"));
        QCOMPARE(calc->LbMemoria->text(), QStringLiteral("M"));
        // Two recalls in a row bring back 5, the 2+3 result that s stored, and clear memory, so
        // the M label empties.
        type(calc->EdDisplay, QStringLiteral("ee"));
        QCOMPARE(calc->EdDisplay->text(), QStringLiteral("5"));
        QCOMPARE(calc->LbMemoria->text(), QString());
        QTest::keyClick(calc->EdDisplay, Qt::Key_Escape);
        // Escape closes the calculator; QTRY_VERIFY waits until the QPointer turns null, which
        // happens once the window is deleted.
        QTRY_VERIFY(!calc);
    }

    // Ctrl+Backspace types character 127: CE, not Backspace.
    void controlBackspaceClearsTheEntry()
    {
        QPointer<TForCalc> calc = openActive();
        type(calc->EdDisplay, QStringLiteral("5+3"));
        QTest::keyClick(calc->EdDisplay, Qt::Key_Backspace, Qt::ControlModifier);
        // The display falls back to the first operand, 5, just as CE does in the engine.
        QCOMPARE(calc->EdDisplay->text(), QStringLiteral("5"));
        delete calc;
    }

    // A close request is honoured once per activation.
    void oneClosePerActivation()
    {
        QPointer<TForCalc> never = new TForCalc;
        // A calculator that was never activated refuses close(). One opened and activated accepts
        // it and is then deleted.
        QVERIFY(!never->close());
        delete never;
        QPointer<TForCalc> calc = openActive();
        QVERIFY(calc->close());
        QTRY_VERIFY(!calc);
    }

    void errorsGoToTheErrorBox()
    {
        // Created before the calculator, so messages.texts() below lists the error reported while
        // it exists.
        ScriptedMessages messages;
        QPointer<TForCalc> calc = openActive();
        type(calc->EdDisplay, QStringLiteral("5/0"));
        // Return acts as = and runs 5/0. The error goes to the message box, and the display falls
        // back to 0.
        QTest::keyClick(calc->EdDisplay, Qt::Key_Return);
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Divisão por zero.")});
        QCOMPARE(calc->EdDisplay->text(), QStringLiteral("0"));
        calc->close();
    }

    void logKeyChangesOnlyItsOwnWidth()
    {
        QPointer<TForCalc> first = openActive();
        QPointer<TForCalc> second = openActive();
        second->mLog->appendPlainText(QStringLiteral("x"));
        // The l key narrows only the second calculator and clears its log. Its Sair button ends 16
        // pixels inside the narrow width, and the first calculator keeps full width.
        QTest::keyClick(second->EdDisplay, 'l');
        QCOMPARE(second->width(), TForCalc::kNarrowWidth);
        QVERIFY(second->mLog->toPlainText().isEmpty());
        QCOMPARE(second->BtSair->x() + second->BtSair->width(), TForCalc::kNarrowWidth - 16);
        QCOMPARE(first->width(), TForCalc::kFullWidth);
        // The BtnLog button then widens the same calculator to kWideWidth.
        second->button(QStringLiteral("BtnLog"))->click();
        QCOMPARE(second->width(), TForCalc::kWideWidth);
        delete first;
        delete second;
    }

    void copyGoesToTheBoxFocusedBefore()
    {
        QWidget form;
        auto *edit = new QLineEdit(&form);
        auto *grid = new QTableWidget(2, 2, &form);
        grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("antes")));
        auto *layout = new QVBoxLayout(&form);
        layout->addWidget(edit);
        layout->addWidget(grid);
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));

        edit->setFocus();
        QPointer<TForCalc> calc = openActive(&form);
        // The target is the widget that had focus in the owner form when the calculator opened,
        // here the line edit.
        QCOMPARE(calc->target(), edit);
        // t copies the display, 12,5, into the target box and leaves the calculator open.
        type(calc->EdDisplay, QStringLiteral("12,5t"));
        QCOMPARE(calc->EdDisplay->text(), QStringLiteral("12,5"));
        QCOMPARE(edit->text(), QStringLiteral("12,5"));
        QVERIFY(calc->isVisible()); // the calculator stays open

        // A grid that is not editing takes nothing.
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Focusing the grid in the form and reactivating the calculator makes the grid its new
        // target.
        grid->setFocus();
        grid->setCurrentCell(0, 0);
        QApplication::setActiveWindow(calc);
        QVERIFY(QTest::qWaitForWindowActive(calc));
        QCOMPARE(calc->target(), grid);
        // A grid cell that is not being edited is left unchanged by t.
        QTest::keyClick(calc->EdDisplay, 't');
        QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("antes"));
        delete calc;
    }
};

REMETIX_TEST(CalcWindowTest)
#include "CalcWindowTest.moc"
