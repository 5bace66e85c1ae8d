/*
 * Shows a PreviewReport in a QPrintPreviewWidget, with a tool bar for paging, zoom, printing,
 * saving as PDF and leaving. The report paints the preview, a printer chosen in the print dialog,
 * or a PDF file, each through its own QPrinter. Paging runs through page(), which shows a wait
 * text and then the page status through Progress. Keys reach the preview through hook_, which is
 * installed on construction and released when a close is let through.
 */
#include "ui/UPreview.h"

#include "core/InputBox.h"
#include "core/Messages.h"
#include "ui/PreviewReport.h"
#include "ui/PrintDialogs.h"
#include "core/ProgressText.h"
#include "core/Session.h"
#include "core/Busy.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrintPreviewWidget>
#include <QPointer>
#include <QPrinter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TFPreview::TFPreview(std::shared_ptr<PreviewReport> report, QWidget *parent)
    : QWidget(parent), report_(std::move(report)), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("FPreview"));
    setWindowTitle(QStringLiteral("Visualizar"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The preview printer is A4 at high resolution; saveToArchive copies its page size.
    printer_->setPageSize(QPageSize(QPageSize::A4));
    printer_->setDocName(report_->name());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(bar);
    viewer_ = new QPrintPreviewWidget(printer_.get(), this);
    viewer_->setObjectName(QStringLiteral("PPreview"));
    viewer_->setViewMode(QPrintPreviewWidget::SinglePageView);
    viewer_->setZoomMode(QPrintPreviewWidget::CustomZoom);
    viewer_->setZoomFactor(1.0);
    QPalette pal = viewer_->palette();
    pal.setColor(QPalette::Window, palette().color(QPalette::Window));
    viewer_->setPalette(pal);
    layout->addWidget(viewer_, 1);
    connect(viewer_, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *printer) { report_->paint(printer); });
    connect(viewer_, &QPrintPreviewWidget::previewChanged, this, &TFPreview::publishStatus);

    // There is one tool button per row. The exit button's slot is null, which makes addButton give
    // it the close action.
    const struct
    {
        const char *name, *caption, *hint;
        void (TFPreview::*slot)();
    } buttons[] = {
        {"BtFirst", "Primeira", "Primeira Página", &TFPreview::firstPage},
        {"BtPrior", "Anterior", "Página Anterior", &TFPreview::priorPage},
        {"BtNext", "Próxima", "Próxima Pagina", &TFPreview::nextPage},
        {"BtLast", "Última", "Última página", &TFPreview::lastPage},
        {"BtZoom", "Zoom", "Altera Zoom", &TFPreview::cycleZoom},
        {"BtPrinter", "Imprimir", "Imprimir", &TFPreview::print},
        {"BtArquivo", "Arquivo", "Salvar em arquivo", &TFPreview::saveToArchive},
        {"BtExit", "Sair", "Sair", nullptr},
    };
    for (const auto &b : buttons) {
        QToolButton *tool = addButton(QString::fromUtf8(b.name), QString::fromUtf8(b.caption),
                                      QString::fromUtf8(b.hint), b.slot);
        bar->addWidget(tool);
    }

    QPointer<TFPreview> self(this);
    // The hook asks filterKey first and passes unused keys on; after the preview is deleted, it
    // takes no key.
    hook_.install([self](QKeyEvent *e) { return self && (self->filterKey(e) || self->hook_.passOn(e)); });
}

TFPreview::~TFPreview() = default;

TFPreview *TFPreview::open(std::shared_ptr<PreviewReport> report, QMdiArea *area)
{
    auto *preview = new TFPreview(std::move(report));
    if (area) {
        QMdiSubWindow *frame = area->addSubWindow(preview);
        frame->setAttribute(Qt::WA_DeleteOnClose);
        frame->showMaximized();
        // Activation of this frame in the area is passed on to activated(); event() handles the
        // preview window itself being activated.
        QObject::connect(area, &QMdiArea::subWindowActivated, preview, [preview, frame](QMdiSubWindow *now) {
            if (now == frame)
                preview->activated();
        });
    } else {
        preview->showMaximized();
    }
    return preview;
}

QToolButton *TFPreview::addButton(const QString &name, const QString &caption, const QString &hint,
                                  void (TFPreview::*slot)())
{
    auto *b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(hint);
    if (slot)
        connect(b, &QToolButton::clicked, this, slot);
    else
        connect(b, &QToolButton::clicked, this, [this] {
            // Leaving clears the status text, then closes the MDI frame when there is one, or else
            // the preview alone.
            Progress::show({});
            if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
                frame->close();
            else
                close();
        });
    return b;
}

