/*
 * Parses 7-Zip's technical listing into entries, refusing the whole listing on any line it cannot
 * place. Each "Path" line starts a new entry; the lines after it give that entry's properties, of
 * which only Size and Attributes are read, and each property may appear once per entry. Size and
 * Attributes must both be seen before the next Path and at the end. Any breach returns a default
 * Listing, whose whole is never set true.
 */
#include "backup/SevenZipListing.h"

#include <QSet>

namespace {

// Windows attributes come first as letters (7-Zip's order "RHS8DAdNTsLCOIEV":
// D a folder, L a reparse point), then, when the archive was made on a Unix
// system, the mode as ls shows it ("drwxr-xr-x", "lrwxrwxrwx").
void readAttributes(const QByteArray &value, SevenZipListing::Entry &e)
{
    const QList<QByteArray> parts = value.split(' ');
    const QByteArray windows = parts.value(0);
    const QByteArray unixMode = parts.size() > 1 ? parts.value(1) : QByteArray();
    // Case matters: D is the folder attribute, a lowercase d is another one.
    e.folder = windows.contains('D');
    e.link = windows.contains('L');
    if (!unixMode.isEmpty()) {
        const char type = unixMode.at(0);
        e.folder = e.folder || type == 'd';
        e.link = e.link || type == 'l';
        // Character and block devices, pipes and sockets are marked special.
        e.special = type == 'c' || type == 'b' || type == 'p' || type == 's';
    }
}

} // namespace

SevenZipListing::Listing SevenZipListing::parse(const QByteArray &output)
{
    Listing listing;
    QSet<QByteArray> seen; // the properties of the entry being read
    bool haveEntry = false;
    // With no entry yet there is nothing to complete.
    const auto complete = [&] { return !haveEntry || (seen.contains("Size") && seen.contains("Attributes")); };
    for (QByteArray line : output.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const qsizetype equals = line.indexOf(" = ");
        // An empty value prints as "key =" with nothing after it; the second test makes sure that
        // this is the line's first " =".
        const bool bare = line.endsWith(" =") && line.indexOf(" =") == line.size() - 2;
        if (equals < 0 && !bare)
            return {};
        const QByteArray key = bare ? line.chopped(2) : line.left(equals);
        const QByteArray value = bare ? QByteArray() : line.mid(equals + 3);
        if (key == "Path") {
            if (!complete())
                return {};
            // Starts a new entry; the one before was checked complete above.
            listing.entries.append({QString::fromUtf8(value)});
            seen.clear();
            haveEntry = true;
            continue;
        }
        // A property before any Path, or one repeated within an entry, makes the listing
        // unreadable.
        if (!haveEntry || seen.contains(key))
            return {};
        seen.insert(key);
        Entry &e = listing.entries.last();
        if (key == "Size") {
            bool ok = false;
            const qint64 size = value.toLongLong(&ok);
            // A size that does not parse, or is negative, is kept as -1; an empty "Size =" gives
            // -1.
            e.size = ok && size >= 0 ? size : -1;
        } else if (key == "Attributes") {
            readAttributes(value, e);
        }
    }
    // The last entry must be complete too.
    if (!complete())
        return {};
    listing.whole = true;
    return listing;
}
