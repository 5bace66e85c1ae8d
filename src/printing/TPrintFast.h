#pragma once

#include "printing/ControlCodes.h"
#include "printing/PrinterModels.h"
#include "printing/THeaderData.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class QFile;
class QIODevice;



// Prints plain text line by line on text-mode printers, turning pitch and
// style requests into the chosen model's control sequences. Besides the
// printer bytes every job leaves a command log: the same lines with each
// control sequence replaced by a marker line, which is what a report file
// keeps so it can be printed again on another model.
//
// A job is BeginDoc, any number of PrintText / SendCode / Eject, then EndDoc.
// There is one job at a time in the process, whichever instance opened it.
class TPrintFast : public QObject
{
    Q_OBJECT
public:
    enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
    Q_ENUM(TFormStyle)

    explicit TPrintFast(QObject *parent = nullptr);
    ~TPrintFast() override;

    // Published settings.
    bool PageHeader() const { return pageHeader_; }
    void setPageHeader(bool on) { pageHeader_ = on; }
    TPrinterName PrinterName() const { return printerName_; }
    void setPrinterName(TPrinterName model) { printerName_ = model; }
    THeaderData &HeaderData() { return headerData_; }
    bool Preview() const { return preview_; }
    void setPreview(bool on) { preview_ = on; }
    int QtLines() const { return qtLines_; }
    void setQtLines(int lines) { qtLines_ = lines; }
    int PageWidth() const { return pageWidth_; }
    void setPageWidth(int width) { pageWidth_ = width; }
    QString PrinterPort() const { return printerPort_; }
    void setPrinterPort(const QString &port) { printerPort_ = port; }
    QString PrinterAdr() const { return printerAdr_; }
    void setPrinterAdr(const QString &address) { printerAdr_ = address; }
    TFormStyle PreviewFormStyle() const { return previewFormStyle_; }
    // The two styles a preview cannot take are refused and the value kept.
    void setPreviewFormStyle(TFormStyle style);
    bool CheckPrinterStatus() const { return checkPrinterStatus_; }
    void setCheckPrinterStatus(bool on) { checkPrinterStatus_ = on; }
    QString Pulodelinha() const { return pulodelinha_; }
    void setPulodelinha(const QString &spacing) { pulodelinha_ = spacing; }
    QString CaracterEspecial() const { return caracterEspecial_; }
    void setCaracterEspecial(const QString &value) { caracterEspecial_ = value; }

    // Run-time settings.
    void setSpool(bool on, const QString &spoolFile = {});
    bool spool() const { return spool_; }
    QString spoolFile() const { return spoolFile_; }
    // The spool file named here is the stem of each job's own spool file
    // (the process id and job number are added before its extension).
    void setSaveToFile(bool on) { saveToFile_ = on; }
    // Keep a print job's command log after EndDoc (until the engine goes),
    // for a caller that copies it; by default it goes with the job.
    void setKeepCommandLog(bool on) { keepCommandLog_ = on; }
    bool saveToFile() const { return saveToFile_; }
    // The jobs begun from now on put their bytes after what a file address
    // already holds (directly or through the spool copy) instead of starting
    // the file anew: the later jobs of one run that pauses. Devices, sockets
    // and queues take every job as it comes either way.
    void setAppendToFile(bool on) { appendToFile_ = on; }
    bool appendToFile() const { return appendToFile_; }
    QString PreviewId;
    std::function<void()> OnPreviewActivate;
    std::function<void()> OnPreviewClose;
    std::function<void(const QVariant &)> OnAfterPrint;
    QVariant AfterPrintData;
    // Folder of the program (preview files below its "Temp") and the data
    // root (the save dialog starts in its "Arquivos"); both default to the
    // running executable's folder.
    void setExeDir(const QString &dir) { exeDir_ = dir; }
    QString exeDir() const { return exeDir_; }
    // The user's own folders: "Impressoras.ini" and the preview's files.
    // Beside the program (exeDir(), exeDir() + "Temp/") until set: an
    // installed program's folder takes no writing.
    void setUserDirs(const QString &settingsDir, const QString &tempDir)
    {
        settingsDir_ = settingsDir;
        userTempDir_ = tempDir;
    }
    QString settingsDir() const { return settingsDir_.isEmpty() ? exeDir_ : settingsDir_; }
    QString userTempDir() const;
    void setProgramDir(const QString &dir) { programDir_ = dir; }
    QString programDir() const { return programDir_; }
    // The date and time of page headers and save-to-file names.
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    // Printing goes to this open device instead of the address (the caller
    // keeps it); preview, save-to-file and spool jobs are not affected.
    void setPrinterDevice(QIODevice *device) { device_ = device; }
    // Where an MDI-child preview is shown (the main window's area, which the
    // preview host knows how to fill); without one it is a window of its own.
    void setMdiArea(QObject *area) { mdiArea_ = area; }
    QObject *mdiArea() const { return mdiArea_; }

