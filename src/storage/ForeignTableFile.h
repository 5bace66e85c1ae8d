#pragma once

#include "storage/DbError.h"

// The file where a table was expected is not that table: it holds no table of
// that name, or something beside it (another table, a view, a trigger), or it
// is a link to another file. Never read, never rebuilt over.
class ForeignTableFile : public DbError
{
public:
    // reason completes "O arquivo <path> ...": "não contém a tabela TbCli".
    ForeignTableFile(const QString &path, const QString &reason)
        : DbError(QStringLiteral("O arquivo %1 %2").arg(path, reason)), reason_(reason)
    {
    }
    const QString &reason() const { return reason_; }

private:
    QString reason_;
};
