/*
 * Checks where the installed program keeps its per-user files. UserLayout and TempInstallation
 * build a fake home and program folder, ScriptedMessages captures dialogs, and Installation::start
 * is run against them. The tests cover the configuration, temporary folder, settings and report
 * landing under the user's folders, not beside the program. They also check that a runtime folder
 * is used only when nobody else controls it, how a computer-wide file combines with the user's
 * own, that links in place of the configuration are refused, and that the single-copy lock is held
 * per user.
 */
#include "core/Installation.h"
#include "core/IntegrityChecker.h"
#include "core/Session.h"
#include "core/UserFiles.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"
#include "testsupport/UserLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Smallest configuration the program starts with: a [BD] section whose LOCAL key names the data
// root, with CRLF line ends.
QByteArray configNaming(const QString &root) { return "[BD]\r\nLOCAL=" + root.toUtf8() + "\r\n"; }

mode_t modeOf(const QString &path)
{
    // Zero-initialised so a failed lstat yields mode 0 and the comparison fails. lstat reports a
    // link itself, not its target.
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    // Only the permission bits are kept, so 0700 compares equal whatever file-type bits are set.
    return st.st_mode & 0777;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array, which the callers compare like any
    // other content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class UserFilesTest : public QObject
{
    Q_OBJECT
private slots:
    // Installation fills the global Session during start. Resetting it after each test keeps one
    // test's paths out of the next.
    void cleanup() { Session::reset(); }

    // Installed, the program's folder stays as shipped: the configuration,
    // printer settings, lock files and report are the user's own.
    void perUserLayoutKeepsEveryFileOutOfTheProgramFolder()
    {
        UserLayout user;
        TempInstallation inst;
        inst.makeTabelas();
        // A user configuration naming the test data root makes start choose the per-user layout
        // and show no dialog.
        UserLayout::writeFile(user.configFile(), configNaming(inst.dataRoot()));
        ScriptedMessages messages;
        Installation installation(inst.programPath());
        QVERIFY(installation.start());
        QVERIFY(messages.shown().isEmpty());
        QCOMPARE(installation.files().layout(), UserFiles::Layout::PerUser);
        QCOMPARE(installation.configFile(), user.configFile());
        QCOMPARE(installation.programDir(), inst.dataRoot());
        // The private folder is a remetix subfolder of the runtime folder, and the runtime folder
        // itself must be owner-only.
        QCOMPARE(installation.privateDir(), user.runtimeTemp() + QStringLiteral("remetix/"));
        QCOMPARE(modeOf(user.runtimeTemp()), mode_t(0700));
        // Temporary names are RX plus the number padded to three digits: 7 gives RX007.tmp, inside
        // the private folder.
        QCOMPARE(installation.temporaryFileName(7), user.runtimeTemp() + QStringLiteral("remetix/RX007.tmp"));
        QCOMPARE(UserFiles::runningSettingsDir(), user.path("config/remetix/"));
        QCOMPARE(IntegrityChecker::reportPath(), user.reportsDir() + QStringLiteral("RXIntDB.log"));
        QVERIFY(QFileInfo(user.reportsDir()).isDir());
        QString error;
        // The data root is written to the user's configuration. After finish, the program's own
        // folder, hidden entries included, must still be empty.
        QVERIFY(installation.writeDataRoot(inst.dataRoot(), &error));
        installation.finish();
        QCOMPARE(QDir(inst.exeDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // Lock files where another user could put or replace them would let him
    // block or stand in for this user's copy: such a folder is passed over
    // for the user's cache, never followed.
    void temporaryFolderPassesOverWhatOthersControl_data()
    {
        QTest::addColumn<QString>("runtime");
        QTest::addColumn<bool>("usesRuntime");
        QTest::newRow("private runtime folder") << "private" << true;
        QTest::newRow("runtime folder others may enter") << "open" << false;
        QTest::newRow("runtime folder of another user") << "foreign" << false;
        QTest::newRow("runtime folder is a link") << "link" << false;
        QTest::newRow("program's folder in it is a link") << "inner link" << false;
        QTest::newRow("program's folder in it open to others") << "inner open" << false;
        QTest::newRow("relative runtime folder") << "relative" << false;
        QTest::newRow("no runtime folder") << "unset" << false;
    }
    void temporaryFolderPassesOverWhatOthersControl()
    {
        QFETCH(QString, runtime);
        QFETCH(bool, usesRuntime);
        UserLayout user;
        // Each row alters run, the runtime folder, or what lies in it. elsewhere is an owner-only
        // folder that must stay empty, proving no link into it was followed.
        const QString run = user.path("run");
        const QString elsewhere = user.path("elsewhere");
        QDir().mkpath(elsewhere);
        QFile::setPermissions(elsewhere, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (runtime == QLatin1String("open")) {
            QVERIFY(::chmod(QFile::encodeName(run).constData(), 0755) == 0);
        } else if (runtime == QLatin1String("foreign")) {
            // Handing the folder to uid and gid 65534 needs privileges. Without them the row is
            // skipped rather than failed.
            if (::chown(QFile::encodeName(run).constData(), 65534, 65534) != 0)
                QSKIP("changing a folder's owner needs the administrator");
        } else if (runtime == QLatin1String("link")) {
            // XDG_RUNTIME_DIR is pointed at a link to elsewhere, so the runtime folder itself is a
            // link.
            user.set("XDG_RUNTIME_DIR", user.path("runlink").toUtf8());
            QVERIFY(QFile::link(elsewhere, user.path("runlink")));
        } else if (runtime == QLatin1String("inner link")) {
            QVERIFY(QFile::link(elsewhere, run + QStringLiteral("/remetix")));
        } else if (runtime == QLatin1String("inner open")) {
            QVERIFY(QDir().mkpath(run + QStringLiteral("/remetix")));
            QVERIFY(::chmod(QFile::encodeName(run + QStringLiteral("/remetix")).constData(), 0777) == 0);
        } else if (runtime == QLatin1String("relative")) {
            // A relative XDG_RUNTIME_DIR is expected to be passed over like an unset one, falling
            // back to the cache folder.
            user.set("XDG_RUNTIME_DIR", QByteArray("run"));
        } else if (runtime == QLatin1String("unset")) {
            user.unset("XDG_RUNTIME_DIR");
        }
        // The program path here only needs to exist as an argument. What is checked is the folder
        // chosen, that it ends up 0700, and that elsewhere is untouched in every row.
        const QString temp = UserFiles::forProgram(QStringLiteral("/usr/bin")).tempDir();
        QCOMPARE(temp, usesRuntime ? user.runtimeTemp() : user.cacheTemp());
        QCOMPARE(modeOf(temp), mode_t(0700));
        QVERIFY(QDir(elsewhere).isEmpty());
    }

    void noPrivateFolderAtAllStopsTheStart()
    {
        UserLayout user;
        // With no runtime folder the cache is the only fallback. Its remetix entry is made a link,
        // so no private folder is left to use.
        user.unset("XDG_RUNTIME_DIR");
        QVERIFY(QDir().mkpath(user.path("cache")));
        QVERIFY(QDir().mkpath(user.path("elsewhere")));
        QVERIFY(QFile::link(user.path("elsewhere"), user.path("cache/remetix")));
        TempInstallation inst;
        inst.makeTabelas();
        UserLayout::writeFile(user.configFile(), configNaming(inst.dataRoot()));
        ScriptedMessages messages;
        Installation installation(inst.programPath());
        // Start must fail, and the message must name the refused cache path. elsewhere staying
        // empty shows nothing was written through the link.
        QVERIFY(!installation.start());
        QVERIFY2(messages.lastText().contains(user.path("cache/remetix")), qPrintable(messages.lastText()));
        QVERIFY(QDir(user.path("elsewhere")).isEmpty());
    }

    // The computer's file points every user at the shared data root; the
    // user's own file rules key by key; a computer file that cannot be read
    // is set aside with a warning rather than stop everybody.
    void computerDefaultsUnderTheUsersFile_data()
    {
        QTest::addColumn<QByteArray>("computer");
        QTest::addColumn<QByteArray>("own");
        QTest::addColumn<QString>("root");   // "shared" or "own"
        QTest::addColumn<bool>("locking");
        QTest::addColumn<bool>("warned");
        // Columns per row: the computer file, the user's file (empty means none is written), which
        // data root wins, the expected locking state, and whether one warning is shown.
        QTest::newRow("computer only") << QByteArray("[BD]\nLOCAL=SHARED\n[CONFIG]\nTRAVAMENTO=ATIVO\n") << QByteArray()
                                       << "shared" << true << false;
        QTest::newRow("user's root, computer's locking")
            << QByteArray("[BD]\nLOCAL=SHARED\n[CONFIG]\nTRAVAMENTO=ATIVO\n") << QByteArray("[BD]\nLOCAL=OWN\n") << "own" << true
            << false;
        QTest::newRow("user's locking over computer's")
            << QByteArray("[BD]\nLOCAL=SHARED\n[CONFIG]\nTRAVAMENTO=ATIVO\n") << QByteArray("[CONFIG]\nTRAVAMENTO=INATIVO\n")
            << "shared" << false << false;
        // The explicit length 19 keeps the embedded NUL byte inside the array, so the computer
        // file is not plain text.
        QTest::newRow("computer file not clean text") << QByteArray("[BD]\n\0LOCAL=SHARED\n", 19)
                                                      << QByteArray("[BD]\nLOCAL=OWN\n") << "own" << false << true;
    }
    void computerDefaultsUnderTheUsersFile()
    {
        QFETCH(QByteArray, computer);
        QFETCH(QByteArray, own);
        QFETCH(QString, root);
        QFETCH(bool, locking);
        QFETCH(bool, warned);
        UserLayout user;
        TempInstallation shared;
        TempInstallation mine;
        shared.makeTabelas();
        mine.makeTabelas();
        // SHARED and OWN are replaced by the two installations' real data roots before the files
        // are written.
        UserLayout::writeFile(user.computerFile(), computer.replace("SHARED", shared.dataRoot().toUtf8()));
        if (!own.isEmpty())
            UserLayout::writeFile(user.configFile(), own.replace("OWN", mine.dataRoot().toUtf8()));
        const QByteArray computerBefore = readAll(user.computerFile());
        ScriptedMessages messages;
        Installation installation(shared.programPath());
        QVERIFY(installation.start());
        QCOMPARE(installation.programDir(), root == QLatin1String("shared") ? shared.dataRoot() : mine.dataRoot());
        QCOMPARE(installation.lockingActive(), locking);
        QCOMPARE(messages.shown().size(), warned ? 1 : 0);
        if (warned) {
            QCOMPARE(messages.shown()[0].icon, MsgIcon::Warning);
            QVERIFY(messages.lastText().contains(user.computerFile()));
        }
        // Start must leave the computer file byte for byte as it was, even when it is set aside
        // with a warning.
        QCOMPARE(readAll(user.computerFile()), computerBefore);
        // The user's settings folder exists after start even in the row where no user file was
        // written.
        QVERIFY(QFileInfo(user.path("config/remetix")).isDir());
        installation.finish();
    }

    // A link in place of the configuration (or its folder) would have the
    // program read and write wherever it points.
    void configurationThatIsALinkIsRefused_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("file") << false;
        QTest::newRow("folder") << true;
    }
    void configurationThatIsALinkIsRefused()
    {
        QFETCH(bool, folder);
        UserLayout user;
        TempInstallation inst;
        inst.makeTabelas();
        // The real configuration sits under elsewhere and names a valid data root, so start would
        // succeed if it followed the link.
        const QString target = user.path("elsewhere/remetix.ini");
        UserLayout::writeFile(target, configNaming(inst.dataRoot()));
        QDir().mkpath(user.path("config"));
        // Either the whole config/remetix folder is a link to elsewhere, or the folder is real and
        // only remetix.ini links to the target.
        if (folder)
            QVERIFY(QFile::link(user.path("elsewhere"), user.path("config/remetix")));
        else {
            QDir().mkpath(user.path("config/remetix"));
            QVERIFY(QFile::link(target, user.configFile()));
        }
        ScriptedMessages messages;
        Installation installation(inst.programPath());
        QVERIFY(!installation.start());
        // The refusal message must say the path is a link, and the text is printed if the check
        // fails.
        QVERIFY2(messages.lastText().contains(QString::fromUtf8("é um atalho")), qPrintable(messages.lastText()));
        QString error;
        // Writing the data root must be refused too, and the target must keep exactly the content
        // first written to it.
        QVERIFY(!installation.writeDataRoot(inst.root(), &error));
        QCOMPARE(readAll(target), configNaming(inst.dataRoot()));
    }

    // Two users of one computer each have their own lock files; a second
    // copy for the same user is refused as beside the program.
    void singleCopyIsPerUser()
    {
        UserLayout user;
        TempInstallation inst;
        inst.makeTabelas();
        UserLayout::writeFile(user.configFile(), configNaming(inst.dataRoot()));
        // A second user is imitated by another XDG_CONFIG_HOME and an owner-only XDG_RUNTIME_DIR
        // in a separate temporary home, with its own configuration naming the same data root.
        QTemporaryDir otherHome;
        const QString otherRun = QDir(otherHome.path()).filePath(QStringLiteral("run"));
        QDir().mkpath(otherRun);
        QFile::setPermissions(otherRun, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment otherUser = QProcessEnvironment::systemEnvironment();
        otherUser.insert(QStringLiteral("XDG_CONFIG_HOME"), otherHome.path());
        otherUser.insert(QStringLiteral("XDG_RUNTIME_DIR"), otherRun);
        UserLayout::writeFile(QDir(otherHome.path()).filePath(QStringLiteral("remetix/remetix.ini")), configNaming(inst.dataRoot()));

        // Runs the core_peer helper with start and the program path under the given environment.
        // As the checks below show, it prints started on success and exits 1 when refused.
        auto startPeer = [&](QProcess &peer, const QProcessEnvironment &env) {
            peer.setProcessEnvironment(env);
            peer.start(binaryPath(QStringLiteral("core_peer")), {QStringLiteral("start"), inst.programPath()});
            return peer.waitForStarted();
        };
        QProcess first, sameUser, otherComputerUser;
        QVERIFY(startPeer(first, QProcessEnvironment::systemEnvironment()));
        // The first copy must report started before the next peer runs, so its lock is already
        // held when the same user tries again.
        QVERIFY(first.waitForReadyRead(20000));
        QCOMPARE(first.readLine().trimmed(), QByteArray("started"));

        QVERIFY(startPeer(sameUser, QProcessEnvironment::systemEnvironment()));
        QVERIFY(sameUser.waitForFinished(20000));
        // The same user's second copy exits 1, and its error output names Paradox.lck in that
        // user's private folder.
        QCOMPARE(sameUser.exitCode(), 1);
        QVERIFY(sameUser.readAllStandardError().contains(QFile::encodeName(user.runtimeTemp() + QStringLiteral("remetix/Paradox.lck"))));

        // The other user's copy locks inside its own runtime folder, so it starts while the first
        // copy is still running.
        QVERIFY(startPeer(otherComputerUser, otherUser));
        QVERIFY(otherComputerUser.waitForReadyRead(20000));
        QCOMPARE(otherComputerUser.readLine().trimmed(), QByteArray("started"));

        // Closing each running peer's input lets it finish, after which it must exit with 0.
        for (QProcess *p : {&first, &otherComputerUser}) {
            p->closeWriteChannel();
            QVERIFY(p->waitForFinished(20000));
            QCOMPARE(p->exitCode(), 0);
        }
        // Nothing of either run is left beside the program.
        QCOMPARE(QDir(inst.exeDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
};

REMETIX_TEST(UserFilesTest)
#include "UserFilesTest.moc"
