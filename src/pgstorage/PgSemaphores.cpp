#include "pgstorage/PgServices.h"

#include "storage/DbError.h"

// Not built yet: the semaphores of a server installation.
SharedServices::Take PgServices::takeSemaphore(const QString &, const QString &, int, int *) { throw DbError(QStringLiteral("Semáforos no servidor: ainda não disponível")); }
bool PgServices::releaseSemaphore(const QString &, const QString &) { throw DbError(QStringLiteral("Semáforos no servidor: ainda não disponível")); }
