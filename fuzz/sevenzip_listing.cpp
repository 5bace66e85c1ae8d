// Any bytes as what `7zz l -slt` printed: the reader takes them whole or not
// at all, and no name it passes as plain can lead out of a folder.
#include "backup/ArchiveCheck.h"
#include "backup/ArchiveName.h"
#include "backup/SevenZipListing.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray output(reinterpret_cast<const char *>(data), qsizetype(size));
    const SevenZipListing::Listing listing = SevenZipListing::parse(output);
    if (!listing.whole) {
        if (!listing.entries.isEmpty())
            std::abort();
        return 0;
    }
    for (const SevenZipListing::Entry &e : listing.entries) {
        if (e.size < -1 || e.path.contains(QLatin1Char('\n')))
            std::abort();
        if (!ArchiveName::problem(e.path).isEmpty())
            continue;
        if (e.path.startsWith(QLatin1Char('/')) || e.path.contains(QLatin1Char('\\')) || e.path.contains(QChar(0)))
            std::abort();
        for (const QString &part : e.path.split(QLatin1Char('/')))
            if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
                std::abort();
    }
    // The sizes never add up past the bound, however large each one is.
    ArchiveCheck::sizes(listing.entries, ArchiveCheck::DefaultLimit, {QStringLiteral("/")}, [](const QString &) { return qint64(-1); });
    if (ArchiveCheck::entries(listing.entries).isEmpty())
        for (const SevenZipListing::Entry &e : listing.entries)
            if (e.link || e.special || !ArchiveName::problem(e.path).isEmpty())
                std::abort();
    return 0;
}
