#pragma once

#include "printing/PrinterJobDevice.h"

#include <QByteArray>
#include <QString>

#include <string>

// A file that appears under its name only whole: the bytes go to a scratch
// file beside it (".<name>.<pid>.tmp"), which finishJob() writes to disk and
// renames over the target. A failure, a close without finishJob() or a
// killed process leaves the target as it was. With append the scratch file
// starts as a copy of what the target holds, so the later jobs of one run
// add to it and each finished job leaves the whole run so far in place.
//
// Failures are told in Portuguese with the file and the cause
// ("Não foi possível gravar /x/etiquetas.txt: disco cheio").
class AsideFile : public PrinterJobDevice
{
    Q_OBJECT
public:
    explicit AsideFile(const QString &target, QObject *parent = nullptr);
    ~AsideFile() override;

    // Makes the scratch file (with the target's bytes when append); false
    // with errorString() set when that fails.
    bool start(bool append);
    // write() without the device's layers: a printer job puts every line
    // through here. false (errorString() set) when the scratch file took
    // no more, as write() would fail.
    bool put(const char *data, qsizetype size)
    {
        if (fd_ < 0)
            return false;
        pending_.append(data, size_t(size));
        return qsizetype(pending_.size()) < kBlock || drain();
    }
    // Writes the rest, syncs and renames into place.
    bool finishJob() override;
    // Without finishJob(): the scratch file goes, the target stays as it was.
    void close() override;
    QString target() const { return target_; }
    QString scratch() const { return scratch_; }

    // The cause of a failed system call in Portuguese ("disco cheio").
    static QString cause(int errnum);

protected:
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool drain();
    bool fail(const QString &what, const QString &file, int errnum);
    void discard();

    QString target_;
    QString scratch_;
    int fd_ = -1;
    // Bytes are written to the scratch file in blocks of about this size.
    static constexpr qsizetype kBlock = 64 * 1024;
    std::string pending_;
};
