#pragma once

#include <QString>

// One of the system's print queues, named by the user, fed whole files: a
// PDF the queue's driver renders, or raw bytes the printer takes as they
// are. Errors are texts for the user, in Portuguese.
class CupsQueue
{
public:
    enum class Format { Pdf, Raw };

    explicit CupsQueue(const QString &name) : name_(name) {}

    // Why name cannot be a queue's (empty when it can): queues take printable
    // characters only, up to 127, with no blank, "/", "\", quote, "?" or "#", so a
    // name typed by the user never reaches the server as a path or a second
    // request part.
    static QString nameProblem(const QString &name);

    // Sends file as one job titled title and waits until the server has all
    // of it. false (errorString() says why) when the name is refused, the
    // queue does not exist, the server does not answer, the file cannot be
    // read, or the server refused the job; a job already begun is withdrawn.
    bool submit(const QString &file, Format format, const QString &title);

    int jobId() const { return job_; }
    QString errorString() const { return error_; }

private:
    bool fail(const QString &text);

    QString name_;
    QString error_;
    int job_ = 0;
};
