#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What `7zz l -slt -ba` says of an archive: one block of "Key = value" lines
// an entry, each opened by its "Path". The names are the archive's and are
// hostile: a name holding a line break could forge lines of its own, so a
// listing whose blocks are not whole (a repeated or missing property, a line
// of no property) is not read at all.
namespace SevenZipListing {

struct Entry
{
    QString path;      // as listed: never trimmed, never re-separated
    qint64 size = -1;  // the stated size; -1 when not given
    bool folder = false;
    bool link = false;    // a symbolic link or a reparse point
    bool special = false; // a device, pipe or socket
};

struct Listing
{
    bool whole = false; // false: the output is not a listing this reader trusts
    QList<Entry> entries;
};

Listing parse(const QByteArray &output);

} // namespace SevenZipListing
