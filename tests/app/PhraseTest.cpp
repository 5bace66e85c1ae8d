/*
 * Tests PhraseTable's reading of Frases.txt, its split of a row into phrase and author, its
 * built-in rows, and the TForFrase window built on them. The file tests go straight to readFile
 * over a temporary folder. The window tests point Session's ProgramDir at the fixture's data root,
 * so the window reads the Frases.txt written into its tables folder. Those tests call
 * Session::reset at the end, since they set session values without logging in.
 */
#include "AppFixture.h"

#include "core/Session.h"
#include "storage/Table.h"
#include "testsupport/TestMain.h"
#include "utilities/PhraseTable.h"
#include "utilities_ui/UniFrase.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    // When the file cannot be opened nothing is written and no error is raised.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

} // namespace

class PhraseTest : public QObject
{
    Q_OBJECT

private slots:
    void fileRules_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("rows");
        // Rows, as read: the Frase header comes first and is skipped. CRLF endings are dropped,
        // and an empty line ends the rows, so later lines are lost. With a tab-separated header
        // the column named Frase is used. A file without that column, or with only the header,
        // gives no rows.
        QTest::newRow("header and three rows") << QByteArray("Frase\r\num|a\r\ndois|b\r\ntres|c\r\n")
                                               << QStringList{QStringLiteral("um|a"), QStringLiteral("dois|b"), QStringLiteral("tres|c")};
        QTest::newRow("empty third line ends the rows") << QByteArray("Frase\nprimeira|x\n\ndepois|y\n") << QStringList{QStringLiteral("primeira|x")};
        QTest::newRow("column picked by name") << QByteArray("Outra\tFrase\nzz\tdito|autor\n") << QStringList{QStringLiteral("dito|autor")};
        QTest::newRow("cp1252 bytes") << QByteArray("Frase\nA\xe7\xe3o|Jos\xe9\n") << QStringList{QStringLiteral("Ação|José")};
        QTest::newRow("no Frase column") << QByteArray("Texto\num|a\n") << QStringList();
        QTest::newRow("header only") << QByteArray("Frase\n") << QStringList();
    }
    void fileRules()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, rows);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("Frases.txt")), bytes);
        QCOMPARE(PhraseTable::readFile(dir.filePath(QStringLiteral("Frases.txt"))), rows);
    }

    void longRowsAreCutToTheColumn()
    {
        QTemporaryDir dir;
        // A 5000-character row comes back cut to kColumnWidth characters.
        writeFile(dir.filePath(QStringLiteral("F.txt")), "Frase\n" + QByteArray(5000, 'x') + "\n");
        QCOMPARE(PhraseTable::readFile(dir.filePath(QStringLiteral("F.txt"))).first().size(), PhraseTable::kColumnWidth);
    }

    void splitAtTheFirstBar_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QString>("author");
        // A row is split at its first bar only. For "a|b|c" the phrase is "a" and the author is
        // "b|c". A row with no bar has an empty phrase and the whole row as author.
        QTest::newRow("plain") << QStringLiteral("Dito|Autor") << QStringLiteral("Dito") << QStringLiteral("Autor");
        QTest::newRow("no bar") << QStringLiteral("Só autor") << QString() << QStringLiteral("Só autor");
        QTest::newRow("two bars") << QStringLiteral("a|b|c") << QStringLiteral("a") << QStringLiteral("b|c");
    }
    void splitAtTheFirstBar()
    {
        QFETCH(QString, row);
        QFETCH(QString, phrase);
        QFETCH(QString, author);
        const PhraseTable::Parts parts = PhraseTable::split(row);
        QCOMPARE(parts.phrase, phrase);
        QCOMPARE(parts.author, author);
    }

    void builtInRowsAreSayingsWithoutDuplicates()
    {
        const QStringList rows = PhraseTable::builtIn();
        QVERIFY(rows.size() > 100);
        // The set of rows has as many members as the list has entries only when no row repeats.
        QCOMPARE(QSet<QString>(rows.begin(), rows.end()).size(), rows.size());
        for (const QString &row : rows) {
            const PhraseTable::Parts parts = PhraseTable::split(row);
            // Each built-in row must have a phrase and an author and must fit in kColumnWidth.
            QVERIFY2(!parts.phrase.isEmpty() && !parts.author.isEmpty() && row.size() <= PhraseTable::kColumnWidth, qPrintable(row));
        }
    }

    void windowNeverShowsTheFirstRowAndWalksItsHistory()
    {
        AppFixture f;
        Session::values().ProgramDir = f.inst.dataRoot();
        // There are three rows. The first row, "primeira", is expected never to be shown, so each
        // draw is "segunda" or "terceira".
        writeFile(f.inst.tabelasDir() + QStringLiteral("Frases.txt"), "Frase\nprimeira|A\nsegunda|B\nterceira|C\n");
        TForFrase window;
        window.show();
        QVERIFY(!window.Bot_Ant->isEnabled());
        // seen holds four draws: the first one and one after each of three Next presses.
        QStringList seen{window.Label_Frase->text()};
        for (int i = 0; i < 3; ++i) {
            window.Bot_Prox->click();
            seen << window.Label_Frase->text();
        }
        QVERIFY(window.Bot_Ant->isEnabled());
        for (const QString &s : seen)
            QVERIFY(s == QLatin1String("segunda") || s == QLatin1String("terceira"));
        QStringList back;
        for (int i = 0; i < 3; ++i) {
            window.Bot_Ant->click();
            back << window.Label_Frase->text();
        }
        // Back walks the history in reverse: seen[2], seen[1], seen[0]. A fourth press shows
        // seen[0] again and then disables the button.
        QCOMPARE(back, (QStringList{seen[2], seen[1], seen[0]}));
        QVERIFY(window.Bot_Ant->isEnabled());
        window.Bot_Ant->click();
        QCOMPARE(window.Label_Frase->text(), seen[0]);
        QVERIFY(!window.Bot_Ant->isEnabled());
        Session::reset();
    }

    void singleRowIsShownOnEveryDraw()
    {
        AppFixture f;
        Session::values().ProgramDir = f.inst.dataRoot();
        writeFile(f.inst.tabelasDir() + QStringLiteral("Frases.txt"), "Frase\nsozinha sem barra\n");
        TForFrase window;
        window.show();
        window.Bot_Prox->click();
        // A row with no bar is split with an empty phrase, so all of it shows as the author.
        QVERIFY(window.Label_Frase->text().isEmpty());
        QCOMPARE(window.Label_Autor->text(), QStringLiteral("sozinha sem barra"));
        Session::reset();
    }

    void startCheckBoxStoresTheChoiceAndTabCloses()
    {
        AppFixture f;
        f.setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("frs_opr"), QStringLiteral("N")}});
        auto entry = f.loggedIn();
        // Reads MASTER's frs_opr straight from TbOpr on disk after each click.
        const auto stored = [&] {
            Table t;
            t.setDirectory(f.inst.tabelasDir());
            t.setTableName(QStringLiteral("TbOpr"));
            t.open();
            t.locate(QStringLiteral("nom_opr"), {QStringLiteral("MASTER")});
            return t.asString(QStringLiteral("frs_opr"));
        };
        TForFrase window;
        window.show();
        QVERIFY(window.Cb_Inicio->isChecked());
        window.Cb_Inicio->click();
        // Unchecking stores "N" and checking again stores an empty value. A Tab press on the Next
        // button then hides the window.
        QCOMPARE(stored(), QStringLiteral("N"));
        window.Cb_Inicio->click();
        QCOMPARE(stored(), QString());
        QTest::keyClick(window.Bot_Prox, Qt::Key_Tab);
        QVERIFY(!window.isVisible());
    }
};

REMETIX_TEST(PhraseTest)
#include "PhraseTest.moc"
