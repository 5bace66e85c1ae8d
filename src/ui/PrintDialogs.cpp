/*
 * Supplies the print dialog: a fallback that always answers as if the user gave up, and the
 * windowed one, which runs QPrintDialog modally and answers whether it was accepted.
 */
#include "ui/PrintDialogs.h"

#include <QPrintDialog>

namespace {
class NoPrintDialog : public PrintDialogService
{
public:
    bool choose(QPrinter *, QWidget *) override { return false; }
};
} // namespace

template <>
PrintDialogService &Seam<PrintDialogService>::fallback()
{
    static NoPrintDialog none;
    return none;
}

bool WidgetPrintDialogService::choose(QPrinter *printer, QWidget *parent)
{
    QPrintDialog dialog(printer, parent);
    return dialog.exec() == QDialog::Accepted;
}
