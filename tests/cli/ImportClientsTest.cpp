/*
 * Drives remetix-cli import-clients from end to end. Each slot creates a fresh installation,
 * registers company 001 with chosen register flags, writes a delimited source file, runs the
 * command, and then reads TbCli and TbCli2 directly to compare the stored values with the printed
 * report. The helpers share one order: makeCompany runs init, setRegister then edits the TbEmp
 * row, and check then makes the company's tables. The slots cover quoting, encodings and
 * delimiters, the register's validation rules, keeping nothing after a failed or killed run,
 * header matching and mappings, exit codes, and concurrent imports that draw automatic codes.
 */
#include "core/AppCodes.h"
#include "storage/Table.h"
#include "storage/TableFile.h"
#include "testsupport/MasterLogin.h"
#include "testsupport/CliRun.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"
#include "testsupport/TestTables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <memory>

namespace {

// Prepends --exe-dir only; the caller supplies the subcommand and all of its options.
CliRun cli(const TempInstallation &inst, const QStringList &arguments)
{
    return runCli(QStringList{QStringLiteral("--exe-dir"), inst.exeDir()} + arguments);
}

// The file is always the last element; the tests rely on this to insert options such as --check or
// --map at size()-1, just before it.
QStringList importArgs(const TempInstallation &inst, const QString &file, const QString &company = QStringLiteral("1"))
{
    return {QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("import-clients"), QStringLiteral("--data-root"),
            inst.dataRoot(), QStringLiteral("--company"), company, file};
}

// importArgs for a remetix-cli started here rather than by runCli: on the
// server run it names the installation's database as runCli would.
QStringList startedImportArgs(const TempInstallation &inst, const QString &file)
{
    // Drops the trailing file and adds it back after --server, so the file stays last.
    QStringList args = importArgs(inst, file);
    if (!inst.serverAddress().isEmpty())
        args = args.mid(0, args.size() - 1) + QStringList{QStringLiteral("--server"), inst.serverAddress(), file};
    return args;
}

// The configuration of the installation with locking on or off (and its
// database on the server run).
QByteArray configWithLocking(const TempInstallation &inst, bool locking)
{
    // Entries use CRLF line endings, and LOCAL points at the installation's data root.
    QByteArray bytes = "[BD]\r\nLOCAL=" + inst.dataRoot().toUtf8() + "\r\n";
    if (!inst.serverAddress().isEmpty())
        bytes += "SERVIDOR=" + inst.serverAddress().toUtf8() + "\r\n";
    // TRAVAMENTO=ATIVO turns locking on and INATIVO turns it off.
    return bytes + "[CONFIG]\r\nTRAVAMENTO=" + (locking ? "ATIVO" : "INATIVO") + "\r\n";
}

// The company's register flags: cfg_emp position 1 numbers the clients,
// position 36 links them to suppliers.
struct Register
{
    // These defaults are what makeCompany uses when given no Register: the company numbers its
    // clients and does not link them to suppliers.
    bool automaticCodes = true;
    bool supplierLink = false;
};

void setRegister(const TempInstallation &inst, const Register &how)
{
    // cfg_emp holds 87 flag characters, all 'N' except the two set below; index 0 is position 1
    // and index 35 is position 36.
    QByteArray cfg(87, 'N');
    cfg[0] = how.automaticCodes ? 'S' : 'N';
    cfg[35] = how.supplierLink ? 'S' : 'N';
    Table companies;
    companies.setDirectory(inst.tabelasDir());
    companies.setTableName(QStringLiteral("TbEmp"));
    companies.open();
    // Edits company 1 if it already exists, or else appends it with the state RS, which later
    // shows up as the default uf_cli of imported clients.
    if (companies.locate(QStringLiteral("cod_emp"), {1})) {
        companies.edit();
    } else {
        companies.append();
        companies.setValue(QStringLiteral("cod_emp"), 1);
        companies.setValue(QStringLiteral("nom_emp"), QStringLiteral("EMPRESA UM"));
        companies.setValue(QStringLiteral("uf_emp"), QStringLiteral("RS"));
    }
    companies.setValue(QStringLiteral("cfg_emp"), QString::fromLatin1(cfg));
    companies.post();
}

// A new installation with company 001 ("RS") registered and its tables made.
bool makeCompany(const TempInstallation &inst, const Register &how = {})
{
    // Init has to come first, because setRegister opens TbEmp in the tables folder that init
    // creates.
    if (cli(inst, {QStringLiteral("init"), QStringLiteral("--data-root"), inst.dataRoot()}).exitCode != 0)
        return false;
    setRegister(inst, how);
    // Check runs after the register is written, so the company's tables are made with company 001
    // already registered.
    return cli(inst, {QStringLiteral("check"), QStringLiteral("--data-root"), inst.dataRoot(), QStringLiteral("--company"),
                      QStringLiteral("1")})
               .exitCode
        == 0;
}

// Appends one row, setting only the given fields; every other field keeps whatever the table gives
// a new row.
void addRow(const QString &dir, const QString &table, const QVariantMap &fields)
{
    Table t;
    t.setDirectory(dir);
    t.setTableName(table);
    t.open();
    t.append();
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        t.setValue(it.key(), it.value());
    t.post();
}

QString write(const TempInstallation &inst, const QString &name, const QByteArray &bytes)
{
    const QString path = inst.root() + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// A snapshot of one stored client. The address is edr_cli, which the import builds from the
// street, number and complement columns, and the observation comes from TbCli2.
struct Client
{
    int code;
    QString name;
    QString address;
    QString observation;
};

// Reads one field of the TbCli row whose cod_cli equals the code, in company 001's folder.
QVariant stored(const TempInstallation &inst, int code, const QString &field)
{
    return StoredRows::value(inst.tabelasDir() + QStringLiteral("001"), QStringLiteral("TbCli"), QStringLiteral("cod_cli"), code, field);
}

// Counts all rows of the named table in company 001's folder.
int count(const TempInstallation &inst, const QString &table)
{
    return StoredRows::count(inst.tabelasDir() + QStringLiteral("001"), table);
}

// A file of rows numbered from 1: "nom_cli;cid_cli" with names CLIENTE n.
QString numbered(const TempInstallation &inst, const QString &name, int rows)
{
    QByteArray bytes("nom_cli;cid_cli\n");
    for (int i = 1; i <= rows; ++i)
        bytes += "CLIENTE " + QByteArray::number(i) + ";CIDADE\n";
    return write(inst, name, bytes);
}

// Returns every client in cod_cli order, with the observation taken from the matching TbCli2 row.
// When that row is missing it uses the marker <sem TbCli2>, so tests can tell an empty observation
// from a missing companion row.
QList<Client> clients(const TempInstallation &inst)
{
    Table t;
    t.setDirectory(inst.tabelasDir() + QStringLiteral("001"));
    t.setTableName(QStringLiteral("TbCli"));
    t.open();
    t.setIndexFieldNames(QStringLiteral("cod_cli"));
    Table extra;
    extra.setDirectory(inst.tabelasDir() + QStringLiteral("001"));
    extra.setTableName(QStringLiteral("TbCli2"));
    extra.open();
    QList<Client> out;
    for (t.first(); !t.eof(); t.next()) {
        const int code = int(t.asInt(QStringLiteral("cod_cli")));
        // TbCli2 is located by its own key field, Cod_cli.
        const QString obs = extra.locate(QStringLiteral("Cod_cli"), {code}) ? extra.asString(QStringLiteral("obs_cli")) : QStringLiteral("<sem TbCli2>");
        out << Client{code, t.asString(QStringLiteral("nom_cli")), t.asString(QStringLiteral("edr_cli")), obs};
    }
    return out;
}

} // namespace

class ImportClientsTest : public QObject
{
    Q_OBJECT
private slots:
    void importsQuotedRowsInEitherEncodingAndListsRefusals()
    {
        TempInstallation inst;
        QVERIFY(makeCompany(inst));
        // Line 3 holds a quoted line break, so the refused row starts on line 5;
        // the last row is cp1252 ("JOÃO", "SÃO").
        const QString file = write(inst, QStringLiteral("clientes.csv"),
                                   "Nom_Cli;cpf_cli;END_CLI;num_cli;com_cli;obs_cli\r\n"
                                   "\"SILVA; ANA\";12345678909;rua a;10;ap 2;\r\n"
                                   "\"DIZ \"\"OI\"\"\";;RUA B;;AP 3;\"primeira\nsegunda\"\r\n"
                                   "BETO;123456789-08;RUA C;;;\r\n"
                                   "\r\n"
                                   "JO\xc3\x83O UTF;;;;;\r\n"
                                   "JO\xc3O;;S\xc3O BENTO;1;;\r\n");
        const CliRun run = runCli(importArgs(inst, file));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QString::fromUtf8("linha 5: C.P.F. inválido!\n4 clientes importados, 1 recusados\n"));
        const QList<Client> stored = clients(inst);
        QCOMPARE(stored.size(), 4);
        // Automatic codes start at 1 and follow the file's order, counting only accepted rows.
        QCOMPARE(stored[0].code, 1);
        QCOMPARE(stored[0].name, QStringLiteral("SILVA; ANA"));
        // The address is upper-cased and joins the street, the number after a space and the
        // complement after a comma: rua a, 10 and ap 2 give RUA A 10,AP 2, and with no number RUA
        // B and AP 3 give RUA B,AP 3.
        QCOMPARE(stored[0].address, QStringLiteral("RUA A 10,AP 2"));
        // A doubled quote inside a quoted field becomes a single quote, and the quoted semicolon
        // above stays part of the name.
        QCOMPARE(stored[1].name, QStringLiteral("DIZ \"OI\""));
        QCOMPARE(stored[1].address, QStringLiteral("RUA B,AP 3"));
        QCOMPARE(stored[1].observation, QStringLiteral("primeira\nsegunda"));
        // The UTF-8 row and the cp1252 row both read as JOÃO, so a file that mixes the two
        // encodings is accepted.
        QCOMPARE(stored[2].name, QString::fromUtf8("JOÃO UTF"));
        QCOMPARE(stored[3].name, QString::fromUtf8("JOÃO"));
        QCOMPARE(stored[3].address, QString::fromUtf8("SÃO BENTO 1"));
        // An empty obs_cli still gets a TbCli2 row, so the observation is an empty string rather
        // than the missing marker.
        QCOMPARE(stored[3].observation, QString());

