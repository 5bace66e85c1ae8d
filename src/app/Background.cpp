/*
 * Turns an operator's background preferences into a QBrush for a given size: a solid colour with
 * an optional hatch, a gradient drawn into an image, or a picture file tiled, stretched, placed or
 * centred. Look::fromOperator copies the preference fields, and brush picks the kind from tpf.
 * Empty or unreadable colour text falls back to blue, or to black for the gradient's end. An
 * unknown kind, an empty size, the Transparente pattern or an image that does not load gives
 * NoBrush.
 */
#include "app/Background.h"

#include "core/UniKernix.h"
#include "ui/Colours.h"
#include "storage/Table.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>

namespace {

// Blank or unparsable text gives the fallback, so an empty setting never yields an invalid colour.
QColor colourOr(const QString &text, const QColor &fallback)
{
    if (text.trimmed().isEmpty())
        return fallback;
    const QColor colour = Kernix::StrToColor(text);
    return colour.isValid() ? colour : fallback;
}

// Linear blend per channel: t 0 gives a, 1 gives b; blue and black at 0.5 give (0, 0, 0.5).
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

QImage gradient(const QColor &from, const QColor &to, const QString &style, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    const QRectF r(QPointF(0, 0), QSizeF(size));
    const QString s = style.trimmed();
    if (s == QLatin1String("Quadrado")) {
        // Concentric rectangles from the centre outwards, in even steps.
        const int steps = 128;
        // Drawn from the largest rectangle (t 1, whole image, colour to) down to t 0, each smaller
        // one covering the centre of the last; on an 800-pixel width each ring is 400/128, about 3
        // pixels.
        for (int i = steps; i >= 0; --i) {
            const double t = double(i) / steps;
            const QSizeF half(r.width() / 2 * t, r.height() / 2 * t);
            p.fillRect(QRectF(r.center() - QPointF(half.width(), half.height()), half * 2), mix(from, to, t));
        }
        return image;
    }
    if (s == QLatin1String("Elipse")) {
        p.fillRect(r, to);
        QRadialGradient g(r.center(), 0.5);
        // In object mode the coordinates run 0 to 1 across the image; a radius of 0.71, about half
        // the unit square's diagonal, makes the gradient reach to at the corners, and the plain
        // fill beneath covers whatever lies outside it.
        g.setCoordinateMode(QGradient::ObjectMode);
        g.setCenter(0.5, 0.5);
        g.setFocalPoint(0.5, 0.5);
        g.setRadius(0.71);
        g.setColorAt(0, from);
        g.setColorAt(1, to);
        p.fillRect(r, g);
        return image;
    }
    // The default runs top to bottom; an unrecognised style keeps it.
    QPointF start = r.topLeft(), end = r.bottomLeft();
    if (s == QLatin1String("Horizontal"))
        end = r.topRight();
    else if (s == QLatin1String("Superior Esquerdo"))
        end = r.bottomRight();
    else if (s == QLatin1String("Superior Direito"))
        start = r.topRight(), end = r.bottomLeft();
    else if (s == QLatin1String("Inferior Esquerdo"))
        start = r.bottomLeft(), end = r.topRight();
    else if (s == QLatin1String("Inferior Direito"))
        start = r.bottomRight(), end = r.topLeft();
    QLinearGradient g(start, end);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(r, g);
    return image;
}

// Ampliado stretches the source over the whole size, Nenhum puts it at the top left, and
// Centralizado centres it, cropping evenly when it is larger; any other mode leaves a white image.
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

// Empty or unknown text gives a solid fill.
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
    // An image kind whose file does not exist falls through to NoBrush.
    if (kind == QLatin1String("Imagem") && QFileInfo(look.ima).isFile()) {
        const QImage source(look.ima);
        if (source.isNull())
            return Qt::NoBrush;
        const QString mode = look.eim.trimmed();
        // An empty mode or Lado a Lado tiles the source at its own size, whatever size was asked.
        if (mode.isEmpty() || mode == QLatin1String("Lado a Lado"))
            return QBrush(source);
        return QBrush(picture(source, mode, size));
    }
    return Qt::NoBrush;
}
