#include "bevel/bevel_engine.h"

#include <QImage>

// Apart from the row bevel, so that a program bevelling only rows needs none of QImage's library.
namespace bevel {

void Image3D(QImage& image, qint32 Bevel, qint16 Style, double VL)
{
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        return;
    const RowBevel bevel(image.width(), image.height(), Bevel, Style, VL);
    for (int y = 0; y < image.height(); ++y)
        bevel.apply(reinterpret_cast<QRgb*>(image.scanLine(y)), y);
}

}
