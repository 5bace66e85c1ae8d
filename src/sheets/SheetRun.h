#pragma once

#include "labels/RunControl.h"

#include "labels/LabelRowSource.h"
#include "labels/SheetFormat.h"

#include <QPointF>
#include <QString>

#include <functional>

class QPagedPaintDevice;
class QPainter;

// The label run on sheets: clients placed row by row, left to right, from the
// chosen start position of the first sheet, a page per sheet, to a PDF file,
// any paged device (a printer) or pages handed out one at a time (the
// preview). Pause, go on and cancel as in the text run; a pause is honoured
// between sheets, a cancel after any label. Widget-free: the window, the
// preview and the command line draw the same pages.
class SheetRun : public RunControl
{
public:
    struct Options
    {
        int start = 1;              // "start at label N" of the first sheet, 1-based
        bool contactLayout = false; // the model prints contacts ("A/C ")
        QPointF offsetMm;           // the printer's calibration (x right, y down)
    };
    enum class Outcome { Printed, Cancelled, Failed, Refused };

    // The painter to draw sheet (0-based) on, already begun, its origin at the
    // page's top-left corner in the device's own units; nullptr fails the run.
    using PageSource = std::function<QPainter *(int sheet)>;

    SheetRun(const SheetFormat &format, Options options);

    // The run into a PDF file: written as it goes into a temporary file
    // beside path, which takes path's name only when the run is whole (a
    // cancelled or failed run leaves nothing; an older file stays as it was;
    // no clients write no file).
    Outcome printToPdf(LabelRowSource &source, const QString &path, const QString &title = {});
    // The run on a paged device: its page set to the sheet, a new page per sheet.
    Outcome printTo(LabelRowSource &source, QPagedPaintDevice &device);
    Outcome print(LabelRowSource &source, const PageSource &pages);

    // Why the sheet or the options cannot make a run (for the user), or empty.
    QString refusal() const;

    int labels() const { return labels_; }
    int sheets() const { return sheets_; }
    int withoutCep() const { return withoutCep_; }

private:
    SheetFormat format_;
    Options options_;
    int labels_ = 0;
    int sheets_ = 0;
    int withoutCep_ = 0;
};
