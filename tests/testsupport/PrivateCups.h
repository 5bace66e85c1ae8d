#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A print server of the test's own: cupsd in the foreground over a
// temporary folder (its configuration, spool, state, logs and a socket to
// reach it), so nothing of the computer's own print service is used or
// changed. While it runs, this process (libcups) and the programs it starts
// (CUPS_SERVER) talk to it. Each queue writes what it prints to a file of
// the folder, byte for byte. The server is stopped when the object goes,
// and dies with this process if the test crashes.
class PrivateCups
{
public:
    PrivateCups();
    ~PrivateCups();
    PrivateCups(const PrivateCups &) = delete;
    PrivateCups &operator=(const PrivateCups &) = delete;

    // Starts the server and waits until it answers; false with error().
    bool start();
    QString error() const { return error_; }
    QString socket() const;

    // A queue that passes every document on unchanged to the end of
    // output(name), one job after another.
    bool addQueue(const QString &name);
    QString output(const QString &name) const;
    // How many jobs of queue the server has finished.
    int jobsDone(const QString &queue);
    // Waits until the server has no job waiting or printing.
    bool waitUntilIdle(int timeoutMs = 30000);
    // The server's error log, for a failing test to show.
    QByteArray log() const;

private:
    bool run(const QString &program, const QStringList &arguments);

    QTemporaryDir dir_;
    QProcess server_;
    QString error_;
    QByteArray previousServer_;
    bool hadServer_ = false;
    bool serving_ = false;
};
