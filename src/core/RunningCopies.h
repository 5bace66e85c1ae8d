#pragma once

#include "storage/SharedServices.h"

#include <QString>

#include <memory>

// Which running copies (the program on every computer, and the command line)
// have a folder of tables open. Each copy holds one byte of the folder's
// "Computadores.lck" under an open-file-description lock for as long as it
// has the folder open; the kernel drops the lock with the process, so a copy
// that was killed counts no more and leaves nothing behind.
//
// Byte 0 is the gate. A restore that replaces the folder's files holds it for
// writing while it counts the copies and while it replaces the files; a copy
// takes its byte only while it holds the gate for reading. So either the
// restore sees the new copy, or the copy sees the restore and stays out.
//
// On a server installation the server keeps both (see SharedServices):
// nothing is made in the folder, and the holds end with the connection.
namespace RunningCopies {

QString lockFile(const QString &folder);

} // namespace RunningCopies

// This process's hold on a folder.
class RunningCopy
{
public:
    enum class Result { Taken, Replacing, Failed };

    RunningCopy() = default;
    ~RunningCopy();
    RunningCopy(const RunningCopy &) = delete;
    RunningCopy &operator=(const RunningCopy &) = delete;

    // Replacing: a restore is replacing the folder's files now. Failed: the
    // lock file could not be used (error says why).
    Result take(const QString &folder, QString *error);
    void release();
    bool held() const { return fd_ >= 0 || server_; }

private:
    int fd_ = -1;
    long long slot_ = 0;
    std::unique_ptr<SharedServices::CopyHold> server_;
};

// Held by a restore while it replaces a folder's files.
class ReplacementGate
{
public:
    ReplacementGate() = default;
    ~ReplacementGate();
    ReplacementGate(const ReplacementGate &) = delete;
    ReplacementGate &operator=(const ReplacementGate &) = delete;

    // Closes the folder to copies coming in and answers how many copies of
    // other processes have it open (this process's own holds are not
    // counted); the gate stays closed until open(). -1: the lock file could
    // not be used (error says why), and the gate is not held.
    int close(const QString &folder, QString *error);
    void open();
    bool closed() const { return fd_ >= 0 || server_; }

private:
    int fd_ = -1;
    std::unique_ptr<SharedServices::CopyHold> server_;
};
