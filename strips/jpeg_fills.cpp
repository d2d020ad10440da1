#include "strips/jpeg_fills.h"

#include "core/executor.h"
#include "strips/jpeg_strips.h"

#include <vector>

std::optional<bevel::FillSource> jpegFillSource(const QString& path, bool small)
{
    std::unique_ptr<JpegStrips> whole = JpegStrips::open(path);
    if (!whole)
        return std::nullopt;
    const qint64 width = whole->size().width(), height = whole->size().height();
    std::vector<QRgb> first(size_t(width), 0);
    whole->read(first.data(), 1, width);
    // The rest of the whole picture is never decoded.
    whole.reset();
    if (!small)
        return bevel::FillSource { 0, 0, 8, {}, std::move(first) };
    const std::unique_ptr<JpegStrips> eighth = JpegStrips::open(path, 8);
    if (!eighth)
        return std::nullopt;
    bevel::FillSourceBuilder builder(width, height);
    builder.setFirstRow(first.data(), width);
    std::vector<QRgb> row(size_t(builder.eighthWidth()), 0);
    for (qint64 y = 0; y < builder.eighthHeight() && eighth->read(row.data(), 1, builder.eighthWidth()) == 1; ++y)
        builder.addEighth(row.data());
    return builder.take();
}

bevel::LaterFillSource jpegFillSourceLater(const QString& path, bool small)
{
    return Executor::shared().later([path, small] { return jpegFillSource(path, small); }).share();
}
