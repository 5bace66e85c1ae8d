#pragma once

#include <QStringList>

// remetix-bench labels --sheet [--rows N] [--dir DIR] [--barcode]: N labels
// on an A4 3x11 sheet to PDF through SheetRun, against a bare loop that
// draws the same strings at the same places with QPdfWriter and nothing
// else; each a child process of this program (its own time and peak
// memory), three times in turns with N labels (the best time of each) and
// once with one label for the memory growth.
namespace LabelsSheetBench {
bool wanted(const QStringList &args);
int main(const QStringList &args);
}
