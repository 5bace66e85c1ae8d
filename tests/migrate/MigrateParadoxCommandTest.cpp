/*
 * Runs the migrate-paradox command of the command-line tool end to end against a temporary
 * installation. Each test writes an old-format installation with OldInstallation, and some then
 * damage or rewrite it. The test then runs the command through runCli and checks three things: the
 * exit code, the report lines on standard output or error, and the resulting tables as read back
 * through the program's own Table cursor. The helpers in the anonymous namespace build the command
 * lines, snapshot or lock a folder, read rows and corrupt a file. The exit codes asserted are 0
 * for a full success, 1 for a refusal or any refused record, and 2 when no known table is found.
 */
#include "OldInstallation.h"
#include "OldTableWriter.h"

#include "core/OperatorService.h"
#include "storage/Table.h"
#include "storage/TableFile.h"
#include "testsupport/CliRun.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"

extern "C" {
#include <paradox.h>
}

#include <QDateTime>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

namespace {

// Builds the migrate-paradox invocation with the installation's exe folder and data root already
// filled in. Each test supplies only the source (a folder or a backup archive) and any extra
// options, which are appended after --data-root.
CliRun migrate(const TempInstallation &inst, const QString &old, const QStringList &extra = {})
{
    return runCli(QStringList{QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("migrate-paradox"),
                              QStringLiteral("--from"), old, QStringLiteral("--data-root"), inst.dataRoot()}
                  + extra);
}

// The first test hashes this same value with OperatorService::storedPassword to get the password
// expected on every migrated operator.
const QStringList kPassword{QStringLiteral("--senha-inicial"), QStringLiteral("nova123")};

// Runs the check command on the same data root. The tests expect exit code 0 and, after a
// migration, no output containing "Criando" or "Reestrutur".
CliRun check(const TempInstallation &inst, const QStringList &extra = {})
{
    return runCli(QStringList{QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("check"), QStringLiteral("--data-root"),
                              inst.dataRoot()}
                  + extra);
}

// Every entry below root with its size and modification time.
QStringList listing(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // Each line holds the size and the modification time in milliseconds, so comparing two
        // listings catches any file that was created, removed, resized or rewritten.
        out << QStringLiteral("%1 %2 %3").arg(it.filePath()).arg(it.fileInfo().size()).arg(it.fileInfo().lastModified().toMSecsSinceEpoch());
    }
    // The listing is sorted so that the comparison does not depend on the order in which the
    // directory is iterated.
    out.sort();
    return out;
}

// Sets every path from root down to read for all, and adds execute for all on folders so they stay
// traversable. Owner write is added only when readOnly is false, and group and other write are
// never set.
void setReadOnly(const QString &root, bool readOnly)
{
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // root is added by hand because the iterator yields only the entries below it.
    QStringList paths{root};
    while (it.hasNext())
        paths << it.next();
    for (const QString &path : paths) {
        const bool dir = QFileInfo(path).isDir();
        QFile::Permissions p = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        if (dir)
            p |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        if (!readOnly)
            p |= QFile::WriteOwner;
        QFile::setPermissions(path, p);
    }
}

// The rows of a table, in its primary order, as the program's cursor reads them.
QList<QVariantList> read(const QString &dir, const QString &name, const QStringList &fields, const QString &order = {})
{
    Table table;
    table.setDirectory(dir);
    table.setTableName(name);
    // With an empty order the cursor's default order is used; otherwise order names the index
    // fields to sort by.
    if (!order.isEmpty())
        table.setIndexFieldNames(order);
    table.open();
    QList<QVariantList> rows;
    for (table.first(); !table.eof(); table.next()) {
        QVariantList row;
        // Values are fetched by field name, so fields must list the columns in the same order as
        // the expected rows.
        for (const QString &field : fields)
            row << table.value(field);
        rows << row;
    }
    return rows;
}

// Corrupts an old table file in the way kind names and returns whether that worked. "truncated"
// cuts the last 1500 bytes and "header" overwrites the first 48 bytes with 0xEE. Any other kind
// deletes the memo companion, whose path is the .DB path with its last two characters replaced by
// "MB", so TBCLI2.DB becomes TBCLI2.MB.
bool damage(const QString &kind, const QString &file)
{
    QFile f(file);
    if (kind == QLatin1String("truncated"))
        return f.resize(f.size() - 1500);
    if (kind == QLatin1String("header")) {
        // ReadWrite opens the file without truncating it, so only the first 48 bytes change and
        // the length stays the same.
        if (!f.open(QIODevice::ReadWrite))
            return false;
        return f.write(QByteArray(48, '\xee')) == 48;
    }
    QString mb = file;
    mb.replace(mb.size() - 2, 2, QStringLiteral("MB"));
    return QFile::remove(mb);
}

