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

namespace {

// A row: the nine fields' lengths in bytes, then their UTF-8 texts.
constexpr int kFields = 9;
constexpr qsizetype kHeader = kFields * qsizetype(sizeof(quint32));
// Rows are written and read in blocks of about this size: memory stays flat
// whatever the selection holds.
constexpr qsizetype kBlock = 256 * 1024;

QString preparing() { return QStringLiteral("Não foi possível preparar a impressão das etiquetas:\r\n"); }

bool ascii(QByteArrayView bytes)
{
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    quint64 seen = 0;
    for (; end - p >= 8; p += 8) {
        quint64 word;
        std::memcpy(&word, p, sizeof word);
        seen |= word;
    }
    for (; p < end; ++p)
        seen |= uchar(*p);
    return (seen & 0x8080808080808080ULL) == 0;
}

// The field's text as QString::fromUtf8 makes it. Plain ASCII (nearly every
// field) goes into the text the field already holds: the run reads every
// client into one LabelClient, so its buffers are used again, not made anew.
void decode(QByteArrayView utf8, QString &field)
{
    if (!ascii(utf8)) {
        field = QString::fromUtf8(utf8);
        return;
    }
    field.truncate(0);
    field.append(QLatin1StringView(utf8.data(), utf8.size()));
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
