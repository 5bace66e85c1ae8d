#include "operators/FileTransaction.h"

#include "storage/DbError.h"
#include "storage/FieldCodec.h"
#include "storage/RecordLock.h"
#include "storage/SqlText.h"
#include "storage/TableFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlRecord>

FileTransaction::FileTransaction(const QString &dir, const QString &tableName)
    : db_(TableFile::path(dir, tableName))
{
    columns_ = FileColumns::read(db_.path());
    db_.beginWrite();
}

FileTransaction::~FileTransaction()
{
    if (!done_)
        db_.rollback();
    if (lock_)
        for (const qint64 rowid : held_)
            lock_->unlock(rowid);
}

QList<QVariantList> FileTransaction::rows(const QString &sql, const QVariantList &values)
{
    QSqlQuery q = db_.prepare(sql);
    db_.run(q, values);
    QList<QVariantList> out;
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i);
        out << row;
    }
    return out;
}

QVariant FileTransaction::scalar(const QString &sql, const QVariantList &values) { return db_.scalar(sql, values); }

void FileTransaction::run(const QString &sql, const QVariantList &values)
{
    QSqlQuery q = db_.prepare(sql);
    db_.run(q, values);
}

void FileTransaction::insert(const QList<std::pair<QString, QVariant>> &values)
{
    QStringList columns, marks;
    QVariantList stored;
    for (const auto &[field, value] : values) {
        columns << col(field);
        marks << QStringLiteral("?");
        stored << this->stored(field, value);
    }
    run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(columns_.sql, columns.join(QLatin1String(", ")), marks.join(QLatin1String(", "))),
        stored);
}

bool FileTransaction::holdRecord(qint64 rowid)
{
    if (!lock_) {
        const QFileInfo file(db_.path());
        lock_ = std::make_unique<RecordLock>(file.dir().filePath(file.completeBaseName() + QLatin1String(".lck")));
    }
    if (!lock_->tryLock(rowid))
        return false;
    held_ << rowid;
    return true;
}

void FileTransaction::commit()
{
    db_.commit();
    done_ = true;
}
