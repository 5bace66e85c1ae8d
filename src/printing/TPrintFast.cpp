#include "printing/TPrintFast.h"

#include "printing/AsideFile.h"
#include "printing/CupsPrinterDevice.h"
#include "printing/JobFileNames.h"
#include "printing/PrintCharFilter.h"
#include "printing/PrintJobState.h"
#include "printing/PreviewHost.h"
#include "printing/PrintMessages.h"
#include "printing/PrinterAddress.h"
#include "printing/PrinterJobDevice.h"
#include "printing/PrinterStatus.h"
#include "printing/ReportFileSaver.h"
#include "printing/SpoolCopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDevice>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace {

const char crlf[] = "\r\n";

// An unexpected failure inside BeginDoc, reported as "Erro ao imprimir!".
struct PrintError : std::runtime_error
{
    explicit PrintError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

QString &saveTitle()
{
    static QString title;
    return title;
}

// Asked several times for every line printed: the one job, found once.
PrintJobState &job()
{
    static PrintJobState &state = PrintJobState::instance();
    return state;
}

// Why a write to a job's device failed, in Portuguese with the file's name.
// Qt tells a short write on a full disk as "Unknown error"; errno, cleared
// before the write, still holds the cause.
QString failureText(const QIODevice &device, int errnum)
{
    const auto *file = qobject_cast<const QFileDevice *>(&device);
    if (!file || errnum == 0)
        return device.errorString();
    return QStringLiteral("Não foi possível gravar %1: %2").arg(file->fileName(), AsideFile::cause(errnum));
}

QString withSlash(const QString &dir) { return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'); }

} // namespace

TPrintFast::TPrintFast(QObject *parent)
    : QObject(parent), exeDir_(withSlash(QCoreApplication::applicationDirPath())), programDir_(exeDir_)
{
}

TPrintFast::~TPrintFast()
{
    delete previewWindow_.data();
    if (job().open && job().owner == this)
        job().abandon();
    if (job().owner == this)
        job().owner = nullptr;
    if (spool_ && !spoolFile_.isEmpty())
        QFile::remove(spoolFile_);
    // Job files of finished jobs of this process and of processes that are
    // gone; those of a job still open, and other programs' files, are left alone.
    QStringList open;
    if (job().open)
        open = {job().logName, job().plainName, job().outputName};
    JobFileNames::sweep(QDir::tempPath(), open);
}

void TPrintFast::setPreviewFormStyle(TFormStyle style)
{
    if (style == fsMDIForm || style == fsStayOnTop) {
        PrintMessages::information(QString::fromUtf8("Valor inválido para esta propriedade!"));
        return;
    }
    previewFormStyle_ = style;
}

void TPrintFast::setSpool(bool on, const QString &spoolFile)
{
    spool_ = on;
    spoolFile_ = spoolFile;
}

QString TPrintFast::commandLogName() { return job().logName; }
QString TPrintFast::plainCopyName() { return job().plainName; }
bool TPrintFast::waitForSpoolCopy() { return SpoolCopy::instance().wait(); }
QString TPrintFast::lastSaveTitle() { return saveTitle(); }

QDateTime TPrintFast::now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }

QString TPrintFast::tempDir() const
{
    const QString dir = withSlash(QDir::tempPath());
    if (!QDir(dir).exists() && !QDir().mkpath(dir))
        throw PrintError(QString::fromUtf8("Não foi possível ler diretório temporário!"));
    if (!QFileInfo(dir).isReadable())
        throw PrintError(QString::fromUtf8("Não foi possível ler diretório temporário!"));
    return dir;
}

QString TPrintFast::userTempDir() const
{
    return userTempDir_.isEmpty() ? withSlash(exeDir_) + QStringLiteral("Temp/") : withSlash(userTempDir_);
}

bool TPrintFast::refuseClosed() const
{
    if (job().open)
        return false;
    PrintMessages::current().ask(PrintMessages::None, PrintMessages::Ok,
                                 QString::fromUtf8("Porta de impressão está fechada!"));
    return true;
}

void TPrintFast::prepareFiles(const QStringList &names)
{
    for (const QString &name : names) {
        QFile file(name);
        if (file.exists() && !file.remove())
            PrintMessages::error(QString::fromUtf8("Erro ao deletar arquivo temporário! ") + file.errorString());
    }
}

