// The client register's boxes take exactly what their fields hold: the box,
// the client field description the import and the checks read, and the
// column of the dictionary the program installs agree, so nothing typed or
// imported is cut.
#include "ClientWindowFixture.h"

#include "clients/ClientFields.h"
#include "clients_ui/ClientBoxes.h"
#include "clients_ui/UniCli.h"
#include "core/DictionaryText.h"
#include "testsupport/TestMain.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

const FieldDef *column(const DictionaryText &dictionary, const QString &name)
{
    for (const char *table : {"TBCLI", "TBCLI2"})
        for (const FieldDef &f : dictionary.find(QString::fromLatin1(table))->definition.fields)
            if (f.name.compare(name, Qt::CaseInsensitive) == 0)
                return &f;
    return nullptr;
}

// How many characters a box keeps of a long run of digits once the cursor is
// in it (a masked box takes its mask on entry): its length, or its mask's
// with the literals.
int capacity(QLineEdit *box)
{
    box->setFocus();
    QApplication::processEvents();
    box->setText(QString(300, QLatin1Char('1')));
    const int kept = int(box->text().size());
    box->clear();
    return kept;
}

} // namespace

class ClientBoxesTest : public QObject
{
    Q_OBJECT

private slots:
    void everyTextBoxTakesWhatItsColumnHolds()
    {
        ClientWindowFixture fx;
        QVERIFY(fx.start());
        TForCli window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        QApplication::setActiveWindow(&window);
        window.button(QStringLiteral("BtCli1"))->click();

        const DictionaryText dictionary = DictionaryText::load(QStringLiteral(":/data/dictionary.txt"));
        QStringList wrong;
        int checked = 0;
        for (const ClientBoxes::Box &b : ClientBoxes::all()) {
            if (!b.field)
                continue;
            const QString name = QString::fromLatin1(b.field);
            const FieldDef *def = column(dictionary, name);
            QVERIFY2(def, b.field);
            if (def->kind != FieldKind::Text || (b.kind != ClientBoxes::Kind::Text && b.kind != ClientBoxes::Kind::Country))
                continue;
            QLineEdit *box = b.kind == ClientBoxes::Kind::Country
                                 ? window.findChild<QComboBox *>(QString::fromLatin1(b.name))->lineEdit()
                                 : window.findChild<QLineEdit *>(QString::fromLatin1(b.name));
            QVERIFY2(box, b.name);
            const ClientFields::Field *field = ClientFields::find(name);
            QVERIFY2(field, b.field);
            const int kept = capacity(box);
            const int described = field->length > 0 ? field->length : kept;
            if (kept != def->size || described != def->size)
                wrong << QStringLiteral("%1 (%2): box %3, client field %4, dictionary %5")
                             .arg(QString::fromLatin1(b.name), name)
                             .arg(kept)
                             .arg(field->length)
                             .arg(def->size);
            ++checked;
        }
        QVERIFY(checked >= 25);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }
};

REMETIX_TEST(ClientBoxesTest)
#include "ClientBoxesTest.moc"
