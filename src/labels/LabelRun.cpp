#include "labels/LabelRun.h"

#include "labels/LabelLayout.h"

#include "core/Busy.h"
#include "core/Clock.h"
#include "core/Messages.h"
#include "core/ProgressText.h"
#include "printing/TPrintFast.h"

#include <QCoreApplication>
#include <QElapsedTimer>

LabelRun::LabelRun(TPrintFast &engine, const LabelModel &model, Options options)
    : pf_(engine), model_(model), options_(options)
{
}

namespace {

// A run's jobs after its first put their bytes after the first's in a file
// address (going on after a pause must not empty the file); the engine is
// left as it was found when the run ends, so the next run starts it anew.
class KeepAppending
{
public:
    explicit KeepAppending(TPrintFast &engine) : engine_(engine), before_(engine.appendToFile()) {}
    ~KeepAppending() { engine_.setAppendToFile(before_); }

private:
    TPrintFast &engine_;
    bool before_;
};

} // namespace

bool LabelRun::begin()
{
    if (!pf_.BeginDoc())
        return false;
    ++jobs_;
    pf_.setAppendToFile(true); // the run's next jobs, after a pause

    return true;
}

// A label line goes at column 1: the engine pads it with one space, except
// right after the printer reset, which left the engine at column 2.
bool LabelRun::line(const QString &text)
{
    if (!pf_.PrintText({}, text, 1, true))
        failed_ = true;
    return !failed_;
}

bool LabelRun::take()
{
    hasPending_ = source_->next(&pending_);
    return hasPending_;
}

// Before every page and every row: a cancel ends the job with the page
// ejected; a pause delivers what was printed and waits, and going on opens
// a new job (the reset and the pitch are not sent again).
bool LabelRun::pauseCheck()
{
    if (cancelled_) {
        pf_.Eject();
        pf_.EndDoc();
        return false;
    }
    if (!paused_)
        return true;
    pf_.EndDoc();
    if (!waitWhilePaused())
        return false;
    if (!begin()) {
        cancelled_ = true;
        failed_ = true;
        return false;
    }
    return true;
}

LabelRun::Outcome LabelRun::print(LabelRowSource &source)
{
    const QString refusal = model_.refusal();
    if (!refusal.isEmpty()) {
        Messages::warning(refusal);
        return Outcome::Refused;
    }
    source_ = &source;
    labels_ = pages_ = jobs_ = 0;
    failed_ = false;
    const KeepAppending appending(pf_);
    Progress::show(QStringLiteral("Imprimindo etiquetas..."));
    if (!begin())
        return Outcome::Failed;
    const auto stopped = [this] { return failed_ ? Outcome::Failed : Outcome::Cancelled; };
    if (pf_.PrinterName() != pfNenhuma && !pf_.PrintText({}, QStringLiteral("\x1b@"), 0, false))
        return Outcome::Failed;
    for (const QByteArray &code : model_.pitchCodes(pf_.codes()))
        if (!pf_.SendCode(code))
            return Outcome::Failed;

    LabelLayout layout(model_);
    const int total = source.count();
    if (onProgress)
        onProgress(0);
    if (!pauseCheck())
        return stopped();
    take();
    const QString blank = QStringLiteral(" ");
    int blanks = qMax(0, options_.startAt - 1);
    while (hasPending_) {
        if (options_.pageWait)
            Clocks::current().delay(1000);
        if (!pauseCheck())
            return stopped();
        ++pages_;
        for (int i = 0; i < model_.topMargin; ++i)
            if (!line(blank))
                return Outcome::Failed;
        for (int row = 1; row <= model_.labelsPerColumn && hasPending_; ++row) {
            layout.startRow();
            for (int column = 1; column <= model_.columns && hasPending_; ++column) {
                if (blanks > 0) {
                    --blanks;
                    layout.add(LabelClient(), column);
                    continue;
                }
                layout.add(pending_, column);
                ++labels_;
                if (onProgress)
                    onProgress(total > 0 ? int(qint64(labels_) * 100 / total) : 100);
                if (processEvents)
                    processEvents();
                take();
            }
            if (!pauseCheck())
                return stopped();
            for (int i = 0; i < 4; ++i)
                if (!line(layout.line(i)))
                    return Outcome::Failed;
            if (model_.contact && !line(layout.blank(4) ? blank : layout.line(4)))
                return Outcome::Failed;
            if (options_.continuousForm || row < model_.labelsPerColumn)
                for (int i = 0; i < model_.linesBetween; ++i)
                    if (!line(blank))
                        return Outcome::Failed;
        }
        if (!options_.continuousForm && hasPending_ && !pf_.Eject())
            return Outcome::Failed;
    }
    if (options_.ejectAfter && !pf_.Eject())
        return Outcome::Failed;
    return pf_.EndDoc() ? Outcome::Printed : Outcome::Failed;
}

bool LabelRun::testPrint(TPrintFast &pf, const LabelModel &model, bool ejectAfter, const std::function<bool()> &more)
{
    const QString refusal = model.refusal();
    if (!refusal.isEmpty()) {
        Messages::warning(refusal);
        return false;
    }
    BusyScope busy;
    const KeepAppending appending(pf);
    QString pattern(qMax(0, model.leftMargin), QLatin1Char(' '));
    for (int c = 1; c <= model.columns; ++c) {
        pattern += QString(model.width(), QLatin1Char('X'));
        if (c < model.columns)
            pattern += QString(qMax(0, model.charsBetween), QLatin1Char(' '));
    }
    if (!pf.BeginDoc())
        return false;
    pf.setAppendToFile(true);
    bool ok = pf.SendCode(model.testPitchCode(pf.codes()));
    for (int i = 0; ok && i < model.topMargin; ++i)
        ok = pf.PrintText({}, QStringLiteral(" "), 1, true);
    while (ok) {
        for (int i = 0; ok && i < (model.contact ? 5 : 4); ++i)
            ok = pf.PrintText({}, pattern, 1, true);
        for (int i = 0; ok && i < model.linesBetween; ++i)
            ok = pf.PrintText({}, QString(), 1, true);
        if (!ok || !pf.EndDoc())
            return false;
        busy.restore();
        const bool again = more ? more() : Messages::confirm(QStringLiteral("Deseja mais testes de impressão?")) == MsgAnswer::Yes;
        busy.again();
        if (!again || !pf.BeginDoc())
            break;
    }
    if (!ok)
        return false;
    if (ejectAfter && pf.BeginDoc()) {
        pf.Eject();
        pf.EndDoc();
    }
    Progress::show(QString());
    return true;
}
