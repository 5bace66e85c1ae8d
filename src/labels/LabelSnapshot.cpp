#include "labels/LabelSnapshot.h"

#include "core/Messages.h"
#include "core/Session.h"
#include "core/UserFiles.h"
#include "storage/DbError.h"
#include "storage/Query.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// A row: the nine fields' lengths in bytes, then their UTF-8 texts.
constexpr int kFields = 9;
constexpr qsizetype kHeader = kFields * qsizetype(sizeof(quint32));
// Rows are written and read in blocks of about this size: memory stays flat
// whatever the selection holds.
constexpr qsizetype kBlock = 256 * 1024;

QString preparing() { return QStringLiteral("Não foi possível preparar a impressão das etiquetas:\r\n"); }

// The field's text as QString::fromUtf8 makes it. Plain ASCII (nearly every
// field) is widened straight into the text the field already holds: the run
// reads every client into one LabelClient, so its buffers are used again,
// not made anew, and a byte is looked at once.
void decode(QByteArrayView utf8, QString &field)
{
    const qsizetype size = utf8.size();
    if (field.size() != size)
        field.resize(size);
    char16_t *to = reinterpret_cast<char16_t *>(field.data());
    const uchar *from = reinterpret_cast<const uchar *>(utf8.data());
    int seen = 0;
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    // A last block short of sixteen bytes overlaps the one before it.
    for (; i < size && size >= 16; i += 16) {
        i = qMin(i, size - 16);
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i));
        seen |= _mm_movemask_epi8(bytes);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i + 8), _mm_unpackhi_epi8(bytes, zero));
    }
    if (size >= 8 && size < 16) {
        // Two halves of eight bytes, the second overlapping the first.
        const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(from));
        const __m128i last = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(from + size - 8));
        seen |= _mm_movemask_epi8(_mm_or_si128(first, last));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm_unpacklo_epi8(first, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + size - 8), _mm_unpacklo_epi8(last, zero));
        i = size;
    }
    seen = seen ? 0x80 : 0;
#endif
    for (; i < size; ++i) {
        seen |= from[i];
        to[i] = from[i];
    }
    if (seen & 0x80)
        field = QString::fromUtf8(utf8);
}

} // namespace

LabelSnapshot::LabelSnapshot(const QString &folder) : folder_(folder) {}

LabelSnapshot::~LabelSnapshot() = default;

QString LabelSnapshot::privateFolder()
{
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return UserFiles::runningTempDir() + program;
}

bool LabelSnapshot::fail(const QString &text)
{
    Messages::error(text);
    failed_ = true;
    return false;
}

bool LabelSnapshot::take(Query &query)
{
    count_ = read_ = 0;
    if (!QDir().mkpath(folder_)) {
        query.close();
        return fail(preparing() + QDir::toNativeSeparators(folder_));
    }
    file_.setFileTemplate(QDir(folder_).filePath(QStringLiteral("etiquetas-XXXXXX.tmp")));
    if (!file_.open()) {
        query.close();
        return fail(preparing() + file_.errorString());
    }
    // Made with mode 0600; without a name from now on, so a killed process
    // leaves nothing in the folder.
    QFile::remove(file_.fileName());
    file_.setAutoRemove(false);

    QByteArray block;
    block.reserve(kBlock + 4096);
    bool written = true;
    try {
        quint32 lengths[kFields];
        for (; !query.eof() && written; query.next()) {
            // The engine's own UTF-8 bytes, copied as they are: no string is
            // made of a field until the run reads it.
            QByteArrayView texts[kFields];
            qsizetype bytes = kHeader;
            for (int i = 0; i < kFields; ++i) {
                texts[i] = query.utf8(i + 1);
                lengths[i] = quint32(texts[i].size());
                bytes += texts[i].size();
            }
            const qsizetype at = block.size();
            block.resize(at + bytes);
            char *row = block.data() + at;
            std::memcpy(row, lengths, kHeader);
            row += kHeader;
            for (const QByteArrayView text : texts) {
                if (!text.isEmpty())
                    std::memcpy(row, text.data(), size_t(text.size()));
                row += text.size();
            }
            ++count_;
            if (block.size() >= kBlock) {
                written = file_.write(block) == block.size();
                block.resize(0);
            }
        }
    } catch (const DbError &e) {
        query.close();
        return fail(QStringLiteral("Não foi possível ler os clientes:\r\n") + e.message());
    }
    // The client tables are let go before anything is printed.
    query.close();
    written = written && file_.write(block) == block.size() && file_.flush() && file_.seek(0);
    if (!written)
        return fail(preparing() + file_.errorString());
    return true;
}

// At least needed bytes from at_ in the buffer, more read from the file
// when the buffer runs short.
bool LabelSnapshot::fill(qsizetype needed)
{
    if (buffer_.size() - at_ >= needed)
        return true;
    buffer_.remove(0, at_);
    at_ = 0;
    while (buffer_.size() < needed) {
        const qsizetype had = buffer_.size();
        buffer_.resize(had + qMax(kBlock, needed - had));
        const qint64 got = file_.read(buffer_.data() + had, buffer_.size() - had);
        buffer_.resize(had + qMax<qint64>(0, got));
        if (got <= 0)
            return false;
    }
    return true;
}

bool LabelSnapshot::next(LabelClient *client)
{
    if (failed_ || read_ >= count_)
        return false;
    quint32 lengths[kFields];
    if (!fill(kHeader))
        return fail(preparing() + file_.errorString());
    std::memcpy(lengths, buffer_.constData() + at_, kHeader);
    qsizetype bytes = 0;
    for (quint32 length : lengths)
        bytes += qsizetype(length);
    if (!fill(kHeader + bytes))
        return fail(preparing() + file_.errorString());
    const char *text = buffer_.constData() + at_ + kHeader;
    // In the order of the selection's columns 1 to 9 (column 0 is the code).
    QString *const fields[kFields] = {&client->nom_cli, &client->end_cli, &client->num_cli,
                                      &client->com_cli, &client->cid_cli, &client->uf_cli,
                                      &client->cep_cli, &client->con_cli, &client->bai_cli};
    for (int i = 0; i < kFields; ++i) {
        decode(QByteArrayView(text, qsizetype(lengths[i])), *fields[i]);
        text += lengths[i];
    }
    at_ += kHeader + bytes;
    ++read_;
    return true;
}
