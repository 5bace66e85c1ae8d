/*
 * Checks docs/GUIA.md against the running program and the rendered pictures, reading every
 * document from the source tree rather than from the build folder. One test builds a TForPri and
 * walks its menu bar recursively. Each leaf action becomes an arrow-joined path, and the guide
 * must show that path in bold and the action's shortcut inside kbd tags. The other test runs two
 * programs of the build on the offscreen platform into a temporary folder. It then compares the
 * pictures the documents link, the pictures rendered and the files kept in docs/imagens, and
 * reports every mismatch at once.
 */
#include "app/UniPri.h"
#include "testsupport/TestMain.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

// The office guide (docs/GUIA.md) against the program itself: every entry of
// the main window's menu is named there by its path, every key the menu gives
// is shown, and every picture the guide and the README show is one the
// screenshot programs render and is kept, with no other, in docs/imagens.
class GuideTest : public QObject
{
    Q_OBJECT

    static QString source(const QString &relative)
    {
        // Paths are resolved against the source directory compiled into the test, so the
        // checked-in documents are read wherever the test binary runs.
        return QDir(QStringLiteral(REMETIX_SOURCE_DIR)).filePath(relative);
    }

    static QString read(const QString &relative)
    {
        QFile f(source(relative));
        // qFatal stops the whole run rather than failing one check, because an unreadable document
        // leaves nothing to compare.
        if (!f.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(f.fileName()));
        return QString::fromUtf8(f.readAll());
    }

    // The pictures a text shows, by file name: Markdown images and <img>
    // tags pointing into imagens/ (docs/imagens/ from the README).
    static QStringList pictures(const QString &text)
    {
        // Matches either a Markdown target "](" or an src=" attribute, with an optional docs/
        // prefix, and captures the name up to a parenthesis, quote or whitespace. For example,
        // "![x](imagens/menu.png)" and <img src="docs/imagens/menu.png"> both give "menu.png".
        static const QRegularExpression link(QStringLiteral("(?:\\]\\(|src=\")(?:docs/)?imagens/([^)\"\\s]+)"));
        QStringList names;
        for (const QRegularExpressionMatch &m : link.globalMatch(text))
            names << m.captured(1);
        // A picture linked several times is kept once, so it is also reported once.
        names.removeDuplicates();
        return names;
    }

    // Runs a program of the build with the given arguments; its output is
    // shown only when it fails.
    static bool run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        // The program is taken from the folder of this test's own executable, that is, from the
        // same build.
        p.start(QDir(QCoreApplication::applicationDirPath()).filePath(program), arguments);
        // A timeout of 300000 ms (five minutes), a crash or a nonzero exit code all count as
        // failure. Merged channels let one readAll show stdout and stderr together.
        const bool ok = p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!ok)
            qWarning("%s failed:\n%s", qPrintable(program), p.readAll().constData());
        return ok;
    }

private slots:
    void everyMenuEntryIsNamedByItsPath()
    {
        const QString guide = read(QStringLiteral("docs/GUIA.md"));
        TForPri main;
        QStringList entries;
        QStringList missing;
        // A std::function is used because the lambda has to call itself for submenus. It fills
        // guide-based lists captured by reference.
        std::function<void(const QList<QAction *> &, const QString &)> walk = [&](const QList<QAction *> &actions,
                                                                                  const QString &prefix) {
            for (QAction *a : actions) {
                // The '&' mnemonic markers are removed so that a caption such as "&Arquivos"
                // matches the plain "Arquivos" written in the guide.
                const QString caption = a->text().remove(QLatin1Char('&'));
                if (a->isSeparator() || caption.isEmpty())
                    continue;
                // For example, "Sair" under "Arquivos" gives "Arquivos → Sair".
                const QString path = prefix.isEmpty() ? caption : prefix + QStringLiteral(" → ") + caption;
                // An action with a submenu is not an entry itself. Only the leaves beneath it are
                // recorded and checked, with this path as their prefix.
                if (a->menu()) {
                    walk(a->menu()->actions(), path);
                    continue;
                }
                entries << path;
                if (!guide.contains(QStringLiteral("**") + path + QStringLiteral("**")))
                    missing << QStringLiteral("**") + path + QStringLiteral("**");
                // PortableText gives the same text on every platform, for example "Ctrl+S", which
                // is the form the guide must write.
                const QString key = a->shortcut().toString(QKeySequence::PortableText);
                if (!key.isEmpty() && !guide.contains(QStringLiteral("<kbd>") + key + QStringLiteral("</kbd>")))
                    missing << QStringLiteral("<kbd>") + key + QStringLiteral("</kbd> (") + path + QLatin1Char(')');
            }
        };
        walk(main.menuBar()->actions(), {});
        // If the walk found no menu at all, missing would be empty and the test would pass by
        // accident. A known entry proves the walk ran, and a failure prints what it did find.
        QVERIFY2(entries.contains(QStringLiteral("Arquivos → Sair")), qPrintable(entries.join(QStringLiteral(", "))));
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not in docs/GUIA.md: ") + missing.join(QStringLiteral(", "))));
    }

    void everyPictureShownIsRendered()
    {
        const QStringList shown = pictures(read(QStringLiteral("docs/GUIA.md")));
        // Without this check, an empty or unparsed guide would let every later loop pass
        // vacuously.
        QVERIFY(!shown.isEmpty());
        QStringList problems;
        // The README may show only pictures the guide also shows.
        for (const QString &name : pictures(read(QStringLiteral("README.md"))))
            if (!shown.contains(name))
                problems << name + QStringLiteral(": in the README but not in the guide");

        // What scripts/screenshots renders, made afresh.
        QTemporaryDir out;
        QVERIFY(out.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the screenshot programs render widgets without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QVERIFY(run(QStringLiteral("remetix-screenshots"), {out.path()}, env));
        // The second program gets the same output folder through this variable and runs only its
        // CompanyScreenshotsTest, so both programs' pictures end up in one place.
        env.insert(QStringLiteral("REMETIX_SCREENSHOTS"), out.path());
        QVERIFY(run(QStringLiteral("test_companies"), {QStringLiteral("CompanyScreenshotsTest")}, env));

        const QDir kept(source(QStringLiteral("docs/imagens")));
        for (const QString &name : shown) {
            // Each picture the guide shows must be both freshly rendered and kept in docs/imagens.
            // The two conditions are checked separately so each gets its own message.
            if (!QFile::exists(QDir(out.path()).filePath(name)))
                problems << name + QStringLiteral(": not rendered by the screenshot programs");
            if (!kept.exists(name))
                problems << name + QStringLiteral(": not in docs/imagens (run scripts/screenshots)");
        }
        // This checks the reverse direction: a kept file the guide no longer shows is stale.
        // QDir::Files leaves subfolders out.
        for (const QString &name : kept.entryList(QDir::Files))
            if (!shown.contains(name))
                problems << name + QStringLiteral(": in docs/imagens but not shown by the guide");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

REMETIX_TEST(GuideTest)
#include "GuideTest.moc"
