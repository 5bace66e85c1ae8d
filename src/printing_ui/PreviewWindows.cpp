/*
 * Gives the printing engine its preview windows. open replaces any preview that carries the same
 * PreviewId with a new TPFPreview and sets up that window's own engine with the job's port,
 * address, model, folders and after-print callback. show then loads the text and places the
 * window: inside the main window's MDI area when the engine asks for an MDI child and has one,
 * otherwise maximized on its own. installPreviewWindows registers a single static instance with
 * PreviewHost.
 */
#include "printing_ui/PreviewWindows.h"

#include "printing/PreviewHost.h"
#include "printing/TPrintFast.h"
#include "printing_ui/TPFPreview.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

class PreviewWindows : public PreviewHost
{
public:
    QStringList openJobFiles() override { return TPFPreview::openJobFiles(); }

    QObject *open(TPrintFast &engine, const Job &job) override
    {
        // Closing an older preview with the same id frees that window and deletes its job files,
        // so one id shows one preview at a time.
        for (TPFPreview *open : TPFPreview::openPreviews())
            if (open->previewId() == engine.PreviewId)
                open->close();
        auto *window = new TPFPreview(&engine);
        window->setPreviewId(engine.PreviewId);
        window->OnActivate = engine.OnPreviewActivate;
        window->OnClose = engine.OnPreviewClose;
        window->setJobFiles(job.commandLog, job.plainCopy);
        // The window reprints through its own engine, which is set up here to reach the same
        // printer and folders as the job.
        TPrintFast *own = window->PrintFast1;
        own->setPrinterPort(job.port);
        own->setPrinterAdr(job.address);
        own->setPrinterName(engine.PrinterName());
        own->setExeDir(engine.exeDir());
        own->setUserDirs(engine.settingsDir(), engine.userTempDir());
        own->setProgramDir(engine.programDir());
        own->OnAfterPrint = engine.OnAfterPrint;
        own->AfterPrintData = engine.AfterPrintData;
        return window;
    }

    void show(QObject *window, TPrintFast &engine, const QByteArray &plainText, const QByteArray &printerText) override
    {
        auto *preview = qobject_cast<TPFPreview *>(window);
        if (!preview)
            return;
        preview->load(plainText, printerText);
        auto *area = qobject_cast<QMdiArea *>(engine.mdiArea());
        if (engine.PreviewFormStyle() == TPrintFast::fsMDIChild && area) {
            QMdiSubWindow *frame = area->addSubWindow(preview);
            // The window frees itself on close; its frame must not stay behind empty.
            QObject::connect(preview, &QObject::destroyed, frame, &QWidget::close);
            frame->showMaximized();
        } else
            preview->showMaximized();
    }
};

} // namespace

void PrintingUi::installPreviewWindows()
{
    static PreviewWindows windows;
    PreviewHost::install(&windows);
}
