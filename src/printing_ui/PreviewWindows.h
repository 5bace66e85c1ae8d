#pragma once

// The text preview windows (TPFPreview) as the printing engine's preview
// host. Installed once, for the rest of the process, by the programs that
// show windows.
namespace PrintingUi {
void installPreviewWindows();
}
