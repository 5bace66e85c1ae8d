#pragma once

#include "backup/SevenZipListing.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// What a 7-Zip restore checks in the archive's listing before anything comes
// out of it. Each answers empty when the archive may go on, else the message.
namespace ArchiveCheck {

// Restores take no more than this, whatever the room: a backup of tables
// that states more is no backup of this program's.
constexpr qint64 DefaultLimit = qint64(64) << 30;

// Every entry (taken or not) has a plain relative name and is a file or a
// folder: never a link, a device or a name that leads elsewhere.
QString entries(const QList<SevenZipListing::Entry> &entries);

// The entries a restore takes, by their stated sizes: each one known, all of
// them under limit and in the free room of every folder they pass through
// (the work folder, then the data root).
using FreeSpace = std::function<qint64(const QString &folder)>;
QString sizes(const QList<SevenZipListing::Entry> &taken, qint64 limit, const QStringList &folders, const FreeSpace &freeSpace);

} // namespace ArchiveCheck
