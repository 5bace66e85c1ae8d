/*
 * Opens the client register from the main window, but only when module right 4 for CAD_CLI is
 * granted and no backup is running.
 */
#include "clients_ui/ClientRegister.h"

#include "clients_ui/UniCli.h"
#include "core/ModuleRights.h"
#include "ui/MdiChild.h"

TForCli *openClientRegister(QMdiArea *area)
{
    if (!ModuleRights::moduleRight(4, QStringLiteral("CAD_CLI")) || ModuleRights::backupRunning())
        return nullptr;
    return MdiChild::openOnce<TForCli>(area);
}
