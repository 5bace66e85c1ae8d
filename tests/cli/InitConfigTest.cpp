// What init writes beside the program: the configuration naming the new
// data root when asked, and the demo's printer settings only where they
// replace no one else's.
#include "core/IniFile.h"
#include "testsupport/CliRun.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"
#include "testsupport/UserLayout.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// A file that cannot be opened reads as "<missing>", so comparing against expected bytes fails
// visibly instead of matching an empty array.
QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Truncates and overwrites the file; a failed open is recorded by QVERIFY, which returns only from
// this helper.
void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Flags go between init and --data-root; for example {"--demo", "--write-config"} gives --exe-dir
// X init --demo --write-config --data-root root.
CliRun init(const TempInstallation &inst, const QString &root, const QStringList &flags)
{
    return runCli(QStringList{QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("init")} + flags
                  + QStringList{QStringLiteral("--data-root"), root});
}

} // namespace

class InitConfigTest : public QObject
{
    Q_OBJECT
private slots:
    void writeConfigNamesTheNewRootAndReplacesNoOther()
    {
        TempInstallation inst;
        // Creates the program folder first so init has a folder to write beside.
        QDir().mkpath(inst.exeDir());
        const CliRun made = init(inst, inst.dataRoot(), {QStringLiteral("--demo"), QStringLiteral("--write-config")});
        QCOMPARE(made.exitCode, 0);
        QVERIFY(made.out.contains(inst.configFile()));
        IniFile config(inst.configFile());
        QVERIFY(config.load());
        // cleanPath on both sides means a trailing slash in one path alone does not fail the
        // comparison.
        QCOMPARE(QDir::cleanPath(config.value(QStringLiteral("BD"), QStringLiteral("LOCAL"))), QDir::cleanPath(inst.dataRoot()));
        const CliRun info = runCli({QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("info")});
        QCOMPARE(info.exitCode, 0);
        // info is given no data root, so it can only show this one by reading the configuration
        // init wrote.
        QVERIFY(info.out.contains(QStringLiteral("raiz-de-dados: ") + inst.dataRoot()));

        // Another root: refused before anything is built, the file untouched.
        const QByteArray before = read(inst.configFile());
        const QString other = inst.root() + QStringLiteral("outra/");
        const CliRun refused = init(inst, other, {QStringLiteral("--write-config")});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains(inst.configFile()), qPrintable(refused.err));
        QCOMPARE(read(inst.configFile()), before);
        // No Tabelas under the refused root shows that the refusal came before anything was built.
        QVERIFY(!QDir(other + QStringLiteral("Tabelas")).exists());

        // A file that already names the new root is kept as it is.
        write(inst.configFile(), "[BD]\r\nLOCAL=" + other.toUtf8() + "\r\n[CONFIG]\r\nTRAVAMENTO=ATIVO\r\n");
        const QByteArray naming = read(inst.configFile());
        QCOMPARE(init(inst, other, {QStringLiteral("--write-config")}).exitCode, 0);
        QCOMPARE(read(inst.configFile()), naming);
        QVERIFY(QDir(other + QStringLiteral("Tabelas")).exists());
    }

    void demoPrinterSettingsReplaceNoOtherInstallations()
    {
        TempInstallation inst;
        QDir().mkpath(inst.exeDir());
        const QString settings = inst.exeDir() + QStringLiteral("Impressoras.ini");
        // Settings naming a printer of another installation must survive a demo init unchanged.
        const QByteArray theirs = "[CONFIGURACOES]\r\nIMPRESSORA=5\r\nENDERECO=/outra/instalacao/impressora.prn\r\n";
        write(settings, theirs);
        QCOMPARE(init(inst, inst.dataRoot(), {QStringLiteral("--demo")}).exitCode, 0);
        QCOMPARE(read(settings), theirs);

        // Without settings of anyone's, the demo's are written.
        QFile::remove(settings);
        const QString second = inst.root() + QStringLiteral("segunda/");
        QCOMPARE(init(inst, second, {QStringLiteral("--demo")}).exitCode, 0);
        IniFile ini(settings);
        QVERIFY(ini.load());
        QCOMPARE(ini.value(QStringLiteral("CONFIGURACOES"), QStringLiteral("ENDERECO")),
                 QDir(second).absoluteFilePath(QStringLiteral("impressora.prn")));
    }

    // Installed, init writes the configuration and the demo's printer
    // settings where this user's files live, nothing beside the program; a
    // second user of the computer starts with a configuration of his own.
    void perUserInitWritesTheUsersOwnFiles()
    {
        TempInstallation inst;
        const QString root = inst.dataRoot();
        {
            // While this UserLayout is in scope, the configuration and printer settings are
            // expected under the user's own folders.
            UserLayout user;
            const CliRun run = init(inst, root, {QStringLiteral("--demo"), QStringLiteral("--write-config")});
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            QVERIFY(read(user.configFile()).contains("LOCAL=" + root.toUtf8()));
            const QByteArray printers = read(user.path(QStringLiteral("config/remetix/Impressoras.ini")));
            QVERIFY2(printers.contains(QDir(root).absoluteFilePath(QStringLiteral("impressora.prn")).toUtf8()), printers.constData());
            QCOMPARE(runCli({QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("info")}).exitCode, 0);
            // The program folder must gain none of remetix.ini, Impressoras.ini or Temp; the
            // listing is printed on failure.
            const QStringList beside = QDir(inst.exeDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
            QVERIFY2(!beside.contains(QStringLiteral("remetix.ini")) && !beside.contains(QStringLiteral("Impressoras.ini"))
                         && !beside.contains(QStringLiteral("Temp")),
                     qPrintable(beside.join(QLatin1Char(' '))));
        }
        UserLayout secondUser;
        const CliRun info = runCli({QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("info")});
        // A second user has no configuration, so info exits with 1, and it creates none for him.
        QCOMPARE(info.exitCode, 1);
        QVERIFY(!QFile::exists(secondUser.configFile()));
    }
};

REMETIX_TEST(InitConfigTest)
#include "InitConfigTest.moc"
