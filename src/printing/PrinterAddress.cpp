#include "printing/PrinterAddress.h"

#include "printing/AsideFile.h"
#include "printing/CupsPrinterDevice.h"
#include "printing/PrintMessages.h"
#include "printing/SocketPrinterDevice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

bool isParallelName(const QString &address, int *index)
{
    static const QRegularExpression lpt(QStringLiteral("^LPT([1-9]):?$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = lpt.match(address.trimmed());
    if (!match.hasMatch())
        return false;
    *index = match.captured(1).toInt() - 1;
    return true;
}

} // namespace

bool PrinterAddress::parseSocket(const QString &address, QString *host, quint16 *port)
{
    static const QRegularExpression form(QStringLiteral("^(?:socket://([^/:]+)(?::(\\d{1,5}))?/?|([A-Za-z0-9.-]+):(\\d{1,5}))$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(address.trimmed());
    if (!match.hasMatch())
        return false;
    const bool uri = !match.captured(1).isEmpty();
    *host = uri ? match.captured(1) : match.captured(3);
    const QString number = uri ? match.captured(2) : match.captured(4);
    const uint value = number.isEmpty() ? SocketPrinterDevice::defaultPort : number.toUInt();
    if (value == 0 || value > 65535)
        return false;
    *port = quint16(value);
    return true;
}

PrinterAddress::Kind PrinterAddress::kind(const QString &address)
{
    int index = 0;
    QString host;
    quint16 port = 0;
    if (isParallelName(address, &index))
        return Parallel;
    if (parseSocket(address, &host, &port))
        return Socket;
    if (address.contains(QLatin1Char('/')))
        return Path;
    return Queue;
}

QString PrinterAddress::devicePath(const QString &address)
{
    int index = 0;
    if (isParallelName(address, &index))
        return QStringLiteral("/dev/lp%1").arg(index);
    return kind(address) == Path ? address : QString();
}

int PrinterAddress::parallelPort(const QString &port)
{
    int index = 0;
    return isParallelName(port.left(4), &index) ? index : 0;
}

std::unique_ptr<QIODevice> PrinterAddress::open(const QString &address, const QString &jobTitle, QString *error, bool append)
{
    switch (kind(address)) {
    case Path:
    case Parallel: {
        const QString path = devicePath(address);
        // A port is its device: opening a missing one must not make a
        // regular file that would take the job and print nowhere.
        struct stat info;
        const bool found = ::stat(QFile::encodeName(path).constData(), &info) == 0;
        const bool device = found && S_ISCHR(info.st_mode);
        // A file is written aside and renamed when whole: a full disk or a
        // failed job leaves the file that was there, not a part of the new one.
        if (kind(address) == Path && (!found || S_ISREG(info.st_mode))) {
            auto file = std::make_unique<AsideFile>(path);
            if (!file->start(append)) {
                *error = file->errorString();
                return nullptr;
            }
            return file;
        }
        QIODevice::OpenMode mode = QIODevice::WriteOnly | (append && !device ? QIODevice::Append : QIODevice::Truncate);
        if (kind(address) == Parallel) {
            if (!device) {
                *error = QString::fromUtf8("%1 não é um dispositivo de impressora").arg(path);
                return nullptr;
            }
            mode |= QIODevice::ExistingOnly;
        }
        // A printer's device takes each line as it comes, so a printer that
        // stops stops the job at that line; a file is written in blocks (a
        // system call per line cost more than the line), flushed and checked
        // when the job ends.
        if (device)
            mode |= QIODevice::Unbuffered;
        auto file = std::make_unique<QFile>(path);
        if (!file->open(mode)) {
            *error = file->errorString();
            return nullptr;
        }
        return file;
    }
    case Socket: {
        QString host;
        quint16 port = 0;
        parseSocket(address, &host, &port);
        auto socket = std::make_unique<SocketPrinterDevice>(host, port);
        if (!socket->connectToPrinter()) {
            *error = socket->errorString();
            return nullptr;
        }
        return socket;
    }
    case Queue: {
        auto queue = std::make_unique<CupsPrinterDevice>(address);
        if (!queue->startJob(jobTitle)) {
            *error = queue->errorString();
            return nullptr;
        }
        return queue;
    }
    }
    return nullptr;
}

bool PrinterAddress::ensureDirectory(const QString &address)
{
    if (kind(address) != Path)
        return true;
    const QString folder = QFileInfo(address).path();
    if (folder.isEmpty())
        return false;
    if (QDir(folder).exists() || QDir().mkpath(folder))
        return true;
    PrintMessages::error(QString::fromUtf8("Não foi possivel criar diretório!"));
    return false;
}
