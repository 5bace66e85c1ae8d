#include "PgFixture.h"

#include "pgstorage/PgError.h"
#include "pgstorage/PgNames.h"
#include "pgstorage/PgSchema.h"
#include "testsupport/TestMain.h"

#include <QDate>
#include <QDateTime>
#include <QTest>

#include <libpq-fe.h>

#include <limits>

// The connection: addresses, the server's errors, transactions, and every
// field kind stored and read back exactly, by statement and by COPY.
class PgConnectionTest : public QObject
{
    Q_OBJECT
    PgFixture fx;

    static TableDef everyKind()
    {
        TableDef def;
        def.name = QStringLiteral("TbTipos");
        def.fields = {{"Txt", FieldKind::Text, 12},        {"Num_int", FieldKind::Integer}, {"Cod", FieldKind::AutoInc},
                      {"Valor", FieldKind::Number},         {"Preco", FieldKind::Currency},  {"Dia", FieldKind::Date},
                      {"Hora", FieldKind::Time},            {"Quando", FieldKind::Timestamp}, {"Obs", FieldKind::Memo},
                      {"Ativo", FieldKind::Logical},        {"Dados", FieldKind::Blob}};
        return def;
    }

    static QList<QVariantList> everyKindRows()
    {
        QByteArray bytes;
        for (int i = 0; i < 256; ++i)
            bytes += char(i);
        return {
            {QString::fromUtf8("ÂNGELA\t'\\\"x"), std::numeric_limits<qlonglong>::max(), qlonglong(1), 0.1, 1234.56,
             QDate(1, 1, 1), QTime(23, 59, 59), QDateTime(QDate(2024, 2, 29), QTime(13, 5, 9)),
             QString::fromUtf8("linha 1\r\nlinha 2 \\N 😀"), true, bytes},
            {QString::fromUtf8("çãõ"), std::numeric_limits<qlonglong>::min(), qlonglong(2), 5e-324, -0.07,
             QDate(9999, 12, 31), QTime(0, 0, 0), QDateTime(QDate(1900, 1, 1), QTime(0, 0)), QString(), false, QByteArray("")},
            {QVariant(), QVariant(), QVariant(), 1.7976931348623157e308, QVariant(), QVariant(), QVariant(), QVariant(),
             QVariant(), QVariant(), QVariant()},
        };
    }

    QList<QVariantList> readBack(const QString &table)
    {
        QStringList columns;
        for (const FieldDef &field : everyKind().fields)
            columns << PgNames::column(field.name);
        return fx.db->exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(columns.join(QLatin1String(", ")), table)).all();
    }

    static void compareRows(const QList<QVariantList> &got, const QList<QVariantList> &want)
    {
        QCOMPARE(got.size(), want.size());
        for (int r = 0; r < want.size(); ++r)
            for (int c = 0; c < want.at(r).size(); ++c) {
                const QVariant &g = got.at(r).at(c);
                const QVariant &w = want.at(r).at(c);
                const bool same = w.isNull() ? g.isNull() : (g.typeId() == w.typeId() && g == w);
                QVERIFY2(same, qPrintable(QStringLiteral("row %1 column %2: got %3 (%4), want %5 (%6)")
                                              .arg(r).arg(c).arg(g.toString(), QString::fromLatin1(g.typeName()), w.toString(),
                                                                 QString::fromLatin1(w.typeName()))));
            }
    }

