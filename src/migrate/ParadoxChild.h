#pragma once

#include "RecordStream.h"

#include <QString>

#include <functional>

// Reads one old table in a child process (ParadoxFile) and hands its header
// and records to the caller as they come through the pipe. Whatever happens
// to the child (a crash or abort inside the library, a frame that cannot be
// one, silence for too long) ends in a reason, never in a fault of the
// caller's process.
class ParadoxChild
{
public:
    struct Sink
    {
        std::function<void(const RecordStream::TableHeader &)> header;
        std::function<void(const RecordStream::Values &)> record;
    };
    // Empty when the table was read whole; else why it could not be, completing
    // "Tabela X danificada: …". mbPath is empty when there is no memo file. An
    // exception thrown by the sink stops the child and goes on to the caller.
    static QString read(const QString &dbPath, const QString &mbPath, const Sink &sink, int silenceSeconds = 60);

    // The parent's side of the pipe: bytes in, frames checked in their order
    // (one header, no more records than it states, one end) and handed to
    // the sink. Throws RecordStream::StreamError.
    class Frames
    {
    public:
        explicit Frames(const Sink &sink) : sink_(sink) {}
        void feed(const char *data, qsizetype size);
        // Empty when the stream ended as a whole table does; else why not
        // (the reader's own failure first).
        QString outcome() const;
        QString failure() const { return failure_; }

    private:
        const Sink &sink_;
        RecordStream::Reader reader_;
        RecordStream::TableHeader header_;
        RecordStream::Values values_;
        bool haveHeader_ = false;
        bool ended_ = false;
        qint64 records_ = 0;
        QString failure_;
    };
};