    // What the current or last job sent to the printer: lines ended and bytes.
    int linesSent() const { return linesSent_; }
    qint64 bytesSent() const { return bytesSent_; }

    // The sequences the last BeginDoc loaded for the model.
    const ControlCodes &codes() const { return codes_; }

    // The job operations. Each answers false when it did not do its work;
    // the user has then been told why (BeginDoc's status check excepted).
    bool BeginDoc();
    bool PrintText(const QByteArray &prefix, const QString &text, int column, bool newLine);
    bool SendCode(const QByteArray &code);
    bool Eject();
    bool EndDoc();

    // The files of the current or last job.
    static QString commandLogName();
    static QString plainCopyName();
    // Waits for the spool copy of the last job; false when it failed.
    static bool waitForSpoolCopy();
    // The Title1 of the last save-to-file job, proposed by the save dialogs.
    static QString lastSaveTitle();

    // The preview window of the last preview job, while it stands (see PreviewHost).
    QObject *previewWindow() const { return previewWindow_; }

private:
    bool beginDoc();
    bool openPrinterOutput();
    bool openJobFile(QFile &file, const QString &name);
    void prepareFiles(const QStringList &names);
    void createPreviewWindow();
    void deliverPreview();
    bool emitPiece(QByteArrayView prefix, QByteArrayView text, int column, bool newLine, bool checkHeader);
    bool printHeader();
    bool headerText(const QString &text, int column, bool newLine);
    bool writeOutput(const QByteArray &bytes);
    bool writeLog(const QByteArray &bytes);
    bool lineByLine() const;
    bool writeLogLine(const QString &line);
    bool failJob(const QString &systemText);
    void removeJobFiles(bool failed);
    QString spoolName(int jobNumber) const;
    bool refuseClosed() const;
    QString tempDir() const;
    QDateTime now() const;

    bool pageHeader_ = false;
    TPrinterName printerName_ = pfNenhuma;
    THeaderData headerData_;
    bool preview_ = false;
    int qtLines_ = 60;
    int pageWidth_ = 80;
    QString printerPort_ = QStringLiteral("LPT1");
    QString printerAdr_ = QStringLiteral("LPT1");
    TFormStyle previewFormStyle_ = fsMDIChild;
    bool checkPrinterStatus_ = false;
    QString pulodelinha_ = QStringLiteral("1/6");
    QString caracterEspecial_;

    bool spool_ = false;
    QString spoolFile_;
    bool saveToFile_ = false;
    bool keepCommandLog_ = false;
    bool appendToFile_ = false;
    QString exeDir_;
    QString settingsDir_;
    QString userTempDir_;
    QString programDir_;
    std::function<QDateTime()> clock_;
    QIODevice *device_ = nullptr;
    QPointer<QObject> mdiArea_;
    QPointer<QObject> previewWindow_;
    ControlCodes codes_;
    int linesSent_ = 0;
    qint64 bytesSent_ = 0;
    QByteArray line_;  // PrintText's filtered text
    QByteArray piece_; // the bytes of the piece being sent
};
