#pragma once

#include "labels/LabelPrintStep.h"
#include "sheets/SheetRun.h"

#include <QImage>
#include <QList>

#include <memory>

// The printing step of a label job on sheets: the clients drawn by a
// SheetRun into a PDF file, into a system print queue (the PDF made in a
// private temporary folder, handed to the queue, then removed), or for the
// preview: the run counted and its clients kept, each page drawn when it is
// looked at (pageImage), so that a long run does not hold every page's
// picture, and the preview's "Imprimir" sends the same run to a queue.
class SheetJob : public LabelPrintStep
{
public:
    enum class Destination { Pdf, Queue, Preview };

    SheetJob(const SheetFormat &format, SheetRun::Options options);
    ~SheetJob() override;

    void toPdf(const QString &path);
    void toQueue(const QString &queue);
    void toPreview();
    // The document's title (the PDF's, the queue job's).
    QString title;
    // Where the run's temporary PDF for a queue is made (empty: the
    // program's private folder, found when the queue is fed).
    QString scratchFolder;

    // The sheet's rules as the models window applies them, the run's
    // (start, calibration, font) and the destination's.
    QString refusal() const override;
    Outcome print(LabelRowSource &source) override;

    void setPaused(bool on) override;
    bool paused() const override;
    void cancel() override;
    void setProgress(std::function<void(int)> onProgress) override;
    // As the run goes, and once it is over.
    int labels() const override { return run_ ? run_->labels() : 0; }
    int pages() const override { return run_ ? run_->sheets() : 0; }
    QString destination() const override { return target_; }
    int withoutCep() const { return run_ ? run_->withoutCep() : 0; }

    const SheetFormat &format() const { return format_; }
    const SheetRun::Options &options() const { return options_; }
    // The clients of a preview run, in the order drawn.
    const QList<LabelClient> &clients() const { return clients_; }
    // Sheet (0-based) of the run of clients on format from options.start, at
    // dpi dots per inch; a null image past the last sheet.
    static QImage pageImage(const SheetFormat &format, const SheetRun::Options &options, const QList<LabelClient> &clients,
                            int sheet, int dpi);

    // format with the geometry (page, layout, sizes, margins, pitches) of
    // preset, its fonts and barcode kept.
    static SheetFormat onSheet(SheetFormat format, const SheetFormat &preset);

private:
    Outcome toQueueNow(LabelRowSource &source);

    SheetFormat format_;
    SheetRun::Options options_;
    Destination destination_ = Destination::Pdf;
    QString target_;
    std::unique_ptr<SheetRun> run_;
    bool paused_ = false, cancelled_ = false;
    std::function<void(int)> onProgress_;
    QList<LabelClient> clients_;
};
