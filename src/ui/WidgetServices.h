#pragma once

// The windowed program's side of the seams whose defaults are headless:
// message boxes, file choosers, the one-line question box, the print dialog
// and the hourglass. Installed once, for the rest of the process, by the
// programs that show windows (before any window opens).
namespace Ui {
void installWidgetServices();
}
