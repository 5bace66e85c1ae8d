/*
 * Checks where PhraseTable::load takes the office's phrases for a data root. Before an engine is
 * mounted, it reads Tabelas/Frases.txt. Once PgEngine is mounted on a fresh database of the shared
 * cluster, that file is ignored. The built-in rows come back until a Frases.txt document is
 * written through the engine's services.
 */
#include "pgstorage/PgEngine.h"
#include "storage/DbError.h"
#include "storage/SharedServices.h"
#include "testsupport/PgCluster.h"
#include "testsupport/TestMain.h"
#include "utilities/PhraseTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The office's phrases of a server installation are the server's document:
// a file left in the data root's folder is not read.
class PhraseServerTest : public QObject
{
    Q_OBJECT

private slots:
    void phrasesComeFromTheServer()
    {
        QString error;
        // When the shared cluster cannot be had, it returns null and fills error, and the test
        // fails showing it.
        PgCluster *cluster = PgCluster::shared(&error);
        QVERIFY2(cluster, qPrintable(error));
        QTemporaryDir root;
        const QString dataRoot = root.path() + QLatin1Char('/');
        QVERIFY(QDir().mkpath(dataRoot + QStringLiteral("Tabelas")));
        QFile file(dataRoot + QStringLiteral("Tabelas/Frases.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Frase\nDO ARQUIVO|Pasta\n");
        file.close();
        QCOMPARE(PhraseTable::load(dataRoot), QStringList{QStringLiteral("DO ARQUIVO|Pasta")});

        const std::shared_ptr<PgEngine> server = PgEngine::mount(dataRoot, cluster->freshDatabase());
        try {
            QCOMPARE(PhraseTable::load(dataRoot), PhraseTable::builtIn());
            server->services()->writeDocument(dataRoot + QStringLiteral("Tabelas"), QStringLiteral("Frases.txt"),
                                              QString::fromUtf8("Autor\tFrase\nX\tDO SERVIDOR|Ninguém\n").toUtf8());
            QCOMPARE(PhraseTable::load(dataRoot), QStringList{QString::fromUtf8("DO SERVIDOR|Ninguém")});
        } catch (const DbError &e) {
            // QFAIL returns from the test, so the engine is unmounted first and does not outlive
            // it.
            StorageEngine::unmount(dataRoot);
            QFAIL(qPrintable(e.message()));
        }
        StorageEngine::unmount(dataRoot);
    }
};

REMETIX_TEST(PhraseServerTest)
#include "PhraseServerTest.moc"