        // Comma-separated, with typed codes where the company does not
        // number its clients: a code taken or missing is refused.
        setRegister(inst, {false, false});
        // Row 3 reuses code 4, which the first import gave to the fourth client, and row 4 has no
        // code at all.
        const QString typed = write(inst, QStringLiteral("codigos.csv"), "cod_cli,nom_cli\n9,\"NOVE, O\"\n4,REPETIDO\n,SEM CODIGO\n12,DOZE\n");
        // The check alone finds the same refusals, those of the register's
        // codes included, and writes nothing.
        QStringList check = importArgs(inst, typed);
        // --check goes just before the file, so the file stays last.
        check.insert(check.size() - 1, QStringLiteral("--check"));
        const CliRun checked = runCli(check);
        QCOMPARE(checked.exitCode, 0);
        QCOMPARE(checked.out, QString::fromUtf8("linha 3: Código de cliente já existe!\nlinha 4: Código de cliente inválido!\n"
                                                "2 clientes seriam importados, 2 recusados. Nada foi gravado.\n"));
        // Still the 4 clients of the first import, which shows that --check wrote nothing.
        QCOMPARE(clients(inst).size(), 4);
        const CliRun second = runCli(importArgs(inst, typed));
        QCOMPARE(second.exitCode, 0);
        // The write run lists the missing code before the taken one, the reverse of --check, and
        // the comparisons pin both orders exactly.
        QCOMPARE(second.out, QString::fromUtf8("linha 4: Código de cliente inválido!\nlinha 3: Código de cliente já existe!\n"
                                               "2 clientes importados, 2 recusados\n"));
        const QList<Client> after = clients(inst);
        QCOMPARE(after.size(), 6);
        // Typed codes are kept as given: 9 and 12, not the next free numbers 5 and 6.
        QCOMPARE(after[4].code, 9);
        QCOMPARE(after[4].name, QStringLiteral("NOVE, O"));
        QCOMPARE(after[5].code, 12);
    }

