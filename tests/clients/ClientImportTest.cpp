/*
 * Tests the client import against a fresh installation for each test: what another process (the
 * real remetix-cli, started with binaryPath) sees while an import runs, the codes concurrent
 * imports hand out, that rows written in batches match rows saved one by one, and that a changed
 * file, a cancel or an engine failure leaves nothing written. The import's progress callback is
 * the hook each test uses to act at a chosen phase and row count: start a peer, rewrite the file,
 * or ask for a cancel. Stored results are read back through TableSession or the fixture's count
 * and stored.
 */
#include "ClientFixture.h"

#include "clients/ClientImport.h"
#include "testsupport/TestEngine.h"
#include "clients/ClientStore.h"
#include "core/Session.h"
#include "storage/Table.h"
#include "storage/TableSession.h"
#include "testsupport/TestMain.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// The path is returned even when the file could not be opened, so a failed write shows up later as
// a failed import rather than here.
QString write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// Company 1 of the installation, which numbers its clients itself.
void addNumberingCompany(const TempInstallation &inst)
{
    Table companies;
    companies.setDirectory(inst.tabelasDir());
    companies.setTableName(QStringLiteral("TbEmp"));
    companies.open();
    companies.append();
    companies.setValue(QStringLiteral("cod_emp"), 1);
    companies.setValue(QStringLiteral("nom_emp"), QStringLiteral("EMPRESA UM"));
    // The configuration is 87 characters: "S" followed by 86 "N".
    companies.setValue(QStringLiteral("cfg_emp"), QStringLiteral("S").leftJustified(87, QLatin1Char('N')));
    companies.post();
}

// Every column of the client's row in table (its sort keys included) but
// the client's code, as stored.
QVariantList storedColumns(const QString &dir, const QString &table, int code)
{
    // A read-only session over this one table, whose column map gives the stored column name for
    // each field.
    const std::unique_ptr<TableSession> session = TableSession::open(dir, {table}, TableSession::Access::Read);
    const FileColumns &columns = session->columns();
    QStringList names;
    // Every field's column but cod_cli's, then the sort-key columns, so the key values are
    // compared too.
    for (auto it = columns.fields.cbegin(); it != columns.fields.cend(); ++it)
        if (it.key() != QLatin1String("cod_cli"))
            names << columns.col(it.key());
    for (const QString &field : columns.keyed)
        names << columns.keyCol(field);
    // Sorted so that both calls list the same columns in the same order and the two results
    // compare value by value.
    names.sort();
    // value(0) yields an empty list when no row has the code, which the caller checks with
    // isEmpty.
    return session->rows(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(names.join(QLatin1String(", ")), columns.sql, columns.col(QStringLiteral("cod_cli"))),
                         {code})
        .value(0);
}

} // namespace

