/*
 * Checks the text form of colours. Named and unnamed colours convert both ways, and older
 * spellings parse: lower-case names, decimal and hex numbers, system colours, aliases and
 * '#RRGGBB'. Text that cannot be read gives an invalid QColor.
 */
#include "ui/Colours.h"
#include "testsupport/TestMain.h"

#include <QTest>

class ColoursTest : public QObject
{
    Q_OBJECT
private slots:
    void colorRoundTrip_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("text");
        QTest::newRow("named") << QColor(0, 0, 255) << "clBlue";
        QTest::newRow("navy") << QColor(0, 0, 128) << "clNavy";
        // The hex form keeps blue, green and red from the high byte down: red 0x12, green 0x34 and
        // blue 0x56 give $00563412.
        QTest::newRow("unnamed") << QColor(0x12, 0x34, 0x56) << "$00563412";
        QTest::newRow("none") << QColor() << "clNone";
    }
    void colorRoundTrip()
    {
        QFETCH(QColor, color);
        QFETCH(QString, text);
        QCOMPARE(Kernix::ColorToStr(color), text);
        QCOMPARE(Kernix::StrToColor(text), color);
    }

    void colorOldForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");
        QTest::newRow("lower-case name") << "clred" << QColor(255, 0, 0);
        QTest::newRow("hex BGR") << "$00FF8000" << QColor(0, 0x80, 0xFF);
        // 16711680 is 0xFF0000, read in the same byte order, so its high byte is blue.
        QTest::newRow("decimal") << "16711680" << QColor(0, 0, 255);
        QTest::newRow("system colour") << "clBtnFace" << QColor(0xD4, 0xD0, 0xC8);
        QTest::newRow("alias") << "clLtGray" << QColor(0xC0, 0xC0, 0xC0);
        QTest::newRow("qt form") << "#102030" << QColor(0x10, 0x20, 0x30);
        QTest::newRow("garbage") << "azul" << QColor();
        QTest::newRow("bare dollar") << "$" << QColor();
    }
    void colorOldForms()
    {
        QFETCH(QString, text);
        QFETCH(QColor, color);
        QCOMPARE(Kernix::StrToColor(text), color);
    }
};

REMETIX_TEST(ColoursTest)
#include "ColoursTest.moc"