bool TPrintFast::BeginDoc()
{
    if (job().open)
        job().abandon();
    bool begun = false;
    try {
        begun = beginDoc();
    } catch (const std::exception &error) {
        job().abandon();
        PrintMessages::error(QString::fromUtf8("Erro ao imprimir! ") + QString::fromStdString(error.what()));
    }
    // A preview made for a job that never opened would linger hidden.
    if (!begun)
        delete previewWindow_.data();
    return begun;
}

bool TPrintFast::beginDoc()
{
    PrintJobState &state = job();
    if (!printerPort_.isEmpty()) {
        state.port = printerPort_;
        state.address = printerAdr_;
    } else {
        state.port = state.address = CupsPrinterDevice::defaultQueue();
    }
    state.mode = saveToFile_ ? PrintJobState::SaveToFile : preview_ ? PrintJobState::Preview : PrintJobState::Print;
    state.owner = this;
    state.append = appendToFile_;
    state.plainName.clear();
    state.job = JobFileNames::nextJob();

    const bool spooling = state.mode == PrintJobState::Print && spool_;
    switch (state.mode) {
    case PrintJobState::Print:
        if (spooling && !PrinterAddress::ensureDirectory(spoolFile_))
            return false;
        if (!PrinterAddress::ensureDirectory(state.address))
            return false;
        if (spooling)
            SpoolCopy::instance().wait();  // the previous copy still reads the spool file
        state.outputName = spooling ? spoolName(state.job) : QString();
        state.logName = JobFileNames::name(tempDir(), QStringLiteral("PF3"), state.job);
        prepareFiles({state.logName});
        break;
    case PrintJobState::Preview: {
        const QString dir = userTempDir();
        if (!QDir().mkpath(dir))
            throw PrintError(QString::fromUtf8("Não foi possivel criar diretório!"));
        // Files of previews still open in this program stay; dead programs' go.
        JobFileNames::sweep(dir, PreviewHost::current().openJobFiles());
        state.outputName = JobFileNames::name(dir, QStringLiteral("PF"), state.job);
        state.plainName = JobFileNames::name(dir, QStringLiteral("PF2"), state.job);
        state.logName = JobFileNames::name(dir, QStringLiteral("PF3"), state.job);
        prepareFiles({state.outputName, state.plainName, state.logName});
        createPreviewWindow();
        break;
    }
    case PrintJobState::SaveToFile: {
        saveTitle() = headerData_.Title1;
        const QDateTime moment = now();
        const QString dir = tempDir();
        const QString base = QStringLiteral("PF") + moment.toString(QStringLiteral("ddMM")) + moment.toString(QStringLiteral("HHmmss"));
        state.outputName = JobFileNames::name(dir, base, state.job);
        state.plainName = JobFileNames::name(dir, base + QLatin1Char('2'), state.job);
        state.logName = JobFileNames::name(dir, base + QLatin1Char('3'), state.job);
        prepareFiles({state.outputName, state.plainName, state.logName});
        break;
    }
    }

    if (state.mode != PrintJobState::Preview && !spooling && checkPrinterStatus_
        && !PrinterStatus::check(state.port))
        return false;

    state.open = true;
    if (!openPrinterOutput())
        return false;
    if (!openJobFile(state.log, state.logName))
        return false;
    if (state.mode != PrintJobState::Print && !openJobFile(state.plain, state.plainName))
        return false;

    state.column = 0;
    linesSent_ = 0;
    bytesSent_ = 0;
    state.pageNumber = headerData_.FirstPage;
    state.lineCount = 0;
    state.firstPage = true;
    state.headerPrinted = false;
    state.logAtLineStart = true;
    // A print job's command log goes with the job unless a caller keeps it:
    // its file is made, but the lines (as many as the printer's) are not
    // written twice for nobody.
    state.logWritten = state.mode != PrintJobState::Print || keepCommandLog_;
    codes_ = ControlCodes::forModel(printerName_, pulodelinha_);
    return true;
}

