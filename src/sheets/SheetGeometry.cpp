#include "sheets/SheetGeometry.h"

SheetGeometry::SheetGeometry(const SheetSpec &spec, QPointF offsetMm) : spec_(spec), offset_(offsetMm) {}

QRectF SheetGeometry::labelRectMm(int position) const
{
    const int columns = qMax(1, spec_.columns);
    const int column = position % columns;
    const int row = position / columns;
    return {spec_.leftMm + column * spec_.pitchXMm + offset_.x(), spec_.topMm + row * spec_.pitchYMm + offset_.y(),
            spec_.labelWidthMm, spec_.labelHeightMm};
}

int SheetGeometry::sheetsFor(qint64 labels, int start) const
{
    const int perSheet = labelsPerSheet();
    if (labels <= 0 || perSheet <= 0)
        return 0;
    const qint64 first = qBound(1, start, perSheet) - 1;
    return int((first + labels + perSheet - 1) / perSheet);
}

QString SheetGeometry::refusal() const
{
    if (spec_.columns < 1 || spec_.rows < 1)
        return QStringLiteral("A folha de etiquetas precisa de pelo menos uma coluna e uma linha.");
    if (spec_.labelWidthMm <= 0 || spec_.labelHeightMm <= 0)
        return QStringLiteral("A largura e a altura da etiqueta precisam ser maiores que zero.");
    if (spec_.pageWidthMm <= 0 || spec_.pageHeightMm <= 0)
        return QStringLiteral("O tamanho da página precisa ser maior que zero.");
    if (spec_.fontMinPt <= 0 || spec_.fontMaxPt < spec_.fontMinPt)
        return QStringLiteral("O tamanho mínimo da fonte precisa ser maior que zero e não maior que o máximo.");
    return {};
}
