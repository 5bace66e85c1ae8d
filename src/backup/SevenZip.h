#pragma once

#include "backup/SevenZipListing.h"

#include <QString>
#include <QStringList>

#include <functional>

// The 7-Zip program, always run with an argument list: no name in it is ever
// read by a shell. Every call checks the program's exit code.
class SevenZip
{
public:
    // ExeDir/7z/7zz first, then 7zz on the path; empty when there is none.
    static QString locate(const QString &exeDir);

    explicit SevenZip(const QString &program) : program_(program) {}

    // Adds the files names (relative to folder, and stored so) to archive.
    bool add(const QString &archive, const QString &folder, const QStringList &names);
    // The archive's files and folders, as named in it; false when it cannot be read.
    bool list(const QString &archive, QStringList *files, QStringList *folders = nullptr);
    // Every entry with what the archive states of it; false when it cannot
    // be read or its listing is not whole.
    bool entries(const QString &archive, QList<SevenZipListing::Entry> *entries);
    // Extracts exactly the named entries into folder. With a limit (bytes,
    // what the entries state) the folder is watched while 7-Zip writes, and
    // the run is stopped once it holds more.
    bool extract(const QString &archive, const QString &folder, const QStringList &entries, qint64 limit = -1);

    // Why the last call failed, in the user's words.
    QString errorText() const { return error_; }

private:
    bool run(const QStringList &arguments, const QString &workingDir, QByteArray *output = nullptr,
             const std::function<bool()> &keepGoing = {});

    QString program_;
    QString error_;
};