    // Each row is taken as the register's window saves a new client: the
    // supplier and the interest table must exist, a supplier links one
    // client, and what the row leaves empty takes the new client's defaults.
    void rowsKeepTheRegistersRules()
    {
        TempInstallation inst;
        // Automatic codes on, and clients linked to suppliers.
        QVERIFY(makeCompany(inst, {true, true}));
        // Supplier 5 goes in the company's folder, while interest table 3 goes in the shared
        // tables folder.
        addRow(inst.tabelasDir() + QStringLiteral("001"), QStringLiteral("TbFor"),
               {{QStringLiteral("cod_for"), 5}, {QStringLiteral("nom_for"), QStringLiteral("FORNECEDOR CINCO")}});
        addRow(inst.tabelasDir(), QStringLiteral("TbJur"), {{QStringLiteral("cod_jur"), 3}, {QStringLiteral("nom_jur"), QStringLiteral("JUROS TRES")}});
        // ANA is valid, BIA names supplier 999 which does not exist, CAIO names interest table 7
        // which does not exist, DORA reuses supplier 5, and EVA leaves every optional column
        // empty.
        const QString file = write(inst, QStringLiteral("regras.csv"),
                                   "nom_cli;for_cli;jur_cli;uf_cli;pai_cli\n"
                                   "ANA;5;3;;\n"
                                   "BIA;999;;SP;ARGENTINA\n"
                                   "CAIO;;7;;\n"
                                   "DORA;5;;;\n"
                                   "EVA;;;;\n");
        const CliRun run = runCli(importArgs(inst, file));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.out, QString::fromUtf8("linha 4: Tabela de juros não encontrada!\n"
                                            "linha 3: Fornecedor não encontrado!\n"
                                            "linha 5: Este fornecedor já foi associado ao cliente: 1 - ANA\n"
                                            "2 clientes importados, 3 recusados\n"));
        QCOMPARE(count(inst, QStringLiteral("TbCli")), 2);
        struct Expected
        {
            int code;
            const char *name;
            int supplier, interest;
        };
        // EVA gets code 2, not 5, because refused rows take no code.
        for (const Expected &e : {Expected{1, "ANA", 5, 3}, Expected{2, "EVA", 0, 0}}) {
            QCOMPARE(stored(inst, e.code, QStringLiteral("nom_cli")).toString(), QString::fromLatin1(e.name));
            QCOMPARE(stored(inst, e.code, QStringLiteral("for_cli")).toInt(), e.supplier);
            // An empty jur_cli is stored as 0, which is why EVA's expected interest is 0.
            QCOMPARE(stored(inst, e.code, QStringLiteral("jur_cli")).toString(), QString::number(e.interest));
            // Empty uf_cli and pai_cli take the new client's defaults, the company's state RS and
            // BRASIL; BIA's SP and ARGENTINA were refused along with her row.
            QCOMPARE(stored(inst, e.code, QStringLiteral("uf_cli")).toString(), QStringLiteral("RS"));
            QCOMPARE(stored(inst, e.code, QStringLiteral("pai_cli")).toString(), QStringLiteral("BRASIL"));
            // Without Trade installed the withholding flag is not written.
            QVERIFY(stored(inst, e.code, QStringLiteral("ret_cli")).isNull());
        }
        // The real supplier 999, registered later, is free for its client.
        addRow(inst.tabelasDir() + QStringLiteral("001"), QStringLiteral("TbFor"),
               {{QStringLiteral("cod_for"), 999}, {QStringLiteral("nom_for"), QStringLiteral("FORNECEDOR REAL")}});
        // Supplier 999 now exists and no client holds it, so BIA's row is accepted, which also
        // shows the earlier refusal left no link behind.
        const CliRun again = runCli(importArgs(inst, write(inst, QStringLiteral("real.csv"), "nom_cli;for_cli\nBIA;999\n")));
        QCOMPARE(again.out, QStringLiteral("1 clientes importados, 0 recusados\n"));
    }

    // Trade listed as installed, without the dictionary rows of its own
    // tables: the import goes on with the company's tables and writes the
    // withholding flag.
    void withTradeInstalledTheFlagIsWritten()
    {
        TempInstallation inst;
        QVERIFY(makeCompany(inst));
        // Listing the application code TD as installed is all this needs; its own tables are never
        // created.
        QVERIFY(InstalledApplications::write(inst.tabelasDir(), {QStringLiteral("TD")}));
        const CliRun run = runCli(importArgs(inst, write(inst, QStringLiteral("ret.csv"), "nom_cli;ret_cli\nANA;S\nBIA;\n")));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(stored(inst, 1, QStringLiteral("ret_cli")).toString(), QStringLiteral("S"));
        // An empty ret_cli is stored as N once the flag is written at all.
        QCOMPARE(stored(inst, 2, QStringLiteral("ret_cli")).toString(), QStringLiteral("N"));
    }

    // A failure after the first 20 000 rows (a row the database refuses)
    // keeps nothing; the same file run again then adds every row once.
    void failedImportKeepsNothing()
    {
        TempInstallation inst;
        QVERIFY(makeCompany(inst));
        // 25 000 rows, so the failing row 24 000 comes after the first 20 000.
        const QString file = numbered(inst, QStringLiteral("grande.csv"), 25000);
        const QString company = inst.tabelasDir() + QStringLiteral("001");
        // The engine refuses row 24 000 (an index the import's checks
        // know nothing of): a failure past the first 20 000 rows.
        QVERIFY(TestTables::execute(company, QStringLiteral("TbCli"),
                                    QStringLiteral("CREATE UNIQUE INDEX recusa ON TbCli ((nom_cli IS NOT NULL)) "
                                                   "WHERE nom_cli IN ('CLIENTE 1', 'CLIENTE 24000')")));
        const CliRun failed = runCli(importArgs(inst, file));
        QCOMPARE(failed.exitCode, 1);
        // The message must say nothing was imported and must name the index that refused the row.
        QVERIFY2(failed.err.contains(QStringLiteral("nada foi importado")) && failed.err.contains(QStringLiteral("recusa")),
                 qPrintable(failed.err));
        // Both tables are empty, so the rows written before row 24 000 were undone too, TbCli2
        // included.
        QCOMPARE(count(inst, QStringLiteral("TbCli")), 0);
        QCOMPARE(count(inst, QStringLiteral("TbCli2")), 0);
        QVERIFY(TestTables::execute(company, QStringLiteral("TbCli"), QStringLiteral("DROP INDEX recusa")));
        // With the index dropped, the same file goes in whole; a count of exactly 25 000 shows
        // nothing was left over from the failed run.
        const CliRun run = runCli(importArgs(inst, file));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("25000 clientes importados, 0 recusados\n"));
        QCOMPARE(count(inst, QStringLiteral("TbCli")), 25000);
    }

    // An import killed while it writes leaves nothing, and no lock that
    // stops the next one (locking on).
    void killedImportKeepsNothing()
    {
        TempInstallation inst;
        QVERIFY(makeCompany(inst));
        // Locking is on, so a killed run must also leave no lock that blocks the rerun.
        inst.writeConfig(configWithLocking(inst, true));
        // 60 000 rows, so the process is still writing when it is killed.
        const QString file = numbered(inst, QStringLiteral("grande.csv"), 60000);
        QProcess process;
        // Progress lines arrive on stderr, which is the channel read below.
        process.setReadChannel(QProcess::StandardError);
        process.start(binaryPath(QStringLiteral("remetix-cli")), startedImportArgs(inst, file));
        QVERIFY(process.waitForStarted());
        QByteArray err;
        // After the first rows are written (or, in batches, committed).
        while (!err.contains("gravando: 5000 linhas") && !err.contains("importando: 20000 linhas")) {
            // Fails the test if the process exits, or goes 60 seconds without output, before
            // either marker is seen.
            QVERIFY2(process.state() == QProcess::Running && process.waitForReadyRead(60000), err.constData());
            err += process.readAllStandardError();
        }
        // kill ends the process at once, so the CLI gets no chance to clean up.
        process.kill();
        QVERIFY(process.waitForFinished());
        QCOMPARE(count(inst, QStringLiteral("TbCli")), 0);
        QCOMPARE(count(inst, QStringLiteral("TbCli2")), 0);
        // The rerun storing all 60 000 rows shows that the killed run left neither a lock nor any
        // partial rows.
        const CliRun run = runCli(importArgs(inst, file));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("60000 clientes importados, 0 recusados\n"));
        QCOMPARE(count(inst, QStringLiteral("TbCli")), 60000);
    }

    // An office's own column names are matched by title without regard to
    // case or accents (the company's user titles too); a mapping saved by
    // name or given as a file says what automatic matching cannot; --check
    // tells the same and writes nothing.
    void headerMatchedByTitleOrMapping()
    {
        TempInstallation inst;
        QVERIFY(makeCompany(inst));
        // Gives column C01 the company's own title Profissão, so the header PROFISSAO matches it
        // regardless of case or accent.
        addRow(inst.tabelasDir() + QStringLiteral("001"), QStringLiteral("TbTit"), {{QStringLiteral("C01_Tit"), QStringLiteral("Profissão")}});
        const QString file = write(inst, QStringLiteral("escritorio.csv"),
                                   "NOME;Endereco;Número;cep;PROFISSAO;Idade\n"
                                   "ANA;RUA A;10;01001000;MEDICA;30\n"
                                   "BIA;RUA B;;1234;;40\n");
        // Idade matches no column or title, so without a mapping the whole import fails with exit
        // code 1.
        const CliRun unknown = runCli(importArgs(inst, file));
        QCOMPARE(unknown.exitCode, 1);
        QVERIFY2(unknown.err.contains(QStringLiteral("Coluna desconhecida ou repetida no cabeçalho: Idade")), qPrintable(unknown.err));

        // Saved mappings live in the company's Mapeamentos folder as the name followed by .map.
        const QString folder = inst.tabelasDir() + QStringLiteral("001/Mapeamentos/");
        QVERIFY(QDir().mkpath(folder));
        QFile map(folder + QString::fromUtf8("Escritório.map"));
        // A line starting with # is a comment, and Idade= gives the column no target, which lets
        // the import ignore it.
        QVERIFY(map.open(QIODevice::WriteOnly) && map.write("# feito a mão\nIdade=\n") > 0);
        map.close();
        QStringList args = importArgs(inst, file);
        // --map and its name are inserted before the file, which leaves the name at size()-2.
        args.insert(args.size() - 1, QStringLiteral("--map"));
        args.insert(args.size() - 1, QString::fromUtf8("Escritório"));
        QStringList check = args;
        check.insert(check.size() - 1, QStringLiteral("--check"));
        const CliRun checked = runCli(check);
        QVERIFY2(checked.exitCode == 0, qPrintable(checked.err));
        // BIA's cep 1234 is refused, while ANA's 01001000 is accepted.
        QCOMPARE(checked.out, QString::fromUtf8("linha 3: CEP inválido!\n1 clientes seriam importados, 1 recusados. Nada foi gravado.\n"));
        QCOMPARE(count(inst, QStringLiteral("TbCli")), 0);

        const CliRun run = runCli(args);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QString::fromUtf8("linha 3: CEP inválido!\n1 clientes importados, 1 recusados\n"));
        QCOMPARE(stored(inst, 1, QStringLiteral("edr_cli")).toString(), QStringLiteral("RUA A 10"));
        // An eight-digit CEP is stored with a hyphen after the fifth digit.
        QCOMPARE(stored(inst, 1, QStringLiteral("cep_cli")).toString(), QStringLiteral("01001-000"));
        // PROFISSAO lands in TbCli2's C01_cli, the field behind the user title C01_Tit.
        QCOMPARE(StoredRows::value(inst.tabelasDir() + QStringLiteral("001"), QStringLiteral("TbCli2"), QStringLiteral("Cod_cli"), 1,
                                   QStringLiteral("C01_cli"))
                     .toString(),
                 QStringLiteral("MEDICA"));

        // The same mapping as a file named on the command line.
        args[args.size() - 2] = folder + QString::fromUtf8("Escritório.map");
        QCOMPARE(runCli(args).exitCode, 0);
        // This run adds ANA a second time and refuses BIA again, giving 2 clients.
        QCOMPARE(count(inst, QStringLiteral("TbCli")), 2);
    }

    void exitCodes_data()
    {
        // A null content means no file is written, so the path points nowhere; told is a fragment
        // expected on stderr, and an empty one matches any output.
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<QString>("company");
        QTest::addColumn<bool>("automaticCodes");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("told");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("missing file") << QByteArray() << "1" << true << 1 << "Não foi possível ler" << QStringList();
        // A zero-length file can be read but has no header, which sets it apart from the missing
        // file above.
        QTest::newRow("empty file") << QByteArray("") << "1" << true << 1 << "cabeçalho" << QStringList();
        QTest::newRow("unknown column") << QByteArray("nom_cli;idade\nANA;3\n") << "1" << true << 1 << "idade" << QStringList();
        // edr_cli is built by the import from the address columns, so it is refused as a source
        // column.
        QTest::newRow("computed column") << QByteArray("nom_cli;edr_cli\nANA;X\n") << "1" << true << 1 << "edr_cli" << QStringList();
        // Exit code 2 is used when a header has no data rows, with or without --check.
        QTest::newRow("header only") << QByteArray("nom_cli;cid_cli\r\n") << "1" << true << 2 << "não tem linhas" << QStringList();
        QTest::newRow("company missing") << QByteArray("nom_cli\nANA\n") << "7" << true << 1 << "Empresa 007" << QStringList();
        // Columns the company's register would not take from its window.
        QTest::newRow("typed codes, company numbers") << QByteArray("cod_cli;nom_cli\n5;ANA\n") << "1" << true << 1
                                                      << "A empresa 001 numera os clientes automaticamente" << QStringList();
        QTest::newRow("no codes, company does not number") << QByteArray("nom_cli\nANA\n") << "1" << false << 1
                                                           << "precisa da coluna cod_cli" << QStringList();
        QTest::newRow("supplier without the link") << QByteArray("nom_cli;for_cli\nANA;0\n") << "1" << true << 1
                                                   << "não vincula clientes a fornecedores" << QStringList();
        QTest::newRow("withholding without its application") << QByteArray("nom_cli;ret_cli\nANA;S\n") << "1" << true << 1
                                                             << "ret_cli só é gravada" << QStringList();
        QTest::newRow("check: header only") << QByteArray("nom_cli\n") << "1" << true << 2 << "não tem linhas"
                                            << QStringList{QStringLiteral("--check")};
        // With --check a refused row still exits with 0; only stdout reports it.
        QTest::newRow("check: bad row") << QByteArray("nom_cli;cpf_cli\nANA;1\n") << "1" << true << 0 << ""
                                        << QStringList{QStringLiteral("--check")};
        QTest::newRow("mapping not found") << QByteArray("nom_cli\nANA\n") << "1" << true << 1 << "Mapeamento não encontrado: NENHUM"
                                           << QStringList{QStringLiteral("--map"), QStringLiteral("NENHUM")};
        // Even though c.csv is the source file just written, the value is looked up as a saved
        // mapping name and reported as not found.
        QTest::newRow("mapping name that is no name") << QByteArray("nom_cli\nANA\n") << "1" << true << 1
                                                      << "Mapeamento não encontrado: c.csv" << QStringList{QStringLiteral("--map"), QStringLiteral("c.csv")};
    }
    void exitCodes()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, company);
        QFETCH(bool, automaticCodes);
        QFETCH(int, exitCode);
        QFETCH(QString, told);
        QFETCH(QStringList, options);
        TempInstallation inst;
        // automaticCodes varies from row to row, and the supplier link is always off.
        QVERIFY(makeCompany(inst, {automaticCodes, false}));
        const QString file = content.isNull() ? inst.root() + QStringLiteral("nada.csv") : write(inst, QStringLiteral("c.csv"), content);
        QStringList args = importArgs(inst, file, company);
        // Options are inserted before the file, which keeps the file last.
        for (const QString &option : options)
            args.insert(args.size() - 1, option);
        const CliRun run = runCli(args);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(told), qPrintable(run.err));
        // No row of the table leaves a client behind.
        QCOMPARE(clients(inst).size(), 0);
    }

    // Eight computers import at once with automatic codes: every row lands
    // once, and the codes are exactly 1..2000, with locking on and off (on the
    // server run, eight connections drawing codes from one company).
    void concurrentImportsTakeEveryCodeOnce_data()
    {
        QTest::addColumn<bool>("locking");
        QTest::newRow("locking on") << true;
        QTest::newRow("locking off") << false;
    }
    void concurrentImportsTakeEveryCodeOnce()
    {
        QFETCH(bool, locking);
        TempInstallation inst;
        QVERIFY(makeCompany(inst));
        // The config is rewritten with the chosen locking before any import starts.
        inst.writeConfig(configWithLocking(inst, locking));
        QSet<QString> expected;
        QList<std::shared_ptr<QProcess>> processes;
        // Eight processes of 250 rows each; names are CLIENTE p-i with i zero-padded to three
        // digits, so all 2000 names differ.
        for (int p = 0; p < 8; ++p) {
            QByteArray bytes("nom_cli;cid_cli\n");
            for (int i = 0; i < 250; ++i) {
                const QString name = QStringLiteral("CLIENTE %1-%2").arg(p).arg(i, 3, 10, QLatin1Char('0'));
                expected << name;
                bytes += name.toUtf8() + ";CIDADE\n";
            }
            const QString file = write(inst, QStringLiteral("parte%1.csv").arg(p), bytes);
            auto process = std::make_shared<QProcess>();
            // Unlike importArgs, no --data-root is passed, so each process takes its data root
            // (and server) from the config just written.
            process->start(binaryPath(QStringLiteral("remetix-cli")),
                           {QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("import-clients"), QStringLiteral("--company"),
                            QStringLiteral("1"), file});
            processes << process;
        }
        // Every process is started before any is waited on, so they run at the same time.
        for (const auto &process : processes) {
            QVERIFY2(process->waitForFinished(120000), "an import stalled");
            QCOMPARE(process->exitCode(), 0);
            QCOMPARE(QString::fromUtf8(process->readAllStandardOutput()), QStringLiteral("250 clientes importados, 0 recusados\n"));
        }
        const QList<Client> stored = clients(inst);
        QCOMPARE(stored.size(), 2000);
        QSet<QString> names;
        for (int i = 0; i < stored.size(); ++i) {
            // Codes must run exactly from 1 to 2000 in order, with no gap and no duplicate,
            // whichever process drew them.
            QCOMPARE(stored[i].code, i + 1);
            // Every client also got its TbCli2 row, even though the processes overlapped.
            QVERIFY(stored[i].observation != QStringLiteral("<sem TbCli2>"));
            names << stored[i].name;
        }
        QCOMPARE(names, expected);
        // On the server run the rows are the server's, not a file's.
        QCOMPARE(QFileInfo::exists(inst.tabelasDir() + QStringLiteral("001/TbCli.db")), !TestEngine::server());
    }
};

REMETIX_TEST(ImportClientsTest)
#include "ImportClientsTest.moc"
