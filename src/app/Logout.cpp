#include "app/Logout.h"

#include "app/SessionMarker.h"
#include "core/OperatorService.h"
#include "core/Session.h"
#include "core/UniKernix.h"
#include "core/UniTabPadroes.h"
#include "storage/DbError.h"
#include "storage/Table.h"

namespace Logout {

void run()
{
    if (TTabPadroes *global = TTabPadroes::instance()) {
        Table &presence = global->TbOprLog;
        Table &switched = global->TbOprLog1;
        try {
            // An operator who took over holds the record on the second
            // cursor: that hold goes first, or the record cannot be deleted.
            if (switched.state() == Table::State::Edit || switched.state() == Table::State::Insert)
                switched.cancel();
            // The one who logged in holds it on this cursor since the login.
            OperatorService::givePresence(presence, Session::values().OperatorCode);
        } catch (const DbError &e) {
            Kernix::TrataErro(QStringLiteral("Erro ao desconectar o operador."), e.message());
        }
    }
    SessionMarker::remove();
}

} // namespace Logout
