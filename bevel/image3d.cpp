#include "bevel/bevel_engine.h"

#include <QColor>
#include <QColorSpace>
#include <QImage>
#include <QPainter>

// Apart from the row bevel, so that a program bevelling only rows needs none of QImage's library.
namespace bevel {

namespace {

    void drawBevel(QImage& image, const FrameGeometry& geometry, const Bevel& bevel)
    {
        if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
            return;
        const RowBevel rows(geometry, bevel);
        for (int y = 0; y < image.height(); ++y)
            rows.apply(reinterpret_cast<QRgb*>(image.scanLine(y)), y);
    }

}

void Image3D(QImage& image, qint32 Bevel, qint16 Style, double VL)
{
    Frame frame;
    frame.bevel = { Bevel, std::nullopt, styleFromStored(Style), VL };
    drawFrame(image, frame, frame.geometry(image.size()));
}

// The bevel's bands are size + 1 pixels wide, so they cover the outside margin exactly and never the picture: the
// canvas is bevelled before the picture goes in.
void drawFrame(QImage& image, const Frame& frame, const FrameGeometry& geometry)
{
    if (!frame.outside) {
        drawBevel(image, geometry, frame.bevel);
        return;
    }
    QImage canvas(int(geometry.width), int(geometry.height), image.format());
    canvas.fill(QColor(frame.fill));
    drawBevel(canvas, geometry, frame.bevel);
    QPainter painter(&canvas);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(int(geometry.margin), int(geometry.margin), image);
    painter.end();
    canvas.setColorSpace(image.colorSpace());
    image = canvas;
}

}
