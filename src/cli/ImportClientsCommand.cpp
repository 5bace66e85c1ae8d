// remetix-cli import-clients [--data-root DIR] --company NNN FILE: clients
// from a CSV file into the company's client register, checked and saved as
// the register saves a new client, all accepted rows or none. Refused rows go
// to standard output as "linha N: motivo", then the summary; progress goes to
// standard error.
#include "CliCommand.h"
#include "CliSession.h"

#include "clients/ClientImport.h"
#include "clients/ClientStore.h"
#include "companies/CompanyOptions.h"
#include "core/AppCodes.h"
#include "core/ProgressText.h"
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

// What the company's register takes from a new client: its numbering,
// supplier link and state from the company row, the interest tables of TbJur.
ClientImport::Company companyOf(const CliSession &cli)
{
    ClientImport::Company company;
    company.code = cli.companyCode();
    Table companies;
    companies.setDirectory(cli.tabelas());
    companies.setTableName(QStringLiteral("TbEmp"));
    companies.open();
    if (companies.locate(QStringLiteral("cod_emp"), {cli.companyCode()})) {
        const CompanyOptions options(companies.asString(QStringLiteral("cfg_emp")), companies.asString(QStringLiteral("lfc_emp")));
        company.automaticCodes = options.cfgFlag(CompanyOptions::CodCli);
        company.supplierLink = options.cfgFlag(CompanyOptions::SupplierLink);
        company.state = companies.asString(QStringLiteral("uf_emp")).trimmed();
    }
    company.withholding = ApplicationInstalled(QStringLiteral("Trade.exe"));
    Table interest;
    interest.setDirectory(cli.tabelas());
    interest.setTableName(QStringLiteral("TbJur"));
    interest.open();
    for (interest.first(); !interest.eof(); interest.next())
        company.interestTables.insert(int(interest.asInt(QStringLiteral("cod_jur"))));
    return company;
}

int importClients(const CliContext &context, const QStringList &args)
{
    QStringList arguments = args;
    StderrProgress progress;
    const ScopedSeam<ProgressTarget> progressSeam(progress);
    CliSession cli(context);
    cli.takeDataRoot(arguments);
    const int code = CliSession::takeCompany(arguments);
    if (code < 1 || arguments.size() != 1)
        return Cli::usage(QString::fromLatin1(usage));
    const QString file = arguments.first();
    if (!cli.start())
        return 1;
    return CliSession::guarded([&] {
        int exitCode = 1;
        if (cli.openCompany(code)) {
            ClientStore store(cli.centralDir());
            ClientImport::Callbacks callbacks;
            callbacks.refused = [](int line, const QString &reason) { Cli::out(QStringLiteral("linha %1: %2").arg(line).arg(reason)); };
            callbacks.progress = [](ClientImport::Phase phase, int rows) {
                Cli::err((phase == ClientImport::Phase::Checking ? QStringLiteral("verificando: %1 linhas")
                                                                  : QStringLiteral("gravando: %1 linhas"))
                             .arg(rows));
            };
            const ClientImport::Report report = ClientImport::run(file, store, companyOf(cli), callbacks, progressEvery);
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
            case ClientImport::Status::NotForCompany:
                Cli::err(report.detail + QStringLiteral(" Nada foi importado."));
                break;
            case ClientImport::Status::NoRows:
                Cli::err(QStringLiteral("%1 não tem linhas de clientes.").arg(file));
                exitCode = 2;
                break;
            case ClientImport::Status::UnclosedQuote:
                Cli::err(QStringLiteral("Aspas não fechadas em %1: o campo que começa na linha %2 não termina. Nada foi importado.")
                             .arg(file)
                             .arg(report.line));
                break;
            case ClientImport::Status::Failed:
                Cli::err(QStringLiteral("Importação interrompida, nada foi importado: %1").arg(report.detail));
                break;
            }
            if (report.status == ClientImport::Status::Read)
                Cli::out(QStringLiteral("%1 clientes importados, %2 recusados").arg(report.imported).arg(report.refused));
        }
        return exitCode;
    });
}

const CliCommand::Registration registration("import-clients", usage, importClients);

} // namespace
