#pragma once

#include "labels/LabelModel.h"
#include "labels/LabelPrintStep.h"
#include "labels/LabelSelection.h"

#include <functional>

class TPrintFast;

// A label print from a selection: the filters checked (the text boxes as
// the window's boxes hold them), no backup running, the selected clients
// taken in the chosen order, the log entry written, and the clients (each
// copies times) handed to the printing step. The selection window and the
// command line both print through it. The step is the text run over the
// printer setup prepares unless the caller gives one (a sheet model must:
// src/sheets' SheetJob draws sheets to a PDF, a print queue or a preview).
class LabelJob
{
public:
    enum class Result {
        Printed,
        Cancelled,
        Failed,   // the user has been told why
        Refused,  // the model or a filter was refused (told; see problem())
        Empty,    // "Não existem registros nas condições especificadas!" told
    };

    LabelJob(const LabelSelection &selection, const LabelModel &model, const QString &centralDir, const QString &companyDir);

    // Sets the engine up before the run (default: the session's printer
    // settings); false stops the job, the user told.
    std::function<bool(TPrintFast &)> setup;
    // The one-second wait before each page.
    bool pageWait = true;
    // Where the selected clients are kept while they print (default: the
    // program's private folder, LabelSnapshot::privateFolder()).
    QString scratchFolder;
    // The printing step, the caller's; null: the text run.
    LabelPrintStep *step = nullptr;
    // Around the run: the window shows its progress window and turns its
    // buttons off, and on again in finished.
    std::function<void(LabelPrintStep &)> started;
    std::function<void(LabelPrintStep &)> finished;
    // Status texts ("Processando dados..." and the like); empty clears.
    std::function<void(const QString &)> status;

    Result run();
    // Stops a run that is going at its next check.
    void cancel();
    bool running() const { return run_ != nullptr; }

    const LabelSelection::Problem &problem() const { return problem_; }
    int labels() const { return labels_; }
    int pages() const { return pages_; }
    QString address() const { return address_; }

private:
    void tell(const QString &text) const;

    LabelSelection selection_;
    LabelModel model_;
    QString centralDir_, companyDir_;
    LabelPrintStep::Outcome print(LabelPrintStep &step, LabelRowSource &clients);

    LabelPrintStep *run_ = nullptr;
    bool cancelRequested_ = false;
    LabelSelection::Problem problem_;
    int labels_ = 0;
    int pages_ = 0;
    QString address_;
};
