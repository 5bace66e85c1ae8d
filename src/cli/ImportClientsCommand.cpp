// remetix-cli import-clients [--data-root DIR] --company NNN [--map ARQUIVO|NOME]
// [--check] FILE: clients from a CSV file into the company's client register,
// checked and saved as the register saves a new client, all accepted rows or
// none. The header's columns are matched to fields as the import window
// matches them, or by a mapping saved from it. Refused rows go to standard
// output as "linha N: motivo", then the summary; progress goes to standard
// error.
#include "CliCommand.h"
#include "CliSession.h"

#include "clients/ClientImport.h"
#include "clients/ClientStore.h"
#include "clients/FieldTitles.h"
#include "clients/ImportMapping.h"
#include "clients/ImportTexts.h"
#include "core/ProgressText.h"

#include <QFileInfo>

#include <optional>

namespace {

const char usage[] = "import-clients [--data-root DIR] [--server URL] --company NNN [--map ARQUIVO|NOME] [--check] ARQUIVO";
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

// "--map X" pulled out of arguments: the mapping's file or name; empty
// without it, "-" when X is missing.
QString takeMap(QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--map"));
    if (at < 0)
        return {};
    if (at + 1 >= arguments.size())
        return QStringLiteral("-");
    const QString map = arguments.at(at + 1);
    arguments.remove(at, 2);
    return map;
}

// The field of each column of file's header: by the mapping given (a file,
// or a name saved for the company or for all), else matched by name or
// title. false: told why. A file without a readable header is left to the
// import, which says what is wrong with it.
bool columnsOf(const CliSession &cli, const QString &file, const QString &map, QStringList &columns)
{
    std::optional<ImportMapping::Mapping> mapping;
    if (!map.isEmpty()) {
        const bool isFile = map.contains(QLatin1Char('/')) || QFileInfo(map).isFile();
        const QString path = isFile ? map : ImportMapping::find(cli.companyDir(), cli.tabelas(), map);
        if (path.isEmpty()) {
            Cli::err(QStringLiteral("Mapeamento não encontrado: %1").arg(map));
            return false;
        }
        QString error;
        mapping = ImportMapping::load(path, &error);
        if (!mapping) {
            Cli::err(QStringLiteral("Mapeamento inválido (%1): %2").arg(path, error));
            return false;
        }
    }
    const ImportMapping::Head head = ImportMapping::readHead(file, 0);
    if (!head.read)
        return true;
    const ImportMapping::Resolved resolved =
        ImportMapping::resolve(head.header, mapping ? &*mapping : nullptr, FieldTitles::read(cli.companyDir()));
    if (!resolved.unknown.isEmpty()) {
        Cli::err(QStringLiteral("Coluna desconhecida ou repetida no cabeçalho: %1").arg(resolved.unknown));
        return false;
    }
    columns = resolved.fields;
    return true;
}

int importClients(const CliContext &context, const QStringList &args)
{
    QStringList arguments = args;
    StderrProgress progress;
    const ScopedSeam<ProgressTarget> progressSeam(progress);
    CliSession cli(context);
    cli.takeDataRoot(arguments);
    const int code = CliSession::takeCompany(arguments);
    const QString map = takeMap(arguments);
    const bool checkOnly = arguments.removeAll(QStringLiteral("--check")) > 0;
    if (code < 1 || arguments.size() != 1 || map == QLatin1String("-") || arguments.first().startsWith(QLatin1String("--")))
        return Cli::usage(QString::fromLatin1(usage));
    const QString file = arguments.first();
    if (!cli.start())
        return 1;
    return CliSession::guarded([&] {
        int exitCode = 1;
        ClientImport::Options options;
        options.checkOnly = checkOnly;
        if (cli.openCompany(code) && columnsOf(cli, file, map, options.columns)) {
            ClientStore store(cli.centralDir());
            ClientImport::Callbacks callbacks;
            callbacks.refused = [](int line, const QString &reason) { Cli::out(QStringLiteral("linha %1: %2").arg(line).arg(reason)); };
            callbacks.progress = [](ClientImport::Phase phase, int rows) {
                Cli::err((phase == ClientImport::Phase::Checking ? QStringLiteral("verificando: %1 linhas")
                                                                  : QStringLiteral("gravando: %1 linhas"))
                             .arg(rows));
            };
            const ClientImport::Report report = ClientImport::run(file, store, ClientImport::companyOf(cli.tabelas(), cli.companyCode()), callbacks, progressEvery, options);
            if (report.status == ClientImport::Status::Read) {
                exitCode = 0;
                Cli::out(ImportTexts::summary(report, checkOnly));
            } else {
                Cli::err(ImportTexts::failure(report, file));
                exitCode = report.status == ClientImport::Status::NoRows ? 2 : 1;
            }
        }
        return exitCode;
    });
}

const CliCommand::Registration registration("import-clients", usage, importClients);

} // namespace
