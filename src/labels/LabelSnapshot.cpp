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

// A row: the nine fields' lengths in characters, then their UTF-16 texts.
constexpr int kFields = 9;
constexpr qsizetype kHeader = kFields * qsizetype(sizeof(quint32));
// Rows are written and read in blocks of about this size: memory stays flat
// whatever the selection holds.
constexpr qsizetype kBlock = 256 * 1024;

QString preparing() { return QStringLiteral("Não foi possível preparar a impressão das etiquetas:\r\n"); }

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
        QString texts[kFields];
        quint32 lengths[kFields];
        for (; !query.eof() && written; query.next()) {
            for (int i = 0; i < kFields; ++i) {
                texts[i] = query.text(i + 1);
                lengths[i] = quint32(texts[i].size());
            }
            block.append(reinterpret_cast<const char *>(lengths), kHeader);
            for (const QString &text : texts)
                block.append(reinterpret_cast<const char *>(text.constData()), text.size() * qsizetype(sizeof(QChar)));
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
        bytes += qsizetype(length) * qsizetype(sizeof(QChar));
    if (!fill(kHeader + bytes))
        return fail(preparing() + file_.errorString());
    const char *text = buffer_.constData() + at_ + kHeader;
    // In the order of the selection's columns 1 to 9 (column 0 is the code).
    QString *const fields[kFields] = {&client->nom_cli, &client->end_cli, &client->num_cli,
                                      &client->com_cli, &client->cid_cli, &client->uf_cli,
                                      &client->cep_cli, &client->con_cli, &client->bai_cli};
    for (int i = 0; i < kFields; ++i) {
        // Into the text the field already holds: the run reads every client
        // into one LabelClient, so its buffers are used again, not made anew.
        const qsizetype bytes = qsizetype(lengths[i]) * qsizetype(sizeof(QChar));
        fields[i]->resize(qsizetype(lengths[i]));
        std::memcpy(fields[i]->data(), text, size_t(bytes));
        text += bytes;
    }
    at_ += kHeader + bytes;
    ++read_;
    return true;
}
