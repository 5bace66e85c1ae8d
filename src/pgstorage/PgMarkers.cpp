#include "pgstorage/PgServices.h"

#include "storage/DbError.h"

// Not built yet: the markers of a server installation.
SharedServices::MarkerState PgServices::markerState(const QString &, const QString &) { throw DbError(QStringLiteral("Marcadores no servidor: ainda não disponível")); }
SharedServices::Claim PgServices::claimMarker(const QString &, const QString &, std::unique_ptr<MarkerHold> &) { throw DbError(QStringLiteral("Marcadores no servidor: ainda não disponível")); }
bool PgServices::removeStaleMarker(const QString &, const QString &) { throw DbError(QStringLiteral("Marcadores no servidor: ainda não disponível")); }
