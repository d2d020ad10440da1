#pragma once

#include "bevel/frame.h"

#include <QRgb>

#include <functional>
#include <future>
#include <optional>
#include <vector>

namespace bevel {

// What the fills are taken from: the picture small, at an eighth of its size or less, and its first row. Small, so
// that a picture passing in strips has it before its first strip: a JPEG decoded at 1/8 by its DCT, whose every
// pixel is the mean of a block of 8 x 8. Where that is more than a million pixels, each pixel is further the mean
// of a square of `factor` x `factor` of them, so that it stays in a few megabytes whatever the picture's size.
struct FillSource {
    qint64 width = 0, height = 0;
    // Picture pixels per pixel of the small picture, along each side: 8 x factor.
    qint64 scale = 8;
    // The small picture, row after row, laid out as in Format_RGB32; none when no fill takes it.
    std::vector<QRgb> pixels;
    // The picture's first row, at its full size.
    std::vector<QRgb> firstRow;
    // Its last row, where a route has it before drawing: an edge fill then needs no rows drawn before it. Empty: the
    // rows are drawn top down, and the last is kept as it is drawn.
    std::vector<QRgb> lastRow;
};

// A fill source still being made, on a thread of its own; none where the picture gives none.
using LaterFillSource = std::shared_future<std::optional<FillSource>>;

// A fill source made from the picture at 1/8, a row at a time.
class FillSourceBuilder {
public:
    // `picture` the picture's size; its eighth is a pixel for each started block of 8 x 8.
    FillSourceBuilder(qint64 width, qint64 height);

    qint64 eighthWidth() const { return m_eighthWidth; }
    qint64 eighthHeight() const { return m_eighthHeight; }
    // The next row of the picture at 1/8, eighthWidth() pixels.
    void addEighth(const QRgb* row);
    void setFirstRow(const QRgb* row, qint64 width) { m_source.firstRow.assign(row, row + width); }
    FillSource take();

private:
    void flush();

    const qint64 m_eighthWidth, m_eighthHeight;
    const qint64 m_factor;
    qint64 m_rows = 0;
    std::vector<quint64> m_sums;
    FillSource m_source;
};

// The fill source of a whole picture: each pixel of its eighth the mean of its block of 8 x 8 (of the pixels of
// the block inside the picture), each channel rounded half up. `row(y)` gives the picture's row y.
FillSource boxedFillSource(qint64 width, qint64 height, const std::function<const QRgb*(qint64 y)>& row);

// Whether any layer of `frame` is filled from the picture, and whether from its small picture: an edge fill takes
// only what is inside.
bool takesFillSource(const Frame& frame);
bool takesSmallPicture(const Frame& frame);
// Whether a layer stretches the edge of what is inside it (an edge fill).
bool takesEdges(const Frame& frame);

// The memory drawing the fills of `frame` takes, beside the fill source.
qint64 fillMemory(const Frame& frame, const FrameGeometry& geometry);

// The fill of one mat or pad, drawn a row at a time, as FrameRows draws it.
class LayerFill {
public:
    LayerFill(const Fill& fill, const PlacedLayer& placed, const FrameGeometry& geometry, const FillSource& source);

    // Pixels `from` to `to` of canvas row `y` where the layer shows its fill. For an edge fill, `row` holds what is
    // inside across the row where the row crosses it; above and below it, the rows kept are stretched.
    void draw(qint64 y, qint64 from, qint64 to, QRgb* row) const;
    // What lies under what is inside, for its see-through pixels: `pixel` at (x, y).
    QRgb under(qint64 x, qint64 y, QRgb pixel) const;
    // For an edge fill: what is inside across its top and its bottom row, inner.width pixels.
    void keepTop(const QRgb* inside) { m_top.assign(inside, inside + m_inner.width); }
    void keepBottom(const QRgb* inside) const { m_bottom.assign(inside, inside + m_inner.width); }
    Fill::Kind kind() const { return m_kind; }

private:
    QRgb blurred(const qint32* mixed, qint64 x) const;
    void drawBlurred(const qint32* mixed, qint64 from, qint64 to, QRgb* row) const;
    // Row `y`'s cells mixed, (m_cells + 2) * 3 channels, in this thread's own buffer.
    const qint32* mixRow(qint64 y) const;

    const Fill::Kind m_kind;
    const Box m_inner, m_outer;
    // Average: the mean; AverageEdge: each side's, top, right, bottom, left.
    QRgb m_mean = 0;
    QRgb m_sides[4] {};
    // Edge: the rows stretched above and below.
    std::vector<QRgb> m_top;
    mutable std::vector<QRgb> m_bottom;
    // Blur: the blurred picture in cells of 2^m_cellShift pixels, and the number that tells its rows mixed apart.
    qint64 m_cells = 0, m_cellRows = 0;
    int m_cellShift = 3;
    std::vector<QRgb> m_backdrop;
    quint64 m_serial;
};

}
