/*
 * Drives a label run on sheets. toPdf, toQueue or toPreview picks the destination, and refusal
 * checks the sheet, the run and the destination. print builds a fresh SheetRun, carries the stored
 * pause, cancel and progress over to it, and then works by destination. The queue path makes a
 * whole PDF in a temporary folder and submits it. The preview path draws on a tiny scratch image
 * only to count, and keeps each client so that pageImage can later redraw any sheet from them.
 */
#include "sheets/SheetJob.h"

#include "labels/LabelModel.h"
#include "labels/LabelSnapshot.h"
#include "printing/CupsQueue.h"

#include "core/Messages.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

namespace {

// A source that keeps what it gives, for the preview to print again.
class Recorded : public LabelRowSource
{
public:
    Recorded(LabelRowSource &source, QList<LabelClient> &kept) : source_(source), kept_(kept) {}
    int count() override { return source_.count(); }
    // Each client the source gives is appended to kept, so the list holds the clients in the order
    // the run took them.
    bool next(LabelClient *client) override
    {
        if (!source_.next(client))
            return false;
        kept_.append(*client);
        return true;
    }

private:
    LabelRowSource &source_;
    QList<LabelClient> &kept_;
};

} // namespace

SheetJob::SheetJob(const SheetFormat &format, SheetRun::Options options)
    : format_(format), options_(options)
{
}

SheetJob::~SheetJob() = default;

void SheetJob::toPdf(const QString &path)
{
    destination_ = Destination::Pdf;
    target_ = path;
}

void SheetJob::toQueue(const QString &queue)
{
    destination_ = Destination::Queue;
    target_ = queue;
}

void SheetJob::toPreview()
{
    destination_ = Destination::Preview;
    target_ = QStringLiteral("visualização");
}

