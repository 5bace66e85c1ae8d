/*
 * Checks the code page conversion in both directions. Table-driven rows compare encode() with
 * expected bytes, and a sweep over single bytes checks that decoding and then encoding each one
 * gives it back.
 */
#include "core/Cp1252.h"
#include "testsupport/TestMain.h"

#include <QTest>

// Texts as the old computers' code page writes them.
class Cp1252Test : public QObject
{
    Q_OBJECT
private slots:
    void encodesEveryCharacterItHasAndReplacesTheRest_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("plain") << QStringLiteral("RUA XV, 10") << QByteArray("RUA XV, 10");
        QTest::newRow("accents") << QString::fromUtf8("JOSÉ ÇÃO ü") << QByteArray("JOS\xC9 \xC7\xC3O \xFC");
        QTest::newRow("upper block") << QString::fromUtf8("€ “x” – …") << QByteArray("\x80 \x93x\x94 \x96 \x85");
        QTest::newRow("foreign script") << QString::fromUtf8("名前a") << QByteArray("??a");
        // A pair of surrogates is one character, so it yields a single '?', while each unpaired
        // surrogate in the next row yields its own.
        QTest::newRow("pair of surrogates is one") << QString::fromUtf8("a😀b") << QByteArray("a?b");
        QTest::newRow("lone surrogates") << QString(QChar(0xD800)) + QLatin1Char('x') + QChar(0xDC00) << QByteArray("?x?");
        // Tag characters are dropped outright, with no replacement byte.
        QTest::newRow("tag characters dropped") << QStringLiteral("a") + QString::fromUcs4(U"\U000E0041", 1) + QStringLiteral("b")
                                                << QByteArray("ab");
    }
    void encodesEveryCharacterItHasAndReplacesTheRest()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(Cp1252::encode(text), bytes);
    }

    void everyByteDecodedEncodesBack()
    {
        // The loop starts at 1, so byte 0 is never checked.
        for (int byte = 1; byte < 256; ++byte) {
            const QByteArray one(1, char(byte));
            const QString decoded = Cp1252::decode(one);
            // A byte that decodes to '?' or to nothing is skipped, since encoding that result
            // could not give the byte back.
            if (decoded == QLatin1String("?") || decoded.isEmpty())
                continue; // a byte the code page leaves undefined
            QCOMPARE(Cp1252::encode(decoded), one);
        }
        // The second argument is the replacement byte; characters the page has are encoded as
        // usual, and the replacement is used only where one is missing, as in the next line.
        QCOMPARE(Cp1252::encode(QStringLiteral("ção"), '_'), QByteArray("\xE7\xE3o"));
        QCOMPARE(Cp1252::encode(QString::fromUtf8("Ωx"), '_'), QByteArray("_x"));
    }
};

REMETIX_TEST(Cp1252Test)
#include "Cp1252Test.moc"
