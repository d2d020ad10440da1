// Draws the default picture and the window icon. The committed files were made with this program:
//   cmake --build build --target make-resources && build/resources/make-resources resources

#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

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

    QRadialGradient sun(205, 105, 26);
    sun.setColorAt(0, QColor(255, 250, 220));
    sun.setColorAt(1, QColor(255, 200, 90, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sun);
    p.drawEllipse(QPointF(205, 105), 26, 26);

    QPainterPath farHills(QPointF(0, 130));
    farHills.cubicTo(60, 80, 110, 120, 160, 100);
    farHills.cubicTo(210, 80, 250, 115, 300, 95);
    farHills.lineTo(300, 135);
    farHills.lineTo(0, 135);
    p.setBrush(QColor(95, 80, 120));
    p.drawPath(farHills);

    QLinearGradient lake(0, 130, 0, 225);
    lake.setColorAt(0, QColor(240, 170, 110));
    lake.setColorAt(1, QColor(30, 60, 110));
    p.fillRect(0, 132, 300, 93, lake);

    p.setBrush(QColor(255, 235, 180, 150));
    for (int i = 0; i < 6; ++i)
        p.drawRect(QRectF(190 - i * 3, 140 + i * 9, 30 + i * 6, 2.5));

    QPainterPath shore(QPointF(0, 225));
    shore.lineTo(0, 165);
    shore.cubicTo(40, 160, 70, 185, 120, 225);
    p.setBrush(QColor(40, 70, 40));
    p.drawPath(shore);

    p.setBrush(QColor(60, 40, 25));
    p.drawRect(QRectF(33, 120, 6, 60));
    p.setBrush(QColor(30, 95, 45));
    p.drawEllipse(QPointF(36, 110), 22, 28);
    p.setBrush(QColor(45, 120, 55));
    p.drawEllipse(QPointF(30, 102), 12, 14);
    return image;
}

QImage drawIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const qreal s = size / 32.0;
    p.scale(s, s);
    // A framed picture: light top-left edges, dark bottom-right edges, a small landscape inside.
    p.fillRect(QRectF(2, 2, 28, 28), QColor(235, 235, 235));
    const QPointF light[] = { { 2, 2 }, { 30, 2 }, { 25, 7 }, { 7, 7 }, { 7, 25 }, { 2, 30 } };
    const QPointF dark[] = { { 30, 2 }, { 30, 30 }, { 2, 30 }, { 7, 25 }, { 25, 25 }, { 25, 7 } };
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 250, 250));
    p.drawPolygon(light, 6);
    p.setBrush(QColor(70, 70, 90));
    p.drawPolygon(dark, 6);
    p.fillRect(QRectF(7, 7, 18, 10), QColor(90, 140, 230));
    p.fillRect(QRectF(7, 17, 18, 8), QColor(50, 140, 60));
    p.setBrush(QColor(255, 210, 60));
    p.drawEllipse(QPointF(20, 11), 2.5, 2.5);
    p.end();
    return image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
}

bool write(const QImage& image, const QString& path, const char* format, int quality = -1)
{
    QImageWriter writer(path, format);
    writer.setQuality(quality);
    if (writer.write(image))
        return true;
    std::fprintf(stderr, "Cannot write %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
    return false;
}

}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const bool ok = write(drawLandscape(), folder + "/default.jpg", "jpg", 90)
        && write(drawIcon(32), folder + "/icon32.png", "png") && write(drawIcon(48), folder + "/icon48.png", "png");
    return ok ? 0 : 1;
}
