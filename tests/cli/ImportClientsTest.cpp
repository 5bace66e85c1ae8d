#include "storage/Table.h"
#include "testsupport/CliRun.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <memory>

namespace {

CliRun cli(const TempInstallation &inst, const QStringList &arguments)
{
    return runCli(QStringList{QStringLiteral("--exe-dir"), inst.exeDir()} + arguments);
}

QStringList importArgs(const TempInstallation &inst, const QString &file, const QString &company = QStringLiteral("1"))
{
    return {QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("import-clients"), QStringLiteral("--data-root"),
            inst.dataRoot(), QStringLiteral("--company"), company, file};
}

// A new installation with company 001 registered and its tables made.
bool makeCompany(const TempInstallation &inst)
{
    if (cli(inst, {QStringLiteral("init"), QStringLiteral("--data-root"), inst.dataRoot()}).exitCode != 0)
        return false;
    {
        Table companies;
        companies.setDirectory(inst.tabelasDir());
        companies.setTableName(QStringLiteral("TbEmp"));
        companies.open();
        companies.append();
        companies.setValue(QStringLiteral("cod_emp"), 1);
        companies.setValue(QStringLiteral("nom_emp"), QStringLiteral("EMPRESA UM"));
        companies.post();
    }
    return cli(inst, {QStringLiteral("check"), QStringLiteral("--data-root"), inst.dataRoot(), QStringLiteral("--company"),
                      QStringLiteral("1")})
               .exitCode
        == 0;
}

QString write(const TempInstallation &inst, const QString &name, const QByteArray &bytes)
{
    const QString path = inst.root() + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

struct Client
{
    int code;
    QString name;
    QString address;
    QString observation;
};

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
        QCOMPARE(stored[0].code, 1);
        QCOMPARE(stored[0].name, QStringLiteral("SILVA; ANA"));
        QCOMPARE(stored[0].address, QStringLiteral("RUA A 10,AP 2"));
        QCOMPARE(stored[1].name, QStringLiteral("DIZ \"OI\""));
        QCOMPARE(stored[1].address, QStringLiteral("RUA B,AP 3"));
        QCOMPARE(stored[1].observation, QStringLiteral("primeira\nsegunda"));
        QCOMPARE(stored[2].name, QString::fromUtf8("JOÃO UTF"));
        QCOMPARE(stored[3].name, QString::fromUtf8("JOÃO"));
        QCOMPARE(stored[3].address, QString::fromUtf8("SÃO BENTO 1"));
        QCOMPARE(stored[3].observation, QString());

        // Comma-separated, with typed codes: a code taken is refused.
        const QString typed = write(inst, QStringLiteral("codigos.csv"), "cod_cli,nom_cli\n9,\"NOVE, O\"\n4,REPETIDO\n,SEGUINTE\n");
        const CliRun second = runCli(importArgs(inst, typed));
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(second.out, QString::fromUtf8("linha 3: Código de cliente já existe!\n2 clientes importados, 1 recusados\n"));
        const QList<Client> after = clients(inst);
        QCOMPARE(after.size(), 6);
        QCOMPARE(after[4].code, 9);
        QCOMPARE(after[4].name, QStringLiteral("NOVE, O"));
        QCOMPARE(after[5].code, 10);
    }

    void exitCodes_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<QString>("company");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("told");
        QTest::newRow("missing file") << QByteArray() << "1" << 1 << "Não foi possível ler";
        QTest::newRow("empty file") << QByteArray("") << "1" << 1 << "cabeçalho";
        QTest::newRow("unknown column") << QByteArray("nom_cli;idade\nANA;3\n") << "1" << 1 << "idade";
        QTest::newRow("computed column") << QByteArray("nom_cli;edr_cli\nANA;X\n") << "1" << 1 << "edr_cli";
        QTest::newRow("header only") << QByteArray("nom_cli;cid_cli\r\n") << "1" << 2 << "não tem linhas";
        QTest::newRow("company missing") << QByteArray("nom_cli\nANA\n") << "7" << 1 << "Empresa 007";
    }
    void exitCodes()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, company);
        QFETCH(int, exitCode);
        QFETCH(QString, told);
        TempInstallation inst;
        QVERIFY(makeCompany(inst));
        const QString file = content.isNull() ? inst.root() + QStringLiteral("nada.csv") : write(inst, QStringLiteral("c.csv"), content);
        const CliRun run = runCli(importArgs(inst, file, company));
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(told), qPrintable(run.err));
        QCOMPARE(clients(inst).size(), 0);
    }

    // Four computers import at once with automatic codes: every row lands
    // once, and the codes are exactly 1..1000, with locking on and off.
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
        inst.writeConfig("[BD]\r\nLOCAL=" + inst.dataRoot().toUtf8() + "\r\n[CONFIG]\r\nTRAVAMENTO="
                         + (locking ? "ATIVO" : "INATIVO") + "\r\n");
        QSet<QString> expected;
        QList<std::shared_ptr<QProcess>> processes;
        for (int p = 0; p < 4; ++p) {
            QByteArray bytes("nom_cli;cid_cli\n");
            for (int i = 0; i < 250; ++i) {
                const QString name = QStringLiteral("CLIENTE %1-%2").arg(p).arg(i, 3, 10, QLatin1Char('0'));
                expected << name;
                bytes += name.toUtf8() + ";CIDADE\n";
            }
            const QString file = write(inst, QStringLiteral("parte%1.csv").arg(p), bytes);
            auto process = std::make_shared<QProcess>();
            process->start(binaryPath(QStringLiteral("remetix-cli")),
                           {QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("import-clients"), QStringLiteral("--company"),
                            QStringLiteral("1"), file});
            processes << process;
        }
        for (const auto &process : processes) {
            QVERIFY2(process->waitForFinished(120000), "an import stalled");
            QCOMPARE(process->exitCode(), 0);
            QCOMPARE(QString::fromUtf8(process->readAllStandardOutput()), QStringLiteral("250 clientes importados, 0 recusados\n"));
        }
        const QList<Client> stored = clients(inst);
        QCOMPARE(stored.size(), 1000);
        QSet<QString> names;
        for (int i = 0; i < stored.size(); ++i) {
            QCOMPARE(stored[i].code, i + 1);
            QVERIFY(stored[i].observation != QStringLiteral("<sem TbCli2>"));
            names << stored[i].name;
        }
        QCOMPARE(names, expected);
    }
};

REMETIX_TEST(ImportClientsTest)
#include "ImportClientsTest.moc"
