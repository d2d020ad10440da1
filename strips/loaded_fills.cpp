#include "strips/jpeg_fills.h"

#include <QImage>

// Apart from the rest of the fills, so that a program that draws only rows needs none of QImage's library.
std::optional<bevel::FillSource> loadedJpegFills(
    const QString& path, const QImage& loaded, const bevel::Frame& frame, int eighths)
{
    if (path.isEmpty() || !bevel::takesSmallPicture(frame) || loaded.isNull()
        || (loaded.format() != QImage::Format_RGB32 && loaded.format() != QImage::Format_ARGB32))
        return std::nullopt;
    std::optional<bevel::FillSource> source = jpegEighth(path);
    // The eighth's pixels each cover fewer of a picture decoded smaller.
    if (source)
        source->scale = source->scale * eighths / 8;
    const auto cells = [&](int side) { return (side + source->scale - 1) / source->scale; };
    if (!source || source->width != cells(loaded.width()) || source->height != cells(loaded.height()))
        return std::nullopt;
    const auto* first = reinterpret_cast<const QRgb*>(loaded.constScanLine(0));
    source->firstRow.assign(first, first + loaded.width());
    return source;
}
