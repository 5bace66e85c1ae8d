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
    const TableDef def = TableFile::readDefinition(db_.path());
    table_ = SqlText::quote(def.name);
    for (const FieldDef &f : def.fields)
        fields_.insert(f.name.toLower(), f);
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

QString FileTransaction::col(const QString &field) const
{
    const auto it = fields_.constFind(field.toLower());
    if (it == fields_.constEnd())
        throw DbError(QStringLiteral("Campo %1 não existe em %2").arg(field, table_));
    return SqlText::quote(it->name);
}

QVariant FileTransaction::stored(const QString &field, const QVariant &value) const
{
    const auto it = fields_.constFind(field.toLower());
    if (it == fields_.constEnd())
        throw DbError(QStringLiteral("Campo %1 não existe em %2").arg(field, table_));
    const auto v = FieldCodec::toStorage(*it, value);
    if (!v)
        throw DbError(QStringLiteral("Valor inválido para o campo %1: %2").arg(it->name, value.toString()));
    if (it->kind == FieldKind::Text && it->size > 0 && value.toString().size() > it->size)
        throw DbError(QStringLiteral("Valor longo demais para o campo %1: %2").arg(it->name, value.toString()));
    return *v;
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
            .arg(table_, columns.join(QLatin1String(", ")), marks.join(QLatin1String(", "))),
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
