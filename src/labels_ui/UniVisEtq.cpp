/*
 * Finds the system print queue that label sheets go to, words the summary of a sheet run, and
 * shows a sheet run one page at a time before sending it again to that queue.
 * SheetQueue::fromSettings reads the workstation's or the operator's printer settings and accepts
 * only an address that names a queue, with the offset read for that printer. TForVisEtq copies the
 * run's clients, page count, format and options when it is built, so it does not depend on the
 * SheetJob afterwards. It redraws the current page whenever its scroll viewport is resized.
 * BtImprimirClick builds a new SheetJob from those copies, taking only the offset from the current
 * settings.
 */
#include "labels_ui/UniVisEtq.h"

#include "labels/PrinterSetup.h"
#include "printing/PrinterAddress.h"
#include "sheets/SheetJob.h"

#include "core/Busy.h"
#include "core/Messages.h"
#include "core/Session.h"
#include "ui/MdiChild.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

SheetQueue SheetQueue::fromSettings()
{
    SheetQueue queue;
    const SessionValues &session = Session::values();
    // An empty ExeDir in the session falls back to the application's own directory, where the
    // settings files are looked for.
    const QString exeDir = session.ExeDir.isEmpty() ? QCoreApplication::applicationDirPath() : session.ExeDir;
    PrinterSetup::Settings settings;
    // workstationRules chooses which settings apply: the workstation's own, or else the
    // operator's, whose reader gets the prefix for its not-found message.
    const bool read = PrinterSetup::workstationRules(exeDir)
                          ? PrinterSetup::readWorkstation(exeDir, &settings)
                          : PrinterSetup::readOperator(exeDir, &settings, QStringLiteral("Operador não encontrado : "));
    // On failure the name stays empty; callers test problem, not name, to know whether there is a
    // queue.
    if (!read) {
        queue.problem = QStringLiteral("Não foi possível ler a configuração da impressora.");
        return queue;
    }
    // A port, a file or a network printer's raw port takes text, not pages.
    const QString address = settings.address.trimmed();
    if (address.isEmpty() || PrinterAddress::kind(address) != PrinterAddress::Queue) {
        queue.problem = QString::fromUtf8("Nenhuma fila de impressão configurada para as folhas de etiquetas.\r\n"
                                          "Informe em Impressora, no Endereço, o nome da fila do sistema.");
        return queue;
    }
    queue.name = address;
    // The offset belongs to the printer the settings name, and is kept as a point in millimetres
    // (x, y).
    const PrinterSetup::Offset offset = PrinterSetup::readOffset(exeDir, PrinterSetup::offsetPrinter(settings));
    queue.offsetMm = QPointF(offset.x, offset.y);
    return queue;
}

QString SheetSummary::of(const SheetJob &run)
{
    // For example, 30 labels on 2 sheets to a queue named FILA gives "30 etiquetas em 2 folhas →
    // FILA".
    QString text = QString::fromUtf8("%1 etiquetas em %2 folhas → %3").arg(run.labels()).arg(run.pages()).arg(run.destination());
    // The second line appears only when the format prints barcodes and at least one client lacked
    // a valid CEP, so a zero count is never reported.
    if (run.format().barcode && run.withoutCep() > 0)
        text += QString::fromUtf8("\r\n%1 etiquetas sem CEP válido, sem código de barras.").arg(run.withoutCep());
    return text;
}

