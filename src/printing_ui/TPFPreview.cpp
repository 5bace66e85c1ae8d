/*
 * Shows a finished print job in a read-only text window. load keeps the plain text and the printer
 * bytes and displays the plain text. The buttons page through the text, zoom its font, reprint the
 * printer bytes through the window's own engine, or save the report. Every instance is listed in a
 * process-wide registry, so the preview host can find previews by id and the engine can learn
 * which job files are still in use. Closing deletes the job's command log and plain copy once,
 * calls OnClose and frees the window.
 */
#include "printing_ui/TPFPreview.h"

#include "printing/PrintCodePage.h"
#include "printing/PrintMessages.h"
#include "printing/PrinterIni.h"
#include "printing/ReportFileSaver.h"
#include "printing/TPrintFast.h"

#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Font point sizes for the five zoom steps, paired by index with zoomCaptions; zoomSteps must
// match both arrays.
const int zoomPoints[] = {4, 5, 7, 10, 12};
const char *const zoomCaptions[] = {"25%", "50%", "75%", "100%", "125%"};
constexpr int zoomSteps = 5;

// Guarded pointers: a window that is gone reads as null, and openPreviews skips it.
QList<QPointer<TPFPreview>> &previews()
{
    static QList<QPointer<TPFPreview>> list;
    return list;
}

