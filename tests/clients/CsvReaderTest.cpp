#include "ClientFixture.h"

#include "clients/ClientImport.h"
#include "clients/ClientRecord.h"
#include "clients/ClientStore.h"
#include "clients/CsvReader.h"
#include "clients/CsvText.h"
#include "testsupport/TestMain.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

QString besideThisFile(const QString &name)
{
    QFileInfo source(QStringLiteral(__FILE__));
    if (source.isRelative())
        source.setFile(QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/") + source.dir().dirName() + QLatin1Char('/')
                       + source.filePath());
    return QDir(source.absolutePath()).filePath(name);
}

// Every record of bytes, each as its fields joined by "|"; the line of an
// unclosed quote ends the list as "aberta N".
QStringList records(const QByteArray &bytes)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    CsvReader reader(buffer);
    QList<QByteArray> fields;
    QStringList out;
    while (reader.next(fields))
        out << QString::fromUtf8(fields.join('|'));
    if (reader.unclosedQuoteLine() != 0)
        out << QStringLiteral("aberta %1").arg(reader.unclosedQuoteLine());
    return out;
}

QString write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

} // namespace

class CsvReaderTest : public QObject
{
    Q_OBJECT
private slots:
    void readsRecords_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("plain") << QByteArray("a;b\r\nc;d\n") << QStringList{"a|b", "c|d"};
        QTest::newRow("quoted separator and break") << QByteArray("\"a;1\";\"x\ny\"\nz\n") << QStringList{"a;1|x\ny", "z"};
        QTest::newRow("doubled quote") << QByteArray("\"say \"\"hi\"\"\";b\n") << QStringList{"say \"hi\"|b"};
        QTest::newRow("no final break") << QByteArray("a;b") << QStringList{"a|b"};
        // The quote opened on line 3 never closes: an error naming that line,
        // not one record swallowing the rest.
        QTest::newRow("unclosed at the end") << QByteArray("a\nb\n\"c;d\ne\nf\n") << QStringList{"a", "b", "aberta 3"};
        QTest::newRow("unclosed after a multi-line field") << QByteArray("\"x\ny\";1\n2;\"open") << QStringList{"x\ny|1", "aberta 3"};
    }
    void readsRecords()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        QCOMPARE(records(bytes), expected);
    }

    // What the export neutralises reads back as it was, and nothing else
    // loses a quote.
    void formulaQuoteRoundTrips_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("formula") << "=HYPERLINK(\"x\")" << "'=HYPERLINK(\"x\")";
        QTest::newRow("plus") << "+55 51" << "'+55 51";
        QTest::newRow("minus") << "-12,50" << "'-12,50";
        QTest::newRow("at") << "@SUM(A1)" << "'@SUM(A1)";
        QTest::newRow("tab") << "\t=1" << "'\t=1";
        QTest::newRow("already quoted formula") << "'=1" << "''=1";
        QTest::newRow("quote of its own") << "'ABC" << "'ABC";
        QTest::newRow("plain") << "ANA" << "ANA";
    }
    void formulaQuoteRoundTrips()
    {
        QFETCH(QString, value);
        QFETCH(QString, written);
        QCOMPARE(CsvText::neutralised(value), written);
        QCOMPARE(CsvText::restored(written), value);
    }

    // The inputs the fuzz target kept (scripts/fuzz csv_reader): each is
    // read to its end without a read failure.
    void replayCorpus()
    {
        const QString corpus = besideThisFile(QStringLiteral("corpus-csv"));
        QVERIFY2(!QDir(corpus).isEmpty(), qPrintable(corpus));
        for (QDirIterator it(corpus, QDir::Files); it.hasNext();) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            const QStringList got = records(bytes);
            QVERIFY(got.size() <= bytes.count('\n') + 2);
        }
    }

    // 1 001 rows and a quote left open on the last: before, the open field
    // took every row after it and the import said "0 importados, 1
    // recusados". Now nothing is imported and the line is named.
    void anUnclosedQuoteImportsNothing()
    {
        ClientFixture f;
        QVERIFY(f.start());
        QByteArray bytes("nom_cli;cid_cli\n\"CLIENTE ABERTO;CIDADE\n");
        for (int i = 1; i <= 1000; ++i)
            bytes += "CLIENTE " + QByteArray::number(i) + ";CIDADE\n";
        const QString file = write(f.installation().root() + QStringLiteral("aberta.csv"), bytes);
        ClientStore store(f.centralDir());
        ClientImport::Company company;
        company.automaticCodes = true;
        const ClientImport::Report report = ClientImport::run(file, store, company);
        QCOMPARE(report.status, ClientImport::Status::UnclosedQuote);
        QCOMPARE(report.line, 2);
        QCOMPARE(report.imported, 0);
        QCOMPARE(f.count(QStringLiteral("TbCli")), 0);
    }

    // A value the export neutralised comes back as it was; control
    // characters are refused, in names and streets always, in the
    // observation all but tab and line breaks.
    void importRestoresFormulasAndRefusesControlCharacters()
    {
        ClientFixture f;
        QVERIFY(f.start());
        QByteArray bytes("nom_cli;end_cli;obs_cli\n");
        bytes += "\"'=HYPERLINK(\"\"x\"\")\";\"'-1 RUA\";\"linha 1\r\nlinha\t2\"\n";   // 2-3: taken
        bytes += QByteArray("NUL\0NOME;RUA;\n", 14);                                    // 4
        bytes += "ANA;RUA \x1b" "E;\n";                                                  // 5
        bytes += "BIA;RUA;bip\x07\n";                                                   // 6
        const QString file = write(f.installation().root() + QStringLiteral("c.csv"), bytes);
        ClientStore store(f.centralDir());
        ClientImport::Company company;
        company.automaticCodes = true;
        QStringList refused;
        ClientImport::Callbacks callbacks;
        callbacks.refused = [&](int line, const QString &why) { refused << QStringLiteral("%1 %2").arg(line).arg(why); };
        const ClientImport::Report report = ClientImport::run(file, store, company, callbacks);
        QCOMPARE(refused, (QStringList{QString::fromUtf8("4 Nome: caractere de controle 0x00 não é permitido."),
                                       QString::fromUtf8("5 Endereço: caractere de controle 0x1b não é permitido."),
                                       QString::fromUtf8("6 Observações: caractere de controle 0x07 não é permitido.")}));
        QCOMPARE(report.imported, 1);
        QCOMPARE(f.stored(QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 1, QStringLiteral("nom_cli")).toString(),
                 QStringLiteral("=HYPERLINK(\"X\")"));
        QCOMPARE(f.stored(QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 1, QStringLiteral("end_cli")).toString(),
                 QStringLiteral("-1 RUA"));
        QCOMPARE(f.stored(QStringLiteral("TbCli2"), QStringLiteral("Cod_cli"), 1, QStringLiteral("obs_cli")).toString(),
                 QStringLiteral("linha 1\r\nlinha\t2"));
    }
};

REMETIX_TEST(CsvReaderTest)
#include "CsvReaderTest.moc"
