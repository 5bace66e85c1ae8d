// Any bytes as an old table: the first byte chooses the path. Even: the rest
// is a ".DB" file (and, after a line "--MB--", its ".MB"), read in the child
// process as the migration reads it; a fault of the library there must come
// back as a damaged table. Odd: the rest is what a child sends through the
// pipe, taken by the parent's checks. Either way every value taken is made
// into the program's form, and the migration's process never falls.
#include "migrate/OldValues.h"
#include "migrate/ParadoxChild.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

struct Taker
{
    std::unique_ptr<OldValues> values;
    ParadoxChild::Sink sink;
    Taker()
    {
        sink.header = [this](const RecordStream::TableHeader &header) { values = std::make_unique<OldValues>(header); };
        sink.record = [this](const RecordStream::Values &in) {
            for (int i = 0; i < in.size(); ++i)
                if (in.at(i))
                    values->value(i, *in.at(i));
        };
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    Taker taker;
    if (data[0] & 1) {
        ParadoxChild::Frames frames(taker.sink);
        try {
            frames.feed(bytes.constData(), bytes.size());
            frames.outcome();
        } catch (const RecordStream::StreamError &) {
        }
        return 0;
    }
    static QTemporaryDir dir;
    const qsizetype split = bytes.indexOf("\n--MB--\n");
    const QString db = dir.filePath(QStringLiteral("T.DB"));
    const QString mb = dir.filePath(QStringLiteral("T.MB"));
    QFile out(db);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    out.write(split < 0 ? bytes : bytes.left(split));
    out.close();
    QFile::remove(mb);
    if (split >= 0) {
        QFile memo(mb);
        if (!memo.open(QIODevice::WriteOnly))
            std::abort();
        memo.write(bytes.mid(split + 8));
    }
    const QString damage = ParadoxChild::read(db, split < 0 ? QString() : mb, taker.sink, 1);
    (void)damage;
    return 0;
}
