#include "pgstorage/PgServices.h"

#include "storage/DbError.h"

// Not built yet: the shared documents of a server installation.
std::optional<QByteArray> PgServices::readDocument(const QString &, const QString &) { throw DbError(QStringLiteral("Documentos no servidor: ainda não disponível")); }
void PgServices::writeDocument(const QString &, const QString &, const QByteArray &) { throw DbError(QStringLiteral("Documentos no servidor: ainda não disponível")); }
void PgServices::appendDocument(const QString &, const QString &, const QByteArray &) { throw DbError(QStringLiteral("Documentos no servidor: ainda não disponível")); }
bool PgServices::removeDocument(const QString &, const QString &) { throw DbError(QStringLiteral("Documentos no servidor: ainda não disponível")); }
