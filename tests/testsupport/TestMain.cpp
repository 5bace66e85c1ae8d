#include "testsupport/TestMain.h"

#include "testsupport/TempInstallation.h"
#include "testsupport/TestEngine.h"
#include "testsupport/UnscriptedBoxes.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QTest>

#include <cstdio>

#include <memory>

namespace {
struct Registered
{
    const char *name;
    std::function<QObject *()> make;
};
QList<Registered> &registry()
{
    static QList<Registered> list;
    return list;
}
// Tests write only inside their own temporary folders. The folder the
// programs were built into is where remetix-cli works when no --exe-dir is
// given (its Impressoras.ini, its private folder): every entry below it,
// with its size and time, must come out of a run as it went in. A folder's
// time changes with what is made or removed in it, so a scratch file made
// and removed there shows too.
QSet<QString> programFolderState()
{
    const QString dir = QFileInfo(binaryPath(QStringLiteral("remetix-cli"))).absolutePath();
    QSet<QString> state{QStringLiteral(". ") + QString::number(QFileInfo(dir).lastModified().toMSecsSinceEpoch())};
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        state << QDir(dir).relativeFilePath(entry.filePath()) + QLatin1Char(' ') + QString::number(entry.isDir() ? 0 : entry.size())
                     + QLatin1Char(' ') + QString::number(entry.lastModified().toMSecsSinceEpoch());
    }
    return state;
}

// The entries that differ, told on stderr; true when there are none.
bool programFolderUnchanged(const QSet<QString> &before)
{
    const QSet<QString> after = programFolderState();
    QStringList changed = (after - before).values() + (before - after).values();
    if (changed.isEmpty())
        return true;
    changed.sort();
    std::fprintf(stderr, "FAIL: the tests changed the programs' folder %s (each test writes only in its own "
                         "temporary folders; give remetix-cli --exe-dir):\n  %s\n",
                 qPrintable(QFileInfo(binaryPath(QStringLiteral("remetix-cli"))).absolutePath()),
                 qPrintable(changed.join(QStringLiteral("\n  "))));
    return false;
}

} // namespace

void TestMain::add(const char *name, std::function<QObject *()> make) { registry().append({name, std::move(make)}); }

// Runs every registered class (the application object already made, see
// entry/TestEntry.cpp); arguments after the program name select
// classes by name (others are passed to Qt Test), e.g. "test_x IniFileTest -v2".
int TestMain::runAll(int argc, char *argv[])
{
    QStringList selected;
    QStringList qtArgs{QString::fromLocal8Bit(argv[0])};
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        bool isClass = false;
        for (const Registered &r : registry())
            isClass |= arg == QLatin1String(r.name);
        (isClass ? selected : qtArgs) << arg;
    }
    UnscriptedBoxes::install();
    if (QString error; !TestEngine::setUp(&error)) {
        std::fprintf(stderr, "FAIL: the tests' server did not start: %s\n", qPrintable(error));
        return 1;
    }
    const QSet<QString> programFolder = programFolderState();
    int failures = 0;
    int runs = 0;
    for (const Registered &r : registry()) {
        if (!selected.isEmpty() && !selected.contains(QLatin1String(r.name)))
            continue;
        std::unique_ptr<QObject> test(r.make());
        // Qt Test fails the function an exception leaves and throws it
        // again when the class is done; left to std::terminate, its crash
        // handler prints the abort over and over into the log. The class
        // has failed already: the next one runs.
        try {
            failures += QTest::qExec(test.get(), qtArgs);
        } catch (...) {
            ++failures;
        }
        ++runs;
    }
    const bool folderKept = programFolderUnchanged(programFolder);
    return runs == 0 || failures || UnscriptedBoxes::seenOutsideTests() || !folderKept ? 1 : 0;
}
