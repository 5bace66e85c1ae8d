#include "PgFixture.h"
#include "StorageFixture.h"

#include "pgstorage/PgDialect.h"
#include "pgstorage/PgEngine.h"
#include "pgstorage/PgNames.h"
#include "storage/DbError.h"
#include "storage/Query.h"
#include "storage/SortKey.h"
#include "testsupport/TestMain.h"

#include <QDate>
#include <QFileInfo>
#include <QTest>

// The program's local SQL on the server: the text it becomes, and the same
// rows as on the table files for the statements the program runs.
class PgDialectTest : public QObject
{
    Q_OBJECT

    static TableDef definition(const QString &, const QString &table)
    {
        TableDef def;
        if (table.compare(QLatin1String("tbcli"), Qt::CaseInsensitive) == 0) {
            def = StorageFixture::clientDef();
        } else if (table.compare(QLatin1String("tbmod"), Qt::CaseInsensitive) == 0) {
            def.name = QStringLiteral("TbMod");
            def.fields = {{"cod_mod", FieldKind::Text, 10}, {"des_mod", FieldKind::Text, 40}, {"RX_mod", FieldKind::Logical}};
        } else {
            throw DbError(QStringLiteral("Tabela não encontrada no servidor: ") + table);
        }
        def.sortKeys = SortKey::keyedFields(def);
        return def;
    }

    static QString show(const QVariant &v)
    {
        if (v.isNull())
            return QStringLiteral("<nulo>");
        if (v.typeId() == QMetaType::Bool)
            return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        return v.toString();
    }

    static QStringList shown(const QList<QVariantList> &rows)
    {
        QStringList out;
        for (const QVariantList &row : rows) {
            QStringList values;
            for (const QVariant &v : row)
                values << show(v);
            out << values.join(QLatin1Char('|'));
        }
        return out;
    }

    // A value with its type, as the program's code would read it.
    static QString typed(const QVariant &v)
    {
        return QString::fromLatin1(v.typeName()) + QLatin1Char(':') + show(v);
    }

    struct Read
    {
        QStringList columns;
        QStringList values;
        int count = 0;
    };

    // The server engine on root for a while.
    struct Mounted
    {
        Mounted(const QString &root, const QString &address) : root(root) { PgEngine::mount(root, address); }
        ~Mounted() { StorageEngine::unmount(root); }
        QString root;
    };

