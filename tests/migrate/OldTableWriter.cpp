/*
 * Creates an old-format .DB file from a field list and a list of rows, using pxlib. encoded()
 * converts text to the table's code page through iconv. writeOldTable replaces any existing file,
 * defines the fields and creates the file. When a memo or BLOb field is present it also adds a .MB
 * file. It then packs each row into a zeroed record buffer field by field and appends it. Any
 * failure stops the whole test run through qFatal.
 */
#include "OldTableWriter.h"

extern "C" {
#include <paradox.h>
}

#include <QDateTime>
#include <QFile>
#include <QTest>

#include <iconv.h>

#include <cstring>

namespace {

// The buffer is twice the UTF-8 size plus 4, which is ample for single-byte code pages. An unknown
// code page, or a character the code page cannot represent, stops the run.
QByteArray encoded(const QString &text, int codePage)
{
    const QByteArray utf8 = text.toUtf8();
    iconv_t cd = iconv_open(("CP" + QByteArray::number(codePage)).constData(), "UTF-8");
    QByteArray out(utf8.size() * 2 + 4, 0);
    char *src = const_cast<char *>(utf8.constData()), *dst = out.data();
    size_t inLeft = size_t(utf8.size()), outLeft = size_t(out.size());
    const bool ok = cd != iconv_t(-1) && iconv(cd, &src, &inLeft, &dst, &outLeft) != size_t(-1);
    if (cd != iconv_t(-1))
        iconv_close(cd);
    if (!ok)
        qFatal("texto sem forma na página de código %d", codePage);
    // outLeft is the part of the buffer left unused, so the result is trimmed to the bytes
    // actually written.
    out.resize(out.size() - qsizetype(outLeft));
    return out;
}

// True when any field keeps its data in the memo file, whether as text or as raw bytes.
bool hasMemo(const QList<OldField> &fields)
{
    for (const OldField &f : fields)
        if (f.type == pxfMemoBLOb || f.type == pxfBLOb || f.type == pxfFmtMemoBLOb)
            return true;
    return false;
}

} // namespace

void writeOldTable(const QString &dbPath, const QList<OldField> &fields, const QList<QVariantList> &rows, int codePage)
{
    // Removing the old file first means each call builds the table from scratch.
    QFile::remove(dbPath);
    PX_boot();
    pxdoc_t *doc = PX_new();
    auto *defs = static_cast<pxfield_t *>(doc->malloc(doc, sizeof(pxfield_t) * size_t(fields.size()), "fixture"));
    for (int i = 0; i < fields.size(); ++i) {
        defs[i].px_fname = static_cast<char *>(doc->malloc(doc, std::strlen(fields[i].name) + 1, "fixture"));
        std::strcpy(defs[i].px_fname, fields[i].name);
        defs[i].px_ftype = fields[i].type;
        defs[i].px_flen = fields[i].length;
        // Every field is created with no decimal count.
        defs[i].px_fdc = 0;
    }
    if (PX_create_file(doc, defs, int(fields.size()), QFile::encodeName(dbPath).constData(), pxfFileTypNonIndexDB) < 0)
        qFatal("PX_create_file");
    // The code page is set after the file is created and before any record is written.
    PX_set_value(doc, "codepage", float(codePage));
    if (hasMemo(fields)) {
        QString mb = dbPath;
        // The memo path is derived as damage() derives it: the last two characters of the .DB path
        // become "MB".
        mb.replace(mb.size() - 2, 2, QStringLiteral("MB"));
        QFile::remove(mb);
        if (PX_set_blob_file(doc, QFile::encodeName(mb).constData()) < 0)
            qFatal("PX_set_blob_file");
    }
    // One buffer is reused for every row and zero-filled each time, so null fields and any bytes a
    // field does not use stay zero.
    QByteArray record(PX_get_recordsize(doc), 0);
    for (const QVariantList &row : rows) {
        record.fill(0);
        char *at = record.data();
        for (int i = 0; i < fields.size(); ++i) {
            const OldField &f = fields[i];
            // QList::value gives a null QVariant past the end of the row, so a short row leaves
            // its trailing fields empty.
            const QVariant &v = row.value(i);
            if (!v.isNull()) {
                switch (f.type) {
                case pxfAlpha: {
                    QByteArray bytes = encoded(v.toString(), codePage);
                    PX_put_data_alpha(doc, at, f.length, bytes.data());
                    break;
                }
                case pxfMemoBLOb:
                case pxfFmtMemoBLOb: {
                    QByteArray bytes = encoded(v.toString(), codePage);
                    PX_put_data_blob(doc, at, f.length, bytes.data(), int(bytes.size()));
                    break;
                }
                case pxfBLOb: {
                    QByteArray bytes = v.toByteArray();
                    PX_put_data_blob(doc, at, f.length, bytes.data(), int(bytes.size()));
                    break;
                }
                case pxfDate: {
                    const QDate d = v.toDate();
                    // A date goes in as the library's encoded day number, written as a 4-byte
                    // long, and the value pxlib allocated for it is freed straight after.
                    pxval_t *day = PX_make_date(doc, d.year(), d.month(), d.day());
                    PX_put_data_long(doc, at, 4, int(day->value.lval));
                    doc->free(doc, day);
                    break;
                }
                case pxfTime: {
                    const QTime t = v.toTime();
                    pxval_t *time = PX_make_time(doc, t.hour(), t.minute(), t.second());
                    PX_put_data_long(doc, at, 4, int(time->value.lval));
                    doc->free(doc, time);
                    break;
                }
                case pxfTimestamp: {
                    const QDateTime s = v.toDateTime();
                    pxval_t *stamp = PX_make_timestamp(doc, s.date().year(), s.date().month(), s.date().day(),
                                                       s.time().hour(), s.time().minute(), s.time().second());
                    // A timestamp is stored as the library's 8-byte double.
                    PX_put_data_double(doc, at, 8, stamp->value.dval);
                    doc->free(doc, stamp);
                    break;
                }
                case pxfShort:
                    PX_put_data_short(doc, at, 2, short(v.toInt()));
                    break;
                case pxfLong:
                case pxfAutoInc:
                    PX_put_data_long(doc, at, 4, int(v.toLongLong()));
                    break;
                case pxfNumber:
                case pxfCurrency:
                    PX_put_data_double(doc, at, 8, v.toDouble());
                    break;
                case pxfLogical:
                    PX_put_data_byte(doc, at, 1, v.toBool() ? 1 : 0);
                    break;
                default:
                    qFatal("tipo de campo sem escrita no teste: %d", f.type);
                }
            }
            // The write position moves on by the field's declared length even when the field is
            // null, keeping every field at its fixed offset within the record.
            at += f.length;
        }
        if (PX_put_record(doc, record.data()) < 0)
            qFatal("PX_put_record");
    }
    // The document is closed, which finishes the file, before it is deleted.
    PX_close(doc);
    PX_delete(doc);
}
