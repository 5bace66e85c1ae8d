#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Checks one table file for damage before it is used, while an integrity
// check is pending. Findings go to "<code>IntDB.log" in the reports folder
// (ExeDir beside the program, the user's data folder per user: UserFiles),
// which the result window shows after login. On a server installation they
// go to the server instead, as the document of that name in the data root's
// folder (see SharedServices), shared by the computers that check its tables.
class IntegrityChecker
{
public:
    static QString reportPath(const QString &appCode = QStringLiteral("RX"));
    // The findings reported so far (empty when there are none or they cannot
    // be read), wherever they are kept; clearReport discards them.
    static QString readReport(const QString &appCode = QStringLiteral("RX"));
    static void clearReport(const QString &appCode = QStringLiteral("RX"));

    // true when the table may be used. A file that is missing passes (the
    // structure check creates it); a write left by a program killed in the
    // middle of it is undone (and said so), and fails when it cannot be;
    // damaged indexes are rebuilt and the file checked again; any other
    // damage, or a file without any table, fails. A sound file that is not its
    // table (a link, another table, a trigger or view beside it) is reported
    // and passes: the structure check then sets it aside.
    static bool CheckTable(const QString &tablePath, const QString &programDir, const QString &appCode = QStringLiteral("RX"));

    // While one exists, the findings go to its sink instead of the report
    // file (the command line prints them).
    class Redirect
    {
    public:
        explicit Redirect(std::function<void(const QString &line)> sink);
        ~Redirect();
        Redirect(const Redirect &) = delete;
        Redirect &operator=(const Redirect &) = delete;

    private:
        std::function<void(const QString &)> previous_;
    };
};
