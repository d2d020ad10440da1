#include "bevel/frame_rows.h"

#include "bevel/bevel_engine.h"
#include "bevel/fills.h"
#include "bevel/shadow.h"

#include <algorithm>
#include <cmath>

namespace bevel {

QRgb over(QRgb top, QRgb bottom)
{
    const int alpha = qAlpha(top);
    if (alpha == 255 || qAlpha(bottom) == 0)
        return top;
    if (alpha == 0)
        return bottom;
    const double a = alpha / 255.0, b = qAlpha(bottom) / 255.0 * (1 - a), out = a + b;
    const auto channel = [&](int t, int u) { return int(std::nearbyint((t * a + u * b) / out)); };
    return qRgba(channel(qRed(top), qRed(bottom)), channel(qGreen(top), qGreen(bottom)),
        channel(qBlue(top), qBlue(bottom)), int(std::nearbyint(out * 255)));
}

namespace {

    // Whether every pixel is opaque: one pass without a branch, which the compiler vectorises.
    bool opaque(const QRgb* begin, const QRgb* end)
    {
        QRgb all = 0xFF000000u;
        for (const QRgb* pixel = begin; pixel != end; ++pixel)
            all &= *pixel;
        return qAlpha(all) == 255;
    }

}

struct FrameRows::Drawn {
    const Layer* layer;
    PlacedLayer placed;
    std::unique_ptr<RowBevel> bevel;
    // Whether the layer shows a fill taken from the picture, and that fill once made.
    bool filled;
    mutable std::unique_ptr<LayerFill> fill;
    // The shadow of the layer before, cast on this one's band.
    std::unique_ptr<ShadowRows> shadow;
    // A caption's text and its place once it is there; and, for a text still being drawn, the wait for it, by
    // whichever thread draws the caption's room first.
    mutable std::shared_ptr<const Inscription> text;
    mutable Box textBox;
    std::unique_ptr<std::once_flag> waited;
};

FrameRows::FrameRows(const Frame& frame, const FrameGeometry& geometry, bool keepsAlpha, const FillSource* source)
    : m_geometry(geometry)
    , m_bottomsKept(source && !source->lastRow.empty())
    , m_fill(frame.fill | 0xFF000000u)
    , m_flattens(!keepsAlpha && frame.mayAddAlpha())
{
    place(frame, source);
    if (source)
        makeFills(*source);
}

FrameRows::FrameRows(const Frame& frame, const FrameGeometry& geometry, bool keepsAlpha, LaterFillSource later)
    : m_geometry(geometry)
    , m_later(std::move(later))
    , m_fill(frame.fill | 0xFF000000u)
    , m_flattens(!keepsAlpha && frame.mayAddAlpha())
{
    place(frame, true);
    // A frame drawn top down on one thread takes its fills at once: an edge fill takes what is inside as it is drawn,
    // from its first row.
    m_waits = !drawsInOrder();
    if (!m_waits && m_later.get())
        makeFills(*m_later.get());
}

void FrameRows::place(const Frame& frame, bool filled)
{
    for (qsizetype i = 0; i < frame.layers.size(); ++i) {
        const Layer& layer = frame.layers.at(i);
        const PlacedLayer& placed = m_geometry.layers.at(i);
        std::unique_ptr<RowBevel> bevel;
        if (layer.kind == Layer::Kind::Bevel) {
            const Box& bevelled = layer.outside ? placed.outer : placed.inner;
            bevel = std::make_unique<RowBevel>(bevelled.width, bevelled.height, placed.bevel, layer.bevel);
        }
        const bool takesFill = filled && layer.kind != Layer::Kind::Bevel && layer.kind != Layer::Kind::Round
            && layer.fill.kind != Fill::Kind::Colour;
        m_layers.push_back(
            { &layer, placed, std::move(bevel), takesFill, nullptr, castOn(frame, m_geometry, i), layer.caption.drawn,
                placed.text, layer.caption.later.valid() ? std::make_unique<std::once_flag>() : nullptr });
    }
}

void FrameRows::makeFills(const FillSource& source) const
{
    for (const Drawn& drawn : m_layers)
        if (drawn.filled)
            drawn.fill = std::make_unique<LayerFill>(drawn.layer->fill, drawn.placed, m_geometry, source);
    // An edge fill stretches what is inside across its top row above it: that row drawn by the layers inside, before
    // any row above it is; and its bottom row below it, drawn here too where the source has the picture's last row.
    std::vector<QRgb> row;
    for (size_t i = 0; i < m_layers.size(); ++i) {
        const Drawn& drawn = m_layers[i];
        if (!drawn.fill || drawn.fill->kind() != Fill::Kind::Edge)
            continue;
        const Box& inner = drawn.placed.inner;
        row.assign(size_t(m_geometry.width), 0);
        drawLayers(inner.top, source.firstRow.data(), row.data(), i);
        drawn.fill->keepTop(row.data() + inner.left);
        if (m_bottomsKept) {
            row.assign(size_t(m_geometry.width), 0);
            drawLayers(inner.bottom() - 1, source.lastRow.data(), row.data(), i);
            drawn.fill->keepBottom(row.data() + inner.left);
        }
    }
}

// The layer's fill from the picture, made the first time a row needs one; null where there is none to take.
const LayerFill* FrameRows::fillOf(const Drawn& drawn) const
{
    if (m_waits)
        std::call_once(m_fillsMade, [this] {
            if (const std::optional<FillSource>& source = m_later.get())
                makeFills(*source);
        });
    return drawn.fill.get();
}

FrameRows::~FrameRows() = default;

// A shadow falls on the band of the layer right after it; on any other it falls on nothing.
std::unique_ptr<ShadowRows> FrameRows::castOn(const Frame& frame, const FrameGeometry& geometry, qsizetype band)
{
    if (band == 0 || frame.layers.at(band - 1).kind != Layer::Kind::Shadow)
        return nullptr;
    if (!frame.layers.at(band).takesShadow())
        return nullptr;
    return std::make_unique<ShadowRows>(
        frame.layers.at(band - 1), geometry.layers.at(band - 1), geometry.layers.at(band));
}

void FrameRows::draw(qint64 y, const QRgb* picture, QRgb* row) const
{
    drawLayers(y, picture, row, m_layers.size());
    if (m_flattens && !opaque(row, row + m_geometry.width))
        for (QRgb* pixel = row; pixel != row + m_geometry.width; ++pixel)
            *pixel = over(*pixel, m_fill);
}

bool FrameRows::drawsInOrder() const
{
    return !m_bottomsKept && std::any_of(m_layers.begin(), m_layers.end(), [](const Drawn& drawn) {
        return drawn.filled && drawn.layer->fill.kind == Fill::Kind::Edge;
    });
}

// The row as the first `count` layers draw it.
void FrameRows::drawLayers(qint64 y, const QRgb* picture, QRgb* row, size_t count) const
{
    const Box& own = m_geometry.picture;
    size_t first = 0;
    if (y >= own.top && y < own.bottom()) {
        if (row + own.left != picture)
            std::copy(picture, picture + own.width, row + own.left);
    } else {
        // The row lies in the margin of the innermost layer that reaches it.
        while (first < count && !(y >= m_layers[first].placed.outer.top && y < m_layers[first].placed.outer.bottom()))
            ++first;
        if (first == count)
            return;
        const Box& outer = m_layers[first].placed.outer;
        if (!m_layers[first].filled || !fillOf(m_layers[first]))
            std::fill(row + outer.left, row + outer.right(), m_layers[first].layer->colour);
        drawLayer(m_layers[first], y, false, row);
        drawCaptionOn(first, y, row);
        ++first;
    }
    for (size_t i = first; i < count; ++i) {
        drawLayer(m_layers[i], y, true, row);
        drawCaptionOn(i, y, row);
    }
}

// `inside`: the row crosses what is inside the layer; else the layer's own colour already fills it.
void FrameRows::drawLayer(const Drawn& drawn, qint64 y, bool inside, QRgb* row) const
{
    const Layer& layer = *drawn.layer;
    const Box &inner = drawn.placed.inner, &outer = drawn.placed.outer;
    switch (layer.kind) {
    case Layer::Kind::Bevel:
        if (layer.outside) {
            if (inside) {
                std::fill(row + outer.left, row + inner.left, layer.colour);
                std::fill(row + inner.right(), row + outer.right(), layer.colour);
            }
            if (drawn.shadow)
                drawn.shadow->cast(y, inside, false, layer.colour, row);
            drawn.bevel->apply(row + outer.left, y - outer.top);
        } else if (inside) {
            drawn.bevel->apply(row + inner.left, y - inner.top);
        }
        return;
    case Layer::Kind::Mat:
    case Layer::Kind::Line:
    case Layer::Kind::Pad:
        // A fill from the picture where there is one to take, else the layer's colour.
        if (drawn.filled && drawFill(drawn, y, inside, row))
            return;
        if (drawn.shadow) {
            drawn.shadow->cast(y, inside, true, layer.colour, row);
        } else if (inside) {
            std::fill(row + outer.left, row + inner.left, layer.colour);
            std::fill(row + inner.right(), row + outer.right(), layer.colour);
            // What is inside is mostly opaque, and so left as it is.
            if (!opaque(row + inner.left, row + inner.right()))
                for (QRgb* pixel = row + inner.left; pixel != row + inner.right(); ++pixel)
                    if (qAlpha(*pixel) != 255)
                        *pixel = over(*pixel, layer.colour);
        }
        return;
    case Layer::Kind::Round:
        if (inside)
            round(drawn, y, row);
        return;
    case Layer::Kind::Shadow:
        return;
    case Layer::Kind::Caption:
    case Layer::Kind::Logo:
        return;
    }
}

// The texts of the captions and the logos just inside layer `around`, in their order, each text in its colour by its
// coverage, each logo in its own colours, where its room and the row meet.
void FrameRows::drawCaptionOn(size_t around, qint64 y, QRgb* row) const
{
    size_t first = around;
    while (first > 0 && m_layers[first - 1].layer->onBand())
        --first;
    for (size_t i = first; i < around; ++i) {
        const Drawn& drawn = m_layers[i];
        const Box& room = drawn.placed.room;
        if (y < room.top || y >= room.bottom())
            continue;
        if (drawn.waited)
            std::call_once(*drawn.waited, [&] {
                drawn.text = drawn.layer->caption.later.get();
                if (drawn.text)
                    drawn.textBox = placedText(*drawn.layer, room, *drawn.text);
            });
        const Inscription* text = drawn.text.get();
        const Box& box = drawn.textBox;
        if (!text || y < std::max(box.top, room.top) || y >= std::min(box.bottom(), room.bottom()))
            continue;
        const QRgb colour = drawn.layer->colour;
        const qint64 from = std::max(box.left, room.left), to = std::min(box.right(), room.right());
        for (qint64 x = from; x < to; ++x)
            if (const QRgb ink = text->laid(x - box.left, y - box.top, colour); qAlpha(ink) > 0)
                row[x] = over(ink, row[x]);
    }
}

// A fill taken from the picture: see-through pixels inside are laid on what it would show there. False where there is
// none to take. A row across what is inside, opaque there, with nothing beside it, shows none and does not wait for it.
bool FrameRows::drawFill(const Drawn& drawn, qint64 y, bool inside, QRgb* row) const
{
    const Box &inner = drawn.placed.inner, &outer = drawn.placed.outer;
    const bool clear = inside && opaque(row + inner.left, row + inner.right());
    const bool keepsBottom
        = !m_bottomsKept && inside && y == inner.bottom() - 1 && drawn.layer->fill.kind == Fill::Kind::Edge;
    if (clear && !keepsBottom && inner.left == outer.left && inner.right() == outer.right())
        return true;
    const LayerFill* fill = fillOf(drawn);
    if (!fill)
        return false;
    if (!inside) {
        fill->draw(y, outer.left, outer.right(), row);
        return true;
    }
    if (keepsBottom)
        fill->keepBottom(row + inner.left);
    if (!clear)
        for (qint64 x = inner.left; x < inner.right(); ++x)
            if (qAlpha(row[x]) != 255)
                row[x] = over(row[x], fill->under(x, y, row[x]));
    fill->draw(y, outer.left, inner.left, row);
    fill->draw(y, inner.right(), outer.right(), row);
    return true;
}

// Each corner a quarter circle of the radius: a pixel keeps its share of the circle, its centre's distance from the
// circle's edge plus a half, between 0 and 1.
void FrameRows::round(const Drawn& drawn, qint64 y, QRgb* row) const
{
    const Box& box = drawn.placed.inner;
    const qint64 radius = drawn.placed.radius;
    if (radius <= 0)
        return;
    const qint64 fromTop = y - box.top, fromBottom = box.bottom() - 1 - y;
    if (fromTop >= radius && fromBottom >= radius)
        return;
    const double r = double(radius), dy = r - (double(std::min(fromTop, fromBottom)) + 0.5);
    for (qint64 k = 0; k < radius; ++k) {
        const double dx = r - (double(k) + 0.5);
        const double coverage = std::clamp(r - std::sqrt(dx * dx + dy * dy) + 0.5, 0.0, 1.0);
        for (QRgb* pixel : { row + box.left + k, row + box.right() - 1 - k }) {
            const int alpha = int(std::nearbyint(qAlpha(*pixel) * coverage));
            *pixel = (*pixel & 0x00FFFFFFu) | (QRgb(alpha) << 24);
        }
    }
}

}
