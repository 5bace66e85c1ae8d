#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// One old table into one table file of the program: read in a child process
// (ParadoxChild), its values in the program's form (OldValues), written
// through the file's stored forms (TableCopy), all of it or, when the old
// file turns out damaged, none of it.
namespace OldTableCopy {

struct Hooks
{
    QHash<QString, QVariant> fixed; // field -> the value every record gets
    std::function<void(qint64 record, const QString &reason)> refused;
    std::function<void(qint64 done, qint64 total)> progress; // every 100 000 records
    std::function<void(const QString &field)> skippedField;  // an old field the file lacks
    int silenceSeconds = 60;
};

struct Result
{
    qint64 migrated = 0;
    qint64 refused = 0;
    QString damage; // why the old file could not be read; nothing was kept
};

// Throws DbError when the target cannot be written.
Result copy(const QString &dbFile, const QString &memoFile, const QString &target, const Hooks &hooks);

} // namespace OldTableCopy
