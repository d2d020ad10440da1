#pragma once

#include "bevel/frame.h"

#include <QRgb>

#include <memory>
#include <vector>

namespace bevel {

class RowBevel;

// A frame drawn a row of the canvas at a time, from the picture's row: what the strips and the whole-picture path
// both draw with, so that both give the same pixels. Layers from the picture outward: a bevel blends its bands, a
// mat, line or pad lays what is inside over its colour (see-through pixels show it), an outside bevel puts the picture
// in a margin as it is, round corners take what is inside away by coverage, and a caption's text is laid over the band
// of the layer around it once that is drawn (text still being drawn is waited for at the first row of its room).
class FrameRows {
public:
    // `geometry` is frame.geometry() of the picture. With `keepsAlpha` false (a format without alpha), what a layer
    // leaves see-through is laid on `frame.fill`; a frame that adds no alpha leaves the picture's own as it is.
    FrameRows(const Frame& frame, const FrameGeometry& geometry, bool keepsAlpha);
    ~FrameRows();
    FrameRows(const FrameRows&) = delete;
    FrameRows& operator=(const FrameRows&) = delete;

    // Canvas row `y` into `row`, geometry.width pixels laid out as in Format_ARGB32. `picture` is the picture's row
    // y - picture.top where `y` crosses the picture, else null; for a frame drawn in place it may be `row` itself.
    void draw(qint64 y, const QRgb* picture, QRgb* row) const;

private:
    struct Drawn;
    void drawLayer(const Drawn& layer, qint64 y, bool inside, QRgb* row) const;
    void round(const Drawn& layer, qint64 y, QRgb* row) const;
    void drawCaptionOn(size_t around, qint64 y, QRgb* row) const;

    const FrameGeometry m_geometry;
    std::vector<Drawn> m_layers;
    const QRgb m_fill;
    const bool m_flattens;
};

// `top` laid over `bottom` by its alpha, each channel rounded half to even.
QRgb over(QRgb top, QRgb bottom);

}
