// remetix-cli import-clients [--data-root DIR] --company NNN FILE: clients
// from a CSV file into the company's client register, checked and saved as
// the register saves them. Refused rows go to standard output as
// "linha N: motivo", then the summary; progress goes to standard error.
#include "CliCommand.h"
#include "CliSession.h"

#include "clients/ClientImport.h"
#include "clients/ClientStore.h"
#include "core/ProgressText.h"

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
        return exitCode;
    });
}

const CliCommand::Registration registration("import-clients", usage, importClients);

} // namespace
