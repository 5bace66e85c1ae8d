#include "operators/FileTransaction.h"

#include "storage/RecordLock.h"
#include "storage/StorageEngine.h"
#include "storage/TableSource.h"
#include "storage/TableFile.h"

#include <QDir>
#include <QFileInfo>

FileTransaction::FileTransaction(const QString &dir, const QString &tableName)
    : dir_(dir), tableName_(tableName), session_(TableSession::open(dir, {tableName}))
{
    // The files' record locks are beside the table's file, where the cursors
    // take them; the server's are the engine's (see holdRecord).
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
    // records_ lets its locks go as it goes.
}

bool FileTransaction::holdRecord(qint64 rowid)
{
    if (StorageEngine::serverOf(dir_)) {
        if (!records_)
            records_ = StorageEngine::of(dir_).table(dir_, tableName_);
        return records_->tryLock(rowid);
    }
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