    static QString labelHead()
    {
        return QStringLiteral("Select D.cod_cli, D.nom_cli, D.end_cli,\n"
                              "       D.Uf_cli,  D.cep_cli, d1.C01_cli\n"
                              "From \"TbCli2.db\" d1 RIGHT JOIN \"TbCli.db\" D\n"
                              "     ON d1.Cod_cli = d.Cod_cli\n"
                              "Where ( d.cod_cli > 0 ) \n");
    }

private slots:
    void translations_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("parameters");
        QTest::newRow("logical constant, literal, output column")
            << "SELECT COD_MOD FROM TBMOD WHERE RX_mod = \"TRUE\" AND des_mod <> \"O'Neil\" ORDER BY COD_MOD"
            << "SELECT COD_MOD FROM \"tabelas\".\"tbmod\" WHERE RX_mod = TRUE AND des_mod <> 'O''Neil' ORDER BY 1 NULLS FIRST" << QStringList{};
        QTest::newRow("substring, extract, a parameter named twice, keyed order")
            << "SELECT d.cod_cli FROM \"TbCli.db\" d WHERE SubString(d.nom_cli from 1 for 8) = :Cliente\n"
               "AND extract(month from d.ani_cli) = :mes OR d.end_cli = :CLIENTE ORDER BY d.nom_cli DESC, d.cod_cli"
            << "SELECT d.cod_cli FROM \"tabelas\".\"tbcli\" d WHERE substr(d.nom_cli , 1 , 8) = $1\n"
               "AND CAST(EXTRACT(MONTH FROM  d.ani_cli) AS INTEGER) = $2 OR d.end_cli = $1 ORDER BY coalesce(d.\"nom_cli#k\", '') DESC NULLS LAST, d.nom_cli DESC NULLS LAST, d.cod_cli NULLS FIRST"
            << QStringList{"Cliente", "mes"};
        QTest::newRow("other folders, relative and by full path")
            << "SELECT m.cod_mod FROM \"..\\Tabelas\\TbMod.db\" m, \"\\dados\\Tabelas\\001\\TBCLI.DB\" c WHERE c.cod_cli = 1"
            << "SELECT m.cod_mod FROM \"tabelas\".\"tbmod\" m, \"tabelas_001\".\"tbcli\" c WHERE c.cod_cli = 1" << QStringList{};
        QTest::newRow("update") << "UPDATE TbCli SET ASS_OPR = :Op WHERE est_cli = \"A\""
                                << "UPDATE \"tabelas\".\"tbcli\" SET ASS_OPR = $1 WHERE est_cli = 'A'" << QStringList{"Op"};
        QTest::newRow("0 and 1 given to or compared with a logical column")
            << "INSERT INTO TbMod (cod_mod, des_mod, RX_mod) VALUES (\"X\", substr(\"ab\", 1, 1), 1)"
            << "INSERT INTO \"tabelas\".\"tbmod\" (cod_mod, des_mod, RX_mod) VALUES ('X', substr('ab', 1, 1), TRUE)" << QStringList{};
        QTest::newRow("0 and 1 of other columns stay numbers")
            << "UPDATE TbMod SET RX_mod = 0, des_mod = 1 WHERE RX_mod <> 1 AND cod_mod = 0"
            << "UPDATE \"tabelas\".\"tbmod\" SET RX_mod = FALSE, des_mod = 1 WHERE RX_mod <> TRUE AND cod_mod = 0" << QStringList{};
        QTest::newRow("outside the data root") << "SELECT * FROM \"/outros/TbMod.db\"" << "" << QStringList{};
        QTest::newRow("another drive") << "SELECT * FROM \"D:\\Outros\\TbMod.db\"" << "" << QStringList{};
        QTest::newRow("climbing out") << "SELECT * FROM \"..\\..\\TbMod.db\"" << "" << QStringList{};
        QTest::newRow("no such table") << "SELECT * FROM TbNada" << "" << QStringList{};
    }
    void translations()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QFETCH(QStringList, parameters);
        const auto make = [&] { return PgDialect(sql, QStringLiteral("/dados"), QStringLiteral("Tabelas"), &definition); };
        if (expected.isEmpty()) {
            try {
                make();
                QFAIL("translated");
            } catch (const DbError &e) {
                QVERIFY2(e.message().endsWith(sql), qPrintable(e.message())); // the statement as written, for the log
            }
            return;
        }
        PG_TRY(const PgDialect dialect = make(); QCOMPARE(dialect.sql(), expected); QCOMPARE(dialect.parameters(), parameters);)
    }

    void sameRowsAsTheTableFiles_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantMap>("params");
        QTest::newRow("index descriptions of the dictionary")
            << "SELECT Cabec.Tab_Str, Detal.Cam_Str, Detal.Des_Str\n"
               "FROM \"TbStr.db\" Cabec left join \"TbStrD.db\" Detal ON Cabec.Tab_Str = Detal.Tab_Str\n"
               "WHERE ( Detal.Tip_Str = \"I\") and\n"
               "      ( Cabec.Apl_Str = \"REMETIX\" OR Apl_Str = \"GENERICO\" )\n"
               "ORDER BY Tab_Str, Cam_Str"
            << QVariantMap{};
        QTest::newRow("label run by name") << labelHead() + "and d1.C01_cli = :Filtro1 or d.cod_cli > :Filtro1x\nOrder by d.nom_cli"
                                           << QVariantMap{{"Filtro1", "VIP"}, {"filtro1X", 4}};
        QTest::newRow("label run by code, quotes in values")
            << labelHead() + " and ( SubString(d.nom_cli from 1 for 8)= :Cliente or d.end_cli LIKE \"%XV%\")\nOrder by d.cod_cli"
            << QVariantMap{{"Cliente", "BRAGA O'"}};
        QTest::newRow("birthdays of a month") << labelHead() + "and extract(month from d.ani_cli) = :Mes\nOrder by d.cod_cli DESC"
                                              << QVariantMap{{"Mes", 5}};
        QTest::newRow("dates and paths are texts")
            << labelHead() + "and (d.ani_cli >= \"1990-01-01\" or d.end_cli = \"C:\\X\\TBCLI.DB\")\nOrder by d.cod_cli" << QVariantMap{};
        QTest::newRow("name filter on the key") << labelHead() + " and ( d.\"nom_cli#k\" like :Cliente escape '\\' )\nOrder by d.nom_cli"
                                                << QVariantMap{{"Cliente", "SILV%"}};
        QTest::newRow("birthdays between two days, by CEP")
            << labelHead() + "and (extract(month from d.ani_cli)*100+extract(day from d.ani_cli))>=:MesDia1 \n"
                             "and (extract(month from d.ani_cli)*100+extract(day from d.ani_cli))<=:MesDia2 \n"
                             "Order by d.cep_cli, d.nom_cli, d.cod_cli"
            << QVariantMap{{"MesDia1", 510}, {"MesDia2", 1215}};
        QTest::newRow("dates between") << labelHead() + "and (d.ani_cli >=:Data1) \nand (d.ani_cli <=:Data2) \nOrder by d.cod_cli"
                                       << QVariantMap{{"Data1", QDate(1975, 12, 15)}, {"Data2", QDate(1985, 1, 12)}};
        QTest::newRow("logical flags") << "SELECT COD_MOD, DES_MOD, RX_mod FROM TBMOD\nWHERE RX_mod = \"TRUE\" OR ST_mod = \"FALSE\"\nORDER BY DES_MOD"
                                       << QVariantMap{};
        QTest::newRow("a list of tables") << "SELECT m.cod_mod, c.nom_cli FROM TbMod m, \"TbCli.db\" c WHERE c.cod_cli = :c ORDER BY m.cod_mod"
                                          << QVariantMap{{"C", 1}};
        QTest::newRow("counts by state") << "SELECT uf_cli, count(*) AS n, sum(lim_cli) AS total FROM \"TbCli.db\" GROUP BY uf_cli ORDER BY uf_cli"
                                         << QVariantMap{};
        QTest::newRow("every field by *, keys and row identity left out")
            << "SELECT C.*, d1.* FROM \"TbCli.db\" C LEFT JOIN \"TbCli2.db\" d1 ON d1.cod_cli = C.cod_cli\n"
               "WHERE C.end_cli LIKE \"%XV%\" OR C.cod_cli = :Cod ORDER BY C.end_cli"
            << QVariantMap{{"cod", 5}};
        QTest::newRow("expressions named as fields and not")
            << "SELECT est_cli, max(ani_cli) AS ultimo, min(ani_cli) AS ani_cli, sum(ass_opr) AS Soma, avg(ass_opr) AS media,\n"
               "count(*) AS n, est_cli = \"A\" AS ativo, sum(lim_cli) AS lim_cli FROM \"TbCli.db\" GROUP BY est_cli ORDER BY est_cli"
            << QVariantMap{};
        QTest::newRow("the row identity when named") << "SELECT rowid, cod_mod FROM TbMod ORDER BY rowid" << QVariantMap{};
    }
    // Through Query on each engine: the same columns, values of the same
    // types, the same bytes, the same count.
    void sameRowsAsTheTableFiles()
    {
        PG_TRY(
        QFETCH(QString, sql);
        QFETCH(QVariantMap, params);
        StorageFixture files;
        PgFixture server;
        QVERIFY(server.open());
        const QString root = QFileInfo(files.dir()).path();
        const QString folder = QFileInfo(files.dir()).fileName();
        for (const char *table : {"TbCli", "TbCli2", "TbStr", "TbStrD", "TbMod"})
            server.copyTable(files.dir(), QString::fromLatin1(table), folder);

        const auto run = [&](Read &read) {
            Query query;
            query.setDirectory(files.dir());
            query.setSql(sql);
            for (auto it = params.cbegin(); it != params.cend(); ++it)
                query.bindValue(it.key(), it.value());
            query.open();
            read.columns = query.columnNames();
            read.count = query.recordCount();
            for (query.first(); !query.eof(); query.next())
                for (int i = 0; i < read.columns.size(); ++i)
                    read.values << typed(query.value(i)) + QLatin1Char('|') + QString::fromUtf8(query.utf8(i).toByteArray());
        };
        Read want;
        run(want);
        QVERIFY(!want.values.isEmpty());
        Read got;
        {
            const Mounted mounted(root, server.address);
            run(got);
        }
        // A field's name is the server's, in small letters; an alias is as written.
        for (QString &name : want.columns)
            if (!sql.contains(QLatin1String("AS ") + name))
                name = name.toLower();
        QCOMPARE(got.columns, want.columns);
        QCOMPARE(got.values, want.values);
        QCOMPARE(got.count, want.count);
        )
    }

    // A select longer than a batch is read whole and read again from the
    // first; an update made while it is open commits on its own; a failure
    // quotes the statement as written and leaves the next query working.
    void queryOnTheServer()
    {
        PG_TRY(
        StorageFixture files;
        PgFixture server;
        QVERIFY(server.open());
        const QString root = QFileInfo(files.dir()).path();
        const QString folder = QFileInfo(files.dir()).fileName();
        server.copyTable(files.dir(), QStringLiteral("TbCli"), folder);
        server.db->exec(QStringLiteral("INSERT INTO %1 (cod_cli, nom_cli) SELECT g, 'N' || g FROM generate_series(100, 5099) g")
                            .arg(PgNames::qualified(folder, QStringLiteral("TbCli"))));
        const Mounted mounted(root, server.address);

        Query rows;
        rows.setDirectory(files.dir());
        rows.setSql(QStringLiteral("SELECT cod_cli FROM TbCli WHERE cod_cli >= :De ORDER BY cod_cli"));
        rows.bindValue(QStringLiteral(":de"), 2);
        rows.open();
        QCOMPARE(rows.recordCount(), 5006);
        qlonglong last = 0;
        int read = 0;
        for (; !rows.eof(); rows.next(), ++read)
            last = rows.value(0).toLongLong();
        QCOMPARE(read, 5006);
        QCOMPARE(last, 5099);
        QVERIFY(rows.value(0).isNull()); // past the end

        Query update;
        update.setDirectory(files.dir());
        update.setSql(QStringLiteral("UPDATE TbCli SET ass_opr = :n WHERE cod_cli > 5000"));
        update.bindValue(QStringLiteral("N"), 77);
        QCOMPARE(update.execSql(), 99);
        rows.first();
        QCOMPARE(rows.value(QStringLiteral("COD_CLI")).toLongLong(), 2);
        // Counted and started again before its rows have all come: the count
        // takes a connection of its own, the rest of the answer is let go (a
        // long one cancelled with its connection), and the query reads whole.
        rows.next();
        QCOMPARE(rows.recordCount(), 5006);
        rows.first();
        for (read = 0; !rows.eof(); rows.next(), ++read)
            last = rows.value(0).toLongLong();
        QCOMPARE(read, 5006);
        QCOMPARE(last, 5099);
        rows.first();
        QCOMPARE(rows.value(0).toLongLong(), 2);
        Query seen;
        seen.setDirectory(files.dir());
        seen.setSql(QStringLiteral("SELECT count(*) AS n FROM TbCli WHERE ass_opr = 77"));
        seen.open();
        QCOMPARE(seen.value(0).toLongLong(), 99);

        const struct
        {
            const char *sql;
            const char *mentions;
        } failures[] = {
            {"SELECT cod_cli FORM \"TbCli.db\"", "syntax error"},
            {"SELECT xyz FROM TbCli", "xyz"},
            {"SELECT * FROM TBNADA", "TBNADA"},
            {"SELECT * FROM TbCli WHERE cod_cli = :Codigo", "Codigo"},
            {"SELECT cod_cli FROM TbCli; DELETE FROM TbCli", "Mais de um comando"},
            {"SELECT cod_cli / 0 AS x FROM TbCli", "division by zero"},
        };
        for (const auto &failure : failures) {
            Query q;
            q.setDirectory(files.dir());
            q.setSql(QString::fromUtf8(failure.sql));
            try {
                q.open();
                QFAIL(failure.sql);
            } catch (const DbError &error) {
                QVERIFY2(error.message().contains(QLatin1String(failure.mentions)), qPrintable(error.message()));
                QVERIFY2(error.message().endsWith(QLatin1String("SQL:\n") + QString::fromUtf8(failure.sql)), qPrintable(error.message()));
            }
            QVERIFY(!q.isOpen());
            seen.open();
            QCOMPARE(seen.value(0).toLongLong(), 99);
        }

        // A query open when its engine is unmounted reads on.
        Query outlives;
        {
            const Mounted again(root, server.address);
            outlives.setDirectory(files.dir());
            outlives.setSql(QStringLiteral("SELECT cod_cli FROM TbCli ORDER BY cod_cli"));
            outlives.open();
        }
        for (read = 0; !outlives.eof(); outlives.next())
            ++read;
        QCOMPARE(read, 5007);
        )
    }

    void anUpdateChangesTheSameRows()
    {
        PG_TRY(
        StorageFixture files;
        PgFixture server;
        QVERIFY(server.open());
        const QString folder = QFileInfo(files.dir()).fileName();
        server.copyTable(files.dir(), QStringLiteral("TbCli"), folder);
        const QString sql = QStringLiteral("UPDATE TbCli SET ASS_OPR = :Op WHERE est_cli = \"A\" AND ani_cli < :Dia");
        Query query;
        query.setDirectory(files.dir());
        query.setSql(sql);
        query.bindValue(QStringLiteral("op"), 9);
        query.bindValue(QStringLiteral("DIA"), QDate(1986, 1, 1));
        const PgDialect dialect(sql, QFileInfo(files.dir()).path(), folder, *server.db);
        QCOMPARE(server.db->exec(dialect.sql(), {9, QDate(1986, 1, 1)}).affected(), qint64(query.execSql()));
        QCOMPARE(server.db->exec(QStringLiteral("SELECT count(*) FROM tbcli WHERE ass_opr = 9").replace(
                                     QLatin1String("tbcli"), PgNames::qualified(folder, QStringLiteral("TbCli"))))
                     .value(0, 0)
                     .toLongLong(),
                 4); // clients 1, 2, 4 and 5
        )
    }
};

REMETIX_TEST(PgDialectTest)
#include "PgDialectTest.moc"
