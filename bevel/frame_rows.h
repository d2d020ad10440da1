#pragma once

#include "bevel/fills.h"
#include "bevel/frame.h"

#include <QRgb>

#include <memory>
#include <mutex>
#include <vector>

namespace bevel {

class LayerFill;
class RowBevel;
class ShadowRows;

// A frame drawn a row of the canvas at a time, from the picture's row: what the strips and the whole-picture path
// both draw with, so that both give the same pixels. Layers from the picture outward: a bevel blends its bands, a
// mat, line or pad lays what is inside over its colour (see-through pixels show it), an outside bevel puts the picture
// in a margin as it is, round corners take what is inside away by coverage, a shadow darkens the colour of the band
// after it, and a caption's text is laid over the band of the layer around it once that is drawn (text still being
// drawn is waited for at the first row of its room).
class FrameRows {
public:
    // `geometry` is frame.geometry() of the picture. With `keepsAlpha` false (a format without alpha), what a layer
    // leaves see-through is laid on `frame.fill`; a frame that adds no alpha leaves the picture's own as it is.
    // `source` is what fills taken from the picture take them from; without it they show the layer's colour. Rows are
    // drawn from the top down: an edge fill stretches the last row of what is inside as it was drawn.
    FrameRows(const Frame& frame, const FrameGeometry& geometry, bool keepsAlpha, const FillSource* source = nullptr);
    // With the source still being made (none: the fills show their layers' colours): a row that shows a fill waits
    // for it, one that does not (across the picture where the filled layers add nothing beside it) never does. An
    // edge fill waits here.
    FrameRows(const Frame& frame, const FrameGeometry& geometry, bool keepsAlpha, LaterFillSource later);
    ~FrameRows();
    FrameRows(const FrameRows&) = delete;
    FrameRows& operator=(const FrameRows&) = delete;

    // Canvas row `y` into `row`, geometry.width pixels laid out as in Format_ARGB32. `picture` is the picture's row
    // y - picture.top where `y` crosses the picture, else null; for a frame drawn in place it may be `row` itself.
    // Two threads may draw rows at once: the strips draw those beside the picture on one and those across it on the
    // other.
    void draw(qint64 y, const QRgb* picture, QRgb* row) const;
    // Whether the rows must be drawn top down on one thread: an edge fill stretches the last row of what is inside
    // below it, kept as that row is drawn where the source has no last row. (A caption waits for its text at the
    // first row of its room drawn, on any thread.)
    bool drawsInOrder() const;

private:
    struct Drawn;
    void place(const Frame& frame, bool filled);
    void makeFills(const FillSource& source) const;
    const LayerFill* fillOf(const Drawn& drawn) const;
    void drawLayers(qint64 y, const QRgb* picture, QRgb* row, size_t count) const;
    static std::unique_ptr<ShadowRows> castOn(const Frame& frame, const FrameGeometry& geometry, qsizetype band);
    void drawLayer(const Drawn& layer, qint64 y, bool inside, QRgb* row) const;
    bool drawFill(const Drawn& layer, qint64 y, bool inside, QRgb* row) const;
    void round(const Drawn& layer, qint64 y, QRgb* row) const;
    void drawCaptionOn(size_t around, qint64 y, QRgb* row) const;

    const FrameGeometry m_geometry;
    std::vector<Drawn> m_layers;
    // The source being made, and whether the fills are made once the first row that shows one needs them.
    const LaterFillSource m_later;
    bool m_waits = false;
    mutable std::once_flag m_fillsMade;
    // Whether the edge fills' bottom rows are drawn with the source, before any row.
    const bool m_bottomsKept = false;
    const QRgb m_fill;
    const bool m_flattens;
};

// `top` laid over `bottom` by its alpha, each channel rounded half to even.
QRgb over(QRgb top, QRgb bottom);

}
