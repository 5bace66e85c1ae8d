/*
 * Runs inside the reading child: it opens the table with pxlib, checks the header against the
 * field layout and the file's length, attaches the memo file when any field needs one, then writes
 * one Header frame, one Record frame per counted record and one End frame to fd. appendField turns
 * each field into text or raw bytes and codes it with RecordStream's appendValue or appendNull. A
 * failed check sends a Failure frame with a Portuguese reason and the first library error kept in
 * lastError, then returns 3. A frame the pipe will not take returns 4.
 */
#include "ParadoxFile.h"
#include "RecordStream.h"

// pxlib's header declares its calls without C linkage.
extern "C" {
#include <paradox.h>
}

#include <QByteArray>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// pxlib 0.6.8 opens a memo file (PX_set_blob_file, PX_set_blob_fp,
// PX_open_blob_fp) by walking every block of it to index the free room for
// later writes, and reads each block's 12-byte head into a 3-byte buffer on
// its stack: the stack guard ends the process ("stack smashing detected") as
// soon as a memo file is set, whatever the memos hold. Reading never uses
// that index. For that version the memo file is opened with the same exported
// calls PX_open_blob_fp makes, minus the walk; the records' memos are then
// read through PX_get_data_blob, as always.
extern "C" {
// Library functions declared by hand so openMemos can set up the memo stream the way
// PX_open_blob_fp does; they have to match the library's own signatures.
pxstream_t *px_stream_new_file(pxdoc_t *p, int mode, int close, FILE *fp);
mbhead_t *get_mb_head(pxblob_t *p, pxstream_t *pxs);
size_t px_mb_read(pxblob_t *p, pxstream_t *dummy, size_t len, void *buffer);
int px_mb_seek(pxblob_t *p, pxstream_t *dummy, long offset, int whence);
long px_mb_tell(pxblob_t *p, pxstream_t *dummy);
size_t px_mb_write(pxblob_t *p, pxstream_t *dummy, size_t len, void *buffer);
}