bool TPrintFast::openPrinterOutput()
{
    PrintJobState &state = job();
    state.aside = nullptr;
    if (state.outputName.isEmpty() && device_) {
        state.output = device_;
        if (device_->isOpen() && device_->isWritable())
            return true;
        PrintMessages::error(QString::fromUtf8("Não foi possível iniciar impressora especificada em:\r\n") + state.address);
        state.abandon();
        return false;
    }
    if (!state.outputName.isEmpty()) {
        auto file = std::make_unique<QFile>(state.outputName);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            // Only a preview's file is the user's to know; a spool or save
            // job stands for the printer, which is what the user chose.
            if (state.mode == PrintJobState::Preview)
                PrintMessages::error(QString::fromUtf8("Não foi possível criar arquivo:\r\n") + state.outputName);
            else
                PrintMessages::error(QString::fromUtf8("Não foi possível iniciar impressora especificada em:\r\n") + state.address);
            state.abandon();
            return false;
        }
        state.ownedOutput = std::move(file);
    } else {
        QString error;
        state.ownedOutput = PrinterAddress::open(state.address, headerData_.Title1, &error, state.append);
        if (!state.ownedOutput) {
            PrintMessages::error(QString::fromUtf8("Não foi possível iniciar impressora especificada em:\r\n") + state.address);
            state.abandon();
            return false;
        }
    }
    state.output = state.ownedOutput.get();
    state.aside = qobject_cast<AsideFile *>(state.output);
    return true;
}

bool TPrintFast::openJobFile(QFile &file, const QString &name)
{
    file.setFileName(name);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return true;
    PrintMessages::error(QString::fromUtf8("Não foi possível criar arquivo:\r\n") + name);
    job().abandon();
    return false;
}

bool TPrintFast::failJob(const QString &systemText)
{
    job().abandon();
    removeJobFiles(true);
    PrintMessages::error(QString::fromUtf8("Erro ao imprimir! ") + systemText);
    return false;
}

bool TPrintFast::writeOutput(const QByteArray &bytes)
{
    PrintJobState &state = job();
    QIODevice *out = state.output;
    if (bytes.isEmpty())
        return true;
    errno = 0;
    if (state.aside) {
        // A file address, the common case of a long run: its device keeps
        // the bytes for its own block writes, so nothing else is asked.
        if (!state.aside->put(bytes.constData(), bytes.size()))
            return failJob(failureText(*out, errno));
        bytesSent_ += bytes.size();
        return true;
    }
    if (out->write(bytes) != bytes.size())
        return failJob(failureText(*out, errno));
    if (lineByLine())
        if (auto *file = qobject_cast<QFileDevice *>(out); file && !file->flush())
            return failJob(failureText(*file, errno));
    bytesSent_ += bytes.size();
    return true;
}

// The files of a preview or a saved report are on disk line by line, as
// they always were; a print job's go through their buffers (a flush per
// line cost a system call per line of a million-label run) and are flushed
// and checked when the job ends.
bool TPrintFast::lineByLine() const
{
    return job().mode != PrintJobState::Print;
}

bool TPrintFast::writeLog(const QByteArray &bytes)
{
    QFile &log = job().log;
    if (bytes.isEmpty() || !job().logWritten)
        return true;
    errno = 0;
    if (log.write(bytes) != bytes.size() || (lineByLine() && !log.flush()))
        return failJob(failureText(log, errno));
    job().logAtLineStart = bytes.endsWith(crlf);
    return true;
}

// A marker stands on a line of its own even when a piece of text is still
// waiting for its line end, so a replay never prints it.
bool TPrintFast::writeLogLine(const QString &line)
{
    QByteArray bytes = line.toLatin1() + crlf;
    if (!job().logAtLineStart)
        bytes.prepend(crlf);
    return writeLog(bytes);
}

bool TPrintFast::PrintText(const QByteArray &prefix, const QString &text, int column, bool newLine)
{
    if (refuseClosed())
        return false;
    if (pageHeader_ && job().lineCount == 0 && !printHeader())
        return false;
    // Into the engine's own buffer, used again line after line.
    line_.resize(0);
    PrintCharFilter::append(text, caracterEspecial_ == QLatin1String("S"), line_);
    return emitPiece(prefix, line_, column, newLine, pageHeader_);
}

