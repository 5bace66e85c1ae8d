// remetix-cli export-csv [--data-root DIR] --company NNN --fields F1,F2,...
// [--separator ';'] ARQUIVO: the company's clients as the export window
// writes them (titles from the data dictionary, one line per client in code
// order). Prints "N clientes → ARQUIVO"; progress goes to standard error.
// Exit 0 written, 1 failure, 2 the company has no clients (nothing written).
#include "CliCommand.h"

#include "core/AppCodes.h"
#include "core/DataDictionary.h"
#include "core/GlobalStructure.h"
#include "core/Installation.h"
#include "core/ProgressText.h"
#include "core/Session.h"
#include "export/CsvExport.h"
#include "storage/DbError.h"
#include "storage/Table.h"

namespace {

const char usage[] = "export-csv [--data-root DIR] --company NNN --fields CAMPO,CAMPO,... [--separator ';'] ARQUIVO";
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

QString code3(int code) { return QStringLiteral("%1").arg(code, 3, 10, QLatin1Char('0')); }

bool companyDirs(const QString &tabelas, int code, QString *companyDir, QString *centralDir)
{
    Table companies;
    companies.setDirectory(tabelas);
    companies.setTableName(QStringLiteral("TbEmp"));
    companies.open();
    if (!companies.locate(QStringLiteral("cod_emp"), {code}))
        return false;
    const int central = int(companies.asInt(QStringLiteral("cen_emp")));
    *companyDir = tabelas + code3(code) + QLatin1Char('/');
    *centralDir = tabelas + code3(central >= 1 ? central : code) + QLatin1Char('/');
    return true;
}

int exportCsv(const CliContext &context, const QStringList &args)
{
    QStringList arguments = args;
    QString dataRoot, company, fieldList, separator = QStringLiteral(";");
    const bool hasRoot = Cli::takeOption(arguments, QStringLiteral("--data-root"), &dataRoot);
    Cli::takeOption(arguments, QStringLiteral("--company"), &company);
    Cli::takeOption(arguments, QStringLiteral("--fields"), &fieldList);
    Cli::takeOption(arguments, QStringLiteral("--separator"), &separator);
    bool ok = false;
    const int code = company.toInt(&ok);
    const QStringList names = fieldList.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (!ok || code < 1 || names.isEmpty() || separator.size() != 1 || arguments.size() != 1)
        return Cli::usage(QString::fromLatin1(usage));
    const QString out = arguments.first();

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
        QString companyDir, centralDir;
        DataDictionary dictionary;
        GlobalStructure structure(dictionary, installation.programDir());
        if (!companyDirs(tabelas, code, &companyDir, &centralDir)) {
            Cli::err(QStringLiteral("Empresa %1 não cadastrada.").arg(code3(code)));
        } else if (structure.openDictionary() && structure.openVerifiedStructures()
                   && structure.checkCompanyTables(companyDir, centralDir)) {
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
                Cli::err(QStringLiteral("A empresa %1 não tem clientes; nada foi gravado.").arg(code3(code)));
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
                    Cli::err(QStringLiteral("Não foi possível criar %1: %2").arg(out, result.error));
                    break;
                case CsvExport::Status::WriteFailed:
                case CsvExport::Status::Cancelled:
                    Cli::err(QStringLiteral("Não foi possível gravar %1: %2").arg(out, result.error));
                    break;
                }
            }
        }
    } catch (const DbError &e) {
        Cli::err(e.message());
        exitCode = 1;
    }
    InstalledApplications::setCurrent(nullptr);
    installation.finish();
    return exitCode;
}

const CliCommand::Registration registration("export-csv", usage, exportCsv);

} // namespace
