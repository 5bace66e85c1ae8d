#pragma once

#include "labels/LabelPrintStep.h"

#include <QWidget>

class QLabel;
class QMdiArea;
class QProgressBar;
class QPushButton;
class TPrintFast;

// "Imprimindo Etiquetas": the percentage of a label run, with pause and
// stop. The run goes on on the interface thread; the buttons only set its
// flags, and the run stops at its next check. Among the main window's
// child windows it comes back to the front whenever another one is
// activated while its run goes.
class TForImpEtq : public QWidget
{
    Q_OBJECT
public:
    explicit TForImpEtq(QWidget *parent = nullptr);
    ~TForImpEtq() override;

    QLabel *Label1;
    QProgressBar *ProgressBar1;
    QPushButton *BtPausar;
    QPushButton *BtSair;

    // The run this window drives, text or sheets, until finished() (null: none).
    void attach(LabelPrintStep *run);
    void finished();

    void BtPausarClick();
    void BtSairClick();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    LabelPrintStep *run_ = nullptr;
    bool keptInFront_ = false;
};

namespace LabelPrint {

// The print of a selection: the engine set up from the session's printer
// settings, then the run inside a progress window of area (a window of its
// own without one), closed when the run returns. Failed when the set-up
// failed (the user has been told).
LabelRun::Outcome print(const LabelModel &model, LabelRowSource &source, LabelRun::Options options, QMdiArea *area);
// The same run on an engine already set up.
LabelRun::Outcome print(TPrintFast &engine, const LabelModel &model, LabelRowSource &source, LabelRun::Options options,
                        QMdiArea *area, TForImpEtq **shown = nullptr);

} // namespace LabelPrint
