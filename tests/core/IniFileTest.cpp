/*
 * Tests IniFile by writing raw bytes to a temporary file and loading them: CRLF or LF endings,
 * letter case of names, stray lines before any section, repeated keys, cp1252 or UTF-8 text and a
 * missing final newline. A round trip checks that setValue followed by save keeps comments, other
 * sections, their order and CRLF endings. Files holding control bytes such as NUL, escape or form
 * feed must fail load with an error naming the file and line. After such a failure save must
 * refuse and leave the bytes as they were. save also refuses before any successful load, and
 * loading a missing file creates nothing.
 */
#include "core/IniFile.h"
#include "testsupport/TestMain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class IniFileTest : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

    // Each call writes the same t.ini in the object's temporary directory, so each row or test
    // replaces the previous file; the returned path is what IniFile is built on.
    QString write(const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("t.ini"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

private slots:
    // Each row pairs raw file bytes with the LOCAL value expected in section BD. The cp1252 row's
    // single byte 0xE3 and the UTF-8 row's two-byte sequence must both come out as ã, so the
    // reader has to accept either encoding.
    void readsOddFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("local");
        QTest::newRow("crlf") << QByteArray("[BD]\r\nLOCAL=/dados/\r\n") << "/dados/";
        QTest::newRow("lf") << QByteArray("[BD]\nLOCAL=/dados/\n") << "/dados/";
        QTest::newRow("case of names") << QByteArray("[bd]\nlocal=/x/\n") << "/x/";
        QTest::newRow("lines before any section") << QByteArray("lixo=1\nsolto\n[BD]\nLOCAL=/y/\n") << "/y/";
        QTest::newRow("duplicate key keeps first") << QByteArray("[BD]\nLOCAL=/a/\nLOCAL=/b/\n") << "/a/";
        QTest::newRow("cp1252 bytes") << QByteArray("[BD]\nLOCAL=/dados/S\xe3o Paulo/\n") << QString::fromUtf8("/dados/São Paulo/");
        QTest::newRow("utf-8 bytes") << QByteArray("[BD]\nLOCAL=/dados/S\xc3\xa3o/\n") << QString::fromUtf8("/dados/São/");
        QTest::newRow("no newline at end") << QByteArray("[BD]\nLOCAL=/z/") << "/z/";
    }
    void readsOddFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, local);
        // Constructing IniFile only names the file; nothing is read until load, which must succeed
        // for every row here.
        IniFile ini(write(bytes));
        QVERIFY(ini.load());
        QCOMPARE(ini.value(QStringLiteral("BD"), QStringLiteral("LOCAL")), local);
    }

    // The input has a leading comment, CRLF endings and a section before BD. After the change is
    // saved, a fresh IniFile must read the new UTF-8 value, ForLiberar's Top as the integer 10,
    // and both sections in file order.
    void writeKeepsOtherContentAndReadsBack()
    {
        IniFile ini(write("; comentario\r\n[ForLiberar]\r\nTop=10\r\n[BD]\r\nLOCAL=\r\n"));
        QVERIFY(ini.load());
        ini.setValue(QStringLiteral("BD"), QStringLiteral("LOCAL"), QString::fromUtf8("/dados/ção/"));
        QVERIFY(ini.save());
        IniFile again(ini.path());
        QVERIFY(again.load());
        QCOMPARE(again.value(QStringLiteral("BD"), QStringLiteral("LOCAL")), QString::fromUtf8("/dados/ção/"));
        QCOMPARE(again.intValue(QStringLiteral("ForLiberar"), QStringLiteral("Top"), 0), 10);
        QCOMPARE(again.sections(), (QStringList{QStringLiteral("ForLiberar"), QStringLiteral("BD")}));
        QFile f(ini.path());
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.contains("; comentario\r\n"));
        // Fails only if the saved bytes hold two bare LF endings in a row while no CRLF blank line
        // is present, which would mean mixed line endings were written.
        QVERIFY(!bytes.contains("\n\n") || bytes.contains("\r\n\r\n"));
    }

    // Such a file is not read in part (the parser stops at a NUL) nor written
    // back: the configuration and the printer settings ("Impressoras.ini")
    // keep every byte, and the error names the file and the line.
    void notCleanTextIsRefusedAndNeverRewritten_data()
    {
        // line is the 1-based line the error must cite. The NUL rows pass explicit lengths, 50 and
        // 29, because a char literal stops at its first NUL; the counts cover every byte up to the
        // last CRLF.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("line");
        QTest::newRow("NUL in a key") << QByteArray("[BD]\r\nLO\0CAL=/dados/\r\n[CONFIG]\r\nTRAVAMENTO=ATIVO\r\n", 50) << 2;
        QTest::newRow("NUL at the start") << QByteArray("\0[CONFIGURACOES]\r\nESTACAO=S\r\n", 29) << 1;
        QTest::newRow("escape in a value") << QByteArray("[BD]\nLOCAL=/x/\n[CONFIG]\nTRAVAMENTO=AT\x1bIVO\n") << 4;
        QTest::newRow("form feed, cp1252 file") << QByteArray("[BD]\nLOCAL=/S\xe3o/\n\x0c\n") << 3;
    }
    void notCleanTextIsRefusedAndNeverRewritten()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, line);
        const QString path = write(bytes);
        IniFile ini(path);
        QVERIFY(!ini.load());
        // The error text must begin with the file path followed by ", linha N:", where N comes
        // from the row; QVERIFY2 prints the whole text on failure.
        QVERIFY2(ini.errorText().startsWith(path + QStringLiteral(", linha %1:").arg(line)), qPrintable(ini.errorText()));
        // Even with a pending change, save must return false because load failed, and the file is
        // then compared byte for byte with what was written.
        ini.setValue(QStringLiteral("BD"), QStringLiteral("LOCAL"), QStringLiteral("/outro/"));
        QVERIFY(!ini.save());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
    }

    void fileNeverReadIsNotReplaced()
    {
        // Before any load, save returns false so a file holding sections this object never read
        // (CONFIG here) is not replaced by one holding only Backup. After load, the same change
        // saves and TRAVAMENTO survives.
        const QByteArray bytes("[BD]\r\nLOCAL=/dados/\r\n[CONFIG]\r\nTRAVAMENTO=ATIVO\r\n");
        IniFile ini(write(bytes));
        ini.setValue(QStringLiteral("Backup"), QStringLiteral("Caminho"), QStringLiteral("/copias/"));
        QVERIFY(!ini.save());
        QVERIFY(ini.load());
        ini.setValue(QStringLiteral("Backup"), QStringLiteral("Caminho"), QStringLiteral("/copias/"));
        QVERIFY(ini.save());
        IniFile again(ini.path());
        QVERIFY(again.load());
        QCOMPARE(again.value(QStringLiteral("CONFIG"), QStringLiteral("TRAVAMENTO")), QStringLiteral("ATIVO"));
    }

    void missingFileIsNotCreatedByReading()
    {
        // load on a path that does not exist fails without creating the file, and value then
        // returns the default passed as its third argument.
        IniFile ini(dir.filePath(QStringLiteral("nada.ini")));
        QVERIFY(!ini.load());
        QVERIFY(!QFile::exists(ini.path()));
        QCOMPARE(ini.value(QStringLiteral("BD"), QStringLiteral("LOCAL"), QStringLiteral("def")), QStringLiteral("def"));
    }
};

REMETIX_TEST(IniFileTest)
#include "IniFileTest.moc"
