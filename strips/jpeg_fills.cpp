/*
 * Builds what a JPEG's fills are taken from: an eighth-size picture, its rows handed to a builder
 * from the top as shown, and the full picture's first row. The first row comes from one decoder,
 * dropped before the eighth is decoded by another from the same file. The deferred variant runs
 * this same path as an executor task.
 */
#include "strips/jpeg_fills.h"

#include "core/executor.h"
#include "core/orientation.h"
#include "strips/jpeg_strips.h"

#include <vector>

std::optional<bevel::FillSource> jpegEighth(const QString& path)
{
    const std::unique_ptr<JpegStrips> eighth = JpegStrips::open(path, 8);
    if (!eighth)
        return std::nullopt;
    const int turn = eighth->orientation();
    const QSize stored = eighth->pictureSize();
    // A stored 4000x3000 picture at orientation 6 gives the builder 3000x4000, while its decoded
    // eighth stays 500x375.
    const QSize shown = orientation::transposes(turn) ? stored.transposed() : stored;
    bevel::FillSourceBuilder builder(shown.width(), shown.height());
    const qint64 width = eighth->size().width(), height = eighth->size().height();
    if (turn == 1) {
        std::vector<QRgb> row(size_t(width), 0);
        for (qint64 y = 0; y < height && eighth->read(row.data(), 1, width) == 1; ++y)
            builder.addEighth(row.data());
        return builder.take();
    }
    // Turned, its rows as shown cross every stored one: the stored eighth is held whole, a 64th of the picture.
    std::vector<QRgb> all(size_t(width) * size_t(height), 0);
    // One read gives at most 64 rows, so `y` advances by what came: 375 rows take five reads of 64
    // and one of 55. `got` starts at 1 only to enter the loop.
    for (qint64 y = 0, got = 1; y < height && got > 0; y += got)
        got = eighth->read(all.data() + y * width, int(std::min<qint64>(64, height - y)), width);
    std::vector<QRgb> row(size_t(builder.eighthWidth()), 0);
    orientation::withOrientation(turn, [&](auto constant) {
        for (qint64 y = 0; y < builder.eighthHeight(); ++y) {
            for (qint64 x = 0; x < builder.eighthWidth(); ++x) {
                const auto [sx, sy] = orientation::stored<decltype(constant)::value>(x, y, width, height);
                row[size_t(x)] = all[size_t(sy * width + sx)];
            }
            builder.addEighth(row.data());
        }
    });
    return builder.take();
}

std::optional<bevel::FillSource> jpegFillSource(const QString& path, bool small, int eighths)
{
    // At scale 1 a turned JPEG is refused, so the first stored row is also the first shown.
    std::unique_ptr<JpegStrips> whole = JpegStrips::open(path, 1, nullptr, eighths);
    if (!whole)
        return std::nullopt;
    const qint64 width = whole->size().width();
    std::vector<QRgb> first(size_t(width), 0);
    whole->read(first.data(), 1, width);
    // The rest of the whole picture is never decoded.
    whole.reset();
    std::optional<bevel::FillSource> source = small ? jpegEighth(path) : bevel::FillSource();
    if (source) {
        source->firstRow = std::move(first);
        // The eighth's pixels each cover fewer of a picture decoded smaller.
        source->scale = source->scale * eighths / 8;
    }
    return source;
}

bevel::LaterFillSource jpegFillSourceLater(const QString& path, bool small, int eighths)
{
    // The path is captured by value, since the task may outlive the caller's string.
    return Executor::shared().later([path, small, eighths] { return jpegFillSource(path, small, eighths); }).share();
}
