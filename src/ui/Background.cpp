/*
 * Turns the operator's appearance texts into a brush for the main window. Look holds the raw
 * fields. brush chooses by the fill kind text, then builds either a plain colour brush or an image
 * sized to the area, for a hatch, a gradient or a placed picture. An empty area or an unrecognised
 * kind gives no fill.
 */
#include "ui/Background.h"

#include "core/UniKernix.h"
#include "ui/Colours.h"
#include "storage/Table.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <functional>
#include <QImage>
#include <QPainter>

namespace {

// Blank text, or text that StrToColor cannot turn into a valid colour, gives the fallback.
QColor colourOr(const QString &text, const QColor &fallback)
{
    if (text.trimmed().isEmpty())
        return fallback;
    const QColor colour = Kernix::StrToColor(text);
    return colour.isValid() ? colour : fallback;
}

// Each channel moves linearly from a (t = 0) to b (t = 1). The result is opaque whatever the
// alphas of a and b.
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// 128 colour steps from the start colour to the end colour; t in [0, 1]
// says how far a pixel lies along the shape.
QImage gradient(const QColor &from, const QColor &to, const QString &style, const QSize &size)
{
    constexpr int kSteps = 128;
    QRgb steps[kSteps];
    for (int i = 0; i < kSteps; ++i)
        steps[i] = mix(from, to, double(i) / (kSteps - 1)).rgb();
    const QString s = style.trimmed();
    // Dividing by width - 1 puts the last column at exactly 1. For example, a width of 100 gives w
    // = 99, so x = 99 maps to 1. The max keeps a one-pixel side from dividing by zero.
    const double w = std::max(1, size.width() - 1), h = std::max(1, size.height() - 1);
    // Any style not named below falls back to this top-to-bottom run.
    std::function<double(double, double)> along = [](double, double y) { return y; }; // "Vertical": top to bottom
    // Quadrado and Elipse give 0 at the centre and 1 at the edges or corners. Superior Esquerdo,
    // Superior Direito, Inferior Esquerdo and Inferior Direito give 0 at the corner at (0,0),
    // (1,0), (0,1) and (1,1) respectively, and 1 at the opposite corner.
    if (s == QLatin1String("Horizontal"))
        along = [](double x, double) { return x; };
    else if (s == QLatin1String("Quadrado"))
        along = [](double x, double y) { return std::max(std::abs(2 * x - 1), std::abs(2 * y - 1)); };
    else if (s == QLatin1String("Elipse"))
        along = [](double x, double y) { return std::min(1.0, std::hypot(2 * x - 1, 2 * y - 1) / std::sqrt(2.0)); };
    else if (s == QLatin1String("Superior Esquerdo"))
        along = [](double x, double y) { return (x + y) / 2; };
    else if (s == QLatin1String("Superior Direito"))
        along = [](double x, double y) { return (1 - x + y) / 2; };
    else if (s == QLatin1String("Inferior Esquerdo"))
        along = [](double x, double y) { return (x + 1 - y) / 2; };
    else if (s == QLatin1String("Inferior Direito"))
        along = [](double x, double y) { return (2 - x - y) / 2; };
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const double t = along(x / w, y / h);
            // t is scaled to a step index and clamped: t = 0.5 gives step 64, and t = 1 gives 128,
            // clamped to 127.
            line[x] = steps[std::clamp(int(t * kSteps), 0, kSteps - 1)];
        }
    }
    return image;
}

// The picture is drawn on a white canvas of the area's size. Ampliado stretches it to fill the
// canvas, Nenhum puts it at the top left at its own size, and Centralizado centres it, cropping it
// when it is larger. Any other mode leaves the canvas plain white.
QImage picture(const QImage &source, const QString &mode, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    const QString m = mode.trimmed();
    if (m == QLatin1String("Ampliado"))
        p.drawImage(QRect(QPoint(0, 0), size), source);
    else if (m == QLatin1String("Nenhum"))
        p.drawImage(0, 0, source);
    else if (m == QLatin1String("Centralizado"))
        p.drawImage((size.width() - source.width()) / 2, (size.height() - source.height()) / 2, source);
    return image;
}

} // namespace

Background::Look Background::Look::fromOperator(const OperatorService::Preferences &p)
{
    return Look{p.wallpaper, p.solidColour, p.solidStyle, p.gradientStart, p.gradientEnd, p.gradientStyle, p.image, p.imageStyle};
}

// Empty or unrecognised text gives a solid fill.
Qt::BrushStyle Background::solidPattern(const QString &esl)
{
    const QString s = esl.trimmed();
    if (s == QLatin1String("Transparente"))
        return Qt::NoBrush;
    if (s == QLatin1String("Horizontal"))
        return Qt::HorPattern;
    if (s == QLatin1String("Vertical"))
        return Qt::VerPattern;
    if (s == QLatin1String("Diagonal Esquerda"))
        return Qt::FDiagPattern;
    if (s == QLatin1String("Diagonal Direita"))
        return Qt::BDiagPattern;
    if (s == QLatin1String("Cruz"))
        return Qt::CrossPattern;
    if (s == QLatin1String("Cruz Diagonal"))
        return Qt::DiagCrossPattern;
    return Qt::SolidPattern;
}

// Cor sólida uses blue when the colour text is unusable. Degradê runs from blue to black by
// default. Imagem needs an existing file that loads, and with an empty mode or Lado a Lado it
// tiles the picture at its own size.
QBrush Background::brush(const Look &look, const QSize &size)
{
    const QString kind = look.tpf.trimmed();
    if (size.isEmpty())
        return Qt::NoBrush;
    if (kind == QStringLiteral("Cor sólida")) {
        const Qt::BrushStyle pattern = solidPattern(look.esl);
        if (pattern == Qt::NoBrush)
            return Qt::NoBrush;
        const QColor colour = colourOr(look.csl, QColor(0, 0, 255));
        if (pattern == Qt::SolidPattern)
            return QBrush(colour);
        // A hatch leaves gaps; they show the window colour, not what was there.
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.fillRect(image.rect(), QBrush(colour, pattern));
        return QBrush(image);
    }
    if (kind == QStringLiteral("Degradê"))
        return QBrush(gradient(colourOr(look.cid, QColor(0, 0, 255)), colourOr(look.cfd, Qt::black), look.esd, size));
    if (kind == QLatin1String("Imagem") && QFileInfo(look.ima).isFile()) {
        const QImage source(look.ima);
        if (source.isNull())
            return Qt::NoBrush;
        const QString mode = look.eim.trimmed();
        if (mode.isEmpty() || mode == QLatin1String("Lado a Lado"))
            return QBrush(source);
        return QBrush(picture(source, mode, size));
    }
    return Qt::NoBrush;
}
