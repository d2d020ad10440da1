// Draws the default picture and the icon, at the window's sizes and the desktop's, and as SVG. The committed files were
// made with this program:
//   cmake --build build --target make-resources && build/resources/make-resources resources

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <cstdio>

namespace {

// Paints from back to front, each layer covering part of the one before. A new QImage has
// undefined pixels and is not filled here, so the layers together must cover all of it: the sky
// rows 0 to 129, the foot of the hills the rows down to 134, and the lake rows 132 to 224.
QImage drawLandscape()
{
    QImage image(300, 225, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, 130);
    sky.setColorAt(0, QColor(38, 70, 140));
    sky.setColorAt(0.6, QColor(230, 140, 90));
    sky.setColorAt(1, QColor(250, 210, 130));
    p.fillRect(0, 0, 300, 130, sky);

    // The gradient has the radius of the ellipse and ends at alpha 0, so the disc fades into the
    // sky without a rim.
    QRadialGradient sun(205, 105, 26);
    sun.setColorAt(0, QColor(255, 250, 220));
    sun.setColorAt(1, QColor(255, 200, 90, 0));
    // Holds for all the shapes that follow; the default pen would outline them in black.
    p.setPen(Qt::NoPen);
    p.setBrush(sun);
    p.drawEllipse(QPointF(205, 105), 26, 26);

    QPainterPath farHills(QPointF(0, 130));
    farHills.cubicTo(60, 80, 110, 120, 160, 100);
    farHills.cubicTo(210, 80, 250, 115, 300, 95);
    // The hills reach below the top of the lake at 132, which closes the gap left by the sky
    // ending at 130.
    farHills.lineTo(300, 135);
    farHills.lineTo(0, 135);
    p.setBrush(QColor(95, 80, 120));
    p.drawPath(farHills);

    QLinearGradient lake(0, 130, 0, 225);
    lake.setColorAt(0, QColor(240, 170, 110));
    lake.setColorAt(1, QColor(30, 60, 110));
    p.fillRect(0, 132, 300, 93, lake);

    p.setBrush(QColor(255, 235, 180, 150));
    // The sun's reflection: bars that widen towards the viewer but stay centred under the sun at x
    // = 205. The first runs from 190 to 220, the last (i = 5) from 175 to 235.
    for (int i = 0; i < 6; ++i)
        p.drawRect(QRectF(190 - i * 3, 140 + i * 9, 30 + i * 6, 2.5));

    QPainterPath shore(QPointF(0, 225));
    shore.lineTo(0, 165);
    shore.cubicTo(40, 160, 70, 185, 120, 225);
    p.setBrush(QColor(40, 70, 40));
    p.drawPath(shore);

    p.setBrush(QColor(60, 40, 25));
    // The trunk is centred on x = 36 like the larger crown, which is painted after it and hides
    // its top.
    p.drawRect(QRectF(33, 120, 6, 60));
    p.setBrush(QColor(30, 95, 45));
    p.drawEllipse(QPointF(36, 110), 22, 28);
    p.setBrush(QColor(45, 120, 55));
    p.drawEllipse(QPointF(30, 102), 12, 14);
    return image;
}

// The icon on a 32-unit square: a framed picture, light top-left edges, dark bottom-right edges, a small landscape
// inside. Painted at every pixel size and written out as SVG from the same shapes, in painting order.
struct IconShape {
    // For an Ellipse, `outline` is the rectangle around it; both the painter and the SVG take its
    // bounding box.
    enum Kind { Rectangle, Polygon, Ellipse } kind;
    QPolygonF outline;
    QColor colour;
};

// The order matters: the two bevels lie over the base square and meet along its diagonals, leaving
// an opening from 7 to 25. Sky (10 high) and ground (8 high) fill these 18 units exactly, and the
// sun comes last, over the sky.
QList<IconShape> iconShapes()
{
    const auto rect = [](qreal x, qreal y, qreal w, qreal h) { return QPolygonF(QRectF(x, y, w, h)); };
    return {
        { IconShape::Rectangle, rect(2, 2, 28, 28), QColor(235, 235, 235) },
        { IconShape::Polygon, QPolygonF({ { 2, 2 }, { 30, 2 }, { 25, 7 }, { 7, 7 }, { 7, 25 }, { 2, 30 } }),
            QColor(250, 250, 250) },
        { IconShape::Polygon, QPolygonF({ { 30, 2 }, { 30, 30 }, { 2, 30 }, { 7, 25 }, { 25, 25 }, { 25, 7 } }),
            QColor(70, 70, 90) },
        { IconShape::Rectangle, rect(7, 7, 18, 10), QColor(90, 140, 230) },
        { IconShape::Rectangle, rect(7, 17, 18, 8), QColor(50, 140, 60) },
        { IconShape::Ellipse, rect(17.5, 8.5, 5, 5), QColor(255, 210, 60) },
    };
}

QImage paintIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    // The 2 units around the frame are never painted and stay transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    // The division must be in floating point: size 48 gives a scale of 1.5, where whole numbers
    // would give 1.
    p.scale(size / 32.0, size / 32.0);
    p.setPen(Qt::NoPen);
    for (const IconShape& shape : iconShapes()) {
        p.setBrush(shape.colour);
        switch (shape.kind) {
        case IconShape::Rectangle:
            p.fillRect(shape.outline.boundingRect(), shape.colour);
            break;
        case IconShape::Polygon:
            p.drawPolygon(shape.outline);
            break;
        case IconShape::Ellipse:
            p.drawEllipse(shape.outline.boundingRect());
            break;
        }
    }
    return image;
}

