/*
 * Tests the register helpers. MaskedText turns masked input into stored text and dates.
 * RegisterWindow's keyboard scheme, leave checks, page guard and button handling are driven
 * through SampleRegister, a small register built in the anonymous namespace. SampleRegister counts
 * how often its Ok action, its Sair action and its Ed_Dois check run, and each test reads those
 * counters after sending keys or clicks. Focus assertions need the window shown and active first,
 * which is why the keyboard test activates it before editing.
 */
#include "ui/MaskedText.h"
#include "ui/RegisterWindow.h"
#include "ui/RegisterGrid.h"
#include "testsupport/TestMain.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A register with two boxes on "Ficha", the second checked on leaving.
class SampleRegister : public RegisterWindow
{
public:
    // Builds three line edits and a memo on the Ficha page. It then registers Ok and Sair through
    // addButton, so the window's key scheme can press them, and sets a check that runs when
    // Ed_Dois is left.
    SampleRegister() : RegisterWindow(QStringLiteral("ForAmostra"), QStringLiteral("Amostra"))
    {
        // Turned off so that closing never deletes the window; every test keeps it on the stack.
        setAttribute(Qt::WA_DeleteOnClose, false);
        auto *layout = new QVBoxLayout(fichaPage());
        for (const char *name : {"Ed_Um", "Ed_Dois", "Ed_Tres"}) {
            auto *e = new QLineEdit(fichaPage());
            e->setObjectName(QString::fromLatin1(name));
            layout->addWidget(e);
        }
        memo = new QPlainTextEdit(fichaPage());
        layout->addWidget(memo);
        // The Ok action records whether its button already shows pressed while the action runs.
        // With pressAgain set it clicks the button from inside, and
        // buttonShowsPressedWhileItsActionRuns expects that nested click to add no second count.
        setOkButton(addButton(QStringLiteral("BtOk"), QStringLiteral("&Ok"), [this] {
            ++oks;
            downSeen = button(QStringLiteral("BtOk"))->isDown();
            if (pressAgain)
                button(QStringLiteral("BtOk"))->click();
        }));
        setExitButton(addButton(QStringLiteral("BtSair"), QStringLiteral("&Sair"), [this] { ++exits; }));
        // Counts each call and refuses only the text X, so tests can tell when leaving Ed_Dois ran
        // the check and whether it passed.
        setLeaveCheck(box("Ed_Dois"), [this] {
            ++checks;
            return box("Ed_Dois")->text() != QStringLiteral("X");
        });
    }
    QLineEdit *box(const char *name) const { return findChild<QLineEdit *>(QString::fromLatin1(name)); }
    // Puts the register in Insert mode on the Ficha page before the tests move focus or switch
    // pages.
    void edit()
    {
        setMode(Mode::Insert);
        showFicha();
    }
    // Lets a test decide whether the Ficha page may be left; fichaCannotBeLeftWhileItsChecksFail
    // flips it between page switches.
    bool canLeaveFicha() override { return leave; }

    int oks = 0, exits = 0, checks = 0;
    bool leave = true;
    bool downSeen = false;
    bool pressAgain = false;
    QPlainTextEdit *memo = nullptr;
};

// Object name of the widget holding application focus, or a null QString when nothing has focus.
QString focusName() { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); }

} // namespace

