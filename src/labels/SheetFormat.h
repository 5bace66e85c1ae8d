#pragma once

#include <QString>

// The geometry of a sheet of labels (A4 or Letter stock for ink-jet and
// laser printers driven by the system's driver), all lengths in millimetres.
// Labels fill a sheet row by row, left to right; label n (0-based) of a sheet
// stands at column n % columns, row n / columns, its top-left corner at
// (leftMm + column * pitchXMm, topMm + row * pitchYMm).
struct SheetFormat
{
    QString page = QStringLiteral("A4"); // "A4", "LETTER" or "CUSTOM"
    double pageWidthMm = 210.0;
    double pageHeightMm = 297.0;
    double labelWidthMm = 0;
    double labelHeightMm = 0;
    int columns = 0;
    int rows = 0;
    double topMm = 0;
    double leftMm = 0;
    double pitchXMm = 0;
    double pitchYMm = 0;
    // The address font: the largest size tried first, shrunk down to the
    // smallest before a line is cut at the label's edge.
    double fontMaxPt = 10;
    double fontMinPt = 6;
    // The postal barcode of the CEP below the address.
    bool barcode = false;

    int labelsPerSheet() const { return columns * rows; }
};
