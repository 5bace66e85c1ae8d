#include "companies_ui/CompanyRegister.h"

#include "companies_ui/UniEmp.h"
#include "ui/MdiChild.h"
#include "core/ModuleRights.h"

#include <QMdiArea>
#include <QMdiSubWindow>

TForEmp *openCompanyRegister(QMdiArea *area)
{
    if (!ModuleRights::moduleRight(4, QStringLiteral("CAD_EMP")) || ModuleRights::backupRunning())
        return nullptr;
    for (QMdiSubWindow *frame : area->subWindowList())
        if (auto *open = qobject_cast<TForEmp *>(frame->widget())) {
            MdiChild::activate(open);
            return open;
        }
    auto *window = new TForEmp;
    if (!window->ready()) {
        delete window;
        return nullptr;
    }
    QMdiSubWindow *frame = area->addSubWindow(window);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->showNormal();
    return window;
}
