#pragma once

#include "labels/SheetFormat.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

// Where the labels of a sheet stand, in millimetres from the page's top-left
// corner, with the printer's calibration offset (x to the right, y down)
// added to every label.
class SheetGeometry
{
public:
    explicit SheetGeometry(const SheetFormat &format, QPointF offsetMm = {});

    const SheetFormat &format() const { return format_; }
    QSizeF pageSizeMm() const { return {format_.pageWidthMm, format_.pageHeightMm}; }
    int labelsPerSheet() const { return format_.labelsPerSheet(); }

    // The rectangle of label position (0-based, row by row, left to right).
    QRectF labelRectMm(int position) const;

    // Sheets taken by a run of labels whose first one goes at position start
    // (1-based: "start at label N" of the first sheet). 0 for no labels.
    int sheetsFor(qint64 labels, int start = 1) const;

    // Why the sheet cannot hold a label (a message for the user), or empty.
    QString refusal() const;

private:
    SheetFormat format_;
    QPointF offset_;
};
