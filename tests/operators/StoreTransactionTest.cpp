// The write session the stores use (TableSession, and FileTransaction over
// it) and the whole-table replacement, on whichever engine the run uses.
#include "core/DictionaryText.h"
#include "operators/FileTransaction.h"
#include "storage/DbError.h"
#include "storage/SortKey.h"
#include "storage/TableFile.h"
#include "storage/TableSession.h"
#include "testsupport/TestMain.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <thread>

namespace {

// As the installation makes it from the dictionary: indexes without names.
TableDef shipped(const char *table)
{
    static const DictionaryText dictionary = DictionaryText::load(QStringLiteral(":/data/dictionary.txt"));
    TableDef def = dictionary.find(QString::fromLatin1(table))->definition;
    for (IndexDef &index : def.indexes)
        index.name.clear();
    return def;
}

const QString kNiv = QStringLiteral("TbNiv");
const QString kLog = QStringLiteral("TbLog");

TableSession::Values level(int number, const QString &module)
{
    return {{QStringLiteral("num_niv"), number},
            {QStringLiteral("cod_niv"), 5},
            {QStringLiteral("mod_niv"), module},
            {QStringLiteral("ace_niv"), QStringLiteral("SSSN")}};
}

using Ending = std::function<void(TableSession &)>;

} // namespace

Q_DECLARE_METATYPE(Ending)

class StoreTransactionTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;

    QString path() const { return dir->path(); }

    // (module, its key as stored) of every level row, in rowid order.
    QList<QStringList> levels()
    {
        const auto db = TableSession::open(path(), {kNiv}, TableSession::Access::Read);
        const FileColumns &t = db->columns();
        QList<QStringList> out;
        for (const QVariantList &row : db->rows(QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY rowid")
                                                    .arg(t.col(QStringLiteral("mod_niv")), t.keyCol(QStringLiteral("mod_niv")), t.sql)))
            out << QStringList{row[0].toString(), row[1].toString()};
        return out;
    }
    QString memo()
    {
        const auto db = TableSession::open(path(), {kLog}, TableSession::Access::Read);
        return db->scalar(QStringLiteral("SELECT mem_log FROM %1").arg(db->columns().sql)).toString();
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        TableFile::create(path(), kNiv, shipped("TBNIV"));
        TableFile::create(path(), kLog, shipped("TBLOG"));
    }

    // Inserts and updates store the cursor's values with the sort key of
    // every keyed text; the rowids, the rows changed and the integers read
    // agree with what was written.
    void writesValuesWithTheirKeys()
    {
        const auto db = TableSession::open(path(), {kNiv});
        const FileColumns &t = db->columns();
        QVERIFY(!t.keyCol(QStringLiteral("mod_niv")).isEmpty());
        db->beginWrite();
        const qint64 first = db->insert(kNiv, level(1, QStringLiteral("Ação")));
        const qint64 second = db->insert(kNiv, level(2, QStringLiteral("ÉTICA")));
        QVERIFY(second > first);
        QVERIFY(db->update(kNiv, {{QStringLiteral("mod_niv"), QStringLiteral("Órgão")}}, first));
        QVERIFY(!db->update(kNiv, {{QStringLiteral("mod_niv"), QStringLiteral("X")}}, second + 100));
        QCOMPARE(db->run(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                             .arg(t.sql, t.col(QStringLiteral("ace_niv")), t.col(QStringLiteral("cod_niv"))),
                         {QStringLiteral("NNNN"), 5}),
                 qint64(2));
        QCOMPARE(db->integers(QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid").arg(t.sql)), (QVector<qint64>{first, second}));
        QCOMPARE(db->scalar(QStringLiteral("SELECT ifnull(max(%1), 0) + 1 FROM %2").arg(t.col(QStringLiteral("num_niv")), t.sql)).toInt(), 3);
        db->commit();
        QCOMPARE(levels(), (QList<QStringList>{{QStringLiteral("Órgão"), SortKey::of(QStringLiteral("Órgão"))},
                                               {QStringLiteral("ÉTICA"), SortKey::of(QStringLiteral("ÉTICA"))}}));
    }

    // Whatever stops short of commit leaves every table of the session as
    // it was; a value a column cannot take is refused, never cut.
    void uncommittedWorkLeavesNothing_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::newRow("session dropped") << Ending([](TableSession &) {});
        QTest::newRow("rolled back") << Ending([](TableSession &db) { db.rollback(); });
        QTest::newRow("a value too long") << Ending([](TableSession &db) {
            QVERIFY_THROWS_EXCEPTION(DbError, db.insert(kNiv, level(9, QString(21, u'X'))));
        });
    }
    void uncommittedWorkLeavesNothing()
    {
        QFETCH(Ending, ending);
        {
            const auto db = TableSession::open(path(), {kNiv, kLog});
            db->beginWrite();
            db->insert(kNiv, level(1, QStringLiteral("CLIENTES")));
            db->insert(kLog, {{QStringLiteral("mem_log"), QStringLiteral("linha\r\n")}});
            ending(*db);
        }
        QVERIFY(levels().isEmpty());
        QVERIFY(memo().isEmpty());

        // The same two tables written and committed together.
        FileTransaction t(path(), kNiv);
        t.insert(level(1, QStringLiteral("CLIENTES")));
        t.commit();
        const auto db = TableSession::open(path(), {kLog, kNiv});
        db->beginWrite();
        db->insert(kLog, {{QStringLiteral("mem_log"), QStringLiteral("linha\r\n")}});
        db->insert(kNiv, level(2, QStringLiteral("ETIQUETAS")));
        db->commit();
        QCOMPARE(levels().size(), 2);
        QCOMPARE(memo(), QStringLiteral("linha\r\n"));
    }

    // A table built anew: readers see the old rows until finish(), a
    // replacement given up leaves them, and a second replacement of the same
    // table meanwhile (another thread: its own connection) is refused.
    void replacementSwapsTheWholeTable()
    {
        {
            const auto db = TableSession::open(path(), {kNiv});
            db->beginWrite();
            db->insert(kNiv, level(1, QStringLiteral("ANTIGO")));
            db->commit();
        }
        const QList<QStringList> old = levels();
        const TableDef def = shipped("TBNIV");
        const auto row = [](int number, const QString &module) { return QVariantList{number, 7, module, QStringLiteral("SSSS")}; };
        {
            auto given = TableReplacement::start(path(), kNiv, def);
            given->add(row(1, QStringLiteral("ABANDONADO")));
        }
        QCOMPARE(levels(), old);

        auto replacement = TableReplacement::start(path(), kNiv, def);
        replacement->add(row(1, QStringLiteral("Índice")));
        replacement->add(row(2, QStringLiteral("ÂNCORA")));
        QString refused;
        std::thread([&] {
            try {
                TableReplacement::start(path(), kNiv, def);
            } catch (const DbError &e) {
                refused = e.message();
            }
        }).join();
        QVERIFY2(refused.contains(QStringLiteral("sendo importada")), qPrintable(refused));
        QCOMPARE(levels(), old);
        replacement->finish();
        QCOMPARE(levels(), (QList<QStringList>{{QStringLiteral("Índice"), SortKey::of(QStringLiteral("Índice"))},
                                               {QStringLiteral("ÂNCORA"), SortKey::of(QStringLiteral("ÂNCORA"))}}));
        // The table keeps its structure and takes the stores' writes.
        FileTransaction t(path(), kNiv);
        t.insert(level(3, QStringLiteral("NOVO")));
        t.commit();
        QCOMPARE(levels().size(), 3);
        QCOMPARE(TableFile::readDefinition(path(), kNiv).fields.size(), def.fields.size());
    }
};

REMETIX_TEST(StoreTransactionTest)
#include "StoreTransactionTest.moc"
