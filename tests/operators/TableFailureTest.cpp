// A table file of the operator and level windows that fails while they are
// open: the failure is told through the message service, nothing is thrown
// into the event loop, and the window can go on.
#include "OperatorFixture.h"

#include "access/UniNiv.h"
#include "access/UniOpr.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"
#include "testsupport/TestTables.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {

// Puts something that is no table where the table was (on the server a view
// of its name); the cursors the data module holds keep the old file, every
// new one meets this.
void breakTable(const OperatorFixture &fx, const QString &name)
{
    if (TestEngine::server()) {
        QVERIFY(TestTables::remove(fx.inst.tabelasDir(), name));
        QVERIFY(TestTables::occupy(fx.inst.tabelasDir(), name));
        return;
    }
    QSaveFile file(fx.inst.tabelasDir() + name + QStringLiteral(".db"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    QVERIFY(file.commit());
}

template <class W> std::unique_ptr<W> shown()
{
    auto w = std::make_unique<W>();
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
    QApplication::setActiveWindow(w.get());
    if (!QTest::qWaitForWindowActive(w.get()))
        qWarning("window not active");
    return w;
}

} // namespace

class TableFailureTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<OperatorFixture> fx;

    void expectFailure(const char *start)
    {
        QVERIFY2(!fx->messages.texts().isEmpty(), "nothing was told");
        QVERIFY2(fx->messages.lastText().startsWith(QString::fromUtf8(start)), qPrintable(fx->messages.lastText()));
        QCOMPARE(fx->messages.shown().last().icon, MsgIcon::Error);
    }

private slots:
    void init() { fx = std::make_unique<OperatorFixture>(); }
    void cleanup() { fx.reset(); }

    // The level table unreadable: the levels window refuses to open and says
    // why.
    void levelsWindowRefusesToOpen()
    {
        breakTable(*fx, QStringLiteral("TbNiv"));
        TForNiv w;
        QVERIFY(!w.ready());
        expectFailure("Não foi possível abrir o cadastro de níveis: ");
    }

    // Each button that reads a failing table tells it and leaves the window
    // browsing, ready for the next try.
    void levelsWindowButtons_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("button");
        QTest::newRow("modules, insert") << "TbMod" << "BtNiv1";
        QTest::newRow("modules, change") << "TbMod" << "BtNiv2";
        QTest::newRow("operators, delete") << "TbOpr" << "BtNiv3";
        QTest::newRow("levels, change") << "TbNiv" << "BtNiv2";
    }
    void levelsWindowButtons()
    {
        QFETCH(QString, table);
        QFETCH(QString, button);
        fx->addLevel(3, QStringLiteral("CAD_CLI"), QStringLiteral("SSSS"));
        auto w = shown<TForNiv>();
        QVERIFY(w->ready());
        breakTable(*fx, table);
        QTest::mouseClick(w->button(button), Qt::LeftButton);
        expectFailure("Erro no cadastro de níveis: ");
        QCOMPARE(w->mode(), RegisterWindow::Mode::Browse);
        QVERIFY(w->button(QStringLiteral("BtNiv1"))->isEnabled());
        QVERIFY(!w->button(QStringLiteral("BtNiv5"))->isEnabled());
        // The grid still draws over the failing table.
        w->repaint();
    }

    // The level typed in the operator form is checked against a failing
    // table: told, the cursor stays, the save is refused the same way, and
    // the window still closes.
    void operatorWindowLevelCheck()
    {
        fx->addLevel(3, QStringLiteral("CAD_CLI"), QStringLiteral("SSSS"));
        auto w = shown<TForOpr>();
        QTest::mouseClick(w->button(QStringLiteral("BtOpr1")), Qt::LeftButton);
        w->box(QStringLiteral("Ed_Nome"))->setText(QStringLiteral("ANA"));
        w->box(QStringLiteral("Ed_Senha"))->setText(QStringLiteral("X"));
        QLineEdit *level = w->box(QStringLiteral("Ed_Nivel"));
        level->setFocus();
        QTest::keyClicks(level, QStringLiteral("3"));
        breakTable(*fx, QStringLiteral("TbNiv"));
        QTest::keyClick(level, Qt::Key_Return);
        expectFailure("Erro no cadastro de operadores: ");
        QCOMPARE(w->focusWidget(), level);

        fx->messages.clear();
        QTest::keyClick(level, Qt::Key_PageDown);
        expectFailure("Erro no cadastro de operadores: ");
        QCOMPARE(w->mode(), RegisterWindow::Mode::Insert);
        QCOMPARE(fx->count(QStringLiteral("TbOpr"), QStringLiteral("nom_opr"), QStringLiteral("ANA")), 0);

        QTest::mouseClick(w->button(QStringLiteral("BtOpr8")), Qt::LeftButton);
        QCOMPARE(w->mode(), RegisterWindow::Mode::Browse);
    }
};

REMETIX_TEST(TableFailureTest)
#include "TableFailureTest.moc"
