#pragma once

#include <QString>
#include <QStringList>

// The company's print log: the one record of TbLog whose memo mem_log holds
// every entry, one after another, each line ended by CR LF. Appending reads
// and writes the memo inside one write transaction under the table's
// semaphore, so entries written by two computers at once are both kept.
namespace LabelLog {

// The memo as stored (empty without a record). Throws DbError.
QString read(const QString &companyDir);
// Appends lines (each given its CR LF); false, the user told, when the log
// cannot be written.
bool append(const QString &companyDir, const QStringList &lines);
// Empties the memo; false (nothing told) when it cannot.
bool clear(const QString &companyDir);

} // namespace LabelLog