class RegisterHelpersTest : public QObject
{
    Q_OBJECT
private slots:
    void maskedValuesKeepLiteralsOrStoreNothing_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // Each row pairs a mask with raw typed characters and the expected stored text. Empty
        // input must store an empty string rather than the mask's literals.
        QTest::newRow("cep empty") << MaskedText::cep() << "" << "";
        QTest::newRow("cep") << MaskedText::cep() << "01310100" << "01310-100";
        QTest::newRow("cnpj empty") << MaskedText::cnpj() << "" << "";
        QTest::newRow("cnpj") << MaskedText::cnpj() << "11222333000181" << "11.222.333/0001-81";
        // For CPF, the stored text keeps only the dash, with no dots.
        QTest::newRow("cpf") << MaskedText::cpf() << "12345678909" << "123456789-09";
        QTest::newRow("date empty") << MaskedText::date() << "" << "";
        QTest::newRow("date") << MaskedText::date() << "05032026" << "05/03/2026";
    }
    void maskedValuesKeepLiteralsOrStoreNothing()
    {
        QFETCH(QString, mask);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QLineEdit box;
        // The mask is applied before setText, so the box formats the typed digits; stored() then
        // maps the box text back.
        MaskedText::apply(&box, mask);
        box.setText(typed);
        QCOMPARE(MaskedText::stored(box.text(), mask), stored);
    }

    void dateBoxGivesDateOnlyForCalendarDates()
    {
        // 2024 is a leap year, so 29/02 gives a date while 31/02 does not. The bare separators
        // "//" also give an invalid QDate.
        QCOMPARE(MaskedText::storedDate(QStringLiteral("29/02/2024")), QDate(2024, 2, 29));
        QVERIFY(!MaskedText::storedDate(QStringLiteral("31/02/2024")).isValid());
        QVERIFY(!MaskedText::storedDate(QStringLiteral("//")).isValid());
    }

    void keyboardSchemeMovesChecksAndPresses()
    {
        SampleRegister w;
        w.show();
        w.activateWindow();
        QApplication::setActiveWindow(&w);
        w.edit();
        w.box("Ed_Um")->setFocus();
        // Tab moves forward from Ed_Um. No check is tied to Ed_Um, so the counter stays at 0.
        QTest::keyClick(w.box("Ed_Um"), Qt::Key_Tab);
        QCOMPARE(focusName(), QStringLiteral("Ed_Dois"));
        // Leaving with a refused value keeps the cursor; a mouse click elsewhere runs no check.
        w.box("Ed_Dois")->setText(QStringLiteral("X"));
        // Return acts as a forward move. The check refuses X, so the counter reaches 1 and focus
        // does not move.
        QTest::keyClick(w.box("Ed_Dois"), Qt::Key_Return);
        QCOMPARE(focusName(), QStringLiteral("Ed_Dois"));
        QCOMPARE(w.checks, 1);
        w.box("Ed_Tres")->setFocus();
        QCOMPARE(w.checks, 1);
        // Up moves focus back to the previous box, Ed_Dois.
        QTest::keyClick(w.box("Ed_Tres"), Qt::Key_Up);
        QCOMPARE(focusName(), QStringLiteral("Ed_Dois"));
        w.box("Ed_Dois")->setText(QStringLiteral("Y"));
        // Enter behaves like Return. Y passes the check, making the count 2, and focus moves on to
        // Ed_Tres.
        QTest::keyClick(w.box("Ed_Dois"), Qt::Key_Enter);
        QCOMPARE(focusName(), QStringLiteral("Ed_Tres"));
        QCOMPARE(w.checks, 2);
        // The memo keeps its own Enter.
        w.memo->setFocus();
        QTest::keyClick(w.memo, Qt::Key_Return);
        QCOMPARE(w.memo->toPlainText(), QStringLiteral("\n"));
        // PageDown presses Ok from any box. Once Ok is disabled, the same key runs nothing and oks
        // stays at 1.
        QTest::keyClick(w.box("Ed_Um"), Qt::Key_PageDown);
        QCOMPARE(w.oks, 1);
        w.button(QStringLiteral("BtOk"))->setEnabled(false);
        QTest::keyClick(w.box("Ed_Um"), Qt::Key_PageDown);
        QCOMPARE(w.oks, 1);
        // Escape presses Sair.
        QTest::keyClick(w.box("Ed_Um"), Qt::Key_Escape);
        QCOMPARE(w.exits, 1);
    }

    void keysOutsideTheWindowAreLeftAlone()
    {
        SampleRegister w;
        w.show();
        QLineEdit other;
        other.show();
        other.activateWindow();
        QApplication::setActiveWindow(&other);
        other.setFocus();
        // Escape goes to a different active top-level widget, so the register's key scheme must
        // not see it and exits stays 0.
        QTest::keyClick(&other, Qt::Key_Escape);
        QCOMPARE(w.exits, 0);
    }

    void fichaCannotBeLeftWhileItsChecksFail()
    {
        SampleRegister w;
        w.show();
        w.edit();
        w.leave = false;
        // With leave false the switch to page 0 is refused and Ficha stays current. With leave
        // true the same call lands on the table page, which is therefore page 0.
        w.pages()->setCurrentIndex(0);
        QCOMPARE(w.pages()->currentWidget(), w.fichaPage());
        w.leave = true;
        w.pages()->setCurrentIndex(0);
        QCOMPARE(w.pages()->currentWidget(), w.tablePage());
    }

    void buttonShowsPressedWhileItsActionRuns()
    {
        SampleRegister w;
        w.pressAgain = true;
        QPushButton *b = w.button(QStringLiteral("BtOk"));
        // The action saw its button down, the button is up afterwards, and the nested click inside
        // the action added no count.
        b->click();
        QVERIFY(w.downSeen);
        QVERIFY(!b->isDown());
        QCOMPARE(w.oks, 1);
    }
};

REMETIX_TEST(RegisterHelpersTest)
#include "RegisterHelpersTest.moc"