class ClientImportTest : public QObject
{
    Q_OBJECT
private slots:
    // While an import reads and checks its file it holds no lock and no
    // transaction: another computer's save (the real remetix-cli) goes
    // through at once, and the import's rows follow it, locking on and off.
    void anotherComputerSavesDuringTheCheck_data()
    {
        QTest::addColumn<bool>("locking");
        QTest::newRow("locking on") << true;
        QTest::newRow("locking off") << false;
    }
    void anotherComputerSavesDuringTheCheck()
    {
        QFETCH(bool, locking);
        ClientFixture f;
        QVERIFY(f.start());
        TempInstallation &inst = f.installation();
        // The peer remetix-cli reads locking from this configuration file, while the import
        // running in this process reads the session value set below; both must agree for each data
        // row.
        inst.writeConfig(f.config() + "[CONFIG]\r\nTRAVAMENTO=" + (locking ? "ATIVO" : "INATIVO")
                         + "\r\n");
        Session::values().LockingActive = locking;
        addNumberingCompany(inst);
        QByteArray bytes("nom_cli;cid_cli\n");
        // 3000 rows, so row 1000 of the check comes while most of the file is still unread.
        for (int i = 1; i <= 3000; ++i)
            bytes += "CLIENTE " + QByteArray::number(i) + ";CIDADE\n";
        const QString file = write(inst.root() + QStringLiteral("grande.csv"), bytes);
        const QString single = write(inst.root() + QStringLiteral("um.csv"), "nom_cli\nOUTRO COMPUTADOR\n");

        ClientStore store(f.centralDir());
        ClientImport::Company company;
        company.code = 1;
        company.automaticCodes = true;
        int peerExit = -1;
        QString peerOut;
        ClientImport::Callbacks callbacks;
        // The peer runs to completion inside the callback, so the import is held at checked row
        // 1000 while the other computer saves; it acts only once, on the checking phase.
        callbacks.progress = [&](ClientImport::Phase phase, int rows) {
            if (phase != ClientImport::Phase::Checking || rows != 1000)
                return;
            QProcess peer;
            peer.start(binaryPath(QStringLiteral("remetix-cli")),
                       {QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("import-clients"), QStringLiteral("--company"),
                        QStringLiteral("1"), single});
            // On timeout the peer is killed so the test does not hang; peerExit stays -1 and the
            // comparison below fails.
            if (peer.waitForFinished(30000)) {
                peerExit = peer.exitCode();
                peerOut = QString::fromUtf8(peer.readAllStandardOutput());
            } else {
                peer.kill();
                peer.waitForFinished();
            }
        };
        // 1000 is passed as the fifth argument, the same count the callback waits for.
        const ClientImport::Report report = ClientImport::run(file, store, company, callbacks, 1000);
        QCOMPARE(peerExit, 0);
        QCOMPARE(peerOut, QStringLiteral("1 clientes importados, 0 recusados\n"));
        QCOMPARE(report.status, ClientImport::Status::Read);
        QCOMPARE(report.imported, 3000);
        // 3001 = the peer's one row plus 3000. The peer saved first and took code 1, so the
        // import's rows follow at 2..3001 and its last row, "CLIENTE 3000", holds code 3001.
        QCOMPARE(f.count(QStringLiteral("TbCli")), 3001);
        QCOMPARE(f.stored(QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 1, QStringLiteral("nom_cli")).toString(),
                 QStringLiteral("OUTRO COMPUTADOR"));
        QCOMPARE(f.stored(QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 3001, QStringLiteral("nom_cli")).toString(),
                 QStringLiteral("CLIENTE 3000"));
    }

    // Computers importing into one company at once: every row lands once,
    // with its complement, and the codes are exactly 1..n, locking on and off.
    void concurrentImportsTakeEveryCodeOnce_data() { anotherComputerSavesDuringTheCheck_data(); }
    void concurrentImportsTakeEveryCodeOnce()
    {
        QFETCH(bool, locking);
        ClientFixture f;
        QVERIFY(f.start());
        TempInstallation &inst = f.installation();
        inst.writeConfig(f.config() + "[CONFIG]\r\nTRAVAMENTO=" + (locking ? "ATIVO" : "INATIVO") + "\r\n");
        addNumberingCompany(inst);
        // Three files of 600 rows each, so the codes must come out exactly 1..1800.
        const int perFile = 600;
        QList<std::shared_ptr<QProcess>> processes;
        for (int p = 0; p < 3; ++p) {
            QByteArray bytes("nom_cli;cid_cli\n");
            for (int i = 0; i < perFile; ++i)
                bytes += QStringLiteral("CLIENTE %1-%2;CIDADE\n").arg(p).arg(i, 3, 10, QLatin1Char('0')).toUtf8();
            auto process = std::make_shared<QProcess>();
            process->start(binaryPath(QStringLiteral("remetix-cli")),
                           {QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("import-clients"), QStringLiteral("--company"),
                            QStringLiteral("1"), write(inst.root() + QStringLiteral("parte%1.csv").arg(p), bytes)});
            processes << process;
        }
        // Each process is awaited in start order; one that stalls past 120 seconds fails the test
        // instead of blocking it.
        for (const auto &process : processes) {
            QVERIFY2(process->waitForFinished(120000), "an import stalled");
            QCOMPARE(process->exitCode(), 0);
            QCOMPARE(QString::fromUtf8(process->readAllStandardOutput()), QStringLiteral("%1 clientes importados, 0 recusados\n").arg(perFile));
        }
        QVector<qint64> expected;
        for (int code = 1; code <= 3 * perFile; ++code)
            expected << code;
        // Both tables are compared against 1..1800 in order, so a gap or a code taken twice in
        // either one fails; names are counted only in TbCli.
        for (const QString &table : {QStringLiteral("TbCli"), QStringLiteral("TbCli2")}) {
            const std::unique_ptr<TableSession> session = TableSession::open(f.centralDir(), {table}, TableSession::Access::Read);
            const FileColumns &c = session->columns();
            QCOMPARE(session->integers(QStringLiteral("SELECT %1 FROM %2 ORDER BY 1").arg(c.col(QStringLiteral("cod_cli")), c.sql)), expected);
            if (table == QLatin1String("TbCli"))
                QCOMPARE(session->scalar(QStringLiteral("SELECT count(DISTINCT %1) FROM %2").arg(c.col(QStringLiteral("nom_cli")), c.sql)).toInt(),
                         3 * perFile);
        }
    }

