#include "operators/FileTransaction.h"

#include "storage/RecordLock.h"
#include "storage/TableFile.h"

#include <QDir>
#include <QFileInfo>

FileTransaction::FileTransaction(const QString &dir, const QString &tableName)
    : tableName_(tableName), session_(TableSession::open(dir, {tableName}))
{
    // The record locks stay beside the table's file on both engines, where
    // the cursors take them.
    const QFileInfo file(TableFile::path(dir, tableName));
    lockPath_ = file.dir().filePath(file.completeBaseName() + QLatin1String(".lck"));
    session_->beginWrite();
}

FileTransaction::~FileTransaction()
{
    if (!done_)
        session_->rollback();
    if (lock_)
        for (const qint64 rowid : held_)
            lock_->unlock(rowid);
}

bool FileTransaction::holdRecord(qint64 rowid)
{
    if (!lock_)
        lock_ = std::make_unique<RecordLock>(lockPath_);
    if (!lock_->tryLock(rowid))
        return false;
    held_ << rowid;
    return true;
}

void FileTransaction::commit()
{
    session_->commit();
    done_ = true;
}
