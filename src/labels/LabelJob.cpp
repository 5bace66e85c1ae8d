#include "labels/LabelJob.h"

#include "labels/LabelCopies.h"
#include "labels/LabelLog.h"
#include "labels/LabelSnapshot.h"
#include "labels/PrinterSetup.h"

#include "core/Busy.h"
#include "core/Clock.h"
#include "core/Messages.h"
#include "core/ModuleRights.h"
#include "core/UniKernix.h"
#include "printing/TPrintFast.h"
#include "storage/DbError.h"
#include "storage/Query.h"

LabelJob::LabelJob(const LabelSelection &selection, const LabelModel &model, const QString &centralDir,
                   const QString &companyDir)
    : setup(PrinterSetup::configure), scratchFolder(LabelSnapshot::privateFolder()), selection_(selection.normalised()),
      model_(model), centralDir_(centralDir), companyDir_(companyDir)
{
}

void LabelJob::tell(const QString &text) const
{
    if (status)
        status(text);
}

void LabelJob::cancel()
{
    cancelRequested_ = true;
    if (run_)
        run_->cancel();
}

LabelJob::Result LabelJob::run()
{
    problem_ = {};
    labels_ = pages_ = 0;
    cancelRequested_ = false;
    // Checked again here, not only as the boxes are left: a box never left
    // or a value from the command line must not reach the query.
    problem_ = selection_.check();
    if (problem_) {
        Messages::plain(problem_.message);
        return Result::Refused;
    }
    if (const QString refusal = model_.refusal(); !refusal.isEmpty()) {
        Messages::warning(refusal);
        return Result::Refused;
    }
    // A sheet model drawn as text would print nonsense on a text printer.
    if (model_.isSheet() && !step) {
        Messages::warning(QStringLiteral("O modelo %1 é de folha: escolha um arquivo PDF, uma fila de impressão ou a visualização.")
                              .arg(model_.name));
        return Result::Refused;
    }
    if (step) {
        if (const QString refusal = step->refusal(); !refusal.isEmpty()) {
            Messages::warning(refusal);
            return Result::Refused;
        }
    }
    // As every window that reaches the company's files: not while its
    // files (or the global ones) are being copied by a backup or a restore.
    if (ModuleRights::backupRunning())
        return Result::Refused;
    BusyScope busy;
    tell(QStringLiteral("Processando dados..."));
    // The selected rows are taken whole before anything else: the client
    // tables are free again before the log is written or the printer opened,
    // and a selection that cannot be read sends nothing to the printer.
    LabelSnapshot snapshot(scratchFolder);
    {
        Query query;
        query.setDirectory(centralDir_);
        selection_.prepare(query);
        try {
            query.open();
        } catch (const DbError &e) {
            busy.restore();
            tell(QString());
            Kernix::TrataErro(QStringLiteral("Não foi possível abrir consulta de clientes."), e.message());
            return Result::Failed;
        }
        if (query.eof()) {
            busy.restore();
            tell(QString());
            Messages::plain(QStringLiteral("Não existem registros nas condições especificadas!"));
            return Result::Empty;
        }
        if (!snapshot.take(query)) {
            busy.restore();
            tell(QString());
            return Result::Failed;
        }
    }
    tell(QString());
    if (selection_.log) {
        tell(QStringLiteral("Gravando informações sobre impressão!"));
        const bool logged = LabelLog::append(companyDir_, selection_.logLines(Clocks::current().now()));
        tell(QString());
        if (!logged)
            return Result::Failed;
    }
    busy.restore();
    LabelCopies copies(snapshot, selection_.copies);
    // One label a client: the snapshot reads straight into the run's client,
    // whose texts it fills again row after row instead of making new ones.
    LabelRowSource &clients = selection_.copies > 1 ? static_cast<LabelRowSource &>(copies) : snapshot;
    LabelPrintStep::Outcome outcome;
    if (step) {
        outcome = print(*step, clients);
    } else {
        TPrintFast engine;
        if (setup && !setup(engine))
            return Result::Failed;
        LabelRun::Options options;
        options.continuousForm = selection_.continuousForm;
        options.ejectAfter = selection_.ejectAfter;
        options.pageWait = pageWait;
        options.startAt = selection_.startAt;
        LabelTextStep text(engine, model_, options);
        outcome = print(text, clients);
    }
    if (snapshot.failed())
        return Result::Failed;
    switch (outcome) {
    case LabelPrintStep::Outcome::Printed: return Result::Printed;
    case LabelPrintStep::Outcome::Cancelled: return Result::Cancelled;
    case LabelPrintStep::Outcome::Refused: return Result::Refused;
    case LabelPrintStep::Outcome::Failed: break;
    }
    return Result::Failed;
}

LabelPrintStep::Outcome LabelJob::print(LabelPrintStep &step, LabelRowSource &clients)
{
    run_ = &step;
    if (cancelRequested_)
        step.cancel();
    if (started)
        started(step);
    const LabelPrintStep::Outcome outcome = step.print(clients);
    run_ = nullptr;
    if (finished)
        finished(step);
    labels_ = step.labels();
    pages_ = step.pages();
    address_ = step.destination();
    return outcome;
}

LabelTextStep::LabelTextStep(TPrintFast &engine, const LabelModel &model, LabelRun::Options options)
    : engine_(engine), run_(engine, model, options)
{
}

LabelPrintStep::Outcome LabelTextStep::print(LabelRowSource &source)
{
    switch (run_.print(source)) {
    case LabelRun::Outcome::Printed:
        // A spool copy still being made is not yet printed.
        return TPrintFast::waitForSpoolCopy() ? Outcome::Printed : Outcome::Failed;
    case LabelRun::Outcome::Cancelled: return Outcome::Cancelled;
    case LabelRun::Outcome::Refused: return Outcome::Refused;
    case LabelRun::Outcome::Failed: break;
    }
    return Outcome::Failed;
}

QString LabelTextStep::destination() const
{
    return engine_.PrinterAdr();
}
