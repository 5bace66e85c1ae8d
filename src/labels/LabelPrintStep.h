#pragma once

#include "labels/LabelRowSource.h"
#include "labels/LabelRun.h"

#include <QString>

#include <functional>

class TPrintFast;

// The printing step of a label job, by the kind of run: the clients it is
// given laid out and sent somewhere, with pause, cancel and progress for the
// window that follows it. The job keeps what both kinds share (filters, log,
// snapshot, order, copies); the text run is below, the sheet run comes from
// src/sheets, which this library cannot see.
class LabelPrintStep
{
public:
    enum class Outcome { Printed, Cancelled, Failed, Refused };

    virtual ~LabelPrintStep() = default;

    // Why the step cannot run as set (for the user), checked before the
    // clients are taken; empty when it can.
    virtual QString refusal() const { return {}; }
    virtual Outcome print(LabelRowSource &source) = 0;

    virtual void setPaused(bool on) = 0;
    virtual bool paused() const = 0;
    virtual void cancel() = 0;
    // Percentage placed, after each label (null: none).
    virtual void setProgress(std::function<void(int)> onProgress) = 0;

    virtual int labels() const = 0;
    // Pages of a text run, sheets of a sheet run.
    virtual int pages() const = 0;
    // Where the run went, as the summary names it.
    virtual QString destination() const = 0;
};

// The text run over an engine already set up: the bytes LabelRun prints.
class LabelTextStep : public LabelPrintStep
{
public:
    LabelTextStep(TPrintFast &engine, const LabelModel &model, LabelRun::Options options);

    Outcome print(LabelRowSource &source) override;
    void setPaused(bool on) override { run_.setPaused(on); }
    bool paused() const override { return run_.paused(); }
    void cancel() override { run_.cancel(); }
    void setProgress(std::function<void(int)> onProgress) override { run_.onProgress = std::move(onProgress); }
    int labels() const override { return run_.labelsPrinted(); }
    int pages() const override { return run_.pages(); }
    QString destination() const override;

    LabelRun &run() { return run_; }

private:
    TPrintFast &engine_;
    LabelRun run_;
};
