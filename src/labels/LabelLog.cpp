#include "labels/LabelLog.h"

#include "core/Messages.h"
#include "core/RecordLocking.h"
#include "storage/DbError.h"
#include "storage/SqlConnection.h"
#include "storage/SqlText.h"
#include "storage/TableFile.h"

#include <functional>

namespace LabelLog {

namespace {

const QString kTable = QStringLiteral("TbLog");

struct LogFile
{
    QString path;
    QString table;

    explicit LogFile(const QString &companyDir) : path(TableFile::path(companyDir, kTable))
    {
        if (!TableFile::exists(companyDir, kTable))
            throw DbError(QStringLiteral("Tabela não encontrada: %1").arg(path));
        table = SqlText::quote(TableFile::readDefinition(path).name);
    }
};

// change gets the memo as it stands and gives it back changed, all inside
// one write transaction: a second writer waits for the first to commit and
// then reads what the first wrote.
void rewrite(const QString &companyDir, const std::function<QString(const QString &)> &change)
{
    const LogFile file(companyDir);
    SqlConnection db(file.path);
    db.beginWrite();
    try {
        const QVariant rowid = db.scalar(QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid LIMIT 1").arg(file.table));
        if (rowid.isNull()) {
            db.scalar(QStringLiteral("INSERT INTO %1 (mem_log) VALUES (?)").arg(file.table), {change(QString())});
        } else {
            const QString memo = db.scalar(QStringLiteral("SELECT mem_log FROM %1 WHERE rowid = ?").arg(file.table), {rowid}).toString();
            db.scalar(QStringLiteral("UPDATE %1 SET mem_log = ? WHERE rowid = ?").arg(file.table), {change(memo), rowid});
        }
        db.commit();
    } catch (...) {
        db.rollback();
        throw;
    }
}

bool locked(const std::function<void()> &work, QString *error)
{
    if (!RecordLocking::lock({kTable}))
        return false;
    bool done = false;
    try {
        work();
        done = true;
    } catch (const DbError &e) {
        *error = e.message();
    }
    RecordLocking::unlock({kTable});
    return done;
}

} // namespace

QString read(const QString &companyDir)
{
    const LogFile file(companyDir);
    SqlConnection db(file.path, SqlConnection::Mode::ReadOnly);
    return db.scalar(QStringLiteral("SELECT mem_log FROM %1 ORDER BY rowid LIMIT 1").arg(file.table)).toString();
}

bool append(const QString &companyDir, const QStringList &lines)
{
    QString entry;
    for (const QString &line : lines)
        entry += line + QStringLiteral("\r\n");
    QString error;
    if (locked([&] { rewrite(companyDir, [&entry](const QString &memo) { return memo + entry; }); }, &error))
        return true;
    Messages::error(QStringLiteral("Não foi possível gravar o log de emissão; nada foi impresso.")
                    + (error.isEmpty() ? QString() : QStringLiteral("\r\n") + error));
    return false;
}

bool clear(const QString &companyDir)
{
    QString error;
    return locked([&] { rewrite(companyDir, [](const QString &) { return QString(); }); }, &error);
}

} // namespace LabelLog
