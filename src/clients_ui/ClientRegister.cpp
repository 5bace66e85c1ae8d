#include "clients_ui/ClientRegister.h"

#include "clients_ui/UniCli.h"
#include "core/ModuleRights.h"
#include "ui/MdiChild.h"

#include <QMdiArea>
#include <QMdiSubWindow>

TForCli *openClientRegister(QMdiArea *area)
{
    if (!ModuleRights::moduleRight(4, QStringLiteral("CAD_CLI")) || ModuleRights::backupRunning())
        return nullptr;
    for (QMdiSubWindow *frame : area->subWindowList())
        if (auto *open = qobject_cast<TForCli *>(frame->widget())) {
            MdiChild::activate(open);
            return open;
        }
    auto *window = new TForCli;
    if (!window->ready()) {
        delete window;
        return nullptr;
    }
    QMdiSubWindow *frame = area->addSubWindow(window);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->showNormal();
    return window;
}
