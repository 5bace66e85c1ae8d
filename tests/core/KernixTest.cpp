/*
 * Table-driven tests of the Kernix helpers. They cover number parsing into a scaled integer,
 * whole-number and date checks, and per-keystroke filtering of numeric input. They also cover text
 * cleanup, the one-way Converte transform, error display and the clock-driven delay. Each _data
 * function lists input rows with their expected results, and the matching slot fetches one row and
 * compares a single call's result. Messages go through ScriptedMessages and time through
 * FixedClock, so results do not depend on a window or the real clock.
 */
#include "core/UniKernix.h"
#include "testsupport/FixedClock.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TestMain.h"

#include <QTest>

class KernixTest : public QObject
{
    Q_OBJECT
private slots:
    // StrToFloatDef returns the value times 10000 as qint64, so 8,50 gives 85000. A comma is the
    // decimal mark and a point before it a thousands mark, while a lone point also reads as
    // decimal (0.1 gives 1000). A fifth decimal rounds half up, so 0,00005 gives 1. Empty text,
    // letters, two commas or a bare comma give the default 0.
    void strToFloatDef_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");
        QTest::newRow("comma") << "8,50" << qint64(85000);
        QTest::newRow("whole") << "12" << qint64(120000);
        QTest::newRow("thousands") << "1.234,56" << qint64(12345600);
        QTest::newRow("point") << "0.1" << qint64(1000);
        QTest::newRow("negative") << "-3,25" << qint64(-32500);
        QTest::newRow("four decimals") << "0,0001" << qint64(1);
        QTest::newRow("rounds fifth") << "0,00005" << qint64(1);
        QTest::newRow("spaces") << " 7,5 " << qint64(75000);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("letters") << "abc" << qint64(0);
        QTest::newRow("two commas") << "1,2,3" << qint64(0);
        QTest::newRow("lone comma") << "," << qint64(0);
    }
    void strToFloatDef()
    {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        QCOMPARE(Kernix::StrToFloatDef(text, 0), value);
    }

    // EString is true when the text is not a whole number. Surrounding spaces and a leading minus
    // are accepted as whole; letters, a decimal comma or empty text are not.
    void eString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("notWhole");
        QTest::newRow("code") << "123" << false;
        QTest::newRow("padded") << " 42 " << false;
        QTest::newRow("negative") << "-5" << false;
        QTest::newRow("name") << "SILVA" << true;
        QTest::newRow("mixed") << "12A" << true;
        QTest::newRow("decimal") << "1,5" << true;
        QTest::newRow("empty") << "" << true;
    }
    void eString()
    {
        QFETCH(QString, text);
        QFETCH(bool, notWhole);
        QCOMPARE(Kernix::EString(text), notWhole);
    }

    // Only complete dd/mm/yyyy dates naming a real day pass. The Gregorian leap rule applies (1900
    // fails, 2000 passes), and masks with blanks, underscores or a two-digit year fail.
    void testaData_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("leap day") << "29/02/2020" << true;
        QTest::newRow("not leap") << "29/02/2021" << false;
        QTest::newRow("century not leap") << "29/02/1900" << false;
        QTest::newRow("400 leap") << "29/02/2000" << true;
        QTest::newRow("31 april") << "31/04/2024" << false;
        QTest::newRow("month 13") << "01/13/2024" << false;
        QTest::newRow("day 0") << "00/01/2024" << false;
        QTest::newRow("blank mask") << "  /  /    " << false;
        QTest::newRow("partial") << "12/05/20  " << false;
        QTest::newRow("underscores") << "12/__/2024" << false;
        QTest::newRow("short form") << "12/05/24" << false;
        QTest::newRow("ordinary") << "11/12/2026" << true;
    }
    void testaData()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(Kernix::TestaData(text), valid);
    }

    // accepted is the character to insert, or a null QChar when the key is refused. With 2
    // decimals allowed, a third decimal is refused at cursor -1 but taken at cursor 0, before the
    // comma. A point becomes a comma, and a comma at position 1 of 1234 is refused because it
    // would leave three decimals.
    void numerico_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QChar>("typed");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QChar>("accepted");
        QTest::newRow("digit") << "12" << QChar('3') << -1 << QChar('3');
        QTest::newRow("second decimal") << "8,5" << QChar('0') << -1 << QChar('0');
        QTest::newRow("third decimal refused") << "8,50" << QChar('1') << -1 << QChar();
        QTest::newRow("digit before comma") << "8,50" << QChar('1') << 0 << QChar('1');
        QTest::newRow("point becomes comma") << "8" << QChar('.') << -1 << QChar(',');
        QTest::newRow("second comma refused") << "8,5" << QChar(',') << -1 << QChar();
        QTest::newRow("comma leaving 3 decimals") << "1234" << QChar(',') << 1 << QChar();
        QTest::newRow("letter refused") << "1" << QChar('a') << -1 << QChar();
    }
    void numerico()
    {
        QFETCH(QString, current);
        QFETCH(QChar, typed);
        QFETCH(int, cursor);
        QFETCH(QChar, accepted);
        QCOMPARE(Kernix::Numerico(current, typed, 2, cursor), accepted);
    }

    // Subst turns the given separator and each CR and LF into a space, so "; " becomes two spaces
    // and CRLF two more; other characters, such as a comma, are kept.
    void substReplacesSeparatorsAndBreaks()
    {
        QCOMPARE(Kernix::Subst(QStringLiteral("Rua A; 10\r\nfundos"), QLatin1Char(';')),
                 QStringLiteral("Rua A  10  fundos"));
        QCOMPARE(Kernix::Subst(QStringLiteral("a,b"), QLatin1Char(';')), QStringLiteral("a,b"));
    }

    // Only the first character is raised, accented letters included; an empty string comes back
    // empty.
    void primeiraLetraMaiuscula()
    {
        QCOMPARE(Kernix::PrimeiraLetraMaiuscula(QStringLiteral("índice por nome")), QStringLiteral("Índice por nome"));
        QCOMPARE(Kernix::PrimeiraLetraMaiuscula(QString()), QString());
    }

    void converteIsStableOneWayAndEightLong()
    {
        // Besides pinning the exact output, the checks require length 8, the same result on each
        // call, a result differing from its input, and a change when one input letter changes.
        const QString master = Kernix::Converte(QStringLiteral("ZELNOK"), 8);
        QCOMPARE(master.size(), 8);
        QCOMPARE(Kernix::Converte(QStringLiteral("ZELNOK"), 8), master);
        QVERIFY(master != QStringLiteral("ZELNOK"));
        QVERIFY(Kernix::Converte(QStringLiteral("ZELNOL"), 8) != master);
        // Stored in operator records: changing the transform would lock everyone out.
        QCOMPARE(Kernix::Converte(QStringLiteral("ZELNOK"), 8), QStringLiteral("5DZ2W48T"));
    }

    // TrataErro shows one message with the error icon: the text, CRLF, then the error detail.
    void trataErroShowsMessageThenErrorText()
    {
        ScriptedMessages messages;
        Kernix::TrataErro(QStringLiteral("Erro na inicialização do BDE."), QStringLiteral("disco cheio"));
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown()[0].icon, MsgIcon::Error);
        QCOMPARE(messages.lastText(), QStringLiteral("Erro na inicialização do BDE.\r\ndisco cheio"));
    }

    // Delay must move the injected FixedClock forward by exactly the requested 1000 ms.
    void delayGoesThroughTheClock()
    {
        FixedClock clock;
        const QDateTime before = clock.now();
        Kernix::Delay(1000);
        QCOMPARE(clock.now(), before.addMSecs(1000));
    }
};

REMETIX_TEST(KernixTest)
#include "KernixTest.moc"
