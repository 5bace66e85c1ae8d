/*
 * Reads the older archive format from volume_. A header (title, total KiB, file count) comes
 * first, then records naming a file or a change of volume. Each file's data is a marked chunk of
 * length-prefixed blocks decompressed with Lzrw1kh. Every length is checked, and malformed or
 * short input throws BackupError. readHeader sets the output limits that readChunk enforces, and
 * readRecord resets the per-file count. After a File record, either readChunk or skipChunk
 * consumes its data.
 */
#include "backup/BackupReader.h"

#include "backup/BackupError.h"
#include "backup/BackupText.h"
#include "backup/Lzrw1kh.h"

#include <QtEndian>

#include <algorithm>

namespace {
const QByteArray ChunkMark("ECS\0", 4);
const QByteArray VolumeChangeMark("NEXT:DISK");
// Longer than any path the old or the new file systems allow.
constexpr qint32 MaxNameLength = 4096;
// A compressed block's length fits in 16 bits.
constexpr qint32 MaxBlockLength = 0xFFFF;
} // namespace

QByteArray BackupReader::readBytes(qint64 count)
{
    // On seekable devices the length is checked against the remaining bytes before reading, so a
    // huge count fails without a huge read.
    if (count < 0 || (!volume_->isSequential() && count > volume_->size() - volume_->pos()))
        throw BackupError::readFailed();
    const QByteArray bytes = volume_->read(count);
    if (bytes.size() != count)
        throw BackupError::readFailed();
    return bytes;
}

qint32 BackupReader::readInt() { return qFromLittleEndian<qint32>(readBytes(4).constData()); }

QString BackupReader::readTitle() { return BackupText::decode(readBytes(readInt())); }

BackupReader::Header BackupReader::readHeader()
{
    Header header;
    header.title = readTitle();
    header.totalKiB = readInt();
    header.fileCount = readInt();
    if (header.totalKiB < 0 || header.fileCount < 0)
        throw BackupError::invalidType();
    // For example, totalKiB 10 with fileCount 3 gives a per-file limit of 11264 bytes and a total
    // limit of 13312 bytes.
    fileLimit_ = (qint64(header.totalKiB) + 1) * 1024;
    totalLimit_ = (qint64(header.totalKiB) + header.fileCount) * 1024;
    fileOutput_ = totalOutput_ = 0;
    return header;
}

BackupReader::Record BackupReader::readRecord()
{
    Record record;
    const qint32 length = readInt();
    // A zero length returns a Record with default fields and reads nothing more.
    if (length == 0)
        return record;
    if (length < 0 || length > MaxNameLength)
        throw BackupError::invalidType();
    const QByteArray name = readBytes(length);
    // The mark must be followed by exactly three digits naming volume 2 or later: "NEXT:DISK002"
    // gives 2, while "NEXT:DISK001" or "NEXT:DISK2" throws.
    if (name.startsWith(VolumeChangeMark)) {
        const QByteArray digits = name.mid(VolumeChangeMark.size());
        const bool numeric = digits.size() == 3 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!numeric || digits.toInt() < 2)
            throw BackupError::invalidType();
        record.kind = Kind::VolumeChange;
        record.nextVolume = digits.toInt();
        return record;
    }
    // No file system takes control characters in a name.
    if (std::any_of(name.begin(), name.end(), [](char c) { return uchar(c) < 0x20; }))
        throw BackupError::invalidType();
    record.kind = Kind::File;
    fileOutput_ = 0;
    record.name = BackupText::decode(name).trimmed();
    record.packedDate = quint32(readInt());
    // The date is read before this check, so an all-blank name throws only after consuming it.
    if (record.name.isEmpty())
        throw BackupError::invalidType();
    return record;
}

qint32 BackupReader::readChunkStart()
{
    if (readBytes(4) != ChunkMark)
        throw BackupError::invalidType();
    const qint32 length = readInt();
    if (length < 0)
        throw BackupError::invalidType();
    return length;
}

bool BackupReader::readChunk(const std::function<bool(const QByteArray &)> &sink)
{
    // left counts the chunk body, and each block takes 4 length bytes plus its data. For example,
    // left 30 and a block of 20 leave 6, so the next block may be at most 2 bytes.
    qint64 left = readChunkStart();
    QByteArray plain;
    while (left > 0) {
        if (left < 4)
            throw BackupError::invalidType();
        const qint32 length = readInt();
        if (length < 1 || length > MaxBlockLength || length > left - 4)
            throw BackupError::invalidType();
        const QByteArray block = readBytes(length);
        left -= qint64(length) + 4;
        if (!Lzrw1kh::decompress(block, plain, MaxBlockOutput))
            throw BackupError::invalidType();
        fileOutput_ += plain.size();
        totalOutput_ += plain.size();
        // The limits apply only while fileLimit_ is not negative.
        if (fileLimit_ >= 0 && (fileOutput_ > fileLimit_ || totalOutput_ > totalLimit_))
            throw BackupError::invalidType();
        // A refusing sink stops early and leaves the rest of the chunk unread.
        if (!sink(plain))
            return false;
    }
    return true;
}

void BackupReader::skipChunk()
{
    const qint32 length = readChunkStart();
    // A sequential device cannot seek, so the bytes are read and dropped.
    if (volume_->isSequential()) {
        readBytes(length);
        return;
    }
    if (length > volume_->size() - volume_->pos() || !volume_->seek(volume_->pos() + length))
        throw BackupError::readFailed();
}
