/*
 * Leaves a marker as a killed program would. On the files engine it opens the marker file for
 * writing, which leaves it empty. On a server engine it claims the marker and gives the claim
 * back, then inserts a bare row whose holder is 'teste'. It returns false when the file cannot be
 * opened, the claim is not newly made, the release fails, or a database call throws DbError.
 */
#include "testsupport/TestMarkers.h"

#include "pgstorage/PgConnection.h"
#include "pgstorage/PgEngine.h"
#include "pgstorage/PgNames.h"
#include "pgstorage/PgServices.h"
#include "storage/DbError.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

namespace TestMarkers {

bool leaveStale(const QString &marker)
{
    const QFileInfo info(marker);
    auto *server = dynamic_cast<PgEngine *>(StorageEngine::serverOf(info.absolutePath()));
    if (!server) {
        QFile file(marker);
        return file.open(QIODevice::WriteOnly);
    }
    try {
        // The row a claim makes (see PgMarkers.cpp), with no session holding
        // it; a claim given back first makes the table.
        std::unique_ptr<SharedServices::MarkerHold> hold;
        // A claim that is anything but Created, such as a name already claimed, or a release that
        // fails, returns false before any row is written.
        if (server->services()->claimMarker(info.absolutePath(), info.fileName(), hold) != SharedServices::Claim::Created || !hold->release())
            return false;
        server->connection().exec(QStringLiteral("INSERT INTO \"%1\".marcadores (pasta, nome, quem) VALUES ($1, $2, 'teste')").arg(PgServices::schema()),
                                  {PgNames::schema(server->folderOf(info.absolutePath())), info.fileName().toUpper()});
        return true;
    } catch (const DbError &e) {
        qWarning("%s", qPrintable(e.message()));
        return false;
    }
}

} // namespace TestMarkers
