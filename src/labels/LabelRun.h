#pragma once

#include "labels/RunControl.h"

#include "labels/LabelModel.h"
#include "labels/LabelRowSource.h"

#include <functional>

class TPrintFast;

// The label print run over a configured engine: clients in groups of as many
// as the model has columns, pages of the model's rows with the top margin and
// the lines between rows, sheets ejected after their last row. Pause, go on
// and cancel are honoured before every page and every row; a pause ends the
// engine's job so what was printed reaches the printer, and going on opens a
// new one. Widget-free: the progress window and the command line drive the
// same run, so both print the same bytes.
class LabelRun : public RunControl
{
public:
    struct Options
    {
        bool continuousForm = true; // "Formulário Contínuo": no eject between sheets
        bool ejectAfter = true;     // "Ejetar Formulário após Impressão"
        bool pageWait = true;       // the one-second wait before each page
        // The first label printed goes to this place of the first page,
        // counted row by row; the places before it print as empty labels.
        int startAt = 1;
    };
    enum class Outcome { Printed, Cancelled, Failed, Refused };

    LabelRun(TPrintFast &engine, const LabelModel &model, Options options);

    // Prints every client of source. Refused (with a message) when the model
    // cannot hold a label; Failed when the engine could not open or write
    // (the engine has told the user).
    Outcome print(LabelRowSource &source);

    int labelsPrinted() const { return labels_; }
    int pages() const { return pages_; }
    int jobs() const { return jobs_; }

    // The alignment pattern: five lines of X in the shape of the model's
    // labels, printed again while more answers true (by default the user is
    // asked "Deseja mais testes de impressão?"). false when the model is
    // refused or the engine could not open.
    static bool testPrint(TPrintFast &engine, const LabelModel &model, bool ejectAfter,
                          const std::function<bool()> &more = {});

private:
    bool pauseCheck();
    bool begin();
    bool line(const QString &text);
    bool take();

    TPrintFast &pf_;
    LabelModel model_;
    Options options_;
    bool failed_ = false;
    int labels_ = 0;
    int pages_ = 0;
    int jobs_ = 0;
    LabelClient pending_;
    bool hasPending_ = false;
    LabelRowSource *source_ = nullptr;
};