// Decodes the printer code page and turns each CR LF into LF, so every printed line becomes one
// block of the editor.
QString shownText(const QByteArray &bytes)
{
    QString text = PrintCodePage::decode(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

} // namespace

// PrintFast1 is a second engine owned by the window and used only for reprinting; engine_, when
// set, is the engine that made the job and is asked only for the program folder when saving.
TPFPreview::TPFPreview(TPrintFast *engine, QWidget *parent)
    : QWidget(parent), PrintFast1(new TPrintFast(this)), engine_(engine)
{
    setObjectName(QStringLiteral("PFPreview"));
    setWindowTitle(QString::fromUtf8("Visualização"));
    // Closing frees the window; PreviewWindows relies on this to close the MDI frame through the
    // destroyed signal.
    setAttribute(Qt::WA_DeleteOnClose);
    PrintFast1->setObjectName(QStringLiteral("PrintFast1"));

    auto *bar = new QHBoxLayout;
    BtFirst = addButton("BtFirst", QStringLiteral("Início"), QStringLiteral("Inicio"));
    BtPrior = addButton("BtPrior", QStringLiteral("Anterior"), QString::fromUtf8("Página anterior"));
    BtNext = addButton("BtNext", QString::fromUtf8("Próxima"), QString::fromUtf8("Próxima página"));
    BtLast = addButton("BtLast", QString::fromUtf8("Última"), QString::fromUtf8("Última página"));
    BtZoom = addButton("BtZoom", QStringLiteral("Zoom +"), QStringLiteral("Zoom"));
    BtZoomOut = addButton("BtZoomOut", QStringLiteral("Zoom -"), QStringLiteral("Zoom"));
    BtPrinter = addButton("BtPrinter", QStringLiteral("Imprimir"), QStringLiteral("Imprimir"));
    BtFile = addButton("BtFile", QStringLiteral("Salvar"), QStringLiteral("Salvar para arquivo"));
    BtExit = addButton("BtExit", QStringLiteral("Sair"), QStringLiteral("Sair"));
    for (QToolButton *button : {BtFirst, BtPrior, BtNext, BtLast, BtZoom, BtZoomOut, BtPrinter, BtFile, BtExit})
        bar->addWidget(button);
    Lb_Zoon = new QLabel(QStringLiteral("Zoom 75%"), this);
    Lb_Zoon->setObjectName(QStringLiteral("Lb_Zoon"));
    bar->addWidget(Lb_Zoon);
    bar->addStretch();

    RichEdit1 = new QPlainTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setReadOnly(true);
    RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont font(QStringLiteral("Terminal"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSize(zoomPoints[zoomStep_]);
    RichEdit1->setFont(font);
    // RichEdit2 holds the decoded printer text but is never shown; reprinting uses printerText_,
    // not this editor.
    RichEdit2 = new QPlainTextEdit(this);
    RichEdit2->setObjectName(QStringLiteral("RichEdit2"));
    RichEdit2->setReadOnly(true);
    RichEdit2->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(RichEdit1);
    layout->addWidget(RichEdit2);

    connect(BtFirst, &QToolButton::clicked, this, &TPFPreview::BtFirstClick);
    connect(BtPrior, &QToolButton::clicked, this, &TPFPreview::BtPriorClick);
    connect(BtNext, &QToolButton::clicked, this, &TPFPreview::BtNextClick);
    connect(BtLast, &QToolButton::clicked, this, &TPFPreview::BtLastClick);
    connect(BtZoom, &QToolButton::clicked, this, &TPFPreview::BtZoomClick);
    connect(BtZoomOut, &QToolButton::clicked, this, &TPFPreview::BtZoomOutClick);
    connect(BtPrinter, &QToolButton::clicked, this, &TPFPreview::BtPrinterClick);
    connect(BtFile, &QToolButton::clicked, this, &TPFPreview::BtFileClick);
    connect(BtExit, &QToolButton::clicked, this, &TPFPreview::BtExitClick);
    // Registration makes the window visible to openPreviews and openJobFiles until the destructor
    // removes it.
    previews().append(this);
}

TPFPreview::~TPFPreview()
{
    // Clears entries of windows already gone as well as this one.
    previews().removeAll(QPointer<TPFPreview>());
    previews().removeAll(this);
}

// Every open preview adds its command log and its plain copy, empty names included.
QStringList TPFPreview::openJobFiles()
{
    QStringList files;
    for (const TPFPreview *preview : openPreviews())
        files << preview->commandLog_ << preview->plainCopy_;
    return files;
}

QList<TPFPreview *> TPFPreview::openPreviews()
{
    QList<TPFPreview *> list;
    for (const QPointer<TPFPreview> &preview : previews())
        if (preview)
            list << preview.data();
    return list;
}

QToolButton *TPFPreview::addButton(const char *name, const QString &caption, const QString &hint)
{
    auto *button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    button->setToolTip(hint);
    return button;
}

void TPFPreview::setJobFiles(const QString &commandLog, const QString &plainCopy)
{
    commandLog_ = commandLog;
    plainCopy_ = plainCopy;
}

void TPFPreview::load(const QByteArray &plainText, const QByteArray &printerText)
{
    plainText_ = plainText;
    printerText_ = printerText;
    RichEdit1->setPlainText(shownText(plainText));
    RichEdit2->setPlainText(shownText(printerText));
    moveToLine(0);
}

int TPFPreview::caretLine() const { return RichEdit1->textCursor().blockNumber(); }

// Lines as the text holds them: a final line end opens no further line.
int TPFPreview::lineCount() const
{
    const QTextDocument *document = RichEdit1->document();
    int count = document->blockCount();
    // Example: "a\nb\n" gives three blocks, the last one empty, so the count is 2.
    if (count > 0 && document->lastBlock().text().isEmpty())
        --count;
    return count;
}

int TPFPreview::fontPointSize() const { return RichEdit1->font().pointSize(); }

void TPFPreview::moveToLine(int line)
{
    const QTextBlock block = RichEdit1->document()->findBlockByNumber(qMax(0, line));
    QTextCursor cursor(block);
    RichEdit1->setTextCursor(cursor);
    RichEdit1->ensureCursorVisible();
}

void TPFPreview::BtFirstClick() { moveToLine(0); }

void TPFPreview::BtPriorClick()
{
    const int line = caretLine();
    moveToLine(line < pageLines + 1 ? 0 : line - pageLines);
}

void TPFPreview::BtNextClick()
{
    const int line = caretLine();
    if (line < lineCount() - pageLines)
        moveToLine(line + pageLines);
}

// Puts the caret on the first line of the last full page.
void TPFPreview::BtLastClick() { moveToLine(lineCount() - pageLines); }

void TPFPreview::zoomTo(int step)
{
    // Steps beyond either end are ignored, so the buttons stop at 25% and 125%.
    if (step < 0 || step >= zoomSteps)
        return;
    zoomStep_ = step;
    QFont font = RichEdit1->font();
    font.setPointSize(zoomPoints[step]);
    RichEdit1->setFont(font);
    Lb_Zoon->setText(QString::fromLatin1(zoomCaptions[step]));
}

void TPFPreview::BtZoomClick() { zoomTo(zoomStep_ + 1); }
void TPFPreview::BtZoomOutClick() { zoomTo(zoomStep_ - 1); }

void TPFPreview::BtPrinterClick()
{
    // The CARACTER entry of Impressoras.ini in the user's settings folder decides CaracterEspecial
    // for the reprint: S when it reads S, N for any other value.
    const bool asIs = PrinterIni::value(PrintFast1->settingsDir(), QStringLiteral("CARACTER")) == QLatin1String("S");
    PrintFast1->setCaracterEspecial(asIs ? QStringLiteral("S") : QStringLiteral("N"));
    if (PrintMessages::current().ask(PrintMessages::Confirmation, PrintMessages::YesNo,
                                     QString::fromUtf8("Confirma a impressão?"))
        != PrintMessages::AnswerYes)
        return;
    // A printer that refused the job has been reported once; going on
    // would only repeat "port closed" for every line.
    if (!PrintFast1->BeginDoc())
        return;
    // Each line goes as the prefix, which the engine writes as it stands:
    // its text was filtered when the job was first printed, and its control
    // sequences must reach the printer byte for byte.
    // Lines end at CR LF only: a lone LF is a byte of some models' codes.
    QList<QByteArray> lines;
    // Example: "A\r\nB\r\n" gives "A" and "B" and no empty last line, because the loop ends when
    // from reaches the size; "A\r\nB" gives the same two lines.
    for (qsizetype from = 0; from < printerText_.size();) {
        qsizetype end = printerText_.indexOf("\r\n", from);
        if (end < 0)
            end = printerText_.size();
        lines << printerText_.mid(from, end - from);
        from = end + 2;
    }
    // Every line but the last asks for a new line. The first failure stops the reprint, and the
    // engine has already told the user why.
    for (int i = 0; i < lines.size(); ++i)
        if (!PrintFast1->PrintText(lines[i], {}, 0, i < lines.size() - 1))
            return;
    if (!PrintFast1->EndDoc())
        return;
    // The callback runs only after a complete reprint, and only when the job's engine handed over
    // data for it.
    if (PrintFast1->OnAfterPrint && PrintFast1->AfterPrintData.isValid())
        PrintFast1->OnAfterPrint(PrintFast1->AfterPrintData);
}

void TPFPreview::BtFileClick()
{
    // The program folder comes from the engine that made the job while that engine is still set,
    // else from the window's own copy.
    const QString programDir = engine_ ? engine_->programDir() : PrintFast1->programDir();
    // The proposed title is the Title1 of the last save-to-file job, not one kept by this window.
    ReportFileSaver::save(plainText_, commandLog_, programDir, TPrintFast::lastSaveTitle());
}

void TPFPreview::BtExitClick() { close(); }

void TPFPreview::FormActivate()
{
    if (OnActivate)
        OnActivate();
    // Each activation also steps the zoom in by one level, up to the 125% limit.
    BtZoomClick();
}

bool TPFPreview::event(QEvent *event)
{
    // FormActivate runs on every activation, before Qt's own handling of the event.
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QWidget::event(event);
}

void TPFPreview::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TPFPreview::closeEvent(QCloseEvent *event)
{
    // closed_ makes the cleanup and OnClose run only once, even if close events repeat.
    if (!closed_) {
        closed_ = true;
        if (!commandLog_.isEmpty())
            QFile::remove(commandLog_);
        if (!plainCopy_.isEmpty())
            QFile::remove(plainCopy_);
        if (OnClose)
            OnClose();
    }
    event->accept();
}