    // The import writes a batch's rows together: each row as a single save
    // would store it (every kind of value, the sort keys), the rows before a
    // check seen by it, and nothing of a batch already sent when the run is
    // given up.
    void rowsWrittenTogetherAreTheRowsOfASingleSave()
    {
        ClientFixture f;
        QVERIFY(f.start());
        ClientStore store(f.centralDir());
        ClientImport::Company company;
        company.automaticCodes = true;
        company.state = QStringLiteral("SP");
        const QByteArray header = "nom_cli;fan_cli;cdi_cli;bai_cli;cid_cli;cep_cli;ema_cli;lcm_cli;ani_cli;rur_cli;C01_cli;C09_cli;obs_cli\n";
        // The full row carries accents, an apostrophe, a backslash, a decimal comma, a date,
        // lower-case e-mail and a quoted field holding a tab and CRLF.
        const QByteArray full = "JOSÉ D'ÁVILA \\ FILHO;ÇAIRA;X1;SÃO JOÃO;Itaú de Minas;01001-000;Jose@Exemplo.com;1500,75;"
                                "07/09/1980;S;ÁGUA;12,5;\"linha\t1\r\nlinha 2\"\n";
        QByteArray many = header + full;
        for (int i = 2; i <= 10; ++i)
            many += "CLIENTE " + QByteArray::number(i) + ";;;;;;;;;;;;\n";
        many += "REPETIDO;;X1;;;;;;;;;;\n"; // the internal code of the first row
        QStringList refused;
        ClientImport::Callbacks callbacks;
        callbacks.refused = [&](int line, const QString &why) { refused << QStringLiteral("%1 %2").arg(line).arg(why); };
        const ClientImport::Report together = ClientImport::run(write(f.installation().root() + QStringLiteral("muitos.csv"), many), store,
                                                                company, callbacks);
        QCOMPARE(together.imported, 10);
        QCOMPARE(refused, QStringList{QString::fromUtf8("13 Código Interno de cliente já existe!")});
        // The same client alone (another internal code): a row sent by itself.
        QByteArray alone = full;
        // Only the internal code changes, so the single import is not refused as a duplicate of
        // row 1.
        alone.replace(";X1;", ";X2;");
        const ClientImport::Report single = ClientImport::run(write(f.installation().root() + QStringLiteral("um.csv"), header + alone), store, company);
        QCOMPARE(single.imported, 1);
        // Ten rows were imported before, so the lone row takes code 11.
        QCOMPARE(single.firstCode, 11);
        for (const QString &table : {QStringLiteral("TbCli"), QStringLiteral("TbCli2")}) {
            QVariantList first = storedColumns(f.centralDir(), table, 1);
            QVERIFY(!first.isEmpty());
            // Row 1's X1 becomes X2 so that every column must then equal row 11's: the batched row
            // and the lone row are stored alike.
            for (QVariant &value : first)
                if (value == QVariant(QStringLiteral("X1")))
                    value = QStringLiteral("X2");
            QCOMPARE(storedColumns(f.centralDir(), table, 11), first);
        }
        QCOMPARE(f.stored(QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 1, QStringLiteral("nom_cli")).toString(),
                 QString::fromUtf8("JOSÉ D'ÁVILA \\ FILHO"));

        QByteArray big("nom_cli\n");
        for (int i = 0; i < 12000; ++i)
            big += "GRANDE " + QByteArray::number(i) + "\n";
        const QString bigFile = write(f.installation().root() + QStringLiteral("grande.csv"), big);
        ClientImport::Options options;
        int written = 0;
        // written holds the row count of the writing phase and drops to 0 in any other phase, so
        // checking progress never triggers the cancel.
        callbacks.progress = [&](ClientImport::Phase phase, int rows) { written = phase == ClientImport::Phase::Writing ? rows : 0; };
        // The cancel is asked once 11000 rows are reported written; the counts staying at 11 show
        // that the batches already sent were not kept.
        options.cancelled = [&] { return written >= 11000; };
        QCOMPARE(ClientImport::run(bigFile, store, company, callbacks, 1000, options).status, ClientImport::Status::Cancelled);
        QCOMPARE(f.count(QStringLiteral("TbCli")), 11);
        QCOMPARE(f.count(QStringLiteral("TbCli2")), 11);
        // Run again, all 12000 rows go in after the 11 earlier clients, taking codes 12..12011, so
        // GRANDE 11999 lands on 12011.
        const ClientImport::Report all = ClientImport::run(bigFile, store, company);
        QCOMPARE(all.imported, 12000);
        QCOMPARE(f.count(QStringLiteral("TbCli2")), 12011);
        QCOMPARE(f.stored(QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 12011, QStringLiteral("nom_cli")).toString(), QStringLiteral("GRANDE 11999"));
    }

