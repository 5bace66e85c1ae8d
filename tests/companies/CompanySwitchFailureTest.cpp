// A company whose tables cannot be made ready is not left half switched to:
// the session values, the company data module and the status panel keep
// describing the company really open, from the register and at login.
#include "CompanyFixture.h"

#include "companies_ui/UniEmp.h"
#include "core/Session.h"
#include "core/SessionEvents.h"
#include "core/UniTabEmpresa.h"
#include "core/WorkingCompany.h"
#include "storage/Table.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TestMain.h"
#include "testsupport/TestTables.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <memory>

class CompanySwitchFailureTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<CompanyFixture> fx;

    // Company code whose client table can neither be opened nor created:
    // something else holds its name.
    void addBrokenCompany(int code, const QString &name)
    {
        fx->addCompany(code, name);
        QVERIFY(TestTables::occupy(fx->companyDir(code), QStringLiteral("TbCli")));
    }
    // The table is refreshed before the lookup, so the value read is the one posted to storage
    // rather than a cached record. It returns MASTER's emp_opr, or -1 when there is no MASTER row.
    int storedChoice()
    {
        Table &opr = fx->global().TbOpr;
        opr.refresh();
        return opr.locate(QStringLiteral("nom_opr"), {QStringLiteral("MASTER")}) ? int(opr.asInt(QStringLiteral("emp_opr")))
                                                                                  : -1;
    }

private slots:
    void init()
    {
        // Each test gets a fresh fixture and cleanup() destroys it, so the companies and occupied
        // tables of one test never reach the next.
        fx = std::make_unique<CompanyFixture>();
        QVERIFY(fx->start());
    }
    void cleanup() { fx.reset(); }

    void selectionFromTheRegisterKeepsTheCompanyOpenBefore()
    {
        fx->addCompany(1, QStringLiteral("UM"));
        addBrokenCompany(2, QStringLiteral("DOIS"));
        QVERIFY(fx->work(1));
        // This is a copy, not a reference, so the checks below compare against the values from
        // before the failed switch.
        const SessionValues before = Session::values();
        QSignalSpy status(&SessionEvents::instance(), &SessionEvents::companyChanged);
        ScriptedMessages messages;
        TForEmp window;
        window.show();
        // Company 2 is made current in the register before BtEmp4 is clicked, so the click tries
        // to open the broken company.
        QVERIFY(fx->global().TbEmp.locate(QStringLiteral("cod_emp"), {2}));
        window.button(QStringLiteral("BtEmp4"))->click();
        // A shown message is the operator's only sign that the switch failed; the checks after it
        // require that nothing else moved.
        QVERIFY(!messages.shown().isEmpty());
        const SessionValues &s = Session::values();
        QCOMPARE(s.CompanyCode, 1);
        QCOMPARE(s.CentralCode, 1);
        QCOMPARE(s.CompanyDir, before.CompanyDir);
        QCOMPARE(s.CentralDir, before.CentralDir);
        QVERIFY(TTabEmpresa::instance());
        QCOMPARE(TTabEmpresa::instance()->TbCli.directory(), fx->companyDir(1) + QLatin1Char('/'));
        // The status panel may stay silent or repeat the company still open, shown as zero-padded
        // code and name.
        QVERIFY(status.isEmpty() || status.last().first().toString() == QStringLiteral("001 - UM"));
        // The operator's stored choice must still name company 1, so a later login does not reopen
        // the broken one.
        QCOMPARE(storedChoice(), 1);
        QVERIFY(window.isEnabled());
        QVERIFY(window.isVisible());
    }

    // The working company's new central cannot hold its client tables.
    void centralChangeThatCannotOpenLeavesNoCompanyHalfOpen()
    {
        addBrokenCompany(1, QStringLiteral("UM"));
        fx->addCompany(2, QStringLiteral("DOIS"));
        QVERIFY(fx->work(2));
        QSignalSpy status(&SessionEvents::instance(), &SessionEvents::companyChanged);
        ScriptedMessages messages;
        TForEmp window;
        window.show();
        // The window is made active so that the focus given to the central field below takes
        // effect before the Return key is sent.
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        QVERIFY(fx->global().TbEmp.locate(QStringLiteral("cod_emp"), {2}));
        // With company 2 current, BtEmp2, the Ed_Central entry and BtEmp6 set its central to
        // company 1, whose client table is occupied.
        window.button(QStringLiteral("BtEmp2"))->click();
        auto *central = window.findChild<QLineEdit *>(QStringLiteral("Ed_Central"));
        central->setFocus();
        central->setText(QStringLiteral("1"));
        QTest::keyClick(central, Qt::Key_Return);
        window.button(QStringLiteral("BtEmp6"))->click();
        // The new central is stored even though opening it fails afterwards.
        QCOMPARE(fx->stored(2, QStringLiteral("cen_emp")).toInt(), 1);
        QVERIFY(!messages.shown().isEmpty());
        const SessionValues &s = Session::values();
        // Here the open company itself changed, so the session cannot keep it: code 0, empty
        // folders and no company data module.
        QCOMPARE(s.CompanyCode, 0);
        QVERIFY(s.CompanyDir.isEmpty() && s.CentralDir.isEmpty());
        QVERIFY(!TTabEmpresa::instance());
        QVERIFY(!status.isEmpty());
        // An empty text is what tells the status panel that no company is open.
        QCOMPARE(status.last().first().toString(), QString());
        QVERIFY(window.isEnabled());
    }

    void loginOnACompanyThatCannotOpenStartsWithoutOne()
    {
        addBrokenCompany(2, QStringLiteral("DOIS"));
        Table &opr = fx->global().TbOpr;
        QVERIFY(opr.locate(QStringLiteral("nom_opr"), {QStringLiteral("MASTER")}));
        opr.edit();
        // MASTER's stored company is set to the broken one, as if it had been chosen in an earlier
        // session.
        opr.setValue(QStringLiteral("emp_opr"), 2);
        opr.post();
        QSignalSpy status(&SessionEvents::instance(), &SessionEvents::companyChanged);
        ScriptedMessages messages;
        // A false result means the login goes on without a company; the checks below require that
        // nothing was left half set.
        QVERIFY(!WorkingCompany::RestoreOperatorCompany());
        QVERIFY(!messages.shown().isEmpty());
        const SessionValues &s = Session::values();
        QCOMPARE(s.CompanyCode, 0);
        QCOMPARE(s.CentralCode, 0);
        QVERIFY(s.CompanyDir.isEmpty());
        QVERIFY(s.CentralDir.isEmpty());
        QVERIFY(!TTabEmpresa::instance());
        QVERIFY(!status.isEmpty());
        QCOMPARE(status.last().first().toString(), QString());
    }
};

REMETIX_TEST(CompanySwitchFailureTest)
#include "CompanySwitchFailureTest.moc"