int TFPreview::zoomPercent() const { return qRound(viewer_->zoomFactor() * 100); }
int TFPreview::currentPage() const { return viewer_->currentPage(); }
int TFPreview::pageCount() const { return viewer_->pageCount(); }

QString TFPreview::statusText() const
{
    // Pages count from 1, as the viewer gives them, e.g. "Página 3 de 10".
    return QStringLiteral("Página %1 de %2").arg(viewer_->currentPage()).arg(viewer_->pageCount());
}

void TFPreview::publishStatus() { Progress::show(statusText()); }

void TFPreview::page(const std::function<void()> &move)
{
    Progress::show(QStringLiteral("Aguarde processando..."));
    {
        // The busy scope lasts only while the viewer moves. After it ends, the wait text is
        // cleared and the page status is shown.
        BusyScope cursor;
        move();
    }
    Progress::show({});
    publishStatus();
}

void TFPreview::firstPage() { page([this] { viewer_->setCurrentPage(1); }); }
// Prior and next stop at the first and last page instead of going past them.
void TFPreview::priorPage() { page([this] { viewer_->setCurrentPage(qMax(1, viewer_->currentPage() - 1)); }); }
void TFPreview::nextPage()
{
    page([this] { viewer_->setCurrentPage(qMin(viewer_->pageCount(), viewer_->currentPage() + 1)); });
}
void TFPreview::lastPage() { page([this] { viewer_->setCurrentPage(viewer_->pageCount()); }); }

void TFPreview::cycleZoom()
{
    const int zoom = zoomPercent();
    viewer_->setZoomMode(QPrintPreviewWidget::CustomZoom);
    // The zoom steps up by 25 percent and wraps: 25, 50, 75, 100, then back to 25. A zoom such as
    // 60 goes to 85, then 110, then 25.
    viewer_->setZoomFactor((zoom >= 100 ? 25 : zoom + 25) / 100.0);
}

void TFPreview::print()
{
    // A fresh printer, so the print dialog's choices leave the preview's own printer unchanged.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(report_->name());
    // Nothing prints when the dialog is given up, which is always the case without the windowed
    // dialog service.
    if (Seam<PrintDialogService>::get().choose(&printer, this))
        report_->paint(&printer);
}

void TFPreview::saveToArchive()
{
    // The proposal is ProgramDir, then the report's name, then ".pdf"; e.g. the name "Vendas"
    // gives ProgramDir + "Vendas.pdf".
    const QString proposal = Session::values().ProgramDir + report_->name() + QStringLiteral(".pdf");
    bool ok = false;
    const QString answer = InputBox::ask(QStringLiteral("Salvar Relatório"), QStringLiteral("Local"), proposal, &ok);
    // Giving up the box saves nothing.
    if (!ok)
        return;
    const QString path = answer.trimmed();
    if (path.isEmpty()) {
        Messages::plain(QStringLiteral("Informe o Local para salvar o relatório!"));
        return;
    }
    QPrinter archive(QPrinter::HighResolution);
    archive.setOutputFormat(QPrinter::PdfFormat);
    archive.setPageSize(printer_->pageLayout().pageSize());
    archive.setDocName(report_->name());
    archive.setOutputFileName(path);
    report_->paint(&archive);
    // A missing or empty file after painting counts as a failure.
    if (!QFileInfo(path).isFile() || QFileInfo(path).size() == 0)
        Messages::error(QStringLiteral("Não foi possível salvar o relatório em ") + path);
}

bool TFPreview::event(QEvent *event)
{
    // This handles activation of a top-level preview, which open() leaves without a frame when
    // there is no area.
    if (event->type() == QEvent::WindowActivate)
        activated();
    return QWidget::event(event);
}

void TFPreview::closeEvent(QCloseEvent *event)
{
    // While closeAllowed_ is false, every close is refused. Once a close is let through, the flag
    // is reset and the key hook released.
    if (!closeAllowed_) {
        event->ignore();
        return;
    }
    closeAllowed_ = false;
    hook_.release();
    event->accept();
}

bool TFPreview::filterKey(QKeyEvent *event)
{
    QWidget *focus = QApplication::focusWidget();
    // Keys count only while the preview is showing and the focus is nowhere, on the preview, or
    // inside it.
    const bool mine = !focus || focus == this || isAncestorOf(focus);
    if (!mine || !isVisible())
        return false;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_PageDown:
        // Ctrl with Page Down or Page Up jumps to the last or first page.
        ctrl ? lastPage() : nextPage();
        return true;
    case Qt::Key_PageUp:
        ctrl ? firstPage() : priorPage();
        return true;
    case Qt::Key_Escape:
        findChild<QToolButton *>(QStringLiteral("BtExit"))->click();
        return true;
    default:
        return false;
    }
}