// The clients, count, format, options and title are copied here, so the window keeps working after
// the SheetJob it was built from is gone.
TForVisEtq::TForVisEtq(const SheetJob &run, QWidget *parent)
    : QWidget(parent), clients_(run.clients()), pages_(run.pages()), format_(run.format()), options_(run.options()),
      title_(run.title)
{
    setObjectName(QStringLiteral("ForVisEtq"));
    setWindowTitle(QString::fromUtf8("Visualização das Etiquetas"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    auto *scroll = scroll_ = new QScrollArea(this);
    Im_Folha = new QLabel(scroll);
    Im_Folha->setObjectName(QStringLiteral("Im_Folha"));
    Im_Folha->setAlignment(Qt::AlignCenter);
    scroll->setWidget(Im_Folha);
    scroll->setWidgetResizable(true);
    scroll->setMinimumSize(480, 560);
    // The filter on the viewport lets eventFilter redraw the sheet at the new size.
    scroll->viewport()->installEventFilter(this);
    layout->addWidget(scroll);
    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    const auto button = [this, buttons](const char *name, const char *caption) {
        auto *b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
        return b;
    };
    BtPrimeira = button("BtPrimeira", "<<");
    BtAnterior = button("BtAnterior", "<");
    Lb_Folha = new QLabel(this);
    Lb_Folha->setObjectName(QStringLiteral("Lb_Folha"));
    buttons->addWidget(Lb_Folha);
    BtProxima = button("BtProxima", ">");
    BtUltima = button("BtUltima", ">>");
    buttons->addStretch();
    BtImprimir = button("BtImprimir", "&Imprimir");
    BtFechar = button("BtFechar", "&Fechar");
    connect(BtPrimeira, &QPushButton::clicked, this, [this] { showPage(0); });
    connect(BtAnterior, &QPushButton::clicked, this, [this] { showPage(page_ - 1); });
    connect(BtProxima, &QPushButton::clicked, this, [this] { showPage(page_ + 1); });
    connect(BtUltima, &QPushButton::clicked, this, [this] { showPage(pageCount() - 1); });
    connect(BtImprimir, &QPushButton::clicked, this, &TForVisEtq::BtImprimirClick);
    connect(BtFechar, &QPushButton::clicked, this, [this] { MdiChild::close(this); });
    // The shortcuts click the buttons, so a key does nothing while its button is disabled, for
    // example PageUp on the first sheet.
    const std::pair<QKeySequence, QPushButton *> keys[] = {{QKeySequence(Qt::Key_PageUp), BtAnterior},
                                                            {QKeySequence(Qt::Key_PageDown), BtProxima},
                                                            {QKeySequence(Qt::Key_Escape), BtFechar}};
    for (const auto &[key, target] : keys) {
        auto *shortcut = new QShortcut(key, this, [target] { target->click(); });
        // With this context the keys act only while focus is inside this window, leaving other
        // windows their own PageUp and Escape.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    }
    // The first drawing uses the viewport's size at construction; the first resize event draws it
    // again at the real size.
    showPage(0);
}

bool TForVisEtq::eventFilter(QObject *watched, QEvent *event)
{
    // The event is not consumed: the base result is returned after the redraw.
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize)
        showPage(page_);
    return QWidget::eventFilter(watched, event);
}

void TForVisEtq::showPage(int page)
{
    // Clamped to the existing sheets: with 3 pages, 5 becomes 2 and -1 becomes 0; with none, the
    // page is 0.
    page_ = qBound(0, page, qMax(0, pageCount() - 1));
    // The whole sheet in view: drawn at the resolution that fits it, so the
    // person sees every label of the page at once.
    const QSize room = scroll_->viewport()->size() - QSize(8, 8);
    // Example: a room of 480×560 for A4 (210×297 mm) gives 58.1 by width and 47.9 by height; the
    // smaller wins, so 47 dpi after truncation. The floor of 24 keeps a tiny view from drawing an
    // unreadable sheet, which then scrolls.
    const double dpi = qMax(24.0, qMin(room.width() * 25.4 / format_.pageWidthMm, room.height() * 25.4 / format_.pageHeightMm));
    Im_Folha->setPixmap(QPixmap::fromImage(SheetJob::pageImage(format_, options_, clients_, page_, int(dpi))));
    // With no pages the label reads "Folha 0 de 0".
    Lb_Folha->setText(QStringLiteral("Folha %1 de %2").arg(pageCount() == 0 ? 0 : page_ + 1).arg(pageCount()));
    BtPrimeira->setEnabled(page_ > 0);
    BtAnterior->setEnabled(page_ > 0);
    BtProxima->setEnabled(page_ + 1 < pageCount());
    BtUltima->setEnabled(page_ + 1 < pageCount());
}

// The run is already logged; this sends it again, as drawn, to the queue.
void TForVisEtq::BtImprimirClick()
{
    // The settings are read again on each click, so changes made since the preview apply.
    const SheetQueue queue = SheetQueue::fromSettings();
    if (!queue.problem.isEmpty()) {
        Messages::warning(queue.problem);
        return;
    }
    SheetRun::Options options = options_;
    // Only the calibration comes from the current settings; sheet, start and other options stay
    // those of the preview.
    options.offsetMm = queue.offsetMm;
    SheetJob run(format_, options);
    run.title = title_;
    run.toQueue(queue.name);
    // A non-empty refusal means the job will not print; it is checked before the button is
    // disabled.
    if (const QString refused = run.refusal(); !refused.isEmpty()) {
        Messages::warning(refused);
        return;
    }
    BtImprimir->setEnabled(false);
    // The client source is built afresh on each click from the kept copy.
    LabelClientList clients(clients_);
    SheetJob::Outcome outcome;
    {
        // The busy indication lasts only for the print; the scope closes before the button is
        // enabled again, whatever the outcome.
        BusyScope busy;
        outcome = run.print(clients);
    }
    BtImprimir->setEnabled(true);
    // Only a Printed outcome is summarised; other outcomes show nothing here.
    if (outcome == SheetJob::Outcome::Printed)
        Messages::plain(SheetSummary::of(run));
}
