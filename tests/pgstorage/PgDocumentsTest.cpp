#include "PgFixture.h"
#include "pgstorage/PgEngine.h"
#include "storage/SharedServices.h"
#include "testsupport/TestMain.h"

#include <QSet>
#include <QTest>

#include <thread>

// The shared documents of a server installation (the applications list, the
// SQL error log, the integrity report): whole writes, appends from several
// computers at once, and their place beside the work of a transaction.
class PgDocumentsTest : public QObject
{
    Q_OBJECT
    PgFixture fx;
    const QString root = QStringLiteral("/nao/existe/dados/");

    std::unique_ptr<PgEngine> engine() { return std::make_unique<PgEngine>(root, fx.address); }

private slots:
    void init() { QVERIFY(fx.open()); }
    void cleanup() { fx.db.reset(); }

    // A folder and a name are found whatever their case, as files are; each
    // folder keeps its own; a write replaces the whole document.
    void writtenReadAndRemoved()
    {
        PG_TRY({
            const auto server = engine();
            SharedServices &docs = *server->services();
            const QString tabelas = root + QStringLiteral("Tabelas");
            QCOMPARE(docs.readDocument(tabelas, QStringLiteral("Aplicativos.txt")), std::nullopt);
            QVERIFY(!docs.removeDocument(tabelas, QStringLiteral("Aplicativos.txt")));
            docs.writeDocument(tabelas, QStringLiteral("Aplicativos.txt"), "RX\r\nTD\r\n");
            docs.writeDocument(tabelas + QStringLiteral("/001"), QStringLiteral("Aplicativos.txt"), "outra");
            docs.writeDocument(root + QStringLiteral("TABELAS/"), QStringLiteral("APLICATIVOS.TXT"), "RX\r\n");
            QCOMPARE(docs.readDocument(tabelas, QStringLiteral("aplicativos.txt")), std::optional<QByteArray>("RX\r\n"));
            QCOMPARE(docs.readDocument(tabelas + QStringLiteral("/001"), QStringLiteral("Aplicativos.txt")), std::optional<QByteArray>("outra"));
            docs.writeDocument(tabelas, QStringLiteral("vazio.txt"), QByteArray());
            QCOMPARE(docs.readDocument(tabelas, QStringLiteral("vazio.txt")), std::optional<QByteArray>(""));
            // A company's folder removed takes its documents with it, as its files.
            server->removeTables(tabelas + QStringLiteral("/001"));
            QCOMPARE(docs.readDocument(tabelas + QStringLiteral("/001"), QStringLiteral("Aplicativos.txt")), std::nullopt);
            QCOMPARE(docs.readDocument(tabelas, QStringLiteral("Aplicativos.txt")), std::optional<QByteArray>("RX\r\n"));
            QVERIFY(docs.removeDocument(tabelas, QStringLiteral("Aplicativos.txt")));
            QCOMPARE(docs.readDocument(tabelas, QStringLiteral("Aplicativos.txt")), std::nullopt);
            QVERIFY_THROWS_EXCEPTION(DbError, docs.readDocument(QStringLiteral("/outra/raiz"), QStringLiteral("x.txt")));
        });
    }

    // Two computers appending to one document at once, the first appends
    // making it: every piece lands once and whole.
    void appendsFromTwoComputersLandWhole()
    {
        constexpr int pieces = 300;
        QString failure;
        const auto append = [&](char who) {
            try {
                const auto server = engine();
                for (int i = 0; i < pieces; ++i)
                    server->services()->appendDocument(root, QStringLiteral("RXIntDB.log"), who + QByteArray::number(i) + "\r\n");
            } catch (const DbError &e) {
                failure = e.message();
            }
        };
        std::thread first(append, 'a');
        std::thread second(append, 'b');
        first.join();
        second.join();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        PG_TRY({
            const QByteArray text = engine()->services()->readDocument(root, QStringLiteral("RXIntDB.log")).value_or(QByteArray());
            QList<QByteArray> lines = text.split('\n');
            QCOMPARE(lines.takeLast(), QByteArray());
            QCOMPARE(lines.size(), 2 * pieces);
            QSet<QByteArray> distinct(lines.begin(), lines.end());
            QCOMPARE(distinct.size(), 2 * pieces);
            for (int i = 0; i < pieces; ++i)
                QVERIFY(distinct.contains("a" + QByteArray::number(i) + "\r") && distinct.contains("b" + QByteArray::number(i) + "\r"));
        });
    }

    // A document written in a transaction goes with it (an installation's
    // list with its tables); once the transaction has failed, a document (the
    // log of the failure) is written on its own and outlives the rollback.
    void documentsAndTheOpenTransaction()
    {
        PG_TRY({
            const auto server = engine();
            SharedServices &docs = *server->services();
            PgConnection &db = server->connection();
            {
                PgTransaction undone(db);
                docs.writeDocument(root, QStringLiteral("lista.txt"), "RX");
                QCOMPARE(docs.readDocument(root, QStringLiteral("lista.txt")), std::optional<QByteArray>("RX"));
            }
            QCOMPARE(docs.readDocument(root, QStringLiteral("lista.txt")), std::nullopt);
            {
                PgTransaction failed(db);
                QVERIFY_THROWS_EXCEPTION(DbError, db.exec(QStringLiteral("SELECT * FROM nao_existe")));
                docs.writeDocument(root, QStringLiteral("ErrosSQL.txt"), "Consulta  : Q");
            }
            QCOMPARE(docs.readDocument(root, QStringLiteral("ErrosSQL.txt")), std::optional<QByteArray>("Consulta  : Q"));
        });
    }
};

REMETIX_TEST(PgDocumentsTest)
#include "PgDocumentsTest.moc"
