#include "bevel/frame_rows.h"

#include "bevel/bevel_engine.h"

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

struct FrameRows::Drawn {
    const Layer* layer;
    PlacedLayer placed;
    std::unique_ptr<RowBevel> bevel;
    // A caption's text and its place once it is there, and whether it was waited for.
    mutable std::shared_ptr<const Inscription> text;
    mutable Box textBox;
    mutable bool waited = false;
};

FrameRows::FrameRows(const Frame& frame, const FrameGeometry& geometry, bool keepsAlpha)
    : m_geometry(geometry)
    , m_fill(frame.fill | 0xFF000000u)
    , m_flattens(!keepsAlpha && frame.mayAddAlpha())
{
    for (qsizetype i = 0; i < frame.layers.size(); ++i) {
        const Layer& layer = frame.layers.at(i);
        const PlacedLayer& placed = geometry.layers.at(i);
        std::unique_ptr<RowBevel> bevel;
        if (layer.kind == Layer::Kind::Bevel) {
            const Box& bevelled = layer.outside ? placed.outer : placed.inner;
            bevel = std::make_unique<RowBevel>(bevelled.width, bevelled.height, placed.bevel, layer.bevel);
        }
        m_layers.push_back(
            { &layer, placed, std::move(bevel), layer.caption.drawn, placed.text, !layer.caption.later.valid() });
    }
}

FrameRows::~FrameRows() = default;

void FrameRows::draw(qint64 y, const QRgb* picture, QRgb* row) const
{
    const Box& own = m_geometry.picture;
    size_t first = 0;
    if (y >= own.top && y < own.bottom()) {
        if (row + own.left != picture)
            std::copy(picture, picture + own.width, row + own.left);
    } else {
        // The row lies in the margin of the innermost layer that reaches it.
        while (first < m_layers.size()
            && !(y >= m_layers[first].placed.outer.top && y < m_layers[first].placed.outer.bottom()))
            ++first;
        if (first == m_layers.size())
            return;
        const Box& outer = m_layers[first].placed.outer;
        std::fill(row + outer.left, row + outer.right(), m_layers[first].layer->colour);
        drawLayer(m_layers[first], y, false, row);
        drawCaptionOn(first, y, row);
        ++first;
    }
    for (size_t i = first; i < m_layers.size(); ++i) {
        drawLayer(m_layers[i], y, true, row);
        drawCaptionOn(i, y, row);
    }
    if (m_flattens)
        for (QRgb* pixel = row; pixel != row + m_geometry.width; ++pixel)
            *pixel = over(*pixel, m_fill);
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
            drawn.bevel->apply(row + outer.left, y - outer.top);
        } else if (inside) {
            drawn.bevel->apply(row + inner.left, y - inner.top);
        }
        return;
    case Layer::Kind::Mat:
    case Layer::Kind::Line:
    case Layer::Kind::Pad:
        if (inside) {
            std::fill(row + outer.left, row + inner.left, layer.colour);
            std::fill(row + inner.right(), row + outer.right(), layer.colour);
            for (QRgb* pixel = row + inner.left; pixel != row + inner.right(); ++pixel)
                if (qAlpha(*pixel) != 255)
                    *pixel = over(*pixel, layer.colour);
        }
        return;
    case Layer::Kind::Round:
        if (inside)
            round(drawn, y, row);
        return;
    case Layer::Kind::Caption:
        return;
    }
}

// The texts of the captions just inside layer `around`, in their order, each in its colour by its coverage where its
// room and the row meet.
void FrameRows::drawCaptionOn(size_t around, qint64 y, QRgb* row) const
{
    size_t first = around;
    while (first > 0 && m_layers[first - 1].layer->kind == Layer::Kind::Caption)
        --first;
    for (size_t i = first; i < around; ++i) {
        const Drawn& drawn = m_layers[i];
        const Box& room = drawn.placed.room;
        if (y < room.top || y >= room.bottom())
            continue;
        if (!drawn.waited) {
            drawn.text = drawn.layer->caption.later.get();
            if (drawn.text)
                drawn.textBox = placedText(*drawn.layer, room, *drawn.text);
            drawn.waited = true;
        }
        const Inscription* text = drawn.text.get();
        const Box& box = drawn.textBox;
        if (!text || y < std::max(box.top, room.top) || y >= std::min(box.bottom(), room.bottom()))
            continue;
        const QRgb colour = drawn.layer->colour;
        const int alpha = qAlpha(colour);
        const qint64 from = std::max(box.left, room.left), to = std::min(box.right(), room.right());
        for (qint64 x = from; x < to; ++x)
            if (const int share = text->at(x - box.left, y - box.top))
                row[x] = over((colour & 0x00FFFFFFu) | (QRgb(std::nearbyint(alpha * share / 255.0)) << 24), row[x]);
    }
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
