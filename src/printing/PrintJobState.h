#pragma once

#include <QFile>
#include <QIODevice>
#include <QString>

#include <memory>

class AsideFile;
class TPrintFast;

// The one job the engine holds at a time, whichever instance opened it:
// where its bytes go and where the page stands.
struct PrintJobState
{
    enum Mode { Print, Preview, SaveToFile };

    static PrintJobState &instance();

    bool open = false;
    Mode mode = Print;
    TPrintFast *owner = nullptr;
    int job = 0;             // numbers the job's files

    int lineCount = 0;
    int pageNumber = 1;
    int column = 0;          // printer text and plain copy advance together
    bool firstPage = true;
    bool headerPrinted = false;

    QString port;
    QString address;
    bool append = false;     // a file address keeps what it holds (see TPrintFast::setAppendToFile)
    QString outputName;      // the printer output's file (preview, save, spool)
    QString plainName;
    QString logName;

    QIODevice *output = nullptr;
    std::unique_ptr<QIODevice> ownedOutput;
    // output when it is a file address's AsideFile: written without the
    // device's layers, a line at a time.
    AsideFile *aside = nullptr;
    QFile log;
    QFile plain;
    bool logAtLineStart = true;
    bool logWritten = true;  // false: a print job whose command log goes unread

    // Closes every file of the job without delivering it.
    void abandon();
};
