#include "CliCommand.h"
#include "CliSession.h"

#include "core/Installation.h"
#include "core/IntegrityChecker.h"
#include "core/RestoreJournal.h"
#include "core/Session.h"

namespace {

int check(const CliContext &context, const QStringList &args)
{
    QStringList arguments = args;
    CliSession cli(context);
    cli.takeDataRoot(arguments);
    const int code = CliSession::takeCompany(arguments);
    if (!arguments.isEmpty() || code < 0)
        return Cli::usage(QStringLiteral("check [--data-root DIR] [--server URL] [--company NNN]"));
    if (!cli.start())
        return 1;
    // A restore killed between two swaps (on any computer sharing the root)
    // is completed or undone first; one that cannot be settled fails the check.
    QStringList report;
    const bool settled = RestoreJournal::recoverAll(cli.installation().programDir(), &report);
    for (const QString &line : std::as_const(report))
        Cli::out(line);
    GlobalStructure &structure = cli.structure();
    // Every table is examined before it is used, as the program's integrity
    // check does: a write a killed program left is undone and said so, and a
    // table that cannot be opened or is damaged fails the check.
    SessionValues &session = Session::values();
    const int integrityCheckMode = session.IntegrityCheckMode;
    session.IntegrityCheckMode = 1;
    const IntegrityChecker::Redirect printed([](const QString &line) { Cli::out(line); });
    bool passed = settled && structure.openDictionary() && structure.moduleTablePresent()
                  && IntegrityChecker::CheckTable(structure.tabelasDir() + QStringLiteral("TbMod.db"), cli.installation().programDir())
                  && structure.openVerifiedStructures() && structure.checkGlobalTables();
    if (passed && code > 0) {
        passed = cli.resolveCompany(code) && CliSession::guarded([&] {
            return structure.checkCompanyTables(cli.companyDir(), cli.centralDir()) ? 0 : 1;
        }) == 0;
    }
    session.IntegrityCheckMode = integrityCheckMode;
    return passed ? 0 : 1;
}

const CliCommand::Registration registration("check", "check [--data-root DIR] [--server URL] [--company NNN]", check);

} // namespace
