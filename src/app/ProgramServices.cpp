#include "app/ProgramServices.h"

#include "printing_ui/PreviewWindows.h"
#include "ui/WidgetServices.h"

ProgramServices::ProgramServices()
{
    Ui::installWidgetServices();
    PrintingUi::installPreviewWindows();
    // The printing library reaches the user through the program's own boxes.
    previousPrintMessages_ = PrintMessages::install(&printMessages_);
    previousPrintDialogs_ = PrintFileDialogs::install(&printDialogs_);
}

ProgramServices::~ProgramServices()
{
    PrintMessages::install(previousPrintMessages_);
    PrintFileDialogs::install(previousPrintDialogs_);
}
