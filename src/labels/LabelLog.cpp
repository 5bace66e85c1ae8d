/*
 * Keeps the company's print log as the memo mem_log of the first row of TbLog. read opens the
 * table for reading and returns that memo. append and clear both run rewrite through locked:
 * locked holds the table's semaphore around the work, and rewrite opens a write session, reads the
 * memo inside a write transaction and stores what the given change returns. Only append tells the
 * user when this fails.
 */
#include "labels/LabelLog.h"

#include "core/Messages.h"
#include "core/RecordLocking.h"
#include "storage/DbError.h"
#include "storage/TableFile.h"
#include "storage/TableSession.h"

#include <functional>

namespace LabelLog {

namespace {

const QString kTable = QStringLiteral("TbLog");
const QString kMemo = QStringLiteral("mem_log");

std::unique_ptr<TableSession> openLog(const QString &companyDir, TableSession::Access access)
{
    // A missing table is raised as a DbError like any other failure, so locked turns it into a
    // false result and keeps its message.
    if (!TableFile::exists(companyDir, kTable))
        throw DbError(QStringLiteral("Tabela não encontrada: %1").arg(TableFile::path(companyDir, kTable)));
    return TableSession::open(companyDir, {kTable}, access);
}

// change gets the memo as it stands and gives it back changed, all inside
// one write transaction: a second writer waits for the first to commit and
// then reads what the first wrote.
void rewrite(const QString &companyDir, const std::function<QString(const QString &)> &change)
{
    const auto log = openLog(companyDir, TableSession::Access::Write);
    const FileColumns &table = log->columns();
    log->beginWrite();
    const QList<QVariantList> first =
        log->rows(QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid LIMIT 1").arg(table.col(kMemo), table.sql));
    // With no row yet, the change gets an empty memo and its result is inserted. Otherwise the
    // first row by rowid is updated, so appends always land in that one row.
    if (first.isEmpty())
        log->insert(kTable, {{kMemo, change(QString())}});
    else
        log->update(kTable, {{kMemo, change(first[0][1].toString())}}, first[0][0].toLongLong());
    log->commit();
}

bool locked(const std::function<void()> &work, QString *error)
{
    // When the semaphore cannot be had, work never runs and error stays empty.
    if (!RecordLocking::lock({kTable}))
        return false;
    bool done = false;
    // The semaphore is released whether work finished or threw a DbError.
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
    const auto log = openLog(companyDir, TableSession::Access::Read);
    const FileColumns &table = log->columns();
    return log->scalar(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid LIMIT 1").arg(table.col(kMemo), table.sql)).toString();
}

bool append(const QString &companyDir, const QStringList &lines)
{
    QString entry;
    for (const QString &line : lines)
        entry += line + QStringLiteral("\r\n");
    QString error;
    if (locked([&] { rewrite(companyDir, [&entry](const QString &memo) { return memo + entry; }); }, &error))
        return true;
    // The DbError's text, when there was one, goes on a second line.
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
