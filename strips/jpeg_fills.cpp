#include "strips/jpeg_fills.h"

#include "strips/jpeg_strips.h"

#include <vector>

std::optional<bevel::FillSource> jpegFillSource(const QString& path)
{
    const std::unique_ptr<JpegStrips> eighth = JpegStrips::open(path, 8);
    std::unique_ptr<JpegStrips> whole = eighth ? JpegStrips::open(path) : nullptr;
    if (!whole)
        return std::nullopt;
    bevel::FillSourceBuilder builder(whole->size().width(), whole->size().height());
    std::vector<QRgb> row(size_t(whole->size().width()));
    whole->read(row.data(), 1);
    builder.setFirstRow(row.data(), qint64(row.size()));
    // The rest of the whole picture is never decoded.
    whole.reset();
    row.assign(size_t(builder.eighthWidth()), 0);
    for (qint64 y = 0; y < builder.eighthHeight() && eighth->read(row.data(), 1) == 1; ++y)
        builder.addEighth(row.data());
    return builder.take();
}