bool TPrintFast::emitPiece(QByteArrayView prefix, QByteArrayView text, int column, bool newLine, bool checkHeader)
{
    PrintJobState &state = job();
    const qsizetype padding = qMax(0, column - state.column);
    // The piece is made in a buffer the engine keeps: a run of many lines
    // allocates nothing per line. A page header printed at the end of this
    // piece makes its own pieces in it, after this one's last use.
    QByteArray &piece = piece_;
    piece.resize(prefix.size() + padding + text.size() + (newLine ? 2 : 0));
    char *at = piece.data();
    at = std::copy(prefix.begin(), prefix.end(), at);
    at = std::fill_n(at, padding, ' ');
    at = std::copy(text.begin(), text.end(), at);
    if (newLine) {
        at[0] = '\r';
        at[1] = '\n';
    }
    if (!writeOutput(piece) || !writeLog(piece))
        return false;
    if (state.mode != PrintJobState::Print) {
        const QByteArrayView plainPiece = QByteArrayView(piece).sliced(prefix.size());
        if (state.plain.write(plainPiece.data(), plainPiece.size()) != plainPiece.size() || !state.plain.flush())
            return failJob(state.plain.errorString());
    }
    if (!newLine) {
        state.column = column + int(text.size());
        return true;
    }
    ++state.lineCount;
    ++linesSent_;
    state.column = 0;
    if (checkHeader && state.lineCount > qtLines_)
        return printHeader();
    return true;
}

bool TPrintFast::SendCode(const QByteArray &code)
{
    if (refuseClosed())
        return false;
    if (!writeOutput(code))
        return false;
    const QString marker = codes_.markerFor(code);
    return marker.isEmpty() || writeLogLine(marker);
}

bool TPrintFast::Eject()
{
    if (refuseClosed())
        return false;
    if (!writeOutput(codes_.FormFeed) || !writeLogLine(QStringLiteral("@Ejetar")))
        return false;
    job().lineCount = 0;
    job().firstPage = true;
    return true;
}

bool TPrintFast::EndDoc()
{
    PrintJobState &state = job();
    if (!state.open)
        return false;
    if (auto *device = qobject_cast<PrinterJobDevice *>(state.output); device && !device->finishJob())
        return failJob(device->errorString());
    errno = 0;
    if (auto *file = qobject_cast<QFileDevice *>(state.output); file && !file->flush())
        return failJob(failureText(*file, errno));
    if (state.ownedOutput)
        state.ownedOutput->close();
    if (!writeLogLine(QStringLiteral("@Fim")) || !writeLogLine(QStringLiteral("@Fim")))
        return false;
    errno = 0;
    if (!state.log.flush())
        return failJob(failureText(state.log, errno));
    if (state.plain.isOpen() && !state.plain.flush())
        return failJob(state.plain.errorString());
    state.log.close();
    state.plain.close();
    state.abandon();

    switch (state.mode) {
    case PrintJobState::Preview:
        deliverPreview();
        return true;
    case PrintJobState::SaveToFile: {
        saveToFile_ = false;
        QFile plain(state.plainName);
        const QByteArray text = plain.open(QIODevice::ReadOnly) ? plain.readAll() : QByteArray();
        const bool saved = ReportFileSaver::save(text, state.logName, programDir_, saveTitle());
        removeJobFiles(false);
        return saved;
    }
    case PrintJobState::Print:
        removeJobFiles(false);
        // The spool copy removes the spool file once it has sent it.
        if (spool_ && QFile::exists(state.outputName))
            return SpoolCopy::instance().start(state.outputName, state.address, state.append);
        return true;
    }
    return true;
}

QString TPrintFast::spoolName(int jobNumber) const
{
    const QFileInfo info(spoolFile_);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    return QDir(info.path()).filePath(QStringLiteral("%1.%2.%3%4")
                                          .arg(info.completeBaseName())
                                          .arg(QCoreApplication::applicationPid())
                                          .arg(jobNumber)
                                          .arg(suffix));
}

