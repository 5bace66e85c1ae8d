/*
 * Tests the window the program shows when no data root is configured for the user. UserLayout
 * gives each test its own user folders, and ScopedSeam swaps the folder chooser for ChosenFolder,
 * which always returns one given folder. A ModalDriver callback clicks through the window while
 * f.start() waits in it. The tests then check the installed data root, the user's configuration,
 * the printer file and the log location. They also check that refused folders keep the window open
 * and write nothing, and that an existing configuration skips the window entirely.
 */
#include "AppFixture.h"

#include "app/AppLifetime.h"
#include "app/FirstStart.h"
#include "app/UniApr.h"
#include "core/FileDialogs.h"
#include "core/Installation.h"
#include "testsupport/TestMain.h"
#include "testsupport/UserLayout.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The folder chooser answers with one folder.
class ChosenFolder : public FileDialogService
{
public:
    explicit ChosenFolder(QString folder) : folder_(std::move(folder)) {}
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    // Only the folder chooser is answered; file open and save dialogs return an empty name.
    QString existingDirectory(QWidget *, const QString &, const QString &) override { return folder_; }

private:
    QString folder_;
};

QByteArray read(const QString &path)
{
    QFile file(path);
    // A missing file reads as empty bytes, so the contains checks on it simply fail.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Installed, with no data root configured for this user: the program offers
// to make one or find the office's, writes the user's configuration and goes
// on to the login.
class FirstStartTest : public QObject
{
    Q_OBJECT

private slots:
    void createsOrFindsTheDataRootAndGoesOnToTheLogin_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("demo");
        QTest::newRow("new installation") << int(FirstStartWindow::NewEmpty) << false;
        QTest::newRow("with the demonstration company") << int(FirstStartWindow::NewWithDemo) << true;
        QTest::newRow("existing data root") << int(FirstStartWindow::Existing) << false;
    }
    void createsOrFindsTheDataRootAndGoesOnToTheLogin()
    {
        QFETCH(int, choice);
        QFETCH(bool, demo);
        UserLayout user;
        AppFixture f;
        QTemporaryDir chosen;
        // The existing-root row reuses the fixture's own data root with the trailing separator
        // cleaned off; the other rows point at a new "dados" folder inside a temporary directory.
        const QString folder = choice == FirstStartWindow::Existing ? QDir::cleanPath(f.inst.dataRoot())
                                                                     : QDir(chosen.path()).filePath(QStringLiteral("dados"));
        QDir().mkpath(folder);
        ChosenFolder dialog(folder);
        // While this object lives, the window's browse button receives folder from ChosenFolder.
        ScopedSeam<FileDialogService> dialogSeam(dialog);
        auto driver = ModalDriver::when<FirstStartWindow>([choice](FirstStartWindow *w) {
            // The radio buttons' ids match the FirstStartWindow choice values, so choice selects
            // its own option.
            w->Rd_Escolha->button(choice)->click();
            w->BtProcurar->click();
            w->BtContinuar->click();
        });
        auto entry = f.start();
        QVERIFY(driver->seen());
        QVERIFY2(entry->openingWindow(), qPrintable(f.messages.lastText()));
        // programDir keeps a trailing slash, so the chosen folder gets one appended before
        // comparing.
        QCOMPARE(entry->installation().programDir(), folder + QLatin1Char('/'));
        QVERIFY(Installation::holdsSystemTables(folder));
        QVERIFY(read(user.configFile()).contains("LOCAL=" + folder.toUtf8()));
        // The demonstration's printer settings print into its data root.
        QCOMPARE(read(user.path(QStringLiteral("config/remetix/Impressoras.ini"))).contains(folder.toUtf8()), demo);
        QVERIFY(QFile::exists(user.runtimeTemp() + QStringLiteral("RX.log")));
        // The log goes to the user's runtime temp folder, and no Temp folder is made beside the
        // program.
        QVERIFY(!QFile::exists(f.inst.exeDir() + QStringLiteral("Temp")));
    }

    // A folder without the system tables is refused and the window stays; a
    // new installation where one already is is refused with init's reason;
    // leaving writes nothing and ends the program as the user's choice.
    void refusedFoldersAndLeaving_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("told");
        QTest::newRow("existing folder without the tables") << int(FirstStartWindow::Existing) << "não contém as tabelas do sistema";
        QTest::newRow("new installation over one") << int(FirstStartWindow::NewEmpty) << "Não foi possível criar a instalação";
        QTest::newRow("leaving") << -1 << "";
    }
    void refusedFoldersAndLeaving()
    {
        QFETCH(int, choice);
        QFETCH(QString, told);
        UserLayout user;
        AppFixture f;
        QTemporaryDir empty;
        // The new-installation row points at the fixture's existing data root so that creation
        // fails; the other rows get an empty temporary folder.
        ChosenFolder dialog(choice == FirstStartWindow::NewEmpty ? f.inst.dataRoot() : empty.path());
        ScopedSeam<FileDialogService> dialogSeam(dialog);
        bool stayed = false;
        auto driver = ModalDriver::when<FirstStartWindow>([&](FirstStartWindow *w) {
            if (choice >= 0) {
                w->Rd_Escolha->button(choice)->click();
                w->BtProcurar->click();
                w->BtContinuar->click();
                // Read right after Continuar: a refused folder must leave the window visible.
                stayed = w->isVisible();
            }
            // Sair is clicked in every row, so the modal window always ends and f.start() returns.
            w->BtSair->click();
        });
        auto entry = f.start();
        QVERIFY(driver->seen());
        QVERIFY(!entry->openingWindow());
        // Leaving counts as the user's choice, so the program ends with exit code 0, not an error.
        QCOMPARE(entry->exitCode(), 0);
        if (choice >= 0) {
            QVERIFY(stayed);
            QVERIFY2(f.messages.lastText().contains(told), qPrintable(f.messages.lastText()));
        } else {
            QVERIFY(f.messages.shown().isEmpty());
        }
        // Neither a refusal nor leaving may write the user's configuration or put anything in the
        // empty folder.
        QVERIFY(!QFile::exists(user.configFile()));
        QVERIFY(QDir(empty.path()).isEmpty());
    }

    // Beside the program a configuration that names the data root is used
    // as ever: no first start.
    void configuredDataRootStartsAsBefore()
    {
        AppFixture f;
        // The callback would leave at once if the window appeared; not seen proves the configured
        // data root skipped the first start.
        auto driver = ModalDriver::when<FirstStartWindow>([](FirstStartWindow *w) { w->BtSair->click(); });
        auto entry = f.start();
        QVERIFY(!driver->seen());
        QVERIFY(entry->openingWindow());
    }
};

REMETIX_TEST(FirstStartTest)
#include "FirstStartTest.moc"
