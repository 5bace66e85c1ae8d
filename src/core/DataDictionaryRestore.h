#pragma once

#include <QString>

// A file that came out of a backup, judged in the restore's work folder before
// it is put in place over the installation's.
namespace RestoredFile {

// Another name of the same file (a hard link) or a name for another file (a
// symbolic link): what such a name holds is not the folder's own. Backups
// leave these out, restores refuse them.
bool isLink(const QString &path);

// The folder whose dictionary rules once the restore is done: restoredTabelas
// when the restore brings the dictionary (TbStrD) there, else installedTabelas.
QString dictionaryFolder(const QString &restoredTabelas, const QString &installedTabelas);

// Empty when the copy may be put in place, else the message for the user
// naming entry (the file as the backup holds it). No copy may be a link. A
// table file must be sound for SQLite and hold no trigger or view; one the
// dictionary describes must hold its table and nothing else (its indexes
// aside), every column one the dictionary names for that table.
// A file of an older dictionary (fewer columns, other kinds or indexes) is
// brought to the dictionary's structure here, as the structure check would.
QString refusal(const QString &copy, const QString &entry, const QString &dictionaryFolder);

} // namespace RestoredFile