// What a finished migration leaves in the data root folder: its tables'
// folder, or on a server installation nothing at all.
QStringList dataRootAfterwards()
{
    return TestEngine::server() ? QStringList() : QStringList{QStringLiteral("Tabelas")};
}

} // namespace

// Each private slot is a separate Qt Test case with its own TempInstallation, and each _data slot
// feeds rows to the test of the same name through QFETCH.
class MigrateParadoxCommandTest : public QObject
{
    Q_OBJECT
private slots:
    // Migrates the whole fixture from a read-only source. It then checks the report, that the
    // source is byte-for-byte untouched, the contents of each migrated table, and that check finds
    // nothing to create or restructure.
    void everyTableComesAlongAndTheProgramOpensIt()
    {
        TempInstallation inst;
        const QString old = inst.root() + QStringLiteral("antigo/");
        OldInstallation::write(old);
        // The source is locked for the run so that any write into it fails. It is unlocked again
        // before the first assertion, because a failing QVERIFY returns early and would otherwise
        // leave the folder locked.
        setReadOnly(old, true);
        const QStringList before = listing(old);

        const CliRun run = migrate(inst, old, kPassword);
        setReadOnly(old, false);
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        // The total of 14 rows in 7 tables includes TbEtq's 2 rows, which have no line of their
        // own checked here: 2 + 2 + 2 + 3 + 2 + 2 + 1. TbMod is not migrated and is not among the
        // 7.
        for (const char *line : {"TbEmp: 2 registros migrados, 0 recusados", "TbEmp: campo xyz_emp ignorado",
                                 "TbOpr: 2 registros migrados, 0 recusados", "TbCli (001): 3 registros migrados, 0 recusados",
                                 "TbCli (002): 2 registros migrados, 0 recusados",
                                 "TbCli2 (001): 2 registros migrados, 0 recusados", "TbLog (001): 1 registros migrados, 0 recusados",
                                 "TbMod: não migrada", "Total: 14 registros migrados, 0 recusados, em 7 tabelas",
                                 "Operadores: 2 migrados com a senha dada em --senha-inicial"})
            QVERIFY2(run.out.contains(QString::fromUtf8(line)), qPrintable(QString::fromUtf8(line) + QLatin1Char('\n') + run.out));
        // Permission changes do not touch sizes or modification times, so this listing can be
        // compared with the one taken before the lock.
        QCOMPARE(listing(old), before);

        const QString company = inst.tabelasDir() + QStringLiteral("001/");
        // Only the last column changes: every row expects 0 there, including rows where the old
        // value was null.
        QList<QVariantList> expected = OldInstallation::clients();
        for (QVariantList &row : expected)
            row.last() = 0; // an old edit claim is not carried over
        // The fixture names this field ASS_OPR while it is read here as ass_opr. Likewise COD_CLI
        // in TBCLI2 is read as Cod_cli, so field names are matched without regard to case.
        QCOMPARE(read(company, QStringLiteral("TbCli"), {"cod_cli", "nom_cli", "cid_cli", "ani_cli", "abt_cli", "ass_opr"},
                      QStringLiteral("cod_cli")),
                 expected);
        // Company 002's file is in cp1252 and company 001's is in cp850. Both read back as the
        // same accented text, so each table is decoded with its own code page.
        QCOMPARE(read(inst.tabelasDir() + QStringLiteral("002/"), QStringLiteral("TbCli"), {"nom_cli"}, QStringLiteral("cod_cli")),
                 (QList<QVariantList>{{QString::fromUtf8("LOJA DO ZÉ")}, {QString::fromUtf8("CONFECÇÕES ÍRIS")}}));
        QCOMPARE(read(company, QStringLiteral("TbLog"), {"mem_log"}), (QList<QVariantList>{{OldInstallation::logMemo()}}));
        QCOMPARE(read(company, QStringLiteral("TbCli2"), {"Cod_cli", "obs_cli"}, QStringLiteral("Cod_cli")), OldInstallation::notes());
        // Rows are ordered by nom_etq, so FORMULÁRIO comes first even though the fixture wrote
        // PIMACO first.
        QCOMPARE(read(inst.tabelasDir(), QStringLiteral("TbEtq"), {"nom_etq", "qcl_etq", "epc_etq", "lge_etq"}, QStringLiteral("nom_etq")),
                 (QList<QVariantList>{{QString::fromUtf8("FORMULÁRIO CONTÍNUO"), 1, 6, 8.9}, {QStringLiteral("PIMACO 3 COLUNAS"), 3, 10, 10.16}}));
        // Operators keep everything but the password, which the old program
        // made in a way this one cannot check.
        const QString password = OperatorService::storedPassword(QStringLiteral("nova123"));
        QCOMPARE(read(inst.tabelasDir(), QStringLiteral("TbOpr"), {"cod_opr", "nom_opr", "sen_opr", "niv_opr", "emp_opr", "dep_opr", "imp_opr", "frs_opr"},
                      QStringLiteral("cod_opr")),
                 (QList<QVariantList>{{1, QStringLiteral("MASTER"), password, 9, 1, QString::fromUtf8("DIREÇÃO"), QStringLiteral("EPSON LX-300"), QStringLiteral("S")},
                                      {2, QString::fromUtf8("JOSÉ"), password, 3, 2, QVariant(), QVariant(), QStringLiteral("N")}}));
        // The old row VELHO must not appear in whatever TbMod the new installation has.
        QVERIFY(!read(inst.tabelasDir(), QStringLiteral("TbMod"), {"cod_mod"}).contains(QVariantList{QStringLiteral("VELHO")}));

        // Runs check without --company, then for company 1 and for company 2 in turn.
        for (const QStringList &extra : {QStringList{}, QStringList{QStringLiteral("--company"), QStringLiteral("1")},
                                          QStringList{QStringLiteral("--company"), QStringLiteral("2")}}) {
            const CliRun checked = check(inst, extra);
            QVERIFY2(checked.exitCode == 0, qPrintable(checked.out + checked.err));
            QVERIFY2(!checked.out.contains(QStringLiteral("Criando")) && !checked.out.contains(QStringLiteral("Reestrutur")),
                     qPrintable(checked.out));
        }
    }

