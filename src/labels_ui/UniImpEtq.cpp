/*
 * Shows the progress of a text label run and lets the user pause or stop it. LabelPrint::print
 * creates the window, in the MDI area when one is given, attaches the step so its percent reaches
 * the bar, and runs the print until it returns. It then detaches and closes the window if the
 * window still exists. While a run is attached, Sair, Escape and closing only cancel it, and the
 * window refuses to close. In an MDI area it also takes back activation when another subwindow is
 * activated. A printed run leaves a status text naming its count and destination.
 */
#include "labels_ui/UniImpEtq.h"

#include "core/ProgressText.h"
#include "labels/PrinterSetup.h"
#include "printing/TPrintFast.h"
#include "ui/MdiChild.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

namespace {
const QString kCaption = QStringLiteral("Imprimindo etiquetas");

// Where the engine's output went, as the status bar names it: the port,
// with the address it stands for when that says more.
QString destination(const TPrintFast &engine)
{
    // A preview gives "visualização". With no address, or one equal to the port, the result is the
    // port alone. Otherwise port "LPT1" and address "etiquetas" give "LPT1 (etiquetas)", and an
    // empty port gives the address alone.
    if (engine.Preview())
        return QStringLiteral("visualização");
    const QString port = engine.PrinterPort();
    const QString address = engine.PrinterAdr();
    if (address.isEmpty() || address == port)
        return port;
    return port.isEmpty() ? address : port + QStringLiteral(" (") + address + QLatin1Char(')');
}
} // namespace

TForImpEtq::TForImpEtq(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ForImpEtq"));
    setWindowTitle(QStringLiteral("Imprimindo Etiquetas"));
    auto *layout = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Progresso da Impressão"), this);
    layout->addWidget(Label1);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // The bar shows the percent the run reports, from 0 to 100.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(true);
    ProgressBar1->setFormat(QStringLiteral("%p%"));
    ProgressBar1->setMinimumWidth(320);
    layout->addWidget(ProgressBar1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BtPausar = new QPushButton(style()->standardIcon(QStyle::SP_MediaPause), QStringLiteral("&Pausar"), this);
    BtPausar->setObjectName(QStringLiteral("BtPausar"));
    BtSair = new QPushButton(QStringLiteral("&Sair"), this);
    BtSair->setObjectName(QStringLiteral("BtSair"));
    buttons->addWidget(BtPausar);
    buttons->addWidget(BtSair);
    layout->addLayout(buttons);
    connect(BtPausar, &QPushButton::clicked, this, &TForImpEtq::BtPausarClick);
    connect(BtSair, &QPushButton::clicked, this, &TForImpEtq::BtSairClick);
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { BtSairClick(); });
    esc->setContext(Qt::WidgetWithChildrenShortcut);
}

TForImpEtq::~TForImpEtq()
{
    // A window that goes while its run still stands stops the run.
    if (run_)
        run_->cancel();
}

// Passing null detaches the run with no callback set. The callback holds a QPointer to the bar, so
// a report after the bar is gone does nothing.
void TForImpEtq::attach(LabelPrintStep *run)
{
    run_ = run;
    if (!run)
        return;
    QPointer<QProgressBar> bar(ProgressBar1);
    run->setProgress([bar](int percent) {
        if (bar)
            bar->setValue(percent);
    });
}

// The callback is cleared before the pointer is dropped, so the run no longer reaches this window.
void TForImpEtq::finished()
{
    if (run_)
        run_->setProgress(nullptr);
    run_ = nullptr;
}

void TForImpEtq::BtPausarClick()
{
    if (!run_)
        return;
    // Pausing adds " ( Pausado )" to the title, and continuing sets the title to kCaption.
    const bool pause = !run_->paused();
    run_->setPaused(pause);
    BtPausar->setIcon(style()->standardIcon(pause ? QStyle::SP_MediaPlay : QStyle::SP_MediaPause));
    BtPausar->setText(pause ? QStringLiteral("&Continuar") : QStringLiteral("&Pausar"));
    setWindowTitle(pause ? windowTitle() + QStringLiteral(" ( Pausado )") : kCaption);
}

// Sair only cancels the run; the window is closed by whoever started the run once it returns.
void TForImpEtq::BtSairClick()
{
    if (run_)
        run_->cancel();
}

void TForImpEtq::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget());
    QMdiArea *area = frame ? frame->mdiArea() : nullptr;
    // Only a window framed in an MDI area keeps itself in front, and keptInFront_ keeps a repeated
    // show from connecting twice.
    if (!area || keptInFront_)
        return;
    keptInFront_ = true;
    QPointer<QMdiSubWindow> own(frame);
    // The handler acts only while a run is attached and another subwindow has become active.
    connect(area, &QMdiArea::subWindowActivated, this, [this, area, own](QMdiSubWindow *now) {
        if (!own || !now || now == own || !run_)
            return;
        // After the other window's activation has run its course.
        QTimer::singleShot(0, this, [this, area, own] {
            if (own && own->isVisible() && run_ && area->activeSubWindow() != own)
                area->setActiveSubWindow(own);
        });
    });
}

void TForImpEtq::closeEvent(QCloseEvent *event)
{
    // The run still uses this window: it is told to stop, and whoever
    // started it closes the window once it has returned.
    if (run_) {
        run_->cancel();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

namespace LabelPrint {

// The step lives on this function's stack, so the window must not use it after return; finished()
// detaches it first. shown, when given, receives the window.
LabelRun::Outcome print(TPrintFast &engine, const LabelModel &model, LabelRowSource &source, LabelRun::Options options,
                        QMdiArea *area, TForImpEtq **shown)
{
    LabelTextStep step(engine, model, options);
    LabelRun &run = step.run();
    auto *window = new TForImpEtq;
    QPointer<QWidget> frame = window;
    if (area) {
        QMdiSubWindow *sub = area->addSubWindow(window);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        frame = sub;
        // The frame's own close goes to the window first, which refuses while the run stands.
        sub->show();
    } else {
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
    }
    if (shown)
        *shown = window;
    // guard tells whether the window still exists once the run returns, since closing it deletes
    // it.
    QPointer<TForImpEtq> guard(window);
    window->attach(&step);
    // Blocks until the run ends with its outcome.
    const LabelRun::Outcome outcome = run.print(source);
    if (guard) {
        guard->finished();
        MdiChild::close(guard);
    }
    // The run clears its progress text; a finished run leaves what it did.
    if (outcome == LabelRun::Outcome::Printed)
        Progress::show(QStringLiteral("%1 etiquetas impressas → %2").arg(run.labelsPrinted()).arg(destination(engine)));
    return outcome;
}

// Configures a fresh engine from the printer settings. When that fails, Failed is returned without
// opening a window.
LabelRun::Outcome print(const LabelModel &model, LabelRowSource &source, LabelRun::Options options, QMdiArea *area)
{
    TPrintFast engine;
    if (!PrinterSetup::configure(engine))
        return LabelRun::Outcome::Failed;
    return print(engine, model, source, options, area);
}

} // namespace LabelPrint
