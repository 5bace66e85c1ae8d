/*
 * Drives the remetix-cli "backup-file" subcommand from end to end through runCli, and judges it
 * only by exit code, standard output and standard error. Each test builds its files in a
 * QTemporaryDir with the BackupFixture helpers, then runs create, list and restore in turn. It
 * takes tree() snapshots of the destination before and after, to show what a run changed or left
 * alone. The exit codes checked are 0 for success, 1 for read errors and bad usage, and 2 when a
 * folder filter or mask matches nothing.
 */
#include "BackupFixture.h"

#include "testsupport/CliRun.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"

#include <QTemporaryDir>
#include <QDir>
#include <QTest>

using namespace BackupFixture;

namespace {
using Run = CliRun;

// Every call is prefixed with "backup-file", so a test names only the sub-action (create, list,
// restore) with its options and paths; the CliRun result carries exitCode, out and err.
Run cli(const QStringList &arguments) { return runCli(QStringList{QStringLiteral("backup-file")} + arguments); }
} // namespace

class BackupFileCommandTest : public QObject
{
    Q_OBJECT
private slots:
    // One archive serves the whole chain: create it, list its header, restore one folder into an
    // installation with other letter case, restore everything with the dictionary, then ask for a
    // folder that does not exist.
    void createListAndRestore()
    {
        QTemporaryDir dir;
        const QString tabelas = dir.filePath(QStringLiteral("dados/Tabelas/"));
        // Fifty thousand noise bytes against a --volume-size of 20000 are what make create spill
        // past the first volume, which the Copia.002 check below relies on.
        writeFile(tabelas + QStringLiteral("TbEmp.db"), table(noise(50000, 1)));
        // TbStr.db is the table that restore skips unless --restore-dictionary is given, which is
        // why the --folder Tabelas run restores 1 file and the later run restores 3.
        writeFile(tabelas + QStringLiteral("TbStr.db"), table("dicionario"));
        writeFile(tabelas + QStringLiteral("001/TbCli.db"), table(QByteArray(90000, 'c')));
        const QString archive = dir.filePath(QStringLiteral("Copia.bck"));

        // Two masks, one per folder, feed the archive; --title, --version and each --line come
        // back from list below, while --operator does not appear in that output.
        const Run created = cli({QStringLiteral("create"), QStringLiteral("--title"), QStringLiteral("Cópia de dezembro"),
                                 QStringLiteral("--volume-size"), QStringLiteral("20000"), QStringLiteral("--version"),
                                 QStringLiteral("12"), QStringLiteral("--operator"), QStringLiteral("ANA"),
                                 QStringLiteral("--line"), QStringLiteral("000 - ARQUIVOS PADRÕES"), QStringLiteral("--line"),
                                 QStringLiteral("001 - EMPRESA"), archive, tabelas + QStringLiteral("*.db"),
                                 tabelas + QStringLiteral("001/*.db")});
        QCOMPARE(created.exitCode, 0);
        QCOMPARE(created.out, QStringLiteral("backup gravado → ") + archive + QLatin1Char('\n'));
        // The second volume sits beside the first, keeping the base name and taking the number as
        // its extension: Copia.bck, then Copia.002.
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("Copia.002"))));

        const Run listed = cli({QStringLiteral("list"), archive});
        QCOMPARE(listed.exitCode, 0);
        QCOMPARE(listed.out, QStringLiteral("título: Cópia de dezembro\nversão: 12\nlinha: 000 - ARQUIVOS PADRÕES\nlinha: 001 - EMPRESA\n"));

        // Onto an installation whose folder has another letter case.
        const QString dest = dir.filePath(QStringLiteral("inst/"));
        // The installation already has TABELAS/TBEMP.DB in upper case; the tree check after the
        // restore shows the stored Tabelas/TbEmp.db replaced that file rather than adding a second
        // folder.
        writeFile(dest + QStringLiteral("TABELAS/TBEMP.DB"), "antigo");
        const Run global = cli({QStringLiteral("restore"), QStringLiteral("--folder"), QStringLiteral("Tabelas"), archive, dest});
        QCOMPARE(global.exitCode, 0);
        // The count uses the singular "arquivo" for one file, and the destination is printed as an
        // absolute path with a trailing slash.
        QCOMPARE(global.out, QStringLiteral("1 arquivo restaurado → ") + QDir(dest).absolutePath() + QStringLiteral("/\n"));
        // tree() lists folders as entries of their own, so the two keys mean one folder and one
        // file: the company table under 001 and the dictionary were left out.
        QCOMPARE(tree(dest).keys(), (QStringList{QStringLiteral("TABELAS"), QStringLiteral("TABELAS/TBEMP.DB")}));
        QCOMPARE(readFile(dest + QStringLiteral("TABELAS/TBEMP.DB")), table(noise(50000, 1)));

        // With no --folder every stored folder is taken, and --restore-dictionary adds TbStr.db,
        // so all 3 stored tables count.
        const Run all = cli({QStringLiteral("restore"), QStringLiteral("--restore-dictionary"), archive, dest});
        QCOMPARE(all.out, QStringLiteral("3 arquivos restaurados → ") + QDir(dest).absolutePath() + QStringLiteral("/\n"));
        // Nothing of the folders asked for: nothing to do.
        const QMap<QString, QByteArray> before = tree(dest);
        // Tabelas/009 matches nothing in the archive, so restore exits with 2 and the before/after
        // snapshots must be equal.
        const Run none = cli({QStringLiteral("restore"), QStringLiteral("--folder"), QStringLiteral("Tabelas/009"), archive, dest});
        QCOMPARE(none.exitCode, 2);
        QCOMPARE(tree(dest), before);
        // Both files come from the second restore and landed in the existing upper-case TABELAS
        // folder, not in a new Tabelas one.
        QCOMPARE(readFile(dest + QStringLiteral("TABELAS/001/TbCli.db")), table(QByteArray(90000, 'c')));
        QCOMPARE(readFile(dest + QStringLiteral("TABELAS/TbStr.db")), table("dicionario"));
    }

    // One byte of a stored table flipped: the restore says which table and
    // leaves the installation as it was.
    void damagedTableIsRefused()
    {
        QTemporaryDir dir;
        QByteArray damaged = table(noise(20000, 3));
        damaged[4096] = char(0x07); // the table's root page loses its kind
        const QString archive = dir.filePath(QStringLiteral("Copia.bck"));
        // TbEmp.db is valid and stored first, so the unchanged tree proves that even a good table
        // is not written once a later one in the same archive is damaged.
        writeFile(archive, backup({{QStringLiteral("C:\\R\\Tabelas\\TbEmp.db"), table("novo")},
                                   {QStringLiteral("C:\\R\\Tabelas\\001\\TbCli.db"), damaged}}));
        const QString dest = dir.filePath(QStringLiteral("inst/"));
        writeFile(dest + QStringLiteral("Tabelas/TbEmp.db"), table("antigo"));
        writeFile(dest + QStringLiteral("Tabelas/001/TbCli.db"), table("antigo"));
        const QMap<QString, QByteArray> before = tree(dest);
        const Run restored = cli({QStringLiteral("restore"), archive, dest});
        QCOMPARE(restored.exitCode, 1);
        // The damaged table is named by its path below the installation, with forward slashes, not
        // by the stored C:\R\... name.
        QCOMPARE(restored.err, QStringLiteral("Tabela danificada no backup: Tabelas/001/TbCli.db\n"));
        QCOMPARE(tree(dest), before);
    }

    void damagedOrMissingBackups()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("Velho.bck"));
        // Only the first 30 bytes of a valid archive remain: enough for list to print title and
        // version, too few for restore to read any file.
        writeFile(archive, backup({{"C:\\R\\TABELAS\\A.DB", "abc"}}).left(30));
        const Run restored = cli({QStringLiteral("restore"), archive, dir.filePath(QStringLiteral("inst"))});
        QCOMPARE(restored.exitCode, 1);
        // The component's words, and the file they are about.
        QCOMPARE(restored.err, QStringLiteral("Não foi possível ler arquivo: %1\n").arg(archive));
        // A failed restore does not even create the destination folder.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("inst"))));

        const Run listed = cli({QStringLiteral("list"), archive});
        // list prints the header it could read on stdout and still exits with 1, because the
        // contents could not be identified; the component's text uses "\n" here where its message
        // box uses "\r\n".
        QCOMPARE(listed.exitCode, 1);
        QCOMPARE(listed.out, QStringLiteral("título: Backup de teste\nversão: 0\n"));
        QVERIFY(listed.err.startsWith(QStringLiteral("Não foi possível identificar o conteúdo do backup.\nArquivo não encontrado:\n")));

        QCOMPARE(cli({QStringLiteral("list"), dir.filePath(QStringLiteral("nada.bck"))}).exitCode, 1);
        // create with an archive but no masks is a usage error, which prints the usage line and
        // exits with 1.
        const Run malformed = cli({QStringLiteral("create"), archive});
        QCOMPARE(malformed.exitCode, 1);
        QVERIFY(malformed.err.startsWith(QStringLiteral("uso: remetix-cli backup-file create")));
        // A volume that is not there is named.
        writeFile(dir.filePath(QStringLiteral("grande.db")), table(noise(70000, 4)));
        const QString split = dir.filePath(QStringLiteral("Partes.bck"));
        // Seventy thousand noise bytes in 30000-byte volumes give at least a Partes.002, which is
        // then deleted so the restore hits a missing volume.
        QCOMPARE(cli({QStringLiteral("create"), QStringLiteral("--title"), QStringLiteral("P"), QStringLiteral("--volume-size"),
                      QStringLiteral("30000"), split, dir.filePath(QStringLiteral("grande.db"))})
                     .exitCode,
                 0);
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("Partes.002"))));
        const Run partial = cli({QStringLiteral("restore"), split, dir.filePath(QStringLiteral("inst"))});
        QCOMPARE(partial.exitCode, 1);
        // The error names the exact volume file that could not be read, not the .bck the user
        // passed.
        QCOMPARE(partial.err, QStringLiteral("Não foi possível ler arquivo: %1\n").arg(dir.filePath(QStringLiteral("Partes.002"))));

        // Nothing to back up: nothing written, and said so.
        const QString empty = dir.filePath(QStringLiteral("Vazio.bck"));
        // A mask that matches no file makes create exit with 2, quote the mask on stderr and leave
        // no archive behind.
        const Run nothing = cli({QStringLiteral("create"), QStringLiteral("--title"), QStringLiteral("V"), empty,
                                 dir.filePath(QStringLiteral("*.nenhum"))});
        QCOMPARE(nothing.exitCode, 2);
        QVERIFY2(nothing.err.contains(dir.filePath(QStringLiteral("*.nenhum"))), qPrintable(nothing.err));
        QVERIFY(!QFile::exists(empty));
    }
};

REMETIX_TEST(BackupFileCommandTest)
#include "BackupFileCommandTest.moc"
