/*
 * Tests for the access override dialog and the calendar window, each starting a fresh AppFixture.
 * asLevelFive adds operators and levels and logs in an operator whose level holds no right, so
 * asking ModuleRights for a right opens TForDireito. ModalDriver::when hands the callback the
 * dialog of the given type, which works it as an operator would; the test then checks what
 * moduleRight returned and the last message shown.
 */
#include "AppFixture.h"

#include "access/UniDireito.h"
#include "access/UniPer.h"
#include "app/UniPri.h"
#include "core/ModuleRights.h"
#include "core/Session.h"
#include "storage/Table.h"
#include "testsupport/TestMain.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

// Logged in as JOSE, level 5, whose level holds no right at all.
std::unique_ptr<ProgramEntry> asLevelFive(AppFixture &f)
{
    f.addOperator(2, QStringLiteral("JOSE"), QStringLiteral("JJ"), 5);
    f.addOperator(3, QStringLiteral("PEDRO"), QStringLiteral("PP"), 4);
    f.addOperator(4, QStringLiteral("CLARA"), QStringLiteral("CC"), 3);
    f.addLevel(3, QStringLiteral("CAD_CLI"), QStringLiteral("NNNS"));
    f.addLevel(4, QStringLiteral("CAD_EMP"), QStringLiteral("SSSS"));
    auto entry = f.start();
    AppFixture::login(*entry, QStringLiteral("JOSE"), QStringLiteral("JJ"));
    return entry;
}

} // namespace

class AccessWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the name picked in Ed_Nome, the password typed, whether the right is
    // expected, and the last message expected (empty when granted). CLARA's level 3 holds CAD_CLI
    // as "NNNS", while PEDRO's level 4 holds only CAD_EMP.
    void overrideGrantsOrRefuses_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<QString>("message");
        QTest::newRow("level 0, lower case") << QStringLiteral("MASTER") << QStringLiteral("zelnok") << true << QString();
        QTest::newRow("level with the right") << QStringLiteral("CLARA") << QStringLiteral("CC") << true << QString();
        QTest::newRow("level without the module")
            << QStringLiteral("PEDRO") << QStringLiteral("PP") << false << QStringLiteral("Acesso não permitido para este nível de senha!");
        QTest::newRow("wrong password") << QStringLiteral("MASTER") << QStringLiteral("X") << false << QStringLiteral("Senha Inválida!");
    }
    void overrideGrantsOrRefuses()
    {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(bool, granted);
        QFETCH(QString, message);
        AppFixture f;
        auto entry = asLevelFive(f);
        QCOMPARE(Session::values().OperatorLevel, 5);
        // Cleared so lastText reflects only this attempt; the granted rows expect it to stay
        // empty.
        f.messages.clear();
        bool stayedOpen = false;
        auto driver = ModalDriver::when<TForDireito>([&](TForDireito *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Liberação de Acesso"));
            d->Ed_Nome->setCurrentIndex(d->Ed_Nome->findText(name));
            QTest::keyClicks(d->Ed_senha, typed);
            QTest::keyClick(d->Ed_senha, Qt::Key_Return);
            // A refused attempt leaves the dialog open; Escape then closes it so that moduleRight
            // can return false.
            stayedOpen = d->isVisible();
            if (stayedOpen)
                QTest::keyClick(d->Ed_senha, Qt::Key_Escape);
        });
        QCOMPARE(ModuleRights::moduleRight(4, QStringLiteral("CAD_CLI")), granted);
        QVERIFY(driver->seen());
        QCOMPARE(stayedOpen, !granted);
        QCOMPARE(f.messages.lastText(), message);
    }

    // A grant covers one call only: the second call for the same right opens the dialog again, and
    // pressing BtSen2 there makes it return false.
    void overrideIsAskedAgainForTheNextAction()
    {
        AppFixture f;
        auto entry = asLevelFive(f);
        int asked = 0;
        auto first = ModalDriver::when<TForDireito>([&](TForDireito *d) {
            ++asked;
            d->Ed_Nome->setCurrentIndex(d->Ed_Nome->findText(QStringLiteral("MASTER")));
            d->Ed_senha->setText(QStringLiteral("ZELNOK"));
            d->BtSen1->click();
        });
        QVERIFY(ModuleRights::moduleRight(1, QStringLiteral("CAD_EMP")));
        // The first driver is dropped so that only the second one answers the next dialog.
        first.reset();
        auto second = ModalDriver::when<TForDireito>([&](TForDireito *d) {
            ++asked;
            d->BtSen2->click();
        });
        QVERIFY(!ModuleRights::moduleRight(1, QStringLiteral("CAD_EMP")));
        QCOMPARE(asked, 2);
    }

    void calendarWalksMonthsAndYears()
    {
        AppFixture f;
        f.clock.set(QDateTime(QDate(2008, 12, 15), QTime(10, 0)));
        f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("frs_opr"), QStringLiteral("N")}});
        auto entry = f.loggedIn();
        TForPri *main = entry->mainWindow();
        main->action(QStringLiteral("Cld_Arq"))->trigger();
        auto *per = qobject_cast<TForPer *>(main->area()->subWindowList().first()->widget());
        QVERIFY(per);
        QCOMPARE(per->windowTitle(), QStringLiteral("Calendário"));
        // Year and month are packed into one number, for example 2008 and 12 give 200812, with the
        // clock fixed at 15 December 2008.
        QCOMPARE(per->year() * 100 + per->month(), 200812);
        // Keys go to the focus proxy when the calendar has one, since that widget receives its key
        // events.
        QWidget *keys = per->Calendario->focusProxy() ? per->Calendario->focusProxy() : per->Calendario;
        // Each step starts from where the previous one left: Down and Right move a month forward,
        // Up and Left a month back, PageDown and PageUp a year either way.
        const std::pair<Qt::Key, int> steps[] = {{Qt::Key_Down, 200901}, {Qt::Key_Up, 200812},  {Qt::Key_Right, 200901},
                                                 {Qt::Key_Left, 200812}, {Qt::Key_PageDown, 200912}, {Qt::Key_PageUp, 200812}};
        for (const auto &[key, shown] : steps) {
            QTest::keyClick(keys, key);
            QCOMPARE(per->year() * 100 + per->month(), shown);
        }
        // Opening it again brings the same window forward.
        main->action(QStringLiteral("Cld_Arq"))->trigger();
        QCOMPARE(main->area()->subWindowList().size(), 1);
        per->BtSair->click();
        // Closing is not immediate, so the check is retried until the sub window list is empty.
        QTRY_VERIFY(main->area()->subWindowList().isEmpty());
    }

    // Closing the calendar gives up the session operator's edit stamp.
    void closingTheCalendarClearsTheOperatorStamp()
    {
        AppFixture f;
        f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("frs_opr"), QStringLiteral("N")}});
        auto entry = f.loggedIn();
        // The stamp is written to the stored record after login, so only closing the calendar can
        // bring it back to 0.
        f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("ass_opr"), 7}});
        TForPri *main = entry->mainWindow();
        main->action(QStringLiteral("Cld_Arq"))->trigger();
        auto *per = qobject_cast<TForPer *>(main->area()->subWindowList().first()->widget());
        QVERIFY(per);
        QPointer<TForPer> gone(per);
        per->BtSair->click();
        // Waits until the window is deleted before reading the table, so the close has finished
        // its work.
        QTRY_VERIFY(gone.isNull());
        // The operator table is opened directly from the fixture's tables directory to read the
        // stored value rather than the session's copy.
        Table t;
        t.setDirectory(f.inst.tabelasDir());
        t.setTableName(QStringLiteral("TbOpr"));
        t.open();
        QVERIFY(t.locate(QStringLiteral("nom_opr"), {QStringLiteral("MASTER")}));
        QCOMPARE(t.asInt(QStringLiteral("ass_opr")), 0);
    }
};

REMETIX_TEST(AccessWindowsTest)
#include "AccessWindowsTest.moc"
