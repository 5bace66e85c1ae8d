#include "app/Logout.h"

#include "app/SessionMarker.h"
#include "core/OperatorService.h"
#include "core/Session.h"
#include "core/UniKernix.h"
#include "core/UniTabPadroes.h"
#include "storage/DbError.h"

namespace Logout {

void run()
{
    if (TTabPadroes *global = TTabPadroes::instance()) {
        Table &presence = global->TbOprLog;
        try {
            // The record is held in edit by this cursor since the login.
            OperatorService::givePresence(presence, Session::values().OperatorCode);
        } catch (const DbError &e) {
            Kernix::TrataErro(QStringLiteral("Erro ao desconectar o operador."), e.message());
        }
    }
    SessionMarker::remove();
}

} // namespace Logout
