/*
 * Tests TForLocaliza, the incremental search window over a table. Each key typed upper-cases the
 * search text and moves the table's cursor to the first record, in the table's order, whose column
 * begins with that text, ignoring accents and case. When nothing matches, the cursor stays where
 * it was. locateText does the same search without a window, for plain, lookup and calculated
 * columns. init gives every test a fresh installation with four companies in name order and the
 * cursor on the first; cleanup destroys it.
 */
#include "RegisterTestInstallation.h"

#include "ui/UniLocaliza.h"
#include "testsupport/TestMain.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class LocalizaTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<RegisterTestInstallation> fx;

    // The name on the record the cursor is on, which is how each test sees where the search moved
    // it.
    QString current() const { return fx->global->TbEmp.asString(QStringLiteral("nom_emp")); }

private slots:
    void init()
    {
        fx = std::make_unique<RegisterTestInstallation>();
        QVERIFY(fx->start());
        fx->addCompany(1, QStringLiteral("SANTOS"), {}, QStringLiteral("santos@x.com"));
        fx->addCompany(2, QStringLiteral("SILVEIRA"));
        fx->addCompany(3, QStringLiteral("SILVA"));
        fx->addCompany(4, QStringLiteral("SILVANA"));
        fx->global->TbEmp.setIndexFieldNames(QStringLiteral("nom_emp"));
        fx->global->TbEmp.first();
    }
    void cleanup() { fx.reset(); }

    void nameColumnFollowsTheTextAsItGrows()
    {
        LocateColumn column;
        column.field = QStringLiteral("nom_emp");
        TForLocaliza window(QStringLiteral("Nome"), column, fx->global->TbEmp);
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("Lb_Campo"))->text(), QStringLiteral("Nome"));
        window.show();
        QTest::keyClicks(window.searchBox(), QStringLiteral("sil"));
        QCOMPARE(window.searchBox()->text(), QStringLiteral("SIL"));
        // In name order SILVA comes before SILVANA and SILVEIRA, so 'SIL' lands on it; adding 'VE'
        // then moves on to SILVEIRA.
        QCOMPARE(current(), QStringLiteral("SILVA"));
        QTest::keyClicks(window.searchBox(), QStringLiteral("VE"));
        QCOMPARE(current(), QStringLiteral("SILVEIRA"));
        // Nothing beginning so: the record found last stays.
        QTest::keyClicks(window.searchBox(), QStringLiteral("Q"));
        QCOMPARE(current(), QStringLiteral("SILVEIRA"));
    }

    // Typed plainly, a name is found whatever its accents and case; the
    // window upper-cases what is typed, so a column stored in small letters
    // is found too.
    void textColumnsAreAccentAndCaseBlind_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("found");
        QTest::newRow("accent") << "nom_emp" << "ang" << QString::fromUtf8("ÂNGELA");
        QTest::newRow("accent further on") << "nom_emp" << "antonia" << QString::fromUtf8("ANTÔNIA");
        // Conceição is stored in mixed case and CONCEBIDA shares 'CONCE', so the match must go
        // past letters that compare exactly.
        QTest::newRow("cedilla") << "nom_emp" << "conceic" << QString::fromUtf8("Conceição");
        QTest::newRow("mail in small letters") << "ema_emp" << "santos@" << "SANTOS";
    }
    void textColumnsAreAccentAndCaseBlind()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, found);
        fx->addCompany(5, QString::fromUtf8("ANTÔNIA"));
        fx->addCompany(6, QString::fromUtf8("ÂNGELA"));
        fx->addCompany(7, QString::fromUtf8("Conceição"));
        fx->addCompany(8, QStringLiteral("ANA"));
        // Where the letters typed first would stop when compared exactly.
        fx->addCompany(9, QStringLiteral("ANTES"));
        fx->addCompany(10, QStringLiteral("CONCEBIDA"));
        fx->global->TbEmp.first();
        LocateColumn column;
        column.field = field;
        TForLocaliza window(QStringLiteral("Nome"), column, fx->global->TbEmp);
        window.show();
        QTest::keyClicks(window.searchBox(), typed);
        QCOMPARE(current(), found);
    }

    void textsThatCannotMatchLeaveTheRecord_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("letters in a number") << "cod_emp" << "AB";
    }
    void textsThatCannotMatchLeaveTheRecord()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QVERIFY(fx->global->TbEmp.locate(QStringLiteral("cod_emp"), {4}));
        LocateColumn column;
        column.field = field;
        // A number column cannot match letters: the call fails and the cursor stays on company 4,
        // SILVANA. Digits on the same column then find company 2.
        QVERIFY(!TForLocaliza::locateText(fx->global->TbEmp, column, text));
        QCOMPARE(current(), QStringLiteral("SILVANA"));
        column.field = QStringLiteral("cod_emp");
        QVERIFY(TForLocaliza::locateText(fx->global->TbEmp, column, QStringLiteral("2")));
        QCOMPARE(current(), QStringLiteral("SILVEIRA"));
    }

    void lookupAndCalculatedColumnsGoThroughTheirFields()
    {
        Table &ctd = fx->global->TbCtd;
        // TbCtd is reopened on the installation's tables folder before its row is added.
        ctd.close();
        ctd.setDirectory(fx->global->tabelasDir());
        ctd.setTableName(QStringLiteral("TbCtd"));
        ctd.open();
        ctd.append();
        ctd.setValue(QStringLiteral("cod_ctd"), 40);
        ctd.setValue(QStringLiteral("nom_ctd"), QStringLiteral("MARIA CONTADORA"));
        ctd.post();
        Table &emp = fx->global->TbEmp;
        QVERIFY(emp.locate(QStringLiteral("cod_emp"), {3}));
        emp.edit();
        // Accountant 40 goes to company 3, SILVA, the only company the lookup can reach.
        emp.setValue(QStringLiteral("ctd_emp"), 40);
        emp.post();
        emp.first();

        LocateColumn lookup;
        lookup.kind = LocateColumn::Kind::Lookup;
        lookup.field = QStringLiteral("Contador");
        lookup.lookupTable = &ctd;
        lookup.lookupResultField = QStringLiteral("nom_ctd");
        lookup.lookupKeyFields = QStringLiteral("cod_ctd");
        // The lookup goes from the company's ctd_emp to cod_ctd in TbCtd and compares nom_ctd, so
        // 'MAR' finds the company of MARIA CONTADORA.
        lookup.keyFields = QStringLiteral("ctd_emp");
        QVERIFY(TForLocaliza::locateText(emp, lookup, QStringLiteral("MAR")));
        QCOMPARE(current(), QStringLiteral("SILVA"));

        LocateColumn calculated;
        calculated.kind = LocateColumn::Kind::Calculated;
        calculated.field = QStringLiteral("Nome completo");
        // A calculated column is searched through originField, here the name, so 'SA' finds
        // SANTOS.
        calculated.originField = QStringLiteral("nom_emp");
        QVERIFY(TForLocaliza::locateText(emp, calculated, QStringLiteral("SA")));
        QCOMPARE(current(), QStringLiteral("SANTOS"));
    }

    void enterClosesAndEscapePressesSair_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::newRow("enter") << int(Qt::Key_Return) << int(QDialog::Accepted);
        QTest::newRow("tab") << int(Qt::Key_Tab) << int(QDialog::Accepted);
        QTest::newRow("escape") << int(Qt::Key_Escape) << int(QDialog::Rejected);
    }
    void enterClosesAndEscapePressesSair()
    {
        QFETCH(int, key);
        QFETCH(int, result);
        LocateColumn column;
        column.field = QStringLiteral("nom_emp");
        TForLocaliza window(QStringLiteral("Nome"), column, fx->global->TbEmp);
        bool typedOn = false;
        // exec runs its own event loop, so the typing is queued to run once the dialog is up;
        // typedOn records that the cursor had moved before the closing key was pressed.
        QTimer::singleShot(0, &window, [&] {
            QTest::keyClicks(window.searchBox(), QStringLiteral("SILVAN"));
            typedOn = current() == QStringLiteral("SILVANA");
            QTest::keyClick(window.searchBox(), Qt::Key(key));
        });
        QCOMPARE(window.exec(), result);
        QVERIFY(typedOn);
        // Even after Escape the record reached by typing stays, and the key hook is no longer
        // active once the dialog has closed.
        QCOMPARE(current(), QStringLiteral("SILVANA"));
        QVERIFY(!KeyHook::active());
    }
};

REMETIX_TEST(LocalizaTest)
#include "LocalizaTest.moc"
