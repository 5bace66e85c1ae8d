/*
 * Splits a device's bytes into CSV records: fill and more keep a buffer of unread bytes topped up
 * one 64 KiB block at a time, hashing each block as it arrives, and next walks that buffer byte by
 * byte, handing plain stretches to appendRun. A quoted field may cross lines and blocks, and its
 * line breaks still advance line_, so recordLine and unclosedQuoteLine count file lines, not
 * records. peekLine reads ahead without moving pos_, which lets a caller skip the BOM and pick the
 * separator before the first next; decode then turns each record's bytes into text.
 */
#include "clients/CsvReader.h"

#include "core/Cp1252.h"

#include <QFileDevice>
#include <QIODevice>


bool CsvReader::next(QList<QByteArray> &fields)
{
    fields.clear();
    // Once an unclosed quote has been seen, every later call answers false, so no rows after the
    // broken field are handed out.
    if (unclosedQuote_ != 0 || !fill())
        return false;
    recordLine_ = line_;
    QByteArray field;
    bool quoted = false;
    bool wasQuoted = false;
    int quoteLine = 0;
    for (;;) {
        if (!fill()) {
            if (quoted) {
                // The rest of the file would otherwise become one field of
                // one record, and every row after the quote would be lost.
                unclosedQuote_ = quoteLine;
                fields.clear();
                return false;
            }
            // The last line of a file without a final line break still yields its record here.
            fields << field;
            return true;
        }
        const char c = buffer_.at(pos_++);
        if (quoted) {
            if (c == '"') {
                // A quote followed by another quote is one literal quote; any other byte, or the
                // end of the data, closes the quoted part. For example, a;"b""c";d gives the
                // fields a, b"c and d.
                if (!fill() || buffer_.at(pos_) != '"') {
                    quoted = false;
                    continue;
                }
                ++pos_;
                field += '"';
                continue;
            }
            if (c == '\n')
                ++line_;
            // Inside quotes a line break is kept in the field; it is counted above and then taken
            // as the first byte of the run.
            --pos_; // c starts the run
            appendRun(field, '"', '\n', '"');
            continue;
        }
        // A quote opens a quoted part only as a field's first byte, and only once per field, so in
        // ab"c and in "x""y" after the closing quote the quote is plain text.
        if (c == '"' && field.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
            quoteLine = line_;
        } else if (c == separator_) {
            fields << field;
            field.clear();
            wasQuoted = false;
        } else if (c == '\n') {
            ++line_;
            // Only a carriage return right before the line break is dropped, so CRLF and LF files
            // split alike, while one inside quotes stays in the field.
            if (field.endsWith('\r'))
                field.chop(1);
            fields << field;
            return true;
        } else {
            --pos_; // c starts the run
            appendRun(field, separator_, '\n', '"');
        }
    }
}

void CsvReader::appendRun(QByteArray &field, char stop1, char stop2, char stop3)
{
    // The bytes up to the next one that means something, in one go: most of
    // a file is plain text. The first byte is taken whatever it is.
    const char *data = buffer_.constData();
    qsizetype end = pos_ + 1;
    for (; end < buffer_.size(); ++end)
        if (const char c = data[end]; c == stop1 || c == stop2 || c == stop3)
            break;
    field.append(data + pos_, end - pos_);
    pos_ = end;
}

QByteArray CsvReader::peekLine()
{
    while (fill() && !buffer_.contains('\n') && !atEnd_)
        more();
    const qsizetype end = buffer_.indexOf('\n', pos_);
    return buffer_.mid(pos_, end < 0 ? -1 : end - pos_);
}

void CsvReader::skipBom()
{
    // Only the three bytes of a UTF-8 byte order mark at the current position are skipped; a
    // shorter file or any other start is left as it is.
    if (fill() && buffer_.mid(pos_, 3) == QByteArray("\xEF\xBB\xBF"))
        pos_ += 3;
}

char CsvReader::separatorOf(const QByteArray &header)
{
    int semicolons = 0;
    int commas = 0;
    bool quoted = false;
    for (const char c : header) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == ';')
            ++semicolons;
        else if (!quoted && c == ',')
            ++commas;
    }
    // Example: a,b;c,d has 2 commas against 1 semicolon, so ','; a tie, including no separators at
    // all, gives ';'.
    return commas > semicolons ? ',' : ';';
}

bool CsvReader::fill()
{
    if (pos_ < buffer_.size())
        return true;
    // With nothing left unread the buffer is emptied before reading, so it never grows beyond the
    // unread bytes plus one block.
    buffer_.clear();
    pos_ = 0;
    if (atEnd_)
        return false;
    more();
    return pos_ < buffer_.size();
}

void CsvReader::more()
{
    // The consumed prefix is dropped first, while unread bytes stay, which lets peekLine append
    // blocks until a line break appears.
    if (pos_ > 0) {
        buffer_.remove(0, pos_);
        pos_ = 0;
    }
    const QByteArray block = device_.read(64 * 1024);
    hash_.addData(block);
    if (block.isEmpty()) {
        atEnd_ = true;
        const auto *file = qobject_cast<const QFileDevice *>(&device_);
        // An empty read ends the data; for a file its error state tells a failure, and for another
        // device a failure is an empty read before its end.
        if (file ? file->error() != QFileDevice::NoError : !device_.atEnd())
            failed_ = true;
    }
    buffer_ += block;
}

QStringList CsvReader::decode(const QList<QByteArray> &fields, bool *utf8)
{
    // Most rows are plain ASCII, which reads the same in either code page:
    // taken as it is, without decoding the row twice.
    unsigned char high = 0;
    for (const QByteArray &f : fields)
        for (const char c : f)
            high |= static_cast<unsigned char>(c);
    // An OR of every byte below 0x80 means the record is plain ASCII, which Latin-1 decodes
    // exactly as UTF-8 and cp1252 would.
    if (high < 0x80) {
        if (utf8)
            *utf8 = true;
        QStringList out;
        out.reserve(fields.size());
        for (const QByteArray &f : fields)
            out << QString::fromLatin1(f);
        return out;
    }
    QByteArray all;
    for (const QByteArray &f : fields)
        all += f;
    // The whole record is tested at once, so all its fields are decoded with the same code page.
    const bool isUtf8 = Cp1252::isUtf8(all);
    if (utf8)
        *utf8 = isUtf8;
    QStringList out;
    for (const QByteArray &f : fields)
        out << (isUtf8 ? QString::fromUtf8(f) : Cp1252::decode(f));
    return out;
}
