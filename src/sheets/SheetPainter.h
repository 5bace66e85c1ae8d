#pragma once

#include "labels/LabelLayout.h"
#include "labels/SheetFormat.h"
#include "sheets/CepNet.h"

#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;
class QPaintDevice;

// One address label drawn at its rectangle: the lines of the text run
// (LabelLayout::labelLines), blank ones left out so the address stays one
// block, in DejaVu Sans inside a 2 mm margin. One size for all the lines of
// a label: the largest from the sheet's largest font size down to its
// smallest (half a point a step) at which every line fits the width and all
// of them the height, with the barcode's room kept below when it is drawn
// (the bars stand on the bottom margin, in the same place on every label).
// A line too long even at the smallest size keeps the characters that end
// before the label's right edge; lines that do not fit the height are left
// out from the bottom. Text never crosses the label's edge.
class SheetPainter
{
public:
    static constexpr double marginMm = 2.0;
    static constexpr double barcodeGapMm = 1.0;

    enum class Barcode { NotAsked, Drawn, NoCep };

    explicit SheetPainter(const SheetFormat &format);

    // Installs the address font for the process (once); the reason it
    // cannot, for the user, or empty.
    static QString loadFont();
    static QString fontFamily();

    // The painter draws in the device's own units; fonts and their metrics
    // are prepared for its resolution (again only when the resolution
    // changes).
    void begin(const QPaintDevice *device);

    // Draws client in rectMm (millimetres from the page's top-left corner).
    Barcode paint(QPainter &painter, const QRectF &rectMm, const LabelClient &client, bool contactLayout);

private:
    struct Step
    {
        double sizePt;
        QFont font;
        QFontMetricsF metrics;
    };
    int fitStep(int lines, double heightAvailable);
    double estimatedWidth(const QString &text) const;

    SheetFormat format_;
    QList<Step> steps_;
    // The first step at which n lines fit the height, without and with the barcode.
    int heightFit_[LabelLayout::lineCount + 1][2] = {};
    double dpiX_ = 0, dpiY_ = 0;
    double unitX_ = 1, unitY_ = 1; // device units per millimetre
    QSizeF barcodeMm_;
    // Advances of the Latin-1 characters at the largest size (-1: not one).
    double advance_[256] = {};
    CepNet cepNet_;
    QString texts_[LabelLayout::lineCount];
    const QString *lines_[LabelLayout::lineCount] = {};
    double widths_[LabelLayout::lineCount] = {};
};
