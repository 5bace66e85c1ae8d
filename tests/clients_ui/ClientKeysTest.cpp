#include "ClientWindowFixture.h"

#include "clients_ui/UniCli.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TestMain.h"
#include "ui/RegisterGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <memory>

// The client register driven from the keyboard and the mouse the way an
// office types: every key goes where the system delivers it.
class ClientKeysTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClientWindowFixture> fx;
    std::unique_ptr<TForCli> window;

    void open()
    {
        fx = std::make_unique<ClientWindowFixture>();
        QVERIFY(fx->start());
        window = std::make_unique<TForCli>();
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    QLineEdit *edit(const char *name) const { return window->findChild<QLineEdit *>(QString::fromLatin1(name)); }
    static QWidget *focus() { return QApplication::focusWidget(); }
    static QString focused() { return focus() ? focus()->objectName() : QString(); }
    static void type(const QString &text) { QTest::keyClicks(focus(), text); }
    static void key(Qt::Key k) { QTest::keyClick(focus(), k); }

private slots:
    void cleanup()
    {
        window.reset();
        fx.reset();
    }

    // Esc on the grid's "Ordenar por" pop-up closes the pop-up only; once
    // it is closed Esc closes the register.
    void escOnTheOrderPopupClosesOnlyThePopup()
    {
        open();
        RegisterGrid *grid = window->grid();
        grid->setFocus();
        emit grid->customContextMenuRequested(QPoint(10, 10));
        QTRY_COMPARE(QApplication::activePopupWidget(), grid->indexMenu());
        QTest::keyClick(grid->indexMenu(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(window->isVisible());
        QTest::keyClick(grid, Qt::Key_Escape);
        QTRY_VERIFY(!window->isVisible());
    }

    // Enter and Up move on and back from the editable country box as from
    // any box: what is typed after it lands in the boxes after it.
    void enterMovesOnFromTheCountry()
    {
        open();
        ScriptedMessages messages;
        window->button(QStringLiteral("BtCli1"))->click();
        edit("Ed_Nome")->setFocus();
        type(QStringLiteral("JOSE DA SILVA"));
        auto *country = window->findChild<QComboBox *>(QStringLiteral("Cb_Paises"));
        country->setFocus();
        country->clearEditText();
        type(QStringLiteral("ARGENTINA"));
        key(Qt::Key_Return);
        QCOMPARE(focused(), QStringLiteral("Ed_Cont"));
        type(QStringLiteral("PAULO MENDES"));
        key(Qt::Key_Return);
        QCOMPARE(focused(), QStringLiteral("Ed_Fone"));
        type(QStringLiteral("(85) 3222-1111"));
        key(Qt::Key_Up);
        QCOMPARE(focused(), QStringLiteral("Ed_Cont"));
        key(Qt::Key_Up);
        QCOMPARE(focus(), country);
        key(Qt::Key_Up);
        QCOMPARE(focused(), QStringLiteral("Ed_Cep"));
        key(Qt::Key_PageDown);
        QVERIFY2(messages.shown().isEmpty(), qPrintable(messages.texts().join(QLatin1Char('|'))));
        QCOMPARE(fx->client(1, QStringLiteral("pai_cli")).toString(), QStringLiteral("ARGENTINA"));
        QCOMPARE(fx->client(1, QStringLiteral("con_cli")).toString(), QStringLiteral("PAULO MENDES"));
        QCOMPARE(fx->client(1, QStringLiteral("tel_cli")).toString(), QStringLiteral("(85) 3222-1111"));
    }

    // A control character that reached a box (pasted from elsewhere) is
    // refused on save, naming the box, and the cursor goes there.
    void aControlCharacterIsRefusedInTheWindow()
    {
        open();
        ScriptedMessages messages;
        window->button(QStringLiteral("BtCli1"))->click();
        edit("Ed_Nome")->setText(QStringLiteral("ANA\x1b[2J"));
        edit("Ed_Fan")->setFocus();
        key(Qt::Key_PageDown);
        QCOMPARE(messages.texts().value(0), QString::fromUtf8("Nome: caractere de controle 0x1b não é permitido."));
        QCOMPARE(focused(), QStringLiteral("Ed_Nome"));
        QCOMPARE(fx->count(QStringLiteral("TbCli")), 0);
    }

    // A click anywhere in an empty masked box, then typing: every digit
    // lands, from the first free position on.
    void clickIntoAnEmptyMaskedBoxTypesFromItsStart_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("CEP") << "Ed_Cep" << "cep_cli" << "80010000" << "80010-000";
        QTest::newRow("birth date") << "Ed_Aniv" << "ani_cli" << "15031980" << "15/03/1980";
    }
    void clickIntoAnEmptyMaskedBoxTypesFromItsStart()
    {
        QFETCH(QString, box);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        open();
        ScriptedMessages messages;
        window->button(QStringLiteral("BtCli1"))->click();
        edit("Ed_Nome")->setText(QStringLiteral("JOSE DA SILVA"));
        auto *e = window->findChild<QLineEdit *>(box);
        // Far right of the box, past the blank pattern, and its middle.
        for (const QPoint at : {QPoint(e->width() - 4, e->height() / 2), e->rect().center()}) {
            e->clear();
            e->setInputMask({});
            edit("Ed_Nome")->setFocus();
            QTest::mouseClick(e, Qt::LeftButton, {}, at);
            QCOMPARE(focus(), e);
            type(typed);
            QCOMPARE(e->text(), stored);
        }
        key(Qt::Key_PageDown);
        QVERIFY2(messages.shown().isEmpty(), qPrintable(messages.texts().join(QLatin1Char('|'))));
        const QVariant value = fx->client(1, field);
        QCOMPARE(value.typeId() == QMetaType::QDate ? value.toDate().toString(QStringLiteral("dd/MM/yyyy")) : value.toString(),
                 stored);
    }
};

REMETIX_TEST(ClientKeysTest)
#include "ClientKeysTest.moc"
