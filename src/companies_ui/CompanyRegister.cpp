/*
 * Opens the company register only if the user holds the CAD_EMP right and no backup is running;
 * otherwise it returns null.
 */
#include "companies_ui/CompanyRegister.h"

#include "companies_ui/UniEmp.h"
#include "core/ModuleRights.h"
#include "ui/MdiChild.h"

TForEmp *openCompanyRegister(QMdiArea *area)
{
    if (!ModuleRights::moduleRight(4, QStringLiteral("CAD_EMP")) || ModuleRights::backupRunning())
        return nullptr;
    return MdiChild::openOnce<TForEmp>(area);
}
