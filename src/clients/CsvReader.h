#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QStringList>

class QIODevice;

// RFC 4180 records read from a device a block at a time: separators, doubled
// quotes and line breaks inside quotes. Quotes, separators and line ends are
// ASCII, which mean themselves in UTF-8 and cp1252 alike, so records are
// split on bytes and decoded by the caller.
//
// A quote opened and never closed is an error, not a field that runs to the
// end of the file: next() answers false and unclosedQuoteLine() names the
// line where that field starts.
class CsvReader
{
public:
    explicit CsvReader(QIODevice &device) : device_(device) {}

    void setSeparator(char separator) { separator_ = separator; }
    // The device could not be read.
    bool failed() const { return failed_; }
    // The line (1-based) where an unclosed quoted field starts; 0 when none.
    int unclosedQuoteLine() const { return unclosedQuote_; }
    // What was read of the device so far, to tell whether a second reading
    // saw the same bytes. An import trusts the first reading's checks for the
    // rows of the second when the digests agree, and the file may sit where
    // another user writes: so a hash no one can make two files agree on, and
    // of those the cheapest here (BLAKE2b, about 3 ms a megabyte against 11
    // for SHA-256).
    QByteArray digest() const { return hash_.result(); }
    // The line on which the record last read starts (1-based).
    int recordLine() const { return recordLine_; }

    // The next record's fields; false at the end, on a read failure or on an
    // unclosed quote.
    bool next(QList<QByteArray> &fields);

    // The first line's bytes, to tell the separator, without consuming them.
    QByteArray peekLine();
    void skipBom();

    // The separator a header line uses: ',' when it has more commas than
    // semicolons outside quotes, else ';'.
    static char separatorOf(const QByteArray &header);
    // A record's fields as text: UTF-8 when the record's bytes are UTF-8,
    // else code page 1252 (*utf8 tells which).
    static QStringList decode(const QList<QByteArray> &fields, bool *utf8 = nullptr);

private:
    bool fill(); // true while bytes remain
    void more();
    // Appends the buffered bytes from pos_ before the next stop (or the
    // buffer's end), the byte at pos_ taken whatever it is.
    void appendRun(QByteArray &field, char stop1, char stop2, char stop3);

    QIODevice &device_;
    QCryptographicHash hash_{QCryptographicHash::Blake2b_256};
    QByteArray buffer_;
    qsizetype pos_ = 0;
    bool atEnd_ = false;
    bool failed_ = false;
    char separator_ = ';';
    int line_ = 1;
    int recordLine_ = 1;
    int unclosedQuote_ = 0;
};
