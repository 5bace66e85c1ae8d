/*
 * The services are function-local statics, so each lives until the process ends, and a second call
 * installs the same objects again.
 */
#include "ui/WidgetServices.h"

#include "ui/PrintDialogs.h"
#include "ui/WaitCursor.h"
#include "ui/WidgetDialogs.h"
#include "ui/WidgetMessages.h"

void Ui::installWidgetServices()
{
    static WidgetMessageService messages;
    static WidgetFileDialogService fileDialogs;
    static WidgetInputBoxService inputBox;
    static WidgetPrintDialogService printDialog;
    static WaitCursor waitCursor;
    Seam<MessageService>::install(&messages);
    Seam<FileDialogService>::install(&fileDialogs);
    Seam<InputBoxService>::install(&inputBox);
    Seam<PrintDialogService>::install(&printDialog);
    Seam<BusyIndicator>::install(&waitCursor);
}
