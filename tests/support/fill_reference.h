/*
 * Turns a picture and a bevel::Fill into the pixels expected behind and around a layer's content.
 * The picture is first averaged down to a small bevel::FillSource, which then serves the average,
 * average-edge and blur fills, while the edge fill reads the content itself. For a blur, a grid of
 * coarse cells is cut from that source, box-blurred and interpolated back to layer pixels.
 * Everything is integer arithmetic with a fixed rounding at each stage, so merging or reordering
 * stages can change the low bits of a result.
 */
#pragma once

#include "bevel/fills.h"
#include "bevel/frame.h"

#include <QImage>

#include <algorithm>
#include <vector>

// Fills taken from the picture, drawn plainly over whole pictures a pixel at a time: independent of the rows the
// engine draws. Slow.
namespace fillReference {

inline int channelOf(QRgb pixel, int c) { return c == 0 ? qRed(pixel) : c == 1 ? qGreen(pixel) : qBlue(pixel); }

// The mean of the pixels `at` gives for each of `count`, each channel rounded half up.
template <typename At> QRgb mean(qint64 count, const At& at)
{
    // `count` must be above zero, since it is the divisor. Alpha is ignored and the result is
    // opaque.
    quint64 sums[3] {};
    for (qint64 i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            sums[c] += quint64(channelOf(at(i), c));
    // Adding half the count before dividing rounds half up: a sum of 3 over 2 pixels gives (3 + 1)
    // / 2 = 2.
    const auto m = [&](int c) { return int((sums[c] + quint64(count) / 2) / quint64(count)); };
    return qRgb(m(0), m(1), m(2));
}

// The picture's eighth, block by block, then made smaller by the least factor that keeps it within a million.
inline bevel::FillSource sourceOf(const QImage& picture)
{
    const int width = picture.width(), height = picture.height();
    // Rounded up, so a partial block at the right or bottom still gets a pixel: a width of 17
    // gives 3 blocks, the last 1 pixel wide.
    const int eighthWidth = (width + 7) / 8, eighthHeight = (height + 7) / 8;
    QImage eighth(eighthWidth, eighthHeight, QImage::Format_RGB32);
    for (int j = 0; j < eighthHeight; ++j)
        for (int i = 0; i < eighthWidth; ++i) {
            // Partial blocks average only the pixels they have; `k` then walks the block row by
            // row.
            const int w = std::min(8, width - 8 * i), h = std::min(8, height - 8 * j);
            eighth.setPixel(
                i, j, mean(w * h, [&](qint64 k) { return picture.pixel(8 * i + int(k % w), 8 * j + int(k / w)); }));
        }
    // An eighth of 2000 x 1000 is over 1 << 20 pixels, so the factor becomes 2, giving a source of
    // 1000 x 500 with a scale of 16.
    qint64 factor = 1;
    while (((eighthWidth + factor - 1) / factor) * ((eighthHeight + factor - 1) / factor) > (1 << 20))
        ++factor;
    bevel::FillSource source;
    source.width = (eighthWidth + factor - 1) / factor;
    source.height = (eighthHeight + factor - 1) / factor;
    source.scale = 8 * factor;
    for (qint64 j = 0; j < source.height; ++j)
        for (qint64 i = 0; i < source.width; ++i) {
            // This second mean works on values already rounded and gives partial blocks the same
            // weight as full ones, so it can differ from one mean over the original pixels.
            const qint64 w = std::min(factor, eighthWidth - factor * i),
                         h = std::min(factor, eighthHeight - factor * j);
            source.pixels.push_back(
                mean(w * h, [&](qint64 k) { return eighth.pixel(int(factor * i + k % w), int(factor * j + k / w)); }));
        }
    // The top row is kept at full resolution, unlike the averaged pixels.
    for (int x = 0; x < width; ++x)
        source.firstRow.push_back(picture.pixel(x, 0));
    return source;
}

// Rounds towards minus infinity for a positive `b`, where plain division rounds towards zero: -1
// over 256 gives -1, not 0.
inline qint64 floorDivided(qint64 a, qint64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The picture blurred and covering the layer, in cells of `cell` pixels.
struct Backdrop {
    qint64 cell = 8, width = 0, height = 0;
    std::vector<QRgb> cells;

    QRgb at(qint64 i, qint64 j) const
    {
        // Clamping repeats the border cells outwards, which both the blur and the interpolation
        // rely on. There must be at least one cell.
        return cells[size_t(std::clamp<qint64>(j, 0, height - 1) * width + std::clamp<qint64>(i, 0, width - 1))];
    }
};

inline Backdrop backdropOf(
    const bevel::FillSource& source, const bevel::Box& outer, const bevel::Box& picture, qint64 radius)
{
    Backdrop backdrop;
    // Larger radii get larger cells, which keeps the box radius at 8 cells or fewer: a radius of
    // 100 gives cells of 16 and a box radius of (100 + 8) / 16 = 6.
    while (8 * backdrop.cell <= radius)
        backdrop.cell *= 2;
    while (((outer.width + backdrop.cell - 1) / backdrop.cell) * ((outer.height + backdrop.cell - 1) / backdrop.cell)
        > (1 << 20))
        backdrop.cell *= 2;
    const qint64 k = backdrop.cell;
    backdrop.width = (outer.width + k - 1) / k;
    backdrop.height = (outer.height + k - 1) / k;
    // The picture scaled by the larger of the two ratios covers the layer.
    const bool byWidth = double(outer.width) / picture.width >= double(outer.height) / picture.height;
    const qint64 times = byWidth ? outer.width : outer.height, per = byWidth ? picture.width : picture.height;
    const auto covered = [&](qint64 cell, qint64 side, qint64 pictureSide, qint64 sourceSide) {
        const qint64 centre = cell * k + k / 2;
        // Measures from the middle of the layer to the middle of the picture, doubled to keep
        // halves exact. For a 400 x 400 layer and an 800 x 400 picture, cell 0 has its centre at 4
        // and lands on column (-392 * 400 + 800 * 400) / 800 = 204, as the outer 200 columns are
        // cropped.
        const qint64 at = floorDivided((2 * centre - side) * per + pictureSide * times, 2 * times);
        // The last cell's centre can lie beyond the layer, and so beyond the picture, hence the
        // clamp.
        return std::clamp<qint64>(std::clamp<qint64>(at, 0, pictureSide - 1) / source.scale, 0, sourceSide - 1);
    };
    for (qint64 j = 0; j < backdrop.height; ++j)
        for (qint64 i = 0; i < backdrop.width; ++i)
            backdrop.cells.push_back(
                source.pixels[size_t(covered(j, outer.height, picture.height, source.height) * source.width
                    + covered(i, outer.width, picture.width, source.width))]);
    // The radius in cells, rounded to nearest; below half a cell it is 0 and the cells stay
    // unblurred.
    const qint64 r = (radius + k / 2) / k;
    if (r <= 0)
        return backdrop;
    // Three boxes of 2r + 1 along the rows, then three along the columns, the ends repeated.
    for (const bool rows : { true, false })
        for (int box = 0; box < 3; ++box) {
            // Results go into a copy so that each box reads only the values from before its own
            // pass.
            std::vector<QRgb> blurred = backdrop.cells;
            for (qint64 j = 0; j < backdrop.height; ++j)
                for (qint64 i = 0; i < backdrop.width; ++i) {
                    int channels[3];
                    for (int c = 0; c < 3; ++c) {
                        qint64 sum = 0;
                        for (qint64 d = -r; d <= r; ++d)
                            sum += channelOf(rows ? backdrop.at(i + d, j) : backdrop.at(i, j + d), c);
                        // The divisor is odd, so adding `r` rounds to nearest without ties.
                        channels[c] = int((sum + r) / (2 * r + 1));
                    }
                    blurred[size_t(j * backdrop.width + i)] = qRgb(channels[0], channels[1], channels[2]);
                }
            backdrop.cells = blurred;
        }
    return backdrop;
}

// Pixel (x, y) of the layer between the centres of the four cells around it, in 256ths.
inline QRgb sampled(const Backdrop& backdrop, qint64 x, qint64 y)
{
    // Cell values sit at cell centres, hence the half cell (128) taken off. With cells of 8, pixel
    // 0 gives 16 - 128 = -112: cell -1, clamped to 0, and a fraction of 144.
    const auto place = [&](qint64 at) { return floorDivided((2 * at + 1) * 128, backdrop.cell) - 128; };
    const qint64 u = place(x), v = place(y);
    const qint64 i = floorDivided(u, 256), j = floorDivided(v, 256), fx = u - 256 * i, fy = v - 256 * j;
    int channels[3];
    for (int c = 0; c < 3; ++c) {
        const qint64 top = channelOf(backdrop.at(i, j), c) * (256 - fy) + channelOf(backdrop.at(i, j + 1), c) * fy;
        const qint64 next
            = channelOf(backdrop.at(i + 1, j), c) * (256 - fy) + channelOf(backdrop.at(i + 1, j + 1), c) * fy;
        // The weights multiply to 65536 in total, so adding 32768 and shifting by 16 rounds half
        // up.
        channels[c] = int((top * (256 - fx) + next * fx + 32768) >> 16);
    }
    return qRgb(channels[0], channels[1], channels[2]);
}

// What is inside, `inside`, laid on the layer's fill over a canvas of the layer's outer box; `over` lays a pixel on
// another.
template <typename Over>
QImage filled(const QImage& inside, const bevel::Fill& fill, const bevel::PlacedLayer& placed,
    const bevel::Box& picture, const bevel::FillSource& source, const Over& over)
{
    const bevel::Box &outer = placed.outer, &inner = placed.inner;
    const int left = int(inner.left - outer.left), top = int(inner.top - outer.top);
    const qint64 count = source.width * source.height;
    const QRgb all = mean(count, [&](qint64 k) { return source.pixels[size_t(k)]; });
    // In the order top, right, bottom, left, each the mean of one outermost row or column of the
    // source.
    QRgb sides[4] {};
    if (fill.kind == bevel::Fill::Kind::AverageEdge) {
        const auto at = [&](qint64 x, qint64 y) { return source.pixels[size_t(y * source.width + x)]; };
        sides[0] = mean(source.width, [&](qint64 k) { return at(k, 0); });
        sides[1] = mean(source.height, [&](qint64 k) { return at(source.width - 1, k); });
        sides[2] = mean(source.width, [&](qint64 k) { return at(k, source.height - 1); });
        sides[3] = mean(source.height, [&](qint64 k) { return at(0, k); });
    }
    Backdrop backdrop;
    if (fill.kind == bevel::Fill::Kind::Blur)
        backdrop = backdropOf(source, outer, picture, placed.blur);
    QImage image(int(outer.width), int(outer.height), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // The nearest pixel of the content; it equals the unclamped position exactly when the
            // pixel lies within the content.
            const int ix = std::clamp(x - left, 0, inside.width() - 1),
                      iy = std::clamp(y - top, 0, inside.height() - 1);
            const bool within = ix == x - left && iy == y - top;
            // The overall mean is also what shows behind translucent content under an average-edge
            // fill.
            QRgb shown = all;
            switch (fill.kind) {
            case bevel::Fill::Kind::AverageEdge:
                // Top and bottom are tested first, so they take the corners.
                if (!within)
                    shown = sides[y < top ? 0 : y >= top + inside.height() ? 2 : x < left ? 3 : 1];
                break;
            case bevel::Fill::Kind::Blur:
                shown = sampled(backdrop, x, y);
                break;
            case bevel::Fill::Kind::Edge:
                // Outside, this extends the content's border pixels; the alpha is forced to
                // opaque.
                shown = inside.pixel(ix, iy) | 0xFF000000u;
                break;
            default:
                break;
            }
            image.setPixel(x, y, within ? over(inside.pixel(ix, iy), shown) : shown);
        }
    return image;
}

}