private slots:
    void init() { QVERIFY(fx.open()); }
    void cleanup() { fx.db.reset(); }

    void badAddressesAreToldInPortuguese_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("start");
        QTest::newRow("not an address") << "postgresql://[::1" << "Endereço do servidor inválido";
        QTest::newRow("unknown option") << "host=/tmp cor=azul" << "Endereço do servidor inválido";
        QTest::newRow("no server there") << "host=/nonexistent-folder dbname=x" << "Não foi possível conectar ao servidor";
        QTest::newRow("password in the address") << "postgresql://remetix:segredo@localhost/remetix" << "O endereço do servidor não pode conter a senha";
    }
    void badAddressesAreToldInPortuguese()
    {
        QFETCH(QString, address);
        QFETCH(QString, start);
        try {
            PgConnection db(address);
            QFAIL("connected");
        } catch (const DbError &e) {
            QVERIFY2(e.message().startsWith(start), qPrintable(e.message()));
        }
    }

    void aDeadPeerIsNoticedWithinAMinute()
    {
        const auto settings = [](PgConnection &db) {
            QHash<QString, int> found;
            PQconninfoOption *options = PQconninfo(db.handle());
            for (const PQconninfoOption *o = options; o->keyword; ++o)
                found.insert(QString::fromLatin1(o->keyword), o->val ? QByteArray(o->val).toInt() : -1);
            PQconninfoFree(options);
            return found;
        };
        const QHash<QString, int> set = settings(*fx.db);
        QCOMPARE(set.value("keepalives"), 1);
        QVERIFY(set.value("keepalives_idle") + set.value("keepalives_interval") * set.value("keepalives_count") <= 60);
        QVERIFY(set.value("tcp_user_timeout") > 0 && set.value("tcp_user_timeout") <= 60000);
        // The office's address has the last word.
        PG_TRY(PgConnection own(fx.address + QStringLiteral(" keepalives_idle=7")); QCOMPARE(settings(own).value("keepalives_idle"), 7);)

        // The server's side of the same: it ends a dead computer's session
        // (and its locks) within the minute too. A Unix socket reads them as
        // 0, so what is looked at is that the session asked for them.
        PG_TRY(
        const PgResult asked = fx.db->exec(QStringLiteral(
            "SELECT name, source, reset_val FROM pg_settings WHERE name IN ('tcp_keepalives_idle', 'tcp_keepalives_interval', "
            "'tcp_keepalives_count', 'tcp_user_timeout') ORDER BY name"));
        QCOMPARE(asked.rows(), 4);
        QHash<QString, int> server;
        for (int row = 0; row < asked.rows(); ++row) {
            QCOMPARE(asked.value(row, 1).toString(), QStringLiteral("client"));
            server.insert(asked.value(row, 0).toString(), asked.value(row, 2).toInt());
        }
        QVERIFY(server.value("tcp_keepalives_idle") + server.value("tcp_keepalives_interval") * server.value("tcp_keepalives_count") <= 60);
        QVERIFY(server.value("tcp_user_timeout") > 0 && server.value("tcp_user_timeout") <= 60000);
        )
    }

    void missingDatabaseAndServerErrorsCarryTheServersWords()
    {
        PG_TRY(
        QString address = fx.address;
        address.replace(QRegularExpression(QStringLiteral("dbname=\\S+")), QStringLiteral("dbname=nao_existe"));
        try {
            PgConnection db(address);
            QFAIL("connected");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QLatin1String("nao_existe")), qPrintable(e.message()));
        }
        fx.db->exec(QStringLiteral("CREATE TABLE u (a int UNIQUE)"));
        fx.db->exec(QStringLiteral("INSERT INTO u VALUES ($1)"), {7});
        try {
            fx.db->exec(QStringLiteral("INSERT INTO u VALUES ($1)"), {7});
            QFAIL("duplicate taken");
        } catch (const PgError &e) {
            QCOMPARE(e.sqlState(), QStringLiteral("23505"));
            QVERIFY2(e.message().contains(QLatin1String("duplicate key")) && e.message().contains(QLatin1String("INSERT INTO u")),
                     qPrintable(e.message()));
        }
        // A value is a value, never SQL.
        fx.db->exec(QStringLiteral("CREATE TABLE t (s text)"));
        fx.db->exec(QStringLiteral("INSERT INTO t VALUES ($1)"), {QStringLiteral("x'); DROP TABLE u; --")});
        QCOMPARE(fx.db->exec(QStringLiteral("SELECT count(*) FROM u")).value(0, 0).toLongLong(), 1);
        )
    }

    void everyKindRoundTripsExactly()
    {
        PG_TRY(
        PgSchema::create(*fx.db, QStringLiteral("Tabelas"), everyKind());
        const QString table = PgNames::qualified(QStringLiteral("Tabelas"), QStringLiteral("TbTipos"));
        QStringList columns;
        QStringList markers;
        for (const FieldDef &field : everyKind().fields) {
            columns << PgNames::column(field.name);
            markers << QStringLiteral("$%1").arg(markers.size() + 1);
        }
        const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(QLatin1String(", ")),
                                                                                  markers.join(QLatin1String(", ")));
        for (const QVariantList &row : everyKindRows())
            fx.db->exec(insert, row);
        compareRows(readBack(table), everyKindRows());

        fx.db->exec(QStringLiteral("DELETE FROM %1").arg(table));
        const QList<QVariantList> rows = everyKindRows();
        int next = 0;
        QCOMPARE(fx.db->copyIn(table, columns,
                               [&](QVariantList &row) {
                                   if (next == rows.size())
                                       return false;
                                   row = rows.at(next++);
                                   return true;
                               }),
                 qint64(rows.size()));
        compareRows(readBack(table), rows);

        // The kinds and names read back as they were made, Currency and AutoInc included.
        const TableDef back = PgSchema::definition(*fx.db, QStringLiteral("Tabelas"), QStringLiteral("TbTipos"));
        QCOMPARE(back.fields.size(), everyKind().fields.size());
        for (int i = 0; i < back.fields.size(); ++i) {
            QCOMPARE(back.fields.at(i).kind, everyKind().fields.at(i).kind);
            QCOMPARE(back.fields.at(i).name, everyKind().fields.at(i).name);
        }
        QCOMPARE(back.fields.at(0).size, 12);
        )
    }

    void aTooLongTextIsRefusedNotCut()
    {
        PG_TRY(
        PgSchema::create(*fx.db, QStringLiteral("Tabelas"), everyKind());
        try {
            fx.db->exec(QStringLiteral("INSERT INTO tabelas.tbtipos (txt) VALUES ($1)"), {QStringLiteral("1234567890123")});
            QFAIL("cut");
        } catch (const PgError &e) {
            QCOMPARE(e.sqlState(), QStringLiteral("22001"));
        }
        )
    }

    void aRolledBackTransactionLeavesNothing()
    {
        PG_TRY(
        try {
            PgTransaction transaction(*fx.db);
            PgSchema::create(*fx.db, QStringLiteral("Tabelas"), everyKind()); // nested: the schema work joins ours
            fx.db->exec(QStringLiteral("INSERT INTO tabelas.tbtipos (txt) VALUES ($1)"), {QStringLiteral("a")});
            throw DbError(QStringLiteral("falha no meio"));
        } catch (const DbError &e) {
            QCOMPARE(e.message(), QStringLiteral("falha no meio"));
        }
        QVERIFY(fx.db->exec(QStringLiteral("SELECT to_regclass('tabelas.tbtipos')")).value(0, 0).isNull());

        // A COPY whose rows fail half-way loads none of them.
        PgSchema::create(*fx.db, QStringLiteral("Tabelas"), everyKind());
        int n = 0;
        QVERIFY_THROWS_EXCEPTION(DbError, fx.db->copyIn(QStringLiteral("tabelas.tbtipos"), {QStringLiteral("txt")}, [&](QVariantList &row) {
            if (++n > 1000)
                throw DbError(QStringLiteral("leitura falhou"));
            row << QStringLiteral("x");
            return true;
        }));
        QCOMPARE(fx.db->exec(QStringLiteral("SELECT count(*) FROM tabelas.tbtipos")).value(0, 0).toLongLong(), 0);
        QCOMPARE(fx.db->exec(QStringLiteral("SELECT 1")).value(0, 0).toLongLong(), 1); // the connection goes on
        )
    }
};

REMETIX_TEST(PgConnectionTest)
#include "PgConnectionTest.moc"
