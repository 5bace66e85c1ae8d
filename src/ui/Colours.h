#pragma once

#include <QColor>
#include <QString>

// The common routines for the code that paints.
namespace Kernix {

// Colours as the operator records keep them: a classic colour name ("clBlue")
// when the colour has one, otherwise "$00BBGGRR". StrToColor reads those forms,
// the system colour names, decimal values and "#RRGGBB"; anything else gives an
// invalid colour. "clNone"/"clDefault" stand for no colour (invalid QColor).
QString ColorToStr(const QColor &color);
QColor StrToColor(const QString &text);

} // namespace Kernix
