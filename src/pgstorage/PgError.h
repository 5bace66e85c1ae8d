#pragma once

#include "storage/DbError.h"

// A failure reported by the server or by libpq: the text in Portuguese with
// the server's own message, and the SQLSTATE code (empty when the failure
// came before any answer: no connection, a bad address) for callers that
// tell a unique violation or a lost connection apart.
class PgError : public DbError
{
public:
    PgError(const QString &message, const QString &sqlState) : DbError(message), sqlState_(sqlState) {}

    const QString &sqlState() const { return sqlState_; }

private:
    QString sqlState_;
};