    // A file changed between the check and the write is not trusted: the
    // write is rolled back whole, whether the change alters the shape of a
    // row, a value the check would refuse (the write does not check a row the
    // first reading accepted again), or leaves a row out.
    void fileChangedBetweenThePassesWritesNothing()
    {
        ClientFixture f;
        QVERIFY(f.start());
        const QString file = f.installation().root() + QStringLiteral("c.csv");
        ClientStore store(f.centralDir());
        ClientImport::Company company;
        company.automaticCodes = true;
        // The three changes: a row split into four columns, a control byte the check would refuse,
        // and a row left out.
        for (const char *changed : {"nom_cli\nANA\nBIA\nC;A;I;O\n", "nom_cli\nANA\nBIA\nCA\x01O\n",
                                    "nom_cli\nANA\nBIA\n"}) {
            // The original three-row file is written again before each case, so every run checks
            // the same content.
            write(file, "nom_cli\nANA\nBIA\nCAIO\n");
            ClientImport::Callbacks callbacks;
            callbacks.progress = [&](ClientImport::Phase phase, int rows) {
                // rows == 3 is the last data row, so the file is changed after the check has read
                // it all and before the write.
                if (phase == ClientImport::Phase::Checking && rows == 3)
                    write(file, changed);
            };
            const ClientImport::Report report = ClientImport::run(file, store, company, callbacks, 1);
            QVERIFY2(report.status == ClientImport::Status::Failed, changed);
            QCOMPARE(report.detail, QString::fromUtf8("o arquivo mudou durante a importação"));
            QCOMPARE(report.imported, 0);
            QCOMPARE(f.count(QStringLiteral("TbCli")), 0);
        }
        // The split row is left in the file; read afresh, that row is refused and the other two
        // are imported.
        write(file, "nom_cli\nANA\nBIA\nC;A;I;O\n");

        // Read as it is now, by a company whose withholding application is
        // installed: the flag a row leaves empty starts as "N".
        company.withholding = true;
        // Two rows: ANA and BIA, with C;A;I;O refused.
        QCOMPARE(ClientImport::run(file, store, company).imported, 2);
        QCOMPARE(f.stored(QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 1, QStringLiteral("ret_cli")).toString(), QStringLiteral("N"));
    }