    // Without --data-root the configuration names the installation: its
    // folder, and on the server run its database too.
    void theConfigurationNamesTheNewInstallation()
    {
        TempInstallation inst;
        // The run below has no --data-root, so the target comes only from this configuration.
        inst.writeStandardConfig();
        const QString old = inst.root() + QStringLiteral("antigo/");
        OldInstallation::write(old);
        const CliRun run = runCli(QStringList{QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("migrate-paradox"),
                                              QStringLiteral("--from"), old}
                                  + kPassword);
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY(TableFile::exists(inst.tabelasDir() + QStringLiteral("001/"), QStringLiteral("TbCli")));
        QCOMPARE(read(inst.tabelasDir() + QStringLiteral("001/"), QStringLiteral("TbCli"), {"cod_cli"}, QStringLiteral("cod_cli")),
                 (QList<QVariantList>{{1}, {2}, {5}}));
    }

    // Three ways of damaging one file of company 001. The memo case uses TbCli2 because that is
    // the table with a memo field.
    void damagedFilesAreNamedAndNothingIsPutInPlace_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        QTest::newRow("truncated") << QStringLiteral("truncated") << QStringLiteral("TBCLI.DB") << QStringLiteral("TbCli");
        QTest::newRow("damaged header") << QStringLiteral("header") << QStringLiteral("TBCLI.DB") << QStringLiteral("TbCli");
        QTest::newRow("memo file missing") << QStringLiteral("memo") << QStringLiteral("TBCLI2.DB") << QStringLiteral("TbCli2");
    }

    // Without --skip-damaged, nothing at all is created. With it, the damaged table arrives empty,
    // the rest of the installation is migrated, and the exit code is still 1.
    void damagedFilesAreNamedAndNothingIsPutInPlace()
    {
        QFETCH(QString, kind);
        QFETCH(QString, file);
        QFETCH(QString, table);
        TempInstallation inst;
        const QString old = inst.root() + QStringLiteral("antigo/");
        OldInstallation::write(old);
        // The file lies under Tabelas/001/, so the report labels it as the table name followed by
        // " (001)".
        QVERIFY(damage(kind, old + QStringLiteral("Tabelas/001/") + file));
        const QString label = table + QStringLiteral(" (001)");

        const CliRun refused = migrate(inst, old, kPassword);
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.out.contains(QStringLiteral("Tabela %1 danificada: ").arg(label)), qPrintable(refused.out + refused.err));
        QVERIFY2(refused.err.contains(QStringLiteral("Tabelas danificadas: %1. Nada foi migrado").arg(label)), qPrintable(refused.err));
        QVERIFY(!QFileInfo::exists(inst.tabelasDir()));

        const CliRun skipped = migrate(inst, old, kPassword + QStringList{QStringLiteral("--skip-damaged")});
        QCOMPARE(skipped.exitCode, 1);
        QVERIFY2(skipped.out.contains(QStringLiteral("deixadas de fora (--skip-damaged): ") + label), qPrintable(skipped.out));
        const QString company = inst.tabelasDir() + QStringLiteral("001/");
        // The damaged table exists but has no rows, while TbLog in the same company still has its
        // one row.
        QCOMPARE(read(company, table, {"cod_cli"}).size(), 0);
        QCOMPARE(read(company, QStringLiteral("TbLog"), {"mem_log"}).size(), 1);
        QCOMPARE(check(inst, {QStringLiteral("--company"), QStringLiteral("1")}).exitCode, 0);
    }

    void refusedRecordsAreListedAndTheOthersKept()
    {
        TempInstallation inst;
        const QString old = inst.root() + QStringLiteral("antigo/");
        OldInstallation::write(old);
        // Rewrites company 001's TbCli with four rows. Row 2 repeats key 1, and row 3 holds 70
        // characters for nom_cli. Both are expected to be refused, while rows 1 and 4 are kept.
        writeOldTable(OldInstallation::clientsFile(old, QStringLiteral("001")), {{"cod_cli", pxfLong, 4}, {"nom_cli", pxfAlpha, 80}},
                      {{1, QStringLiteral("ANA")}, {1, QStringLiteral("BIA")}, {3, QString(70, QLatin1Char('X'))}, {4, QStringLiteral("DORA")}});
        const CliRun run = migrate(inst, old, kPassword);
        QCOMPARE(run.exitCode, 1);
        // The total of 13 is the 14 of the full fixture with TbCli (001) bringing 2 rows instead
        // of 3.
        for (const char *line : {"TbCli (001): registro 2 recusado: chave primária repetida (cod_cli)",
                                 "TbCli (001): registro 3 recusado: Valor longo demais para o campo nom_cli",
                                 "TbCli (001): 2 registros migrados, 2 recusados", "Total: 13 registros migrados, 2 recusados"})
            QVERIFY2(run.out.contains(QString::fromUtf8(line)), qPrintable(QString::fromUtf8(line) + QLatin1Char('\n') + run.out));
        QCOMPARE(read(inst.tabelasDir() + QStringLiteral("001/"), QStringLiteral("TbCli"), {"cod_cli", "nom_cli"}, QStringLiteral("cod_cli")),
                 (QList<QVariantList>{{1, QStringLiteral("ANA")}, {4, QStringLiteral("DORA")}}));
    }

    void nothingKnownOrNoPasswordBuildsNothing()
    {
        TempInstallation inst;
        const QString old = inst.root() + QStringLiteral("antigo/");
        // The company folder exists but stays empty, so the only table present is the unknown
        // OUTRA.DB, which gives exit code 2.
        QDir().mkpath(old + QStringLiteral("Tabelas/001"));
        writeOldTable(old + QStringLiteral("Tabelas/OUTRA.DB"), {{"x", pxfAlpha, 5}}, {{QStringLiteral("a")}});
        const CliRun empty = migrate(inst, old);
        QCOMPARE(empty.exitCode, 2);
        QVERIFY(empty.err.contains(QStringLiteral("Nenhuma tabela conhecida")));

        // The fixture is written into the same folder, so OUTRA.DB stays beside the known tables.
        // Without --senha-inicial the run exits with 1 and still makes no tables folder.
        OldInstallation::write(old);
        const CliRun noPassword = migrate(inst, old);
        QCOMPARE(noPassword.exitCode, 1);
        QVERIFY(noPassword.err.contains(QStringLiteral("--senha-inicial")));
        QVERIFY(!QFileInfo::exists(inst.tabelasDir()));
    }

    void anInstallationIsReplacedOnlyWhenAskedAndWhole()
    {
        TempInstallation inst;
        const QString old = inst.root() + QStringLiteral("antigo/");
        OldInstallation::write(old);
        QCOMPARE(migrate(inst, old, kPassword).exitCode, 0);
        // Company 001 now has only client 9, so finding 9 afterwards shows the replacement took
        // place. Finding 3 rows shows the refused run changed nothing.
        OldInstallation::writeClients(old, {{9, QStringLiteral("NOVO CLIENTE"), QVariant(), QVariant(), QVariant(), QVariant()}});
        const QString company = inst.tabelasDir() + QStringLiteral("001/");

        const CliRun refused = migrate(inst, old, kPassword);
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains(QString::fromUtf8("Já existe uma instalação")), qPrintable(refused.err));
        // The way out is named where there is one.
        QVERIFY2(refused.err.contains(QStringLiteral("--into-existing")) != TestEngine::server(), qPrintable(refused.err));
        QCOMPARE(read(company, QStringLiteral("TbCli"), {"cod_cli"}).size(), 3);
        // With --company 1, only company 001 is migrated again. The report must not mention (002),
        // and the shared TbOpr still has both operators.
        const CliRun replaced = migrate(inst, old, kPassword + QStringList{QStringLiteral("--into-existing"), QStringLiteral("--company"), QStringLiteral("1")});
        QVERIFY2(replaced.exitCode == 0, qPrintable(replaced.out + replaced.err));
        QVERIFY2(!replaced.out.contains(QStringLiteral("(002)")), qPrintable(replaced.out));
        QCOMPARE(read(company, QStringLiteral("TbCli"), {"cod_cli"}), (QList<QVariantList>{{9}}));
        QCOMPARE(read(inst.tabelasDir(), QStringLiteral("TbOpr"), {"cod_opr"}).size(), 2);
        // After the replacement the data root holds nothing beyond what a finished migration
        // leaves.
        QCOMPARE(QDir(inst.dataRoot()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), dataRootAfterwards());
        const CliRun checked = check(inst, {QStringLiteral("--company"), QStringLiteral("1")});
        QVERIFY2(checked.exitCode == 0 && !checked.out.contains(QStringLiteral("Criando")), qPrintable(checked.out + checked.err));
    }

    // Another computer with the program open holds off a replacement (the
    // same gate as a restore); once it is gone the migration goes through.
    void anOpenProgramHoldsOffAReplacement()
    {
        TempInstallation inst;
        const QString old = inst.root() + QStringLiteral("antigo/");
        OldInstallation::write(old);
        QCOMPARE(migrate(inst, old, kPassword).exitCode, 0);
        // The standard configuration is written only after the first migration, which ran with an
        // explicit --data-root.
        inst.writeStandardConfig();
        OldInstallation::writeClients(old, {{9, QStringLiteral("NOVO CLIENTE"), QVariant(), QVariant(), QVariant(), QVariant()}});
        const QString company = inst.tabelasDir() + QStringLiteral("001/");
        const QStringList replace = kPassword + QStringList{QStringLiteral("--into-existing")};

        // The program is copied into the installation with its original permissions, so it can be
        // started from there.
        QVERIFY(QFile::copy(binaryPath(QStringLiteral("remetix")), inst.programPath()));
        QVERIFY(QFile::setPermissions(inst.programPath(), QFile::permissions(binaryPath(QStringLiteral("remetix")))));
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the program start without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.start(inst.programPath(), {});
        QVERIFY(program.waitForStarted());
        // The test waits up to 20 seconds for Temp/RX.log to appear before trying the replacement.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(inst.exeDir() + QStringLiteral("Temp/RX.log")), 20000);

        // replace has no --company, so the whole installation is the target here.
        const CliRun refused = migrate(inst, old, replace);
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("Há 1 computador com o sistema aberto em")), qPrintable(refused.err));
        QCOMPARE(read(company, QStringLiteral("TbCli"), {"cod_cli"}).size(), 3);

        // After the program is killed, the same replacement must go through and leave only client
        // 9.
        program.kill();
        QVERIFY(program.waitForFinished());
        const CliRun replaced = migrate(inst, old, replace);
        QVERIFY2(replaced.exitCode == 0, qPrintable(replaced.out + replaced.err));
        QCOMPARE(read(company, QStringLiteral("TbCli"), {"cod_cli"}), (QList<QVariantList>{{9}}));
    }

    void aKilledMigrationLeavesNothing()
    {
        TempInstallation inst;
        const QString old = inst.root() + QStringLiteral("antigo/");
        OldInstallation::write(old);
        QList<QVariantList> many;
        // 300000 clients make the run long enough to be killed partway through. The progress line
        // is expected to show 100 000 of 300 000.
        for (int i = 1; i <= 300000; ++i)
            many << QVariantList{i, QStringLiteral("CLIENTE %1").arg(i), QStringLiteral("CIDADE"), QVariant(), QVariant(), QVariant()};
        OldInstallation::writeClients(old, many);

        QProcess run;
        QStringList killed{QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("migrate-paradox"), QStringLiteral("--from"), old,
                           QStringLiteral("--data-root"), inst.dataRoot()};
        // Only the server build gets the --server option and the installation's server address.
        if (TestEngine::server())
            killed << QStringLiteral("--server") << inst.serverAddress();
        run.start(binaryPath(QStringLiteral("remetix-cli")), killed + kPassword);
        QByteArray progress;
        // readAllStandardError returns only the bytes not yet read, so the output is collected
        // across polls until the progress text shows up, for up to 120 seconds.
        QTRY_VERIFY_WITH_TIMEOUT((progress += run.readAllStandardError()).contains("100 000 de 300 000"), 120000);
        ::kill(pid_t(run.processId()), SIGKILL);
        run.waitForFinished();
        QVERIFY(!QFileInfo::exists(inst.tabelasDir()));
        QVERIFY(!TableFile::exists(inst.tabelasDir(), QStringLiteral("TbStr")));

        // A new run on the same data root must succeed and bring all 300000 clients, and must
        // leave the data root as a finished migration does.
        const CliRun again = migrate(inst, old, kPassword);
        QVERIFY2(again.exitCode == 0, qPrintable(again.out + again.err));
        QVERIFY(again.out.contains(QStringLiteral("TbCli (001): 300 000 registros migrados, 0 recusados")));
        QCOMPARE(QDir(inst.dataRoot()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), dataRootAfterwards());
    }

    // .mbk is built with 7zz as a 7z archive, and .bck with the tool's own backup-file create
    // command.
    void aBackupOfTheOldInstallationIsMigrated_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::newRow("7-Zip") << QStringLiteral("antigo.mbk");
        QTest::newRow("older kind") << QStringLiteral("antigo.bck");
    }

    void aBackupOfTheOldInstallationIsMigrated()
    {
        QFETCH(QString, archive);
        TempInstallation inst;
        const QString old = inst.root() + QStringLiteral("antigo/");
        OldInstallation::write(old);
        const QString file = inst.root() + archive;
        if (archive.endsWith(QLatin1String(".mbk"))) {
            if (QStandardPaths::findExecutable(QStringLiteral("7zz")).isEmpty())
                QSKIP("7zz is not installed");
            QProcess zip;
            // The archive is made from inside Tabelas with ".", so the table files and company
            // folders sit at the archive's root.
            zip.setWorkingDirectory(old + QStringLiteral("Tabelas"));
            zip.start(QStringLiteral("7zz"), {QStringLiteral("a"), QStringLiteral("-t7z"), file, QStringLiteral(".")});
            QVERIFY(zip.waitForFinished() && zip.exitCode() == 0);
        } else {
            QStringList files;
            QDirIterator it(old + QStringLiteral("Tabelas"), QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
            // The command gets the title, then the output file, then every file under Tabelas with
            // its full path.
            const CliRun made = runCli(QStringList{QStringLiteral("backup-file"), QStringLiteral("create"), QStringLiteral("--title"),
                                                   QStringLiteral("ANTIGO"), file}
                                       + files);
            QVERIFY2(made.exitCode == 0, qPrintable(made.out + made.err));
        }

        // The archive file itself is passed as --from.
        const CliRun run = migrate(inst, file, kPassword);
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY(run.out.contains(QStringLiteral("TbCli (001): 3 registros migrados, 0 recusados")));
        QCOMPARE(read(inst.tabelasDir() + QStringLiteral("001/"), QStringLiteral("TbCli2"), {"Cod_cli", "obs_cli"}, QStringLiteral("Cod_cli")),
                 OldInstallation::notes());
        // The private folder the backup came out into is gone.
        QVERIFY(QDir(QDir::tempPath() + QStringLiteral("/remetix-cli")).entryList({QStringLiteral("Migrar.*")}, QDir::Dirs | QDir::Hidden).isEmpty());
    }
};

REMETIX_TEST(MigrateParadoxCommandTest)
#include "MigrateParadoxCommandTest.moc"
