#include "CliCommand.h"
#include "PrinterCli.h"

#include "printing/PrintCodePage.h"
#include "printing/ReportCipher.h"
#include "printing/TPrintFast.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const char usage[] = "replay --printer NOME --address ENDERECO [--log REGISTRO] ARQUIVO";

// The lines of a command log or of a report file, without their line ends.
bool readLog(const QString &name, QList<QByteArray> *lines)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        Cli::err(QString::fromUtf8("replay: não foi possível ler %1").arg(name));
        return false;
    }
    QByteArray bytes = file.readAll();
    if (ReportCipher::isReport(bytes)) {
        ReportCipher cipher;
        QByteArray plain;
        if (!cipher.decrypt(bytes, &plain)) {
            Cli::err(QStringLiteral("replay: %1: %2").arg(name, cipher.errorText()));
            return false;
        }
        bytes = plain;
    }
    *lines = bytes.split('\n');
    if (!lines->isEmpty() && lines->last().isEmpty())
        lines->removeLast();
    for (QByteArray &line : *lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return true;
}

// The copy of the command log replaces a regular file, or makes a new one;
// a device, a pipe, a folder or a symbolic link is never written through.
bool logTargetAcceptable(const QString &name)
{
    const QFileInfo info(name);
    if (!info.isSymLink() && (!info.exists() || info.isFile()))
        return true;
    Cli::err(QStringLiteral("replay: %1 não é um arquivo comum; o registro não foi gravado").arg(name));
    return false;
}

// Written beside the target and renamed over it: what was there stays
// whole until the new log is complete.
bool writeLogCopy(const QString &from, const QString &to)
{
    QFile log(from);
    QSaveFile copy(to);
    if (log.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly)) {
        const QByteArray bytes = log.readAll();
        if (log.error() == QFileDevice::NoError && copy.write(bytes) == bytes.size() && copy.commit())
            return true;
    }
    Cli::err(QStringLiteral("replay: não foi possível gravar %1").arg(to));
    return false;
}

bool replayLine(TPrintFast &pf, const QByteArray &line)
{
    const QString text = PrintCodePage::decode(line);
    if (text == QLatin1String("@Ejetar"))
        return pf.Eject();
    ControlCodes::Slot slot;
    if (ControlCodes::slotForMarker(text, &slot))
        return pf.SendCode(pf.codes().slot(slot));
    return pf.PrintText({}, text, 0, true);
}

// Prints a saved job again on the named model: its marker lines become that
// model's sequences.
int replay(const CliContext &, const QStringList &args)
{
    QStringList arguments = args;
    PrinterCli cli;
    TPrintFast pf;
    QString logCopy;
    const bool copyLog = Cli::takeOption(arguments, QStringLiteral("--log"), &logCopy);
    if (!PrinterCli::configure(pf, arguments, QString::fromLatin1(usage)))
        return 1;
    if (arguments.size() != 1)
        return Cli::usage(QString::fromLatin1(usage));
    if (copyLog && !logTargetAcceptable(logCopy))
        return 1;
    QList<QByteArray> lines;
    if (!readLog(arguments.first(), &lines))
        return 1;
    pf.setKeepCommandLog(copyLog);
    // The saved text went through the character filter when it was first
    // printed; what it holds now is to be printed as it stands.
    pf.setCaracterEspecial(QStringLiteral("S"));
    pf.HeaderData().Title1 = arguments.first();
    if (!pf.BeginDoc())
        return 1;
    for (const QByteArray &line : lines) {
        if (line == "@Fim")
            break;
        if (!replayLine(pf, line))
            return 1;
    }
    if (!pf.EndDoc() || !TPrintFast::waitForSpoolCopy())
        return 1;
    if (copyLog && (!logTargetAcceptable(logCopy) || !writeLogCopy(TPrintFast::commandLogName(), logCopy)))
        return 1;
    PrinterCli::reportSent(pf);
    return 0;
}

const CliCommand::Registration registration("replay", usage, replay);

} // namespace
