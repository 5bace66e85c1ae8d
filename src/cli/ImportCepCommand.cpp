// remetix-cli import-cep [--data-root DIR] SOURCE...: a new postal table
// "Cep.db" from delimited text files with a header line or from the national
// directory's files (or folders holding them). The old table stays in use
// until the new one is complete. Malformed lines are skipped; the first ten
// go to standard output with their line numbers, then the summary. A
// progress bar goes to standard error. Exit 0: imported; 1: failure, the old
// table untouched; 2: no row to import.
#include "CliCommand.h"
#include "CliSession.h"

#include "core/ModuleRights.h"
#include "core/StructureBuilder.h"
#include "postal/PostalImport.h"
#include "storage/DbError.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

const char usage[] = "import-cep [--data-root DIR] [--server URL] ORIGEM...";
constexpr int kBarWidth = 30;

// "[#######.......]  45%" redrawn in place on a terminal; elsewhere a line
// every tenth.
class ProgressBar
{
public:
    ProgressBar() : terminal_(isatty(fileno(stderr)) != 0) {}
    ~ProgressBar()
    {
        if (terminal_ && shown_ >= 0)
            std::fputc('\n', stderr);
    }

    void show(qint64 done, qint64 total)
    {
        const int percent = total > 0 ? int(done * 100 / total) : 100;
        if (percent == shown_ || (!terminal_ && percent / 10 == shown_ / 10 && shown_ >= 0))
            return;
        shown_ = percent;
        const int filled = percent * kBarWidth / 100;
        const QByteArray bar = QByteArray(filled, '#') + QByteArray(kBarWidth - filled, '.');
        std::fprintf(stderr, terminal_ ? "\rimportando [%s] %3d%%" : "importando [%s] %3d%%\n", bar.constData(), percent);
        std::fflush(stderr);
    }

private:
    bool terminal_;
    int shown_ = -1;
};

int importCep(const CliContext &context, const QStringList &args)
{
    QStringList arguments = args;
    CliSession cli(context);
    cli.takeDataRoot(arguments);
    if (arguments.isEmpty() || std::any_of(arguments.cbegin(), arguments.cend(), [](const QString &a) { return a.startsWith(QLatin1String("--")); }))
        return Cli::usage(QString::fromLatin1(usage));
    // The postal table is a global one: not while a backup or restore copies them.
    if (!cli.start() || ModuleRights::backupRunning())
        return 1;
    Installation &installation = cli.installation();
    int exitCode = 1;
    try {
        const TableDef definition = StructureBuilder::definition(QStringLiteral("CEP"), installation.programDir());
        PostalImport::Report report;
        {
            ProgressBar bar;
            PostalImport::Callbacks callbacks;
            callbacks.progress = [&bar](qint64 done, qint64 total) { bar.show(done, total); };
            report = PostalImport::run(installation.tabelasDir(), definition, arguments, callbacks);
        }
        for (const PostalImport::Malformed &m : report.firstMalformed)
            Cli::out(QStringLiteral("%1, linha %2: %3").arg(m.file).arg(m.line).arg(m.reason));
        if (report.malformed > report.firstMalformed.size())
            Cli::out(QStringLiteral("... e mais %1 linhas malformadas").arg(report.malformed - report.firstMalformed.size()));
        switch (report.status) {
        case PostalImport::Status::Imported:
            Cli::out(QStringLiteral("%1 CEPs de %2 localidades importados").arg(report.ceps).arg(report.localities));
            if (report.malformed > 0)
                Cli::out(QStringLiteral("%1 linhas malformadas ignoradas").arg(report.malformed));
            exitCode = 0;
            break;
        case PostalImport::Status::Unreadable:
            Cli::err(QStringLiteral("Não foi possível ler %1").arg(report.detail));
            break;
        case PostalImport::Status::BadHeader:
            Cli::err(QStringLiteral("Cabeçalho inválido em %1").arg(report.detail));
            break;
        case PostalImport::Status::MissingLocalities:
            Cli::err(QStringLiteral("Os logradouros precisam de LOG_LOCALIDADE.TXT entre as origens."));
            break;
        case PostalImport::Status::NothingFound:
            Cli::err(QStringLiteral("Nenhum CEP para importar; a tabela atual foi mantida."));
            exitCode = 2;
            break;
        }
        if (exitCode == 1)
            Cli::err(QStringLiteral("Importação cancelada; a tabela atual foi mantida."));
    } catch (const DbError &e) {
        Cli::err(e.message());
        Cli::err(QStringLiteral("Importação cancelada; a tabela atual foi mantida."));
        exitCode = 1;
    }
    return exitCode;
}

const CliCommand::Registration registration("import-cep", usage, importCep);

} // namespace