// The window's small sizes in few colours.
QImage drawIcon(int size)
{
    // Antialiasing is left off in paintIcon(), so the image holds just the flat colours of the
    // shapes and transparency, far fewer than the 256 an indexed image can have.
    return paintIcon(size).convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
}

QByteArray iconSvg()
{
    QString svg = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" viewBox=\"0 0 32 32\">\n");
    for (const IconShape& shape : iconShapes()) {
        // The name has the form #rrggbb and carries no alpha, which is enough as long as the
        // shapes are opaque.
        const QString fill = shape.colour.name();
        const QRectF box = shape.outline.boundingRect();
        // The sun's box at 17.5, 8.5 with sides of 5 becomes cx 20, cy 11 and radii of 2.5.
        if (shape.kind == IconShape::Ellipse) {
            svg += QStringLiteral("  <ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\" fill=\"%5\"/>\n")
                       .arg(box.center().x())
                       .arg(box.center().y())
                       .arg(box.width() / 2)
                       .arg(box.height() / 2)
                       .arg(fill);
            continue;
        }
        // Rectangles go out as polygons too; theirs repeat the first corner as a fifth point,
        // which does not change the filled area.
        QStringList points;
        for (const QPointF& point : shape.outline)
            points.append(QStringLiteral("%1,%2").arg(point.x()).arg(point.y()));
        svg += QStringLiteral("  <polygon points=\"%1\" fill=\"%2\"/>\n").arg(points.join(' '), fill);
    }
    return (svg + QStringLiteral("</svg>\n")).toUtf8();
}

bool write(const QImage& image, const QString& path, const char* format, int quality = -1)
{
    QImageWriter writer(path, format);
    // A quality of -1 leaves the choice to the format's own default.
    writer.setQuality(quality);
    if (writer.write(image))
        return true;
    std::fprintf(stderr, "Cannot write %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
    return false;
}

bool writeText(const QByteArray& text, const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size())
        return true;
    std::fprintf(stderr, "Cannot write %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
    return false;
}

}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    // Stops at the first file that cannot be written: the earlier ones stay, the later ones are
    // not tried, and the exit code is 1. The folder must exist, as nothing here creates it.
    const bool ok = write(drawLandscape(), folder + "/default.jpg", "jpg", 90)
        && write(drawIcon(32), folder + "/icon32.png", "png") && write(drawIcon(48), folder + "/icon48.png", "png")
        && write(paintIcon(128), folder + "/icon128.png", "png")
        && write(paintIcon(256), folder + "/icon256.png", "png") && writeText(iconSvg(), folder + "/border3d.svg");
    return ok ? 0 : 1;
}
