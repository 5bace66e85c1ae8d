// The label printing window's sheet runs: where they go, and what they did.
#include "labels_ui/UniCfEtq.h"

#include "labels_ui/UniVisEtq.h"
#include "sheets/SheetJob.h"

#include "core/FileDialogs.h"
#include "core/Messages.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QSpinBox>

// The group appears for sheet models only. The settings are read again on each call, so the label
// reflects the queue as configured now. A non-empty problem means there is no queue.
void TForCfEtq::showDestination(bool sheet)
{
    Gb_Destino->setVisible(sheet);
    if (!sheet)
        return;
    const SheetQueue queue = SheetQueue::fromSettings();
    Lb_Fila->setText(queue.problem.isEmpty() ? QStringLiteral("Fila: ") + queue.name
                                             : QString::fromUtf8("Nenhuma fila de impressão configurada"));
}

// The start label comes from "Iniciar na etiqueta" and the contact layout from the model. For the
// printer, the settings are read fresh: a problem is shown and null returned, otherwise the queue
// and its offset are used. For PDF, cancelling the dialog returns null with no message.
std::unique_ptr<SheetJob> TForCfEtq::sheetStep(const LabelModel &model)
{
    SheetRun::Options options;
    options.start = SpEd_Inicio->value();
    options.contactLayout = model.contact;
    QString queue, pdf;
    if (RbImpressora->isChecked()) {
        const SheetQueue settings = SheetQueue::fromSettings();
        if (!settings.problem.isEmpty()) {
            Messages::warning(settings.problem);
            return nullptr;
        }
        queue = settings.name;
        options.offsetMm = settings.offsetMm;
    } else if (RbPdf->isChecked()) {
        pdf = FileDialogs::saveFileName(this, QStringLiteral("Salvar etiquetas em PDF"), {},
                                        QStringLiteral("Arquivos PDF (*.pdf)"));
        if (pdf.isEmpty())
            return nullptr;
        // "rotulos" becomes "rotulos.pdf", while "A.PDF" is kept as it is.
        if (!pdf.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
            pdf += QLatin1String(".pdf");
    }
    auto step = std::make_unique<SheetJob>(model.sheet, options);
    step->title = QStringLiteral("Etiquetas ") + model.name;
    if (!queue.isEmpty())
        step->toQueue(queue);
    else if (!pdf.isEmpty())
        step->toPdf(pdf);
    else
        step->toPreview();
    return step;
}

// A preview opens its window; the other runs tell what they did.
void TForCfEtq::sheetDone(SheetJob &step)
{
    // Anything other than a preview, or a preview with zero pages, gets only a summary message.
    if (!RbVisualizar->isChecked() || step.pages() == 0) {
        Messages::plain(SheetSummary::of(step));
        return;
    }
    auto *preview = new TForVisEtq(step);
    // The preview joins the MDI area when there is one, else it opens as its own window.
    if (QMdiArea *mdi = area()) {
        QMdiSubWindow *frame = mdi->addSubWindow(preview);
        frame->setAttribute(Qt::WA_DeleteOnClose);
        frame->show();
    } else {
        preview->show();
    }
}
