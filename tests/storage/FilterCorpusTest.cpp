#include "../../fuzz/FilterFields.h"

#include "storage/DbError.h"
#include "storage/Table.h"
#include "storage/TableFile.h"
#include "testsupport/TestMain.h"

#include <QDate>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A folder beside this source file. The compiler may be given the file's path
// relative to the folder's build directory, which lies at <build>/tests/<folder>
// while the tests run from <build>/bin.
QString besideThisFile(const QString &name)
{
    QFileInfo source(QStringLiteral(__FILE__));
    if (source.isRelative())
        source.setFile(QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/") + source.dir().dirName() + QLatin1Char('/')
                       + source.filePath());
    return QDir(source.absolutePath()).filePath(name);
}

} // namespace

// The filter texts the fuzz target kept (scripts/fuzz), each applied to a real
// cursor over a table of every field kind: it filters, or it is refused with
// a message quoting it and the cursor stays as it was.
class FilterCorpusTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TableDef def;
        def.name = QStringLiteral("TbFil");
        def.fields = filterFuzzFields();
        TableFile::create(dir_.path(), def.name, def);
        Table table;
        table.setDirectory(dir_.path());
        table.setTableName(def.name);
        table.open();
        const QList<QVariantList> rows{
            {1, "SILVA", "CURITIBA", "A", QDate(1980, 5, 10), 12.5, 3.25, 1, QTime(10, 30), QDateTime(QDate(2020, 2, 1), QTime(8, 0)), "nota", true, QByteArray("x")},
            {2, "O'NEIL", "RIO", "I", QDate(1975, 1, 2), 0.0, -3.25, 2, QTime(0, 0), QVariant(), QVariant(), false, QVariant()},
            {3, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), 3, QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}};
        for (const QVariantList &row : rows) {
            table.append();
            for (int i = 0; i < row.size(); ++i)
                table.setValue(def.fields.at(i).name, row.at(i));
            table.post();
        }
    }

    void replay_data()
    {
        QTest::addColumn<QString>("path");
        const QString corpus = besideThisFile(QStringLiteral("corpus-filter"));
        QVERIFY2(!QDir(corpus).isEmpty(), qPrintable(corpus));
        QDirIterator it(corpus, QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            QTest::newRow(qPrintable(it.fileName())) << path;
        }
    }
    void replay()
    {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        Table table;
        table.setDirectory(dir_.path());
        table.setTableName(QStringLiteral("TbFil"));
        table.open();
        table.setFilter(text);
        try {
            table.setFiltered(true);
        } catch (const DbError &error) {
            QVERIFY2(error.message().contains(text), qPrintable(error.message()));
            QVERIFY(!table.filtered());
            QCOMPARE(table.recordCount(), 3);
            return;
        }
        QVERIFY(table.recordCount() <= 3);
        int walked = 0;
        for (table.first(); !table.eof(); table.next())
            ++walked;
        QCOMPARE(walked, table.recordCount());
    }

private:
    QTemporaryDir dir_;
};

REMETIX_TEST(FilterCorpusTest)
#include "FilterCorpusTest.moc"
