#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QObject;
class TPrintFast;

// Where a preview job is shown. The engine has no window of its own: the
// program installs its preview windows (PrintingUi::installPreviewWindows);
// without them a preview job is written to its files and nothing is shown.
class PreviewHost
{
public:
    struct Job
    {
        QString commandLog; // read again when saving, removed with the window
        QString plainCopy;
        QString port;       // where the window's own printing goes
        QString address;
    };

    virtual ~PreviewHost() = default;
    // The job files the open previews still read, which no sweep may remove.
    virtual QStringList openJobFiles() = 0;
    // A new window for engine's job (an open one with the same preview id
    // closes), owned by the engine; null when there is none.
    virtual QObject *open(TPrintFast &engine, const Job &job) = 0;
    // Shows the finished job in the window open() gave.
    virtual void show(QObject *window, TPrintFast &engine, const QByteArray &plainText,
                      const QByteArray &printerText) = 0;

    static PreviewHost &current();
    // Returns the host that was in force, so a scope can put it back.
    static PreviewHost *install(PreviewHost *host);
};
