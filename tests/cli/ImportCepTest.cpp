/*
 * Runs the command-line import-cep and init commands against a throwaway installation, then checks
 * what they print and how many rows end up in the shared Cep table. The static helpers write a
 * source file under the installation root, build the import-cep argument list, and reopen the Cep
 * table to count its records. Each test slot builds its own TempInstallation, so no state carries
 * from one slot to the next.
 */
#include "storage/Table.h"
#include "testsupport/CliRun.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"

#include <QFile>
#include <QTest>

class ImportCepTest : public QObject
{
    Q_OBJECT

    static QString write(const TempInstallation &inst, const QString &name, const QByteArray &bytes)
    {
        QFile file(inst.root() + name);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }
    // Sources are appended after the fixed options, so an empty list runs import-cep with no
    // source at all, which the last check expects to fail with exit code 1.
    static CliRun importCep(const TempInstallation &inst, const QStringList &sources)
    {
        return runCli(QStringList{QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("import-cep"),
                                  QStringLiteral("--data-root"), inst.dataRoot()}
                      + sources);
    }
    // Opens the Cep table afresh on each call, so the count reflects what the separate CLI process
    // wrote.
    static int rows(const TempInstallation &inst)
    {
        Table t;
        t.setDirectory(inst.tabelasDir());
        t.setTableName(QStringLiteral("Cep"));
        t.open();
        return t.recordCount();
    }

private slots:
    void importsAndReports()
    {
        TempInstallation inst;
        QVERIFY(inst.initData());
        const QString good = write(inst, QStringLiteral("ceps.csv"),
                                   "cep;uf;cid;desc\n01310-100;SP;SAO PAULO;PAULISTA\n0131\"0;SP;X;Y\n"
                                   "90010-100;RS;PORTO ALEGRE;ANDRADAS\n90010-200;RS\n");
        const CliRun run = importCep(inst, {good});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("ceps.csv, linha 3: aspas fora de lugar"), QStringLiteral("ceps.csv, linha 5: linha incompleta"),
                              QStringLiteral("2 CEPs de 2 localidades importados"), QStringLiteral("2 linhas malformadas ignoradas")}));
        // Progress goes to stderr, which keeps stdout down to the report lines compared above.
        QVERIFY(run.err.contains(QStringLiteral("importando [")));
        QCOMPARE(rows(inst), 2);

        // Nothing to import, or a source missing: the table stays.
        QCOMPARE(importCep(inst, {write(inst, QStringLiteral("bad.csv"), "cep;uf;cid\nx;y;z\n")}).exitCode, 2);
        QCOMPARE(importCep(inst, {good, inst.root() + QStringLiteral("missing.csv")}).exitCode, 1);
        QCOMPARE(rows(inst), 2);
        QCOMPARE(importCep(inst, {}).exitCode, 1);
    }

    void theDemoHasAPostalTable()
    {
        TempInstallation inst;
        QCOMPARE(runCli({QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("init"), QStringLiteral("--demo"),
                         QStringLiteral("--data-root"), inst.dataRoot()})
                     .exitCode,
                 0);
        // A demo init seeds the Cep table with 300 rows.
        QCOMPARE(rows(inst), 300);
    }
};

REMETIX_TEST(ImportCepTest)
#include "ImportCepTest.moc"
