/*
 * Implements the session the data commands open. The constructor points an Installation at the
 * windowed program's path and marks it as running beside the program. setLocation overrides the
 * data root and server, and start brings the installation up and makes its installed applications
 * current. For a company, resolveCompany fixes the directories, then checkCompany holds them,
 * checks their tables and names them in the session values. The destructor undoes this.
 */
#include "CliSession.h"

#include "CliCommand.h"

#include "core/ModuleRights.h"
#include "core/Session.h"
#include "core/WorkingCompany.h"
#include "storage/DbError.h"
#include "storage/Table.h"


CliSession::CliSession(const CliContext &context) : installation_(context.programPath())
{
    Cli::runBesideTheProgram(installation_);
}

// finish runs whenever start was attempted, even when it failed. The applications stop being
// current only after the structure, dictionary and directory holds are gone.
CliSession::~CliSession()
{
    // The tables close before the installation lets go of its files.
    structure_.reset();
    companyHold_.release();
    centralHold_.release();
    dictionary_.reset();
    if (apps_)
        InstalledApplications::setCurrent(nullptr);
    if (startTried_)
        installation_.finish();
}

CliSession::Location CliSession::takeLocation(QStringList &arguments)
{
    Location location;
    location.hasRoot = Cli::takeOption(arguments, QStringLiteral("--data-root"), &location.dataRoot);
    location.hasServer = Cli::takeOption(arguments, QStringLiteral("--server"), &location.server);
    return location;
}

void CliSession::setLocation(const Location &location)
{
    if (location.hasRoot)
        setDataRoot(location.dataRoot);
    // The server is stored trimmed, and a blank one is remembered so that start can refuse it.
    if (location.hasServer) {
        installation_.setServer(location.server.trimmed());
        blankServer_ = location.server.trimmed().isEmpty();
    }
}

bool CliSession::takeDataRoot(QStringList &arguments)
{
    const Location location = takeLocation(arguments);
    setLocation(location);
    return location.given();
}

void CliSession::setDataRoot(const QString &dataRoot) { installation_.setDataRoot(Cli::fromWorkingFolder(dataRoot)); }

int CliSession::takeCompany(QStringList &arguments)
{
    QString company;
    if (!Cli::takeOption(arguments, QStringLiteral("--company"), &company))
        return 0;
    bool ok = false;
    const int code = company.toInt(&ok);
    // "--company 7" gives 7, "--company 0" or "abc" gives -1, and no option gives 0.
    return ok && code >= 1 ? code : -1;
}

bool CliSession::start()
{
    // A blank address would quietly fall back on the configuration's server.
    if (blankServer_) {
        Cli::err(QString::fromUtf8("Informe o endereço do servidor em --server."));
        return false;
    }
    startTried_ = true;
    if (!installation_.start())
        return false;
    // The applications object is owned by the session and stays globally current until the
    // destructor clears it.
    apps_ = std::make_unique<InstalledApplications>(InstalledApplications::load(tabelas()));
    InstalledApplications::setCurrent(apps_.get());
    return true;
}

GlobalStructure &CliSession::structure()
{
    // Built on first use. The structure is given the dictionary, which is why the destructor
    // resets the structure first.
    if (!structure_) {
        dictionary_ = std::make_unique<DataDictionary>();
        structure_ = std::make_unique<GlobalStructure>(*dictionary_, installation_.programDir());
    }
    return *structure_;
}

// 7 gives "007"; codes above 999 keep all their digits.
QString CliSession::code3(int code) { return QStringLiteral("%1").arg(code, 3, 10, QLatin1Char('0')); }

bool CliSession::resolveCompany(int code)
{
    const QString dir = tabelas();
    try {
        Table companies;
        companies.setDirectory(dir);
        companies.setTableName(QStringLiteral("TbEmp"));
        companies.open();
        if (!companies.locate(QStringLiteral("cod_emp"), {code})) {
            Cli::err(QStringLiteral("Empresa %1 não cadastrada.").arg(code3(code)));
            return false;
        }
        // A central code below 1 means the company is its own central. Example: company 12 with
        // cen_emp 0 gets directory 012/ for both.
        const int central = int(companies.asInt(QStringLiteral("cen_emp")));
        companyCode_ = code;
        centralCode_ = central >= 1 ? central : code;
    } catch (const DbError &e) {
        Cli::err(e.message());
        return false;
    }
    companyDir_ = dir + code3(companyCode_) + QLatin1Char('/');
    centralDir_ = dir + code3(centralCode_) + QLatin1Char('/');
    return true;
}

// As every window that reaches a company's files: not while they (or the
// global ones) are being copied by a backup or a restore.
bool CliSession::openCompany(int code) { return resolveCompany(code) && checkCompany() && !ModuleRights::backupRunning(); }

bool CliSession::checkCompany()
{
    QString error;
    // The company directory is created and held first, then the central one unless the two codes
    // are equal. A hold already taken stays held when a later one fails, until the destructor
    // releases it.
    for (auto [hold, dir] : {std::pair{&companyHold_, companyDir_}, std::pair{&centralHold_, centralDir_}}) {
        if (hold == &centralHold_ && centralCode_ == companyCode_)
            break;
        WorkingCompany::makeCompanyDir(dir);
        switch (hold->take(dir, &error)) {
        case RunningCopy::Result::Taken:
            continue;
        case RunningCopy::Result::Replacing:
            Cli::err(QStringLiteral("Empresa está em processo de backup. Seleção não disponível!"));
            return false;
        case RunningCopy::Result::Failed:
            Cli::err(error);
            return false;
        }
    }
    GlobalStructure &checks = structure();
    if (!checks.openDictionary() || !checks.openVerifiedStructures() || !checks.checkCompanyTables(companyDir_, centralDir_))
        return false;
    // The session values are set only after every check has passed, so a failed check leaves them
    // unchanged.
    SessionValues &session = Session::values();
    session.CompanyCode = companyCode_;
    session.CentralCode = centralCode_;
    session.CompanyDir = companyDir_;
    session.CentralDir = centralDir_;
    return true;
}

// Only DbError is caught; any other exception passes through.
int CliSession::guarded(const std::function<int()> &body)
{
    try {
        return body();
    } catch (const DbError &e) {
        Cli::err(e.message());
        return 1;
    }
}
