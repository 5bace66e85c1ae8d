// remetix-cli export-csv [--data-root DIR] --company NNN --fields F1,F2,...
// [--separator ';'] ARQUIVO: the company's clients as the export window
// writes them (titles from the data dictionary, one line per client in code
// order). Prints "N clientes → ARQUIVO"; progress goes to standard error.
// Exit 0 written, 1 failure, 2 the company has no clients (nothing written).
#include "CliCommand.h"

#include "CliSession.h"

#include "core/ProgressText.h"
#include "export/CsvExport.h"

namespace {

const char usage[] = "export-csv [--data-root DIR] [--server URL] --company NNN --fields CAMPO,CAMPO,... [--separator ';'] ARQUIVO";
constexpr qint64 progressEvery = 10000;

// The opening steps' progress texts go with the rest of the progress: to
// standard error, so standard output holds only the result.
class StderrProgress : public ProgressTarget
{
public:
    void showProgress(const QString &text) override
    {
        if (!text.isEmpty())
            Cli::err(text);
    }
};

int exportCsv(const CliContext &context, const QStringList &args)
{
    QStringList arguments = args;
    StderrProgress progress;
    const ScopedSeam<ProgressTarget> progressSeam(progress);
    CliSession cli(context);
    QString fieldList, separator = QStringLiteral(";");
    cli.takeDataRoot(arguments);
    const int code = CliSession::takeCompany(arguments);
    Cli::takeOption(arguments, QStringLiteral("--fields"), &fieldList);
    Cli::takeOption(arguments, QStringLiteral("--separator"), &separator);
    const QStringList names = fieldList.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (code < 1 || names.isEmpty() || separator.size() != 1 || arguments.size() != 1)
        return Cli::usage(QString::fromLatin1(usage));
    const QString out = arguments.first();
    if (const QString problem = CsvExport::separatorProblem(separator.at(0)); !problem.isEmpty()) {
        Cli::err(problem);
        return 1;
    }
    if (!cli.start())
        return 1;
    return CliSession::guarded([&] {
        int exitCode = 1;
        if (cli.openCompany(code)) {
            const QString tabelas = cli.tabelas(), centralDir = cli.centralDir();
            const QList<CsvExport::Field> known = CsvExport::clientFields(tabelas);
            QList<CsvExport::Field> chosen;
            QStringList unknown;
            for (const QString &name : names) {
                const auto it = std::find_if(known.cbegin(), known.cend(), [&name](const CsvExport::Field &f) {
                    return f.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0;
                });
                if (it == known.cend())
                    unknown << name.trimmed();
                else
                    chosen << *it;
            }
            if (!unknown.isEmpty()) {
                Cli::err(QStringLiteral("Campo(s) desconhecido(s) na tabela de clientes: %1").arg(unknown.join(QLatin1String(", "))));
            } else if (CsvExport::clientCount(centralDir) == 0) {
                Cli::err(QStringLiteral("A empresa %1 não tem clientes; nada foi gravado.").arg(CliSession::code3(code)));
                exitCode = 2;
            } else {
                const CsvExport::Result result = CsvExport::write(
                    centralDir, chosen, separator.at(0), out, [](qint64 done, qint64 total) {
                        if (done % progressEvery == 0)
                            Cli::err(QStringLiteral("exportando: %1 de %2 clientes (%3%)")
                                         .arg(done)
                                         .arg(total)
                                         .arg(total > 0 ? done * 100 / total : 100));
                        return true;
                    });
                switch (result.status) {
                case CsvExport::Status::Written:
                    Cli::out(QStringLiteral("%1 clientes → %2").arg(result.clients).arg(out));
                    exitCode = 0;
                    break;
                case CsvExport::Status::CannotCreate:
                case CsvExport::Status::WriteFailed:
                case CsvExport::Status::Cancelled:
                    // The text names the file and the cause; the old file is as it was.
                    Cli::err(result.error);
                    break;
                }
            }
        }
        return exitCode;
    });
}

const CliCommand::Registration registration("export-csv", usage, exportCsv);

} // namespace
