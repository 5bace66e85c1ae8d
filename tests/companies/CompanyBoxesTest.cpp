// The company register's boxes take exactly what their columns hold: nothing
// typed is cut by the box or, later, by the column.
#include "CompanyFixture.h"

#include "companies_ui/CompanyBoxes.h"
#include "companies_ui/UniEmp.h"
#include "core/DictionaryText.h"
#include "storage/Table.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TestMain.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// How many characters a box keeps of a long run of digits: its length, or
// its mask's with the literals.
// The size of a text column as the open table file holds it; -1 without it.
int sizeOnFile(const Table &table, const QString &column)
{
    for (const FieldDef &f : table.fieldDefs())
        if (f.name.compare(column, Qt::CaseInsensitive) == 0)
            return f.size;
    return -1;
}

int capacity(QLineEdit *box)
{
    box->setText(QString(300, QLatin1Char('1')));
    const int kept = int(box->text().size());
    box->clear();
    return kept;
}

} // namespace

class CompanyBoxesTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<CompanyFixture> fx;
    std::unique_ptr<TForEmp> window;

    QLineEdit *edit(const char *name) { return window->findChild<QLineEdit *>(QString::fromLatin1(name)); }

private slots:
    void init()
    {
        fx = std::make_unique<CompanyFixture>();
        QVERIFY(fx->start());
        window = std::make_unique<TForEmp>();
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
    }
    void cleanup()
    {
        window.reset();
        fx.reset();
    }

    // Every box of a text column, against the column in the dictionary the
    // program installs and in the table file the register writes.
    void everyTextBoxTakesWhatItsColumnHolds()
    {
        const DictionaryText dictionary = DictionaryText::load(QStringLiteral(":/data/dictionary.txt"));
        const DictionaryTable *companies = dictionary.find(QStringLiteral("TBEMP"));
        QVERIFY(companies);
        const Table &file = fx->global().TbEmp;
        window->button(QStringLiteral("BtEmp1"))->click();
        QStringList wrong;
        int checked = 0;
        for (const CompanyBoxes::Box &b : CompanyBoxes::all()) {
            const QString column = QString::fromLatin1(b.column);
            const auto field = std::find_if(companies->definition.fields.begin(), companies->definition.fields.end(),
                                            [&](const FieldDef &f) { return f.name.compare(column, Qt::CaseInsensitive) == 0; });
            QVERIFY2(field != companies->definition.fields.end(), b.column);
            if (field->kind != FieldKind::Text || b.kind != CompanyBoxes::Kind::Text)
                continue;
            QLineEdit *box = edit(b.name);
            QVERIFY2(box, b.name);
            const int kept = capacity(box);
            const int onFile = sizeOnFile(file, column);
            if (kept != field->size || onFile != field->size)
                wrong << QStringLiteral("%1 (%2): box %3, dictionary %4, file %5")
                             .arg(QString::fromLatin1(b.name), column)
                             .arg(kept)
                             .arg(field->size)
                             .arg(onFile);
            ++checked;
        }
        QVERIFY(checked >= 20);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    // A mobile number with its area code, typed key by key into the phone
    // and fax boxes, is kept and stored whole.
    void phoneAndFaxTakeAMobileNumberWhole()
    {
        ScriptedMessages messages;
        const QString mobile = QStringLiteral("(11) 98765-4321");
        window->button(QStringLiteral("BtEmp1"))->click();
        edit("Ed_Codigo")->setText(QStringLiteral("7"));
        edit("Ed_Nome")->setText(QStringLiteral("TELEFONES LTDA"));
        for (const char *name : {"Ed_Fone", "Ed_Fax"}) {
            edit(name)->setFocus();
            QTest::keyClicks(edit(name), mobile);
            QCOMPARE(edit(name)->text(), mobile);
        }
        window->button(QStringLiteral("BtEmp6"))->click();
        QVERIFY2(messages.shown().isEmpty(), qPrintable(messages.texts().join(QLatin1Char('|'))));
        QCOMPARE(fx->stored(7, QStringLiteral("fon_emp")).toString(), mobile);
        QCOMPARE(fx->stored(7, QStringLiteral("fax_emp")).toString(), mobile);
    }
};

REMETIX_TEST(CompanyBoxesTest)
#include "CompanyBoxesTest.moc"
