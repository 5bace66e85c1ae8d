#pragma once

#include "core/AppCodes.h"
#include "core/DataDictionary.h"
#include "core/GlobalStructure.h"
#include "core/Installation.h"
#include "core/RunningCopies.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct CliContext;

// The opening the data commands share: the installation started beside the
// program with its installed applications current, and, for a company, its
// directories (its own and its central company's) with its tables checked.
// Failures are told on standard error; the destructor undoes the start.
class CliSession
{
public:
    explicit CliSession(const CliContext &context);
    ~CliSession();
    CliSession(const CliSession &) = delete;
    CliSession &operator=(const CliSession &) = delete;

    // Where the data is, as the command line says it: "--data-root DIR"
    // (a folder installation, or the folder beside a server's tables) and
    // "--server URL" (the tables on that server). Neither: the program's
    // configuration ([BD] LOCAL and SERVIDOR) decides.
    struct Location
    {
        QString dataRoot;
        QString server;
        bool hasRoot = false;
        bool hasServer = false;
        bool given() const { return hasRoot || hasServer; }
    };
    static Location takeLocation(QStringList &arguments);
    void setLocation(const Location &location);
    // takeLocation + setLocation; true when either option was present.
    bool takeDataRoot(QStringList &arguments);
    void setDataRoot(const QString &dataRoot);
    // "--company NNN" pulled out of arguments: 0 when absent, -1 when not a
    // company code.
    static int takeCompany(QStringList &arguments);

    // false: the command ends with exit 1 (the start-up told why).
    bool start();

    // The company's directories from the company table; false (told) when it
    // is not registered or the table cannot be read.
    bool resolveCompany(int code);
    // The dictionary and the resolved company's tables checked; the session
    // values then name the company, as the program's login does (the tables'
    // semaphores are found through them). From here until the session ends
    // a restore of the company (or of its central company) sees this run;
    // while one is replacing their files the run is refused.
    bool checkCompany();
    // resolveCompany, then checkCompany.
    bool openCompany(int code);

    // body's exit code, or 1 with the message when a table fails under it.
    static int guarded(const std::function<int()> &body);

    Installation &installation() { return installation_; }
    QString tabelas() const { return installation_.tabelasDir(); }
    // The structure checks over the started installation's data root.
    GlobalStructure &structure();
    int companyCode() const { return companyCode_; }
    int centralCode() const { return centralCode_; }
    QString companyDir() const { return companyDir_; }
    QString centralDir() const { return centralDir_; }

    static QString code3(int code);

private:
    Installation installation_;
    bool blankServer_ = false;
    bool startTried_ = false;
    std::unique_ptr<InstalledApplications> apps_;
    std::unique_ptr<DataDictionary> dictionary_;
    std::unique_ptr<GlobalStructure> structure_;
    int companyCode_ = 0;
    int centralCode_ = 0;
    QString companyDir_;
    QString centralDir_;
    RunningCopy companyHold_;
    RunningCopy centralHold_;
};
