/*
 * Places the labels of a sheet and checks a sheet format before it is used. labelRectMm turns a
 * 0-based position into a column and a row by the column count, then adds the calibration offset.
 * sheetsFor counts the sheets a run fills when the first sheet starts at a given slot. refusal
 * runs its checks in a fixed order and returns the first failing message, or empty when every
 * check passes.
 */
#include "sheets/SheetGeometry.h"

SheetGeometry::SheetGeometry(const SheetFormat &format, QPointF offsetMm) : format_(format), offset_(offsetMm) {}

QRectF SheetGeometry::labelRectMm(int position) const
{
    // qMax keeps a zero or negative column count from reaching the modulo and division below. For
    // example, with 3 columns, position 7 is column 1, row 2.
    const int columns = qMax(1, format_.columns);
    const int column = position % columns;
    const int row = position / columns;
    return {format_.leftMm + column * format_.pitchXMm + offset_.x(), format_.topMm + row * format_.pitchYMm + offset_.y(),
            format_.labelWidthMm, format_.labelHeightMm};
}

int SheetGeometry::sheetsFor(qint64 labels, int start) const
{
    const int perSheet = labelsPerSheet();
    if (labels <= 0 || perSheet <= 0)
        return 0;
    // start is clamped to 1..perSheet and turned into a count of skipped slots before rounding up.
    // For example, with 14 per sheet, start 5 and 20 labels, first is 4, and (4 + 20 + 13) / 14
    // gives 2 sheets.
    const qint64 first = qBound(1, start, perSheet) - 1;
    return int((first + labels + perSheet - 1) / perSheet);
}

namespace {

// Written so that a value that is not a number fails too.
bool within(double value, double low, double high) { return value >= low && value <= high; }

} // namespace

QString SheetGeometry::refusal() const
{
    const SheetFormat &s = format_;
    // The page sizes are checked before the label measures, because those measures are bounded by
    // the page sizes.
    if (!within(s.columns, 1, 100) || !within(s.rows, 1, 100))
        return QStringLiteral("A folha de etiquetas precisa de 1 a 100 colunas e de 1 a 100 linhas.");
    if (!within(s.pageWidthMm, 10, 2000) || !within(s.pageHeightMm, 10, 2000))
        return QStringLiteral("O tamanho da página deve estar entre 10 e 2000 mm.");
    if (!within(s.labelWidthMm, 0.1, s.pageWidthMm) || !within(s.labelHeightMm, 0.1, s.pageHeightMm)
        || !within(s.topMm, 0, s.pageHeightMm) || !within(s.leftMm, 0, s.pageWidthMm)
        || !within(s.pitchXMm, 0, s.pageWidthMm) || !within(s.pitchYMm, 0, s.pageHeightMm))
        return QStringLiteral("As medidas da etiqueta precisam ser maiores que zero e caber na página.");
    // Labels that overlap would let one address run into the next.
    if ((s.columns > 1 && s.pitchXMm < s.labelWidthMm - 0.005) || (s.rows > 1 && s.pitchYMm < s.labelHeightMm - 0.005))
        return QStringLiteral("A distância entre etiquetas não pode ser menor que a etiqueta.");
    if (!within(s.fontMinPt, 1, 72) || !within(s.fontMaxPt, s.fontMinPt, 72))
        return QStringLiteral("Os tamanhos da fonte devem estar entre 1 e 72 pontos, o mínimo não maior que o máximo.");
    return {};
}
