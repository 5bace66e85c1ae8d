/*
 * Runs the labels onto sheets. refusal() checks the sheet, the start position, the calibration and
 * the font before anything is drawn. print() walks the client source and asks the page source for
 * a begun painter at each new sheet. SheetPainter draws each client at the geometry's rectangle
 * for its position, and the run counts labels, sheets and labels without CEP. printTo() turns a
 * paged device into that page source, and printToPdf() puts printTo() over a QPdfWriter on a
 * QSaveFile. The counters are zeroed at the start of each print() and read after it.
 */
#include "sheets/SheetRun.h"

#include "sheets/SheetGeometry.h"
#include "sheets/SheetPainter.h"

#include "core/Messages.h"
#include "core/ProgressText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace {

// A4 and LETTER are chosen by name without case. Any other page is an exact custom size from the
// format's millimetres, so it is not matched to a nearby standard size.
QPageSize pageSize(const SheetFormat &format)
{
    if (format.page.compare(QLatin1String("A4"), Qt::CaseInsensitive) == 0)
        return QPageSize(QPageSize::A4);
    if (format.page.compare(QLatin1String("LETTER"), Qt::CaseInsensitive) == 0)
        return QPageSize(QPageSize::Letter);
    return QPageSize(QSizeF(format.pageWidthMm, format.pageHeightMm), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

// Portrait with zero margins, so the painter's origin is the sheet's top-left corner and the label
// rectangles land where they were measured. Returns false when the device refuses the layout.
bool setSheetPage(QPagedPaintDevice &device, const SheetFormat &format)
{
    return device.setPageLayout(QPageLayout(pageSize(format), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

} // namespace

SheetRun::SheetRun(const SheetFormat &format, Options options) : format_(format), options_(options) {}

QString SheetRun::refusal() const
{
    const QString sheet = SheetGeometry(format_).refusal();
    if (!sheet.isEmpty())
        return sheet;
    // start is 1-based: on a sheet of 30 labels, 1 to 30 is accepted and 0 or 31 is refused.
    if (options_.start < 1 || options_.start > format_.labelsPerSheet())
        return QStringLiteral("A etiqueta inicial deve estar entre 1 e %1.").arg(format_.labelsPerSheet());
    // Written so that a value that is not a number is refused too.
    const auto calibrated = [](double mm) { return mm >= -20 && mm <= 20; };
    if (!calibrated(options_.offsetMm.x()) || !calibrated(options_.offsetMm.y()))
        return QStringLiteral("A calibração da impressora deve estar entre -20 e 20 mm.");
    // The font is the last check; it returns empty once the font is installed, which makes the
    // whole refusal empty.
    return SheetPainter::loadFont();
}

SheetRun::Outcome SheetRun::print(LabelRowSource &source, const PageSource &pages)
{
    // Zeroed before the refusal check, so a refused run reports no labels and no sheets.
    labels_ = sheets_ = withoutCep_ = 0;
    const QString refused = refusal();
    if (!refused.isEmpty()) {
        Messages::warning(refused);
        return Outcome::Refused;
    }
    Progress::show(QStringLiteral("Imprimindo etiquetas..."));
    // The calibration offset goes into the geometry and shifts every label rectangle on every
    // sheet alike.
    const SheetGeometry geometry(format_, options_.offsetMm);
    SheetPainter painter(format_);
    const int total = source.count();
    const int perSheet = geometry.labelsPerSheet();
    if (onProgress)
        onProgress(0);
    LabelClient client;
    // The first client is read before any page is asked for, so an empty source asks for no page
    // and leaves sheets_ at 0.
    bool more = source.next(&client);
    // Only the first sheet starts at the chosen position; every later sheet starts at 0. For
    // example, start 5 fills positions 4 to perSheet - 1 on sheet one.
    int position = options_.start - 1;
    while (more) {
        // A pause is honoured once per sheet, before its page is begun; false means the run was
        // cancelled while paused.
        if (!waitWhilePaused())
            return Outcome::Cancelled;
        // sheets_ is still the 0-based index of the sheet about to begin.
        QPainter *page = pages(sheets_);
        if (!page) {
            Messages::error(QStringLiteral("Não foi possível começar a folha %1 das etiquetas.").arg(sheets_ + 1));
            return Outcome::Failed;
        }
        ++sheets_;
        // Called for each sheet, but the painter prepares its fonts again only when the device's
        // resolution changes.
        painter.begin(page->device());
        for (; position < perSheet && more; ++position) {
            if (painter.paint(*page, geometry.labelRectMm(position), client, options_.contactLayout) == SheetPainter::Barcode::NoCep)
                ++withoutCep_;
            ++labels_;
            if (onProgress)
                onProgress(total > 0 ? int(qint64(labels_) * 100 / total) : 100);
            if (processEvents)
                processEvents();
            // Checked after processEvents(), so a cancel requested while events ran stops the run
            // before the next client is read.
            if (cancelled_)
                return Outcome::Cancelled;
            more = source.next(&client);
        }
        position = 0;
    }
    return Outcome::Printed;
}

SheetRun::Outcome SheetRun::printTo(LabelRowSource &source, QPagedPaintDevice &device)
{
    if (!setSheetPage(device, format_)) {
        Messages::error(QStringLiteral("O dispositivo não aceitou o tamanho de página da folha de etiquetas."));
        return Outcome::Failed;
    }
    QPainter painter;
    // Sheet 0 begins the painter on the device, and each later sheet calls newPage() on that same
    // painter. A false from either makes print() fail the run.
    const Outcome outcome = print(source, [&](int sheet) -> QPainter * {
        if (sheet == 0)
            return painter.begin(&device) ? &painter : nullptr;
        return device.newPage() ? &painter : nullptr;
    });
    // A painter still active is ended. A failed end turns only a Printed outcome into Failed; a
    // cancelled or failed run keeps its own outcome.
    if (painter.isActive() && !painter.end() && outcome == Outcome::Printed)
        return Outcome::Failed;
    return outcome;
}

SheetRun::Outcome SheetRun::printToPdf(LabelRowSource &source, const QString &path, const QString &title)
{
    // Refused here before any file is created; print() repeats the check.
    const QString refused = refusal();
    if (!refused.isEmpty()) {
        Messages::warning(refused);
        return Outcome::Refused;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        Messages::error(QStringLiteral("Não foi possível criar o arquivo %1:\r\n%2").arg(QFileInfo(path).fileName(), file.errorString()));
        return Outcome::Failed;
    }
    Outcome outcome;
    {
        // The writer is in its own block, so it is destroyed before the file is committed or
        // cancelled.
        QPdfWriter writer(&file);
        writer.setTitle(title);
        writer.setCreator(QCoreApplication::applicationName());
        outcome = printTo(source, writer);
    }
    // No clients, no file: an empty one would pass for a PDF.
    if (outcome != Outcome::Printed || sheets_ == 0) {
        // cancelWriting() drops the temporary file, so a file already at path stays as it was.
        file.cancelWriting();
        return outcome;
    }
    // A write error recorded during the run stops the commit; commit() puts the temporary in place
    // under path's name.
    if (file.error() != QFileDevice::NoError || !file.commit()) {
        Messages::error(QStringLiteral("Não foi possível gravar o arquivo %1:\r\n%2").arg(QFileInfo(path).fileName(), file.errorString()));
        return Outcome::Failed;
    }
    return Outcome::Printed;
}
