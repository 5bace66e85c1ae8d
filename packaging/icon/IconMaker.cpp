// Draws the program's icon — an envelope with an address label on a blue
// tile — as a scalable SVG and as PNG files of the sizes desktops look up.
// Both come from the one table of shapes below, so they always agree.
//   remetix-icon-maker OUTPUT_FOLDER
// writes OUTPUT_FOLDER/remetix.svg and OUTPUT_FOLDER/NxN/remetix.png.

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cstdio>
#include <vector>

namespace {

constexpr double kCanvas = 256;  // the drawing's own units; every size scales them

// A filled and/or outlined rounded rectangle, or an open path of points.
struct Shape
{
    enum Kind { Box, Path } kind;
    std::vector<QPointF> points;  // Box: top left and bottom right; Path: the points in order
    double radius;                // Box corners
    const char *fill;             // nullptr: not filled
    const char *stroke;           // nullptr: not outlined
    double width;                 // outline width
};

const std::vector<Shape> &shapes()
{
    static const std::vector<Shape> table = {
        {Shape::Box, {{16, 16}, {240, 240}}, 44, "#1f5f8b", nullptr, 0},        // tile
        {Shape::Box, {{36, 68}, {220, 196}}, 10, "#ffffff", "#123b57", 10},     // envelope
        {Shape::Path, {{40, 74}, {128, 142}, {216, 74}}, 0, nullptr, "#123b57", 10},  // flap
        {Shape::Box, {{92, 146}, {236, 224}}, 10, "#f2c14e", "#123b57", 10},    // label
        {Shape::Path, {{110, 172}, {212, 172}}, 0, nullptr, "#123b57", 12},     // address lines
        {Shape::Path, {{110, 200}, {178, 200}}, 0, nullptr, "#123b57", 12},
    };
    return table;
}

QByteArray number(double v) { return QByteArray::number(v, 'g', 6); }

QByteArray svg()
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n";
    for (const Shape &s : shapes()) {
        const QByteArray paint = QByteArray(" fill=\"") + (s.fill ? s.fill : "none") + "\""
                                 + (s.stroke ? QByteArray(" stroke=\"") + s.stroke + "\" stroke-width=\"" + number(s.width)
                                                   + "\" stroke-linecap=\"round\" stroke-linejoin=\"round\""
                                             : QByteArray());
        if (s.kind == Shape::Box) {
            const QPointF a = s.points[0], b = s.points[1];
            out += "  <rect x=\"" + number(a.x()) + "\" y=\"" + number(a.y()) + "\" width=\"" + number(b.x() - a.x())
                   + "\" height=\"" + number(b.y() - a.y()) + "\" rx=\"" + number(s.radius) + "\"" + paint + "/>\n";
        } else {
            QByteArray points;
            for (const QPointF &p : s.points)
                points += (points.isEmpty() ? "" : " ") + number(p.x()) + "," + number(p.y());
            out += "  <polyline points=\"" + points + "\"" + paint + "/>\n";
        }
    }
    return out + "</svg>\n";
}

QImage png(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / kCanvas, size / kCanvas);
    for (const Shape &s : shapes()) {
        QPen pen = s.stroke ? QPen(QColor(s.stroke), s.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin) : QPen(Qt::NoPen);
        p.setPen(pen);
        p.setBrush(s.fill ? QBrush(QColor(s.fill)) : QBrush(Qt::NoBrush));
        if (s.kind == Shape::Box)
            p.drawRoundedRect(QRectF(s.points[0], s.points[1]), s.radius, s.radius);
        else
            p.drawPolyline(QPolygonF(QList<QPointF>(s.points.begin(), s.points.end())));
    }
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "uso: remetix-icon-maker PASTA\n");
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QFile file(out.filePath(QStringLiteral("remetix.svg")));
    if (!out.mkpath(QStringLiteral(".")) || !file.open(QIODevice::WriteOnly) || file.write(svg()) < 0) {
        std::fprintf(stderr, "não foi possível gravar %s\n", qPrintable(file.fileName()));
        return 1;
    }
    file.close();
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1x%1").arg(size);
        const QString path = out.filePath(folder + QStringLiteral("/remetix.png"));
        if (!out.mkpath(folder) || !png(size).save(path)) {
            std::fprintf(stderr, "não foi possível gravar %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
