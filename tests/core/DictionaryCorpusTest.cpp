#include "core/DictionaryText.h"
#include "storage/DbError.h"
#include "storage/TableFile.h"
#include "testsupport/TestMain.h"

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

// The dictionary texts the fuzz target kept (scripts/fuzz): each is refused
// with a message naming the source, or every table it defines can be made as
// a file that reads back with the same fields and indexes.
class DictionaryCorpusTest : public QObject
{
    Q_OBJECT
private slots:
    void replay_data()
    {
        QTest::addColumn<QString>("path");
        const QString corpus = besideThisFile(QStringLiteral("corpus-dictionary"));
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
        DictionaryText dictionary;
        try {
            dictionary = DictionaryText::parse(QString::fromUtf8(file.readAll()), QStringLiteral("corpus.txt"));
        } catch (const DbError &error) {
            QVERIFY2(error.message().startsWith(QLatin1String("corpus.txt")), qPrintable(error.message()));
            return;
        }
        QVERIFY(dictionary.version >= 1);
        QTemporaryDir dir;
        for (const DictionaryTable &table : std::as_const(dictionary.tables)) {
            QCOMPARE(dictionary.find(table.tabStr), &table);
            QCOMPARE(table.fieldDescriptions.size(), table.definition.fields.size());
            // As the structure builder makes it: indexes named after their fields.
            TableDef def = table.definition;
            for (IndexDef &index : def.indexes)
                index.name.clear();
            try {
                TableFile::create(dir.path(), table.tabStr, def);
            } catch (const DbError &error) {
                QFAIL(qPrintable(QStringLiteral("%1: %2").arg(table.tabStr, error.message())));
            }
            const TableDef back = TableFile::readDefinition(dir.path(), table.tabStr);
            QCOMPARE(back.fields.size(), table.definition.fields.size());
            for (int i = 0; i < back.fields.size(); ++i) {
                const FieldDef &was = table.definition.fields.at(i);
                QCOMPARE(back.fields.at(i).name, was.name);
                QCOMPARE(back.fields.at(i).kind, was.kind);
                if (was.kind == FieldKind::Text)
                    QCOMPARE(back.fields.at(i).size, was.size);
            }
            QCOMPARE(back.indexes.size(), table.definition.indexes.size());
        }
    }
};

REMETIX_TEST(DictionaryCorpusTest)
#include "DictionaryCorpusTest.moc"
