#pragma once

#include "RecordStream.h"

#include <QChar>
#include <QVariant>

#include <array>

// The values of an old table's record in the program's form: texts and memos
// from the table's code page (single-byte, as the old format keeps them),
// dates, times and timestamps as QDate/QTime/QDateTime, numbers, logicals and
// binary fields. The reader's values are checked as hostile input: one that
// is not what its field's kind sends makes the stream invalid.
class OldValues
{
public:
    // Throws RecordStream::StreamError when the code page cannot be read.
    explicit OldValues(const RecordStream::TableHeader &header);
    QString codePageName() const { return codePageName_; }
    // Throws RecordStream::StreamError for a value its kind never takes.
    QVariant value(int field, const QByteArray &bytes) const;
    QString text(const QByteArray &bytes) const;

private:
    QList<int> types_;
    QString codePageName_;
    std::array<QChar, 256> chars_{};
};