    // The check alone reports what an import would and writes nothing; a
    // cancel during the writing leaves nothing of the rows written before
    // it; columns the caller leaves out are not read.
    void checkOnlyAndCancelWriteNothing()
    {
        ClientFixture f;
        QVERIFY(f.start());
        QByteArray bytes("Nome;Idade;Cidade\nSEM CPF;30;X\n;40;SEM NOME\n");
        for (int i = 1; i <= 50; ++i)
            bytes += "CLIENTE " + QByteArray::number(i) + ";" + QByteArray::number(i) + ";CIDADE\n";
        const QString file = write(f.installation().root() + QStringLiteral("c.csv"), bytes);
        ClientStore store(f.centralDir());
        ClientImport::Company company;
        company.automaticCodes = true;
        QStringList refused;
        ClientImport::Callbacks callbacks;
        callbacks.refused = [&](int line, const QString &why) { refused << QStringLiteral("%1 %2").arg(line).arg(why); };
        ClientImport::Options options;
        // Columns map by position: Nome to nom_cli, Idade skipped by the empty name, Cidade to
        // cid_cli.
        options.columns = {QStringLiteral("nom_cli"), QString(), QStringLiteral("cid_cli")};
        options.checkOnly = true;
        const ClientImport::Report checked = ClientImport::run(file, store, company, callbacks, 10, options);
        QCOMPARE(checked.status, ClientImport::Status::Read);
        // 52 rows: SEM CPF, the nameless row and the 50 numbered clients.
        QCOMPARE(checked.rows, 52);
        QCOMPARE(checked.refused, 1);
        QCOMPARE(checked.imported, 0);
        QCOMPARE(refused, QStringList{QString::fromUtf8("3 Nome do cliente é obrigatório!")});
        QCOMPARE(f.count(QStringLiteral("TbCli")), 0);

        options.checkOnly = false;
        bool writing = false;
        // writing turns true once writing progress reaches 30 rows, and cancelled returns it on
        // the next ask.
        callbacks.progress = [&](ClientImport::Phase phase, int rows) { writing = phase == ClientImport::Phase::Writing && rows >= 30; };
        options.cancelled = [&] { return writing; };
        const ClientImport::Report cancelled = ClientImport::run(file, store, company, callbacks, 10, options);
        QCOMPARE(cancelled.status, ClientImport::Status::Cancelled);
        QCOMPARE(cancelled.imported, 0);
        QCOMPARE(f.count(QStringLiteral("TbCli")), 0);
        QCOMPARE(f.count(QStringLiteral("TbCli2")), 0);

        options.cancelled = {};
        // 51 = 52 rows less the one refused; SEM CPF takes code 1, so CLIENTE 1 is at code 2.
        const ClientImport::Report imported = ClientImport::run(file, store, company, {}, 10, options);
        QCOMPARE(imported.imported, 51);
        QCOMPARE(imported.firstCode, 1);
        QCOMPARE(f.stored(QStringLiteral("TbCli"), QStringLiteral("cod_cli"), 2, QStringLiteral("nom_cli")).toString(),
                 QStringLiteral("CLIENTE 1"));
    }

    // A write the engine cannot make (here: past the process's file-size
    // limit) is told as its cause in Portuguese and the file, without the
    // engine's English or its statement, and nothing of the file stays.
    void anEngineFailureIsToldInPortuguese()
    {
        REMETIX_FILES_ONLY("the disk that fills is under the table files");
        ClientFixture f;
        QVERIFY(f.start());
        QByteArray rows("nom_cli;end_cli\n");
        for (int i = 0; i < 5000; ++i)
            rows += "CLIENTE DE NOME BEM COMPRIDO " + QByteArray::number(i) + ";RUA DE ENDERECO IGUALMENTE COMPRIDO\n";
        const QString file = write(f.installation().root() + QStringLiteral("c.csv"), rows);
        ClientStore store(f.centralDir());
        ClientImport::Company company;
        company.automaticCodes = true;

        // With SIGXFSZ ignored, going past the size limit makes the write fail instead of ending
        // the process.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        // A 256 KiB soft limit, which 5000 long rows pass.
        small.rlim_cur = 256 * 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        const ClientImport::Report report = ClientImport::run(file, store, company);
        // The limit is restored at once, so the checks and the fixture's teardown can write files
        // again.
        setrlimit(RLIMIT_FSIZE, &saved);

        QCOMPARE(report.status, ClientImport::Status::Failed);
        QCOMPARE(report.imported, 0);
        // Either message is accepted, since which one appears depends on how the failed write is
        // reported.
        const bool known = report.detail.startsWith(QString::fromUtf8("erro de leitura ou gravação no disco (")) || report.detail.startsWith(QStringLiteral("disco cheio ("));
        QVERIFY2(known && report.detail.contains(f.centralDir()), qPrintable(report.detail));
        // "disk" is checked as an English word; the Portuguese detail says "disco".
        for (const char *english : {"database", "disk", "INSERT", "SQL"})
            QVERIFY2(!report.detail.contains(QLatin1String(english)), qPrintable(report.detail));
        QCOMPARE(f.count(QStringLiteral("TbCli")), 0);
    }
};

REMETIX_TEST(ClientImportTest)
#include "ClientImportTest.moc"