// A print job's command log goes with the job unless a caller keeps it (its
// spool file goes once sent, or with a failed job); a save-to-file job's
// files go once the report was saved. Preview files stay with their window.
void TPrintFast::removeJobFiles(bool failed)
{
    const PrintJobState &state = job();
    switch (state.mode) {
    case PrintJobState::Print:
        if (!keepCommandLog_)
            QFile::remove(state.logName);
        if (failed && !state.outputName.isEmpty())
            QFile::remove(state.outputName);
        break;
    case PrintJobState::SaveToFile:
        for (const QString &name : {state.outputName, state.plainName, state.logName})
            QFile::remove(name);
        break;
    case PrintJobState::Preview:
        break;
    }
}

void TPrintFast::createPreviewWindow()
{
    previewWindow_ = PreviewHost::current().open(*this, {job().logName, job().plainName, job().port, job().address});
}

void TPrintFast::deliverPreview()
{
    if (!previewWindow_)
        return;
    QFile plain(job().plainName);
    QFile output(job().outputName);
    const QByteArray plainText = plain.open(QIODevice::ReadOnly) ? plain.readAll() : QByteArray();
    const QByteArray printerText = output.open(QIODevice::ReadOnly) ? output.readAll() : QByteArray();
    // The window keeps the printer text; the command log and plain copy it
    // reads again when saving, and removes when it closes.
    output.remove();
    PreviewHost::current().show(previewWindow_, *this, plainText, printerText);
}

bool TPrintFast::headerText(const QString &text, int column, bool newLine)
{
    return emitPiece({}, PrintCharFilter::apply(text, caracterEspecial_ == QLatin1String("S")), column, newLine, false);
}

// The header's line arithmetic is kept as reports have always counted it:
// the title lines and the rule count twice towards the page's lines.
bool TPrintFast::printHeader()
{
    PrintJobState &state = job();
    if (state.lineCount != 0 || !state.firstPage) {
        if (!Eject())
            return false;
        ++state.pageNumber;
    } else if (state.headerPrinted) {
        // The caller ejected the page itself: it is still a new page.
        ++state.pageNumber;
    }
    state.lineCount = 1;
    const THeaderData &h = headerData_;
    const int width = pageWidth_;
    const QDateTime moment = now();
    auto centred = [width](const QString &text) { return width / 2 - int(text.size()) / 2; };
    auto rightAligned = [width](const QString &text) { return width - int(text.size()); };

    bool ok = headerText(moment.toString(QStringLiteral("dd/MM/yy")), 0, false)
              && headerText(moment.toString(QStringLiteral("HH:mm:ss")), 11, false)
              && headerText(h.Title1, centred(h.Title1), false)
              && headerText(QStringLiteral("Pagina:"), width - 12, false)
              && headerText(QStringLiteral("%1").arg(state.pageNumber, 4, 10, QLatin1Char('0')), width - 4, true);
    ok = ok && headerText(h.Left2, 0, false) && headerText(h.Title2, centred(h.Title2), false)
         && headerText(h.Right2, rightAligned(h.Right2), true);
    if (!ok)
        return false;
    ++state.lineCount;
    const QString sides[2][2] = {{h.Left3, h.Right3}, {h.Left4, h.Right4}};
    for (const auto &side : sides) {
        if (side[0].isEmpty() && side[1].isEmpty())
            continue;
        if (!headerText(side[0], 0, false) || !headerText(side[1], rightAligned(side[1]), true))
            return false;
        ++state.lineCount;
    }
    if (!headerText(QStringLiteral(" "), 0, true))
        return false;
    for (const QString &columns : {h.ColHeader1, h.ColHeader2, h.ColHeader3}) {
        if (columns.isEmpty())
            continue;
        const QStringList segments = columns.split(QLatin1Char(';'));
        for (int i = 0; i < segments.size(); ++i) {
            const qsizetype comma = segments[i].lastIndexOf(QLatin1Char(','));
            const QString caption = comma < 0 ? segments[i] : segments[i].left(comma);
            const int at = comma < 0 ? 0 : segments[i].mid(comma + 1).trimmed().toInt();
            if (!headerText(caption, at, i == segments.size() - 1))
                return false;
        }
        ++state.lineCount;
    }
    if (!headerText(QString(width, QLatin1Char('-')), 0, true))
        return false;
    ++state.lineCount;
    state.firstPage = false;
    state.headerPrinted = true;
    return true;
}
