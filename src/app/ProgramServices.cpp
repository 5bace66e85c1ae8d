#include "app/ProgramServices.h"

#include "printing_ui/PreviewWindows.h"
#include "ui/WidgetServices.h"

#include <QCoreApplication>
#include <QLibraryInfo>

ProgramServices::ProgramServices()
{
    // Without the translations installed Qt's texts stay in English.
    if (qtTexts_.load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts_);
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
    QCoreApplication::removeTranslator(&qtTexts_);
}