QImage SheetJob::pageImage(const SheetFormat &format, const SheetRun::Options &options, const QList<LabelClient> &clients,
                           int sheet, int dpi)
{
    const int perSheet = qMax(1, format.labelsPerSheet());
    // Sheet 0 takes the clients from options.start onward, and later sheets are full. For example,
    // with 10 per sheet and start 4, sheet 0 holds 7 clients and sheet 2 begins at client 7 + 10 =
    // 17.
    const qsizetype first = sheet == 0 ? 0 : qsizetype(perSheet - (options.start - 1)) + qsizetype(sheet - 1) * perSheet;
    if (sheet < 0 || first >= clients.size())
        return {};
    const qsizetype count = sheet == 0 ? perSheet - (options.start - 1) : perSheet;
    SheetRun::Options page = options;
    // Only sheet 0 starts at options.start, so each slice of clients lands on the same positions
    // it had in the whole run.
    page.start = sheet == 0 ? options.start : 1;
    SheetRun run(format, page);
    run.processEvents = nullptr;
    // The page is converted from millimetres to pixels. For example, 210 mm at 150 dpi gives 1240
    // pixels. The dots per metre are set so the image reports the dpi that was asked for.
    QImage image((QSizeF(format.pageWidthMm, format.pageHeightMm) * dpi / 25.4).toSize(), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter;
    LabelClientList source(clients.mid(first, count));
    // The painter begins only when the run asks for a page, and it is ended below only if it
    // began.
    run.print(source, [&](int) { return painter.begin(&image) ? &painter : nullptr; });
    if (painter.isActive())
        painter.end();
    return image;
}

SheetFormat SheetJob::onSheet(SheetFormat format, const SheetFormat &preset)
{
    // Every geometry field comes from the preset; only the font sizes and the barcode setting are
    // copied from format.
    SheetFormat geometry = preset;
    geometry.fontMaxPt = format.fontMaxPt;
    geometry.fontMinPt = format.fontMinPt;
    geometry.barcode = format.barcode;
    return geometry;
}

QString SheetJob::refusal() const
{
    // The rules a sheet model is saved under, for a sheet or sizes given
    // for this run only.
    LabelModel model;
    model.kind = LabelModel::Kind::Sheet;
    model.sheet = format_;
    if (const QString refused = model.refusal(); !refused.isEmpty())
        return refused;
    // The run's own checks come after the saved-model rules. For a queue, the name check's own
    // result is returned, which is empty when the name passes.
    if (const QString refused = SheetRun(format_, options_).refusal(); !refused.isEmpty())
        return refused;
    switch (destination_) {
    case Destination::Pdf:
        // A PDF path of blanks only is refused. A queue name is not trimmed.
        if (target_.trimmed().isEmpty())
            return QStringLiteral("Informe o arquivo PDF das etiquetas.");
        break;
    case Destination::Queue:
        if (target_.isEmpty())
            return QStringLiteral("Nenhuma fila de impressão informada para as folhas de etiquetas.");
        return CupsQueue::nameProblem(target_);
    case Destination::Preview: break;
    }
    return {};
}

void SheetJob::setPaused(bool on)
{
    // The state is stored as well as passed on, so a pause set before print reaches the run that
    // print creates. cancel and setProgress follow the same rule.
    paused_ = on;
    if (run_)
        run_->setPaused(on);
}

bool SheetJob::paused() const
{
    return paused_;
}

void SheetJob::cancel()
{
    cancelled_ = true;
    if (run_)
        run_->cancel();
}

void SheetJob::setProgress(std::function<void(int)> onProgress)
{
    onProgress_ = std::move(onProgress);
    if (run_)
        run_->onProgress = onProgress_;
}

SheetJob::Outcome SheetJob::print(LabelRowSource &source)
{
    // Each print starts from a new run and an empty client list, so the counts and the kept
    // clients belong to this run only.
    clients_.clear();
    run_ = std::make_unique<SheetRun>(format_, options_);
    run_->onProgress = onProgress_;
    run_->setPaused(paused_);
    if (cancelled_)
        run_->cancel();
    SheetRun::Outcome outcome = SheetRun::Outcome::Failed;
    switch (destination_) {
    case Destination::Pdf: outcome = run_->printToPdf(source, target_, title); break;
    case Destination::Queue: return toQueueNow(source);
    case Destination::Preview: {
        // Drawn once, on one small page used again, for the counts; the
        // preview draws the pages it shows.
        Recorded recorded(source, clients_);
        // The run reuses one painter on this 8 by 8 image for every page. The lambda begins the
        // painter only on the first request.
        QImage scratch(QSize(8, 8), QImage::Format_RGB32);
        QPainter painter;
        outcome = run_->print(recorded, [&](int) -> QPainter * {
            if (painter.isActive())
                return &painter;
            return painter.begin(&scratch) ? &painter : nullptr;
        });
        if (painter.isActive())
            painter.end();
        break;
    }
    }
    switch (outcome) {
    case SheetRun::Outcome::Printed: return Outcome::Printed;
    case SheetRun::Outcome::Cancelled: return Outcome::Cancelled;
    case SheetRun::Outcome::Refused: return Outcome::Refused;
    case SheetRun::Outcome::Failed: break;
    }
    return Outcome::Failed;
}

// The queue takes the run as one PDF, made whole first in a folder of this
// program's that only its user can enter, under a name nobody can guess.
SheetJob::Outcome SheetJob::toQueueNow(LabelRowSource &source)
{
    // Found only when a queue is fed: making a job (a preview, a PDF) makes no folder.
    const QString scratch = scratchFolder.isEmpty() ? LabelSnapshot::privateFolder() : scratchFolder;
    if (!QDir().mkpath(scratch)) {
        Messages::error(QStringLiteral("Não foi possível criar a pasta %1.").arg(QDir::toNativeSeparators(scratch)));
        return Outcome::Failed;
    }
    // QTemporaryDir removes the folder and the PDF in it when this function returns, after the
    // submission.
    QTemporaryDir folder(QDir(scratch).filePath(QStringLiteral("folhas-XXXXXX")));
    if (!folder.isValid()) {
        Messages::error(QStringLiteral("Não foi possível criar a pasta temporária das etiquetas:\r\n%1").arg(folder.errorString()));
        return Outcome::Failed;
    }
    const QString pdf = folder.filePath(QStringLiteral("etiquetas.pdf"));
    const SheetRun::Outcome outcome = run_->printToPdf(source, pdf, title);
    switch (outcome) {
    case SheetRun::Outcome::Printed: break;
    case SheetRun::Outcome::Cancelled: return Outcome::Cancelled;
    case SheetRun::Outcome::Refused: return Outcome::Refused;
    case SheetRun::Outcome::Failed: return Outcome::Failed;
    }
    // A run that made no sheet is reported as printed, and no empty PDF is submitted.
    if (pages() == 0)
        return Outcome::Printed;
    CupsQueue queue(target_);
    // The queue job's title falls back to "Etiquetas" when title is empty.
    if (!queue.submit(pdf, CupsQueue::Format::Pdf, title.isEmpty() ? QStringLiteral("Etiquetas") : title)) {
        Messages::error(QStringLiteral("A fila de impressão %1 não recebeu as etiquetas:\r\n%2").arg(target_, queue.errorString()));
        return Outcome::Failed;
    }
    return Outcome::Printed;
}
