/*
 * An operator's password is checked through OperatorService, then niv_opr read from TbOpr decides
 * through ModuleRights whether that level grants the position; a missing TTabPadroes counts as a
 * wrong password.
 */
#include "core/AccessGrant.h"

#include "core/ModuleRights.h"
#include "core/OperatorService.h"
#include "core/UniTabPadroes.h"

namespace AccessGrant {

Result check(const QString &name, const QString &typedPassword, int position, const QString &module)
{
    TTabPadroes *global = TTabPadroes::instance();
    if (!global || !OperatorService::checkPassword(name, typedPassword))
        return Result::WrongPassword;
    const int level = int(global->TbOpr.asInt(QStringLiteral("niv_opr")));
    return ModuleRights::levelGrants(level, position, module) ? Result::Granted : Result::NotAllowed;
}

} // namespace AccessGrant
