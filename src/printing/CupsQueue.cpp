/*
 * Sends one whole file to a named CUPS queue. submit checks the name, confirms the queue exists,
 * opens the file, creates a job, streams the file in 256 KiB blocks and ends the document. Once
 * the job exists, every failure goes through withdraw, which cancels the job and resets job_. As a
 * result, jobId() is non-zero only after a successful submit.
 */
#include "printing/CupsQueue.h"

#include <QFile>

#include <cups/cups.h>

namespace {

const char *mimeType(CupsQueue::Format format)
{
    return format == CupsQueue::Format::Pdf ? "application/pdf" : CUPS_FORMAT_RAW;
}

QString lastError() { return QString::fromUtf8(cupsLastErrorString()); }

} // namespace

QString CupsQueue::nameProblem(const QString &name)
{
    const QString refused = QStringLiteral("Nome de fila de impressão inválido: \"%1\".").arg(name);
    // The limit counts UTF-8 bytes, not characters. A name of 64 "Ç" is 128 bytes and is refused.
    if (name.isEmpty() || name.toUtf8().size() > 127)
        return refused;
    for (QChar c : name)
        if (!c.isPrint() || c.isSpace() || QStringLiteral("/\\'\"#?").contains(c))
            return refused;
    return {};
}

bool CupsQueue::fail(const QString &text)
{
    error_ = text;
    return false;
}

bool CupsQueue::submit(const QString &file, Format format, const QString &title)
{
    // Resetting here means a failed submit never reports the id or error of an earlier one.
    job_ = 0;
    error_.clear();
    if (const QString problem = nameProblem(name_); !problem.isEmpty())
        return fail(problem);
    const QByteArray queue = name_.toUtf8();
    if (cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.constData(), nullptr)) {
        cupsFreeDests(1, dest);
    } else {
        // No such queue, or no server to ask: a request any server answers
        // tells which.
        ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/"));
        // Codes from IPP_STATUS_ERROR_INTERNAL up are treated as a server that did not answer. A
        // lower code means the server replied, so the queue name is unknown to it.
        if (cupsLastError() >= IPP_STATUS_ERROR_INTERNAL)
            return fail(QStringLiteral("O serviço de impressão não respondeu (fila %1): %2").arg(name_, lastError()));
        return fail(QStringLiteral("Fila de impressão inexistente: %1").arg(name_));
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Não foi possível ler %1: %2").arg(file, in.errorString()));

    const QByteArray jobTitle = title.toUtf8();
    job_ = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.constData(), jobTitle.constData(), 0, nullptr);
    if (job_ == 0)
        return fail(QStringLiteral("A fila %1 recusou o trabalho: %2").arg(name_, lastError()));
    // Whatever stops the document from here withdraws the job, so the
    // printer never gets part of a file.
    const auto withdraw = [&](const QString &text) {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), job_, 0);
        job_ = 0;
        return fail(text);
    };
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.constData(), job_, jobTitle.constData(), mimeType(format), 1)
        != HTTP_STATUS_CONTINUE)
        return withdraw(QStringLiteral("A fila %1 recusou o documento: %2").arg(name_, lastError()));
    QByteArray block(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(block.data(), block.size());
        if (got < 0) {
            // The open document request is ended on the connection before the cancel request is
            // sent.
            cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.constData());
            return withdraw(QStringLiteral("Não foi possível ler %1: %2").arg(file, in.errorString()));
        }
        if (got == 0)
            break;
        if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, block.constData(), size_t(got)) != HTTP_STATUS_CONTINUE) {
            cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.constData());
            return withdraw(QStringLiteral("Falha ao enviar para a fila %1: %2").arg(name_, lastError()));
        }
    }
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.constData()) != IPP_STATUS_OK)
        return withdraw(QStringLiteral("A fila %1 não aceitou o documento: %2").arg(name_, lastError()));
    return true;
}