namespace {

using namespace RecordStream;

// First error text the library reported in this process: stream clears it, keepError fills it
// once, and fail appends it to the reason.
char lastError[256];

// Installed as the document's error handler; warnings are dropped, and a later error never
// overwrites the first one kept.
void keepError(pxdoc_t *, int level, const char *msg, void *)
{
    if (level != PX_Warning && msg && !lastError[0])
        std::snprintf(lastError, sizeof lastError, "%s", msg);
}

// Writes the whole buffer, looping over short writes and retrying when a signal interrupts the
// call; any other error, or a write of zero bytes, gives false.
bool sendAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

// The Failure text reads like "cabeçalho inválido (message)" when the library left a message; the
// result of the send is not checked and the exit status is always 3.
int fail(int fd, const char *reason)
{
    QByteArray text(reason);
    if (lastError[0])
        text += QByteArray(" (") + lastError + ')';
    sendAll(fd, frame(Failure, text));
    return 3;
}

// Read-only, close-on-exec, and refused when the last path element is a symlink; if fdopen fails
// the descriptor is closed, so a null result holds nothing open.
FILE *openForReading(const char *path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return nullptr;
    FILE *fp = ::fdopen(fd, "rb");
    if (!fp)
        ::close(fd);
    return fp;
}

// Any version but 0.6.8 uses the library's own PX_set_blob_fp. For 0.6.8 the blob gets a file
// stream that does not close fp, the library's memo callbacks and the memo file's head, and it is
// attached to doc only after that head is read.
bool openMemos(pxdoc_t *doc, FILE *fp)
{
    if (PX_get_majorversion() != 0 || PX_get_minorversion() != 6 || PX_get_subminorversion() != 8)
        return PX_set_blob_fp(doc, fp) == 0;
    pxblob_t *blob = PX_new_blob(doc);
    if (!blob)
        return false;
    blob->mb_stream = px_stream_new_file(doc, pxfFileRead, 0, fp);
    blob->read = px_mb_read;
    blob->seek = px_mb_seek;
    blob->tell = px_mb_tell;
    blob->write = px_mb_write;
    if (!blob->mb_stream || !(blob->mb_head = get_mb_head(blob, blob->mb_stream)))
        return false;
    doc->px_blob = blob;
    return true;
}

// Field types whose values live in the memo file; one of them in the header makes a memo file
// required.
bool isMemo(int type)
{
    return type == pxfMemoBLOb || type == pxfBLOb || type == pxfFmtMemoBLOb || type == pxfOLE || type == pxfGraphic;
}

// Text is stored with its byte length and no terminator.
void appendText(QByteArray &out, const QByteArray &text) { appendValue(out, text.constData(), quint32(text.size())); }

// days is shifted by a fixed offset into the day number PX_SdnToGregorian takes, and the result is
// written as YYYY-MM-DD.
QByteArray dateText(long days)
{
    int y = 0, m = 0, d = 0;
    PX_SdnToGregorian(days + 1721425, &y, &m, &d);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
    return text;
}

// Milliseconds since midnight as HH:MM:SS.mmm; for example 45296789 gives 12:34:56.789.
QByteArray timeText(long ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld.%03ld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return text;
}

// A value of one field into out; false when the library could not read it.
bool appendField(pxdoc_t *doc, const pxfield_t &field, char *data, QByteArray &out)
{
    const int len = field.px_flen;
    char *text = nullptr;
    int ret = 0;
    // Each case either appends its value and returns, or leaves ret and text for the shared tail:
    // ret below zero fails the record, ret above zero with text appends it, and anything else is a
    // null.
    switch (field.px_ftype) {
    case pxfAlpha:
        ret = PX_get_data_alpha(doc, data, len, &text);
        break;
    case pxfBytes:
        // Bytes fields are copied at their full declared length, since zero bytes inside them
        // would cut a strlen.
        ret = PX_get_data_bytes(doc, data, len, &text);
        if (ret > 0) {
            appendValue(out, text, quint32(len));
            doc->free(doc, text);
            return true;
        }
        break;
    case pxfBCD:
        // BCD is read with the field's decimal count (px_fdc) rather than its byte length.
        ret = PX_get_data_bcd(doc, reinterpret_cast<unsigned char *>(data), field.px_fdc, &text);
        break;
    case pxfDate: case pxfTime: case pxfLong: case pxfAutoInc: {
        long v = 0;
        ret = PX_get_data_long(doc, data, len, &v);
        // An empty long field is all zero bytes, which the library reads as
        // the smallest value rather than as nothing.
        if (ret > 0 && v == -2147483648L)
            ret = 0;
        if (ret > 0) {
            // A date must be 1 to 3652058 days and a time 0 to 86399999 ms. A date or time outside
            // that range fails the record instead of being written as a number; other long types
            // are written in decimal.
            if (field.px_ftype == pxfDate && v > 0 && v < 3652059)
                appendText(out, dateText(v));
            else if (field.px_ftype == pxfTime && v >= 0 && v < 86400000)
                appendText(out, timeText(v));
            else if (field.px_ftype == pxfDate || field.px_ftype == pxfTime)
                return false;
            else
                appendText(out, QByteArray::number(qlonglong(v)));
            return true;
        }
        break;
    }
    case pxfShort: {
        short v = 0;
        ret = PX_get_data_short(doc, data, len, &v);
        if (ret > 0) {
            appendText(out, QByteArray::number(int(v)));
            return true;
        }
        break;
    }
    case pxfCurrency: case pxfNumber: case pxfTimestamp: {
        double v = 0;
        ret = PX_get_data_double(doc, data, len, &v);
        if (ret > 0) {
            if (field.px_ftype != pxfTimestamp) {
                // 17 significant digits give back the same double when the text is read again.
                appendText(out, QByteArray::number(v, 'g', 17));
                return true;
            }
            // Milliseconds since the first day of year 1.
            if (!std::isfinite(v) || v < 86400000.0 || v >= 3652059.0 * 86400000.0)
                return false;
            // For example 90000000 ms gives day 1 and 3600000 ms into it, so dateText(1) followed
            // by 01:00:00.000.
            const long long ms = (long long)v;
            appendText(out, dateText(long(ms / 86400000)) + ' ' + timeText(long(ms % 86400000)));
            return true;
        }
        break;
    }
    case pxfLogical: {
        char v = 0;
        // Any nonzero byte is written as 1.
        ret = PX_get_data_byte(doc, data, len, &v);
        if (ret > 0) {
            appendText(out, v ? QByteArrayLiteral("1") : QByteArrayLiteral("0"));
            return true;
        }
        break;
    }
    default: {
        // A type not handled above that is also not a memo fails the record.
        if (!isMemo(field.px_ftype))
            return false;
        int mod = 0, size = 0;
        ret = field.px_ftype == pxfGraphic ? PX_get_data_graphic(doc, data, len, &mod, &size, &text)
                                           : PX_get_data_blob(doc, data, len, &mod, &size, &text);
        // A memo with data is copied at its reported size, a library error fails the record, and
        // an empty or absent memo becomes a null.
        if (ret > 0 && text && size > 0) {
            appendValue(out, text, quint32(size));
            doc->free(doc, text);
            return true;
        }
        if (ret < 0)
            return false;
        appendNull(out);
        return true;
    }
    }
    if (ret < 0)
        return false;
    // Alpha and BCD text ends at its terminator, so its length comes from strlen.
    if (ret > 0 && text) {
        appendValue(out, text, quint32(std::strlen(text)));
        doc->free(doc, text);
    } else {
        appendNull(out);
    }
    return true;
}

} // namespace

