// remetix-cli import-clients [--data-root DIR] --company NNN FILE: clients
// from a CSV file into the company's client register, checked and saved as
// the register saves them. Refused rows go to standard output as
// "linha N: motivo", then the summary; progress goes to standard error.
#include "CliCommand.h"

#include "clients/ClientImport.h"
#include "clients/ClientStore.h"
#include "core/AppCodes.h"
#include "core/DataDictionary.h"
#include "core/GlobalStructure.h"
#include "core/Installation.h"
#include "core/ProgressText.h"
#include "core/Session.h"
#include "storage/DbError.h"
#include "storage/Table.h"

namespace {

const char usage[] = "import-clients [--data-root DIR] --company NNN ARQUIVO";
constexpr int progressEvery = 5000;

class StderrProgress : public ProgressTarget
{
public:
    void showProgress(const QString &text) override
    {
        if (!text.isEmpty())
            Cli::err(text);
    }
};

QString code3(int code) { return QStringLiteral("%1").arg(code, 3, 10, QLatin1Char('0')); }

// The company's directories as its data module places them; false when it
// is not registered.
bool companyDirs(const QString &tabelas, int code, int *central, QString *companyDir, QString *centralDir)
{
    Table companies;
    companies.setDirectory(tabelas);
    companies.setTableName(QStringLiteral("TbEmp"));
    companies.open();
    if (!companies.locate(QStringLiteral("cod_emp"), {code}))
        return false;
    const int cen = int(companies.asInt(QStringLiteral("cen_emp")));
    *central = cen >= 1 ? cen : code;
    *companyDir = tabelas + code3(code) + QLatin1Char('/');
    *centralDir = tabelas + code3(*central) + QLatin1Char('/');
    return true;
}

int importClients(const CliContext &context, const QStringList &args)
{
    QStringList arguments = args;
    QString dataRoot;
    QString company;
    const bool hasRoot = Cli::takeOption(arguments, QStringLiteral("--data-root"), &dataRoot);
    bool ok = Cli::takeOption(arguments, QStringLiteral("--company"), &company);
    const int code = company.toInt(&ok);
    if (!ok || code < 1 || arguments.size() != 1)
        return Cli::usage(QString::fromLatin1(usage));
    const QString file = arguments.first();

    StderrProgress progress;
    const ScopedSeam<ProgressTarget> progressSeam(progress);
    Installation installation(context.programPath());
    Cli::runBesideTheProgram(installation);
    if (hasRoot)
        installation.setDataRoot(dataRoot);
    if (!installation.start()) {
        installation.finish();
        return 1;
    }
    const QString tabelas = installation.tabelasDir();
    const InstalledApplications apps = InstalledApplications::load(tabelas);
    InstalledApplications::setCurrent(&apps);
    int exitCode = 1;
    try {
        int central = 0;
        QString companyDir;
        QString centralDir;
        DataDictionary dictionary;
        GlobalStructure structure(dictionary, installation.programDir());
        if (!companyDirs(tabelas, code, &central, &companyDir, &centralDir)) {
            Cli::err(QStringLiteral("Empresa %1 não cadastrada.").arg(code3(code)));
        } else if (structure.openDictionary() && structure.openVerifiedStructures()
                   && structure.checkCompanyTables(companyDir, centralDir)) {
            // The semaphores of the company's tables are found through the session.
            SessionValues &session = Session::values();
            session.CompanyCode = code;
            session.CentralCode = central;
            session.CompanyDir = companyDir;
            session.CentralDir = centralDir;
            ClientStore store(centralDir);
            int told = 0;
            ClientImport::Callbacks callbacks;
            callbacks.refused = [](int line, const QString &reason) { Cli::out(QStringLiteral("linha %1: %2").arg(line).arg(reason)); };
            callbacks.progress = [&told](int rows) {
                if (rows / progressEvery > told / progressEvery)
                    Cli::err(QStringLiteral("importando: %1 linhas").arg(rows));
                told = rows;
            };
            const ClientImport::Report report = ClientImport::run(file, store, callbacks);
            switch (report.status) {
            case ClientImport::Status::Read:
                exitCode = 0;
                break;
            case ClientImport::Status::Unreadable:
                Cli::err(QStringLiteral("Não foi possível ler %1: %2").arg(file, report.detail));
                break;
            case ClientImport::Status::NoHeader:
                Cli::err(QStringLiteral("%1 não tem a linha de cabeçalho com os nomes dos campos.").arg(file));
                break;
            case ClientImport::Status::UnknownColumn:
                Cli::err(QStringLiteral("Coluna desconhecida ou repetida no cabeçalho: %1").arg(report.detail));
                break;
            case ClientImport::Status::NoRows:
                Cli::err(QStringLiteral("%1 não tem linhas de clientes.").arg(file));
                exitCode = 2;
                break;
            }
            if (report.status == ClientImport::Status::Read || report.rows > 0)
                Cli::out(QStringLiteral("%1 clientes importados, %2 recusados").arg(report.imported).arg(report.refused));
        }
    } catch (const DbError &e) {
        Cli::err(e.message());
        exitCode = 1;
    }
    InstalledApplications::setCurrent(nullptr);
    installation.finish();
    return exitCode;
}

const CliCommand::Registration registration("import-clients", usage, importClients);

} // namespace
