/*
 * Streams one raw job into a CUPS queue through the default connection. startJob creates the job,
 * starts its only document and opens the device. Each write sends its bytes as request data, and
 * finishJob closes the device and ends the document. The destructor cancels a job whose document
 * is still open.
 */
#include "printing/CupsPrinterDevice.h"

#include <cups/cups.h>

CupsPrinterDevice::CupsPrinterDevice(const QString &queue, QObject *parent)
    : PrinterJobDevice(parent), queue_(queue.toUtf8())
{
}

CupsPrinterDevice::~CupsPrinterDevice()
{
    // A job left half-sent is withdrawn rather than printed in part.
    if (documentOpen_)
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue_.constData(), job_, 0);
}

bool CupsPrinterDevice::isQueue(const QString &name)
{
    // A null dest means the name is unknown or the server gave no answer; either way the result is
    // false.
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.toUtf8().constData(), nullptr);
    if (!dest)
        return false;
    cupsFreeDests(1, dest);
    return true;
}

QStringList CupsPrinterDevice::queueNames()
{
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests(&dests);
    QStringList names;
    for (int i = 0; i < count; ++i) {
        const QString name = QString::fromUtf8(dests[i].name);
        if (!names.contains(name))
            names << name;
    }
    cupsFreeDests(count, dests);
    return names;
}

QString CupsPrinterDevice::defaultQueue()
{
    // A null name asks CUPS for the default destination.
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest)
        return {};
    const QString name = QString::fromUtf8(dest->name);
    cupsFreeDests(1, dest);
    return name;
}

bool CupsPrinterDevice::startJob(const QString &title)
{
    const QByteArray name = title.toUtf8();
    job_ = cupsCreateJob(CUPS_HTTP_DEFAULT, queue_.constData(), name.constData(), 0, nullptr);
    // A job id of 0 means the job was not created.
    if (job_ == 0) {
        setErrorString(QString::fromUtf8(cupsLastErrorString()));
        return false;
    }
    // The final 1 marks this as the job's last document. If starting it fails, the empty job is
    // cancelled.
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue_.constData(), job_, name.constData(), CUPS_FORMAT_RAW, 1)
        != HTTP_STATUS_CONTINUE) {
        setErrorString(QString::fromUtf8(cupsLastErrorString()));
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue_.constData(), job_, 0);
        return false;
    }
    documentOpen_ = true;
    return open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 CupsPrinterDevice::writeData(const char *data, qint64 size)
{
    // The bytes go on the default connection, where startJob's document request is still open.
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, data, size_t(size)) != HTTP_STATUS_CONTINUE) {
        setErrorString(QString::fromUtf8(cupsLastErrorString()));
        return -1;
    }
    return size;
}

bool CupsPrinterDevice::finishJob()
{
    // The flag is cleared first, so the destructor does not cancel the job even when finishing
    // fails.
    documentOpen_ = false;
    close();
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, queue_.constData()) != IPP_STATUS_OK) {
        setErrorString(QString::fromUtf8(cupsLastErrorString()));
        return false;
    }
    return true;
}