// Checks run in this order: files open, header parses, file is a data table, field count and
// record size fit, file is as long as its header says, memo file opens. Only then is the Header
// frame sent.
int ParadoxFile::stream(const char *dbPath, const char *mbPath, int fd)
{
    // Cleared so a failure's reason carries only messages from this table.
    lastError[0] = 0;
    PX_boot();
    pxdoc_t *doc = PX_new();
    FILE *fp = openForReading(dbPath);
    if (!doc || !fp)
        return fail(fd, "arquivo ilegível");
    // Set before PX_open_fp, so messages from opening the file reach lastError.
    doc->errorhandler = keepError;
    if (PX_open_fp(doc, fp) < 0 || !doc->px_head)
        return fail(fd, "cabeçalho inválido");
    const pxhead_t *head = doc->px_head;
    if (head->px_filetype != pxfFileTypIndexDB && head->px_filetype != pxfFileTypNonIndexDB)
        return fail(fd, "não é uma tabela de dados");
    const int count = PX_get_num_fields(doc);
    pxfield_t *fields = PX_get_fields(doc);
    const int recordSize = PX_get_recordsize(doc);
    if (count <= 0 || count > MaxFields || !fields || recordSize <= 0)
        return fail(fd, "cabeçalho inválido");
    TableHeader header;
    header.codePage = head->px_doscodepage;
    // A negative count becomes zero, so the record loop does not run.
    header.records = head->px_numrecords < 0 ? 0 : head->px_numrecords;
    bool memos = false;
    int offset = 0;
    for (int i = 0; i < count; ++i) {
        const pxfield_t &f = fields[i];
        if (!f.px_fname || f.px_flen <= 0)
            return fail(fd, "cabeçalho inválido");
        Field field;
        // Names are cut to 255 bytes because the header payload stores each name's length in one
        // byte.
        field.name = QByteArray(f.px_fname).left(255);
        field.type = uchar(f.px_ftype);
        field.length = f.px_flen;
        header.fields << field;
        memos = memos || isMemo(f.px_ftype);
        offset += f.px_flen;
    }
    // Records are split by walking these lengths, so they must add up to the record size; for
    // example fields of 10 and 4 bytes need a record size of 14.
    if (offset != recordSize)
        return fail(fd, "cabeçalho inválido: campos não cabem no registro");
    // The library reads a block cut short as if the rest were there; the
    // header says how long the file must be.
    struct stat st {};
    // For example a 2048-byte header, 3 blocks and px_maxtablesize 2 need 2048 + 3 × 2 × 1024 =
    // 8192 bytes.
    const long long needed = (long long)head->px_headersize + (long long)head->px_fileblocks * head->px_maxtablesize * 1024;
    if (::fstat(::fileno(fp), &st) != 0 || st.st_size < needed) {
        char text[96];
        std::snprintf(text, sizeof text, "arquivo truncado (%lld de %lld bytes)", (long long)st.st_size, needed);
        return fail(fd, text);
    }
    // A memo file is needed only when some field is a memo. A memo table without one fails; a memo
    // file given for a table without memos is never opened.
    if (memos && mbPath) {
        FILE *mb = openForReading(mbPath);
        if (!mb || !openMemos(doc, mb))
            return fail(fd, "arquivo de memorandos (.MB) ilegível");
    } else if (memos) {
        return fail(fd, "arquivo de memorandos (.MB) não encontrado");
    }
    // Exit status 4 when the pipe will not take a frame; no Failure frame is attempted then.
    if (!sendAll(fd, frame(Header, headerPayload(header))))
        return 4;

    // One buffer receives every record from the library, and payload is cleared and reused for
    // each record.
    QByteArray record(recordSize, 0);
    QByteArray payload;
    for (qint64 n = 0; n < header.records; ++n) {
        // The library takes the record index as int; reasons number records from 1.
        if (!PX_get_record(doc, int(n), record.data()))
            return fail(fd, QByteArray("registro " + QByteArray::number(n + 1) + " ilegível").constData());
        payload.clear();
        char *data = record.data();
        for (int i = 0; i < count; ++i) {
            if (!appendField(doc, fields[i], data, payload))
                return fail(fd, QByteArray("registro " + QByteArray::number(n + 1) + ", campo " + fields[i].px_fname
                                           + " ilegível").constData());
            // Moves to the next field's bytes, following the layout checked against recordSize.
            data += fields[i].px_flen;
        }
        if (!sendAll(fd, frame(Record, payload)))
            return 4;
    }
    // End follows the last counted record; its send result is not checked and the status is 0.
    sendAll(fd, frame(End, QByteArray()));
    return 0;
}
