/*
 * Turns a frame's description into pixels: how large the canvas becomes, where the picture lies in
 * it, and which box each layer covers. geometry() walks the layers from the picture outward, each
 * one starting from the box the last one left, then shifts every box so that the canvas starts at
 * 0, and last finds room for captions and logos. touched() works on that finished result and
 * bounds the pixels the layers may change. Sizes that cannot be held end in a CommandError rather
 * than a clipped frame. The rest samples drawn texts and logos, and rewrites a frame's lengths for
 * another picture size.
 */
#include "bevel/frame.h"

#include "core/errors.h"

#include <algorithm>
#include <cmath>

namespace bevel {

namespace {

    // A share of the picture's shorter side, or pixels, rounded half to even; none beyond 32 bits.
    std::optional<qint64> pixelsOf(double value, bool percent, const QSize& picture)
    {
        // 2.5% of a 3000 x 2000 picture is 50 pixels; 2.5% of a side of 100 is 2.5, which goes to
        // the even 2.
        const double pixels
            = std::nearbyint(percent ? value * std::min(picture.width(), picture.height()) / 100 : value);
        // Written as a negated range so that a NaN, which fails both comparisons, is turned away
        // too and never reaches the cast.
        if (!(pixels >= double(INT32_MIN) && pixels <= double(INT32_MAX)))
            return std::nullopt;
        return qint64(pixels);
    }

    [[noreturn]] void refuse(const QString& name, const QString& reason)
    {
        // Both arguments go in with one arg() call: in a chain, a "%1" inside the name would be
        // taken for a place to fill.
        throw CommandError(QStringLiteral("Cannot bevel %1: %2").arg(name, reason));
    }

    // A negative size is let through, unlike in lengthPixels(): below 0 stands for no bevel.
    qint32 bevelPixels(const Bevel& bevel, const QSize& picture, const QString& name)
    {
        if (!bevel.sizePercent)
            return bevel.size;
        const std::optional<qint64> pixels = pixelsOf(*bevel.sizePercent, true, picture);
        if (!pixels)
            refuse(name, QStringLiteral("a size of %1% is beyond 32 bits.").arg(*bevel.sizePercent));
        return qint32(*pixels);
    }

    qint64 lengthPixels(const Length& length, const QSize& picture, const QString& name)
    {
        const std::optional<qint64> pixels = pixelsOf(length.value, length.percent, picture);
        // The sign is tested after rounding, so -0.4 counts as 0 and passes, while -1 is refused.
        if (!pixels || *pixels < 0)
            refuse(name,
                QStringLiteral("a width of %1%2 is not 0 to 32 bits.")
                    .arg(length.value)
                    .arg(length.percent ? "%" : ""));
        return *pixels;
    }

    // The box `inner` grown by `left`, `top`, `right` and `bottom`.
    Box grown(const Box& inner, qint64 left, qint64 top, qint64 right, qint64 bottom)
    {
        return { inner.left - left, inner.top - top, inner.width + left + right, inner.height + top + bottom };
    }

    // The smallest whole number of pixels at least `side` * `ratio`, for a shape that is met within rounding.
    qint64 atLeast(qint64 side, double ratio) { return qint64(std::ceil(double(side) * ratio - 1e-9)); }

    // What padding adds on each side: the canvas grows to the aspect, or to the print, and what is inside sits by the
    // gravity, or where it was placed.
    Box padded(const Box& inner, const Layer& layer, const QString& name)
    {
        qint64 width = inner.width, height = inner.height;
        if (layer.dotsPerInch > 0) {
            // The aspect is in inches here: 6 x 4 at 300 dots per inch is 1800 x 1200, and a
            // picture of 1000 x 1500 turns it to 1200 x 1800. A square picture gives no direction,
            // so the print stays as it was written.
            double printWidth = layer.aspectWidth * layer.dotsPerInch,
                   printHeight = layer.aspectHeight * layer.dotsPerInch;
            // A print lies as the picture lies.
            if ((printWidth > printHeight) != (width > height) && width != height)
                std::swap(printWidth, printHeight);
            width = qint64(std::nearbyint(printWidth));
            height = qint64(std::nearbyint(printHeight));
            // Padding only adds. A print smaller than what is inside would make the extras below
            // negative and the pad's box smaller than its inner one.
            if (width < inner.width || height < inner.height)
                refuse(name,
                    QStringLiteral("framed it is %1 x %2 pixels, more than the %3 x %4 of the print it is padded to.")
                        .arg(inner.width)
                        .arg(inner.height)
                        .arg(width)
                        .arg(height));
        } else {
            // At most one side grows, since both are worked out from the inner box: 1000 x 1000
            // padded to 4:3 needs a width of 1333.3, so 1334, while the height asks for only 750
            // and stays 1000.
            width = std::max(width, atLeast(inner.height, layer.aspectWidth / layer.aspectHeight));
            height = std::max(height, atLeast(inner.width, layer.aspectHeight / layer.aspectWidth));
        }
        const qint64 extraWidth = width - inner.width, extraHeight = height - inner.height;
        const Gravity g = layer.gravity;
        const bool west = g == Gravity::West || g == Gravity::NorthWest || g == Gravity::SouthWest;
        const bool east = g == Gravity::East || g == Gravity::NorthEast || g == Gravity::SouthEast;
        const bool north = g == Gravity::North || g == Gravity::NorthWest || g == Gravity::NorthEast;
        const bool south = g == Gravity::South || g == Gravity::SouthWest || g == Gravity::SouthEast;
        // A placed position is held to the room there is, so that what is left for the right side
        // never falls below 0. Centred, an odd extra pixel goes to the right, as it goes to the
        // bottom below.
        const qint64 left = layer.placedLeft >= 0 ? std::min(layer.placedLeft, extraWidth)
            : west                                ? 0
            : east                                ? extraWidth
                                                  : extraWidth / 2;
        const qint64 top = layer.placedTop >= 0 ? std::min(layer.placedTop, extraHeight)
            : north                             ? 0
            : south                             ? extraHeight
                                                : extraHeight / 2;
        return grown(inner, left, top, extraWidth - left, extraHeight - top);
    }

    // A shadow's offset and softness; its corners are those a round layer gives what is inside, when no layer
    // between lays a band on them (even one of no width fills see-through corners).
    void placeShadow(const QList<Layer>& layers, const QList<PlacedLayer>& within, const QSize& picture,
        const QString& name, PlacedLayer& placed)
    {
        // The shadow being placed is not in `within` yet, so the count of layers placed so far is
        // its own index. Appending it before this call would read the next layer's shadow.
        const Shadow& shadow = layers.at(within.size()).shadow;
        const auto offset = [&](const Length& length) {
            const std::optional<qint64> pixels = pixelsOf(length.value, length.percent, picture);
            if (!pixels)
                refuse(name,
                    QStringLiteral("a shadow's offset of %1%2 is beyond 32 bits.")
                        .arg(length.value)
                        .arg(length.percent ? "%" : ""));
            return *pixels;
        };
        placed.shadowX = offset(shadow.x);
        placed.shadowY = offset(shadow.y);
        placed.softness = lengthPixels(shadow.softness, picture, name);
        // From the shadow inward, the first round layer met gives the corners, with its radius
        // already limited to its box. Any other layer but a shadow or an inside bevel ends the
        // search, and the radius stays 0: square corners.
        for (qsizetype i = within.size() - 1; i >= 0; --i) {
            const Layer& layer = layers.at(i);
            if (layer.kind == Layer::Kind::Round) {
                placed.shadowRadius = within.at(i).radius;
                return;
            }
            const bool clear
                = layer.kind == Layer::Kind::Shadow || (layer.kind == Layer::Kind::Bevel && !layer.outside);
            if (!clear)
                return;
        }
    }

    // A caption's room in the band of the layer around it, and where its drawn text lies there: centred on what is
    // inside, or at its edge towards a corner.
    void placeCaption(const Layer& layer, PlacedLayer& caption, const PlacedLayer& around)
    {
        // Both boxes must already be in canvas coordinates, and the layer around must have its
        // final outer box. The room is the strip between the two on one side, no longer than what
        // is inside.
        const Box &inner = caption.inner, &outer = around.outer;
        const Gravity g = layer.gravity;
        const bool west = g == Gravity::West, east = g == Gravity::East;
        const bool north = g == Gravity::North || g == Gravity::NorthWest || g == Gravity::NorthEast;
        // Only plain West and East use the side bands; the corner gravities go to the band above
        // or below. Centre has no side of its own and falls to the last case, below.
        if (west)
            caption.room = { outer.left, inner.top, inner.left - outer.left, inner.height };
        else if (east)
            caption.room = { inner.right(), inner.top, outer.right() - inner.right(), inner.height };
        else if (north)
            caption.room = { inner.left, outer.top, inner.width, inner.top - outer.top };
        else
            caption.room = { inner.left, inner.bottom(), inner.width, outer.bottom() - inner.bottom() };
        if (layer.caption.drawn)
            caption.text = placedText(layer, caption.room, *layer.caption.drawn);
    }

}

namespace {

    // A drawing's value at the canvas's pixel (x, y): the drawn pixel's, or between its four nearest pixels where it
    // is laid scaled; `value` gives a drawn pixel's by its index.
    template <typename Value> int sampled(const Inscription& drawn, qint64 x, qint64 y, Value value)
    {
        // x and y count from the text's own top left and must lie within its width and height:
        // where nothing is scaled they index the drawing directly, with no clamp.
        const qint64 w = drawn.drawnWidth > 0 ? drawn.drawnWidth : drawn.width,
                     h = drawn.drawnHeight > 0 ? drawn.drawnHeight : drawn.height;
        if (w == drawn.width && h == drawn.height)
            return int(value(size_t(y * w + x)));
        // Pixel centres are matched, not corners. For a drawing 100 wide laid 200 wide, x = 1
        // gives 1.5 * 100 / 200 - 0.5 = 0.25: three quarters of pixel 0 and one quarter of pixel
        // 1.
        const double sx = (double(x) + 0.5) * double(w) / double(drawn.width) - 0.5,
                     sy = (double(y) + 0.5) * double(h) / double(drawn.height) - 0.5;
        const qint64 x0 = std::clamp<qint64>(qint64(std::floor(sx)), 0, w - 1),
                     y0 = std::clamp<qint64>(qint64(std::floor(sy)), 0, h - 1);
        const qint64 x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
        // At x = 0 of the same example the position is -0.25; the clamp makes the share 0, so the
        // edge repeats its outermost pixel instead of reaching past it.
        const double fx = std::clamp(sx - double(x0), 0.0, 1.0), fy = std::clamp(sy - double(y0), 0.0, 1.0);
        const auto c = [&](qint64 cx, qint64 cy) { return double(value(size_t(cy * w + cx))); };
        const double top = c(x0, y0) + (c(x1, y0) - c(x0, y0)) * fx, bottom = c(x0, y1) + (c(x1, y1) - c(x0, y1)) * fx;
        return int(std::nearbyint(top + (bottom - top) * fy));
    }

    // A premultiplied colour as it is, each channel rounded; here rather than QtGui's, which the batch tool does not
    // link.
    QRgb unpremultiplied(QRgb colour)
    {
        const int alpha = qAlpha(colour);
        // Alpha 0 has no colour to recover and would divide by zero below; at 255 both forms are
        // the same.
        if (alpha == 0 || alpha == 255)
            return alpha == 0 ? 0 : colour;
        // With alpha 128, a channel of 64 becomes (64 * 255 + 64) / 128 = 128. The limit of 255
        // catches a channel that is larger than its alpha.
        const auto channel = [alpha](int value) { return std::min(255, (value * 255 + alpha / 2) / alpha); };
        return qRgba(channel(qRed(colour)), channel(qGreen(colour)), channel(qBlue(colour)), alpha);
    }

}

// Reads `coverage` alone, which a logo leaves empty; laid() chooses between the two kinds.
int Inscription::at(qint64 x, qint64 y) const
{
    return sampled(*this, x, y, [this](size_t i) { return coverage[i]; });
}

QRgb Inscription::laid(qint64 x, qint64 y, QRgb ink) const
{
    // Coverage thins only the ink's alpha and leaves its colour bits: alpha 200 under coverage 128
    // gives 100.
    if (colours.empty())
        return (ink & 0x00FFFFFFu) | (QRgb(std::nearbyint(qAlpha(ink) * at(x, y) / 255.0)) << 24);
    // The four channels are blended while premultiplied and divided by alpha only afterwards, so
    // that see-through neighbours do not tint the edge of the logo.
    QRgb premultiplied = 0;
    for (int shift = 0; shift < 32; shift += 8)
        premultiplied |= QRgb(sampled(*this, x, y, [&](size_t i) { return (colours[i] >> shift) & 0xFF; })) << shift;
    return unpremultiplied(premultiplied);
}

Box placedText(const Layer& caption, const Box& room, const Inscription& text)
{
    if (room.width <= 0 || room.height <= 0)
        return {};
    const Gravity g = caption.gravity;
    const bool left = g == Gravity::NorthWest || g == Gravity::SouthWest,
               right = g == Gravity::NorthEast || g == Gravity::SouthEast;
    // A text larger than its room is not shrunk: the difference turns negative and the box reaches
    // out of the room, on both sides where it is centred.
    const qint64 x = left ? room.left : right ? room.right() - text.width : room.left + (room.width - text.width) / 2;
    return { x, room.top + (room.height - text.height) / 2, text.width, text.height };
}

Frame Frame::bevelled(const Bevel& bevel)
{
    Layer layer;
    layer.bevel = bevel;
    return { { layer } };
}

// The colour is set twice because it serves twice: the layer's fills the margin, the frame's is
// what a format without alpha shows where nothing is laid.
Frame Frame::framedOutside(const Bevel& bevel, QRgb fill)
{
    Layer layer;
    layer.bevel = bevel;
    layer.outside = true;
    layer.colour = fill;
    Frame frame { { layer } };
    frame.fill = fill;
    return frame;
}

bool Frame::hasText() const
{
    return std::any_of(layers.cbegin(), layers.cend(), [](const Layer& layer) { return layer.onBand(); });
}

// From the outermost layer in: an opaque mat, line or pad lays everything inside it on its colour.
bool Frame::mayAddAlpha() const
{
    // The first layer that decides ends the walk, so order matters: round corners inside an opaque
    // mat give false, as the mat is met first, while rounding the mat itself gives true.
    for (auto layer = layers.crbegin(); layer != layers.crend(); ++layer) {
        const bool band
            = layer->kind == Layer::Kind::Mat || layer->kind == Layer::Kind::Line || layer->kind == Layer::Kind::Pad;
        // A band filled from the picture counts as opaque whatever alpha its unused colour has.
        if (band && (qAlpha(layer->colour) == 255 || layer->fill.kind != Fill::Kind::Colour))
            return false;
        if (layer->kind == Layer::Kind::Round || (band && qAlpha(layer->colour) != 255))
            return true;
    }
    return false;
}

Frame Frame::inPixels(const QSize& picture) const
{
    // A share too large for 32 bits stays a share, so that geometry() still refuses it with its
    // message. A length already in pixels is not rounded here.
    const auto fixed = [&picture](Length& length) {
        if (const std::optional<qint64> pixels = pixelsOf(length.value, length.percent, picture);
            length.percent && pixels)
            length = { double(*pixels), false };
    };
    Frame frame = *this;
    for (Layer& layer : frame.layers) {
        if (const std::optional<qint64> pixels
            = layer.bevel.sizePercent ? pixelsOf(*layer.bevel.sizePercent, true, picture) : std::nullopt) {
            layer.bevel.size = qint32(*pixels);
            layer.bevel.sizePercent.reset();
        }
        for (Length& width : layer.widths)
            fixed(width);
        for (Length* length : { &layer.radius, &layer.fill.radius, &layer.shadow.x, &layer.shadow.y,
                 &layer.shadow.softness, &layer.caption.size })
            fixed(*length);
    }
    return frame;
}

Frame Frame::scaled(double factor) const
{
    // Shares need no change: they are taken again from the shorter side of the scaled picture.
    const auto scaled = [factor](Length& length) {
        if (!length.percent)
            length.value = std::nearbyint(length.value * factor);
    };
    Frame frame = *this;
    for (Layer& layer : frame.layers) {
        // A negative size is kept as it is, since scaling could round it to 0: -1 at a factor of
        // 0.25 would become 0, and a band one pixel wide would appear where there was none.
        if (!layer.bevel.sizePercent && layer.bevel.size >= 0)
            layer.bevel.size = qint32(std::nearbyint(layer.bevel.size * factor));
        for (Length& width : layer.widths)
            scaled(width);
        for (Length* length : { &layer.radius, &layer.fill.radius, &layer.shadow.x, &layer.shadow.y,
                 &layer.shadow.softness, &layer.caption.size })
            scaled(*length);
        // A 6 inch side at 300 dots per inch is 1800 pixels; at a factor of 0.25 it becomes 75
        // dots and 450 pixels, in step with the picture.
        layer.dotsPerInch *= factor;
    }
    return frame;
}

FrameGeometry Frame::geometry(const QSize& picture, const QString& name) const
{
    FrameGeometry geometry;
    geometry.picture = { 0, 0, picture.width(), picture.height() };
    // Until the shift below, coordinates are relative to the picture's top left, so a layer that
    // grows the canvas makes `left` and `top` negative. A mat of 100 around 3000 x 2000 gives
    // -100, -100, 3200 x 2200.
    Box box = geometry.picture;
    for (const Layer& layer : layers) {
        PlacedLayer placed;
        placed.inner = box;
        switch (layer.kind) {
        case Layer::Kind::Bevel: {
            placed.bevel = bevelPixels(layer.bevel, picture, name);
            // Widened to 64 bits before the 1 is added, as a size of INT32_MAX would overflow. The
            // default size of 10 grows each side by 11; an outside bevel below 0 grows nothing.
            const qint64 margin = layer.outside && placed.bevel >= 0 ? qint64(placed.bevel) + 1 : 0;
            box = grown(box, margin, margin, margin, margin);
            break;
        }
        case Layer::Kind::Mat:
        case Layer::Kind::Line: {
            if (layer.fill.kind == Fill::Kind::Blur)
                placed.blur = lengthPixels(layer.fill.radius, picture, name);
            qint64 widths[4];
            for (int side = 0; side < 4; ++side)
                widths[side] = lengthPixels(layer.widths[side], picture, name);
            // The widths are stored top, right, bottom, left, but grown() takes left, top, right,
            // bottom.
            box = grown(box, widths[3], widths[0], widths[1], widths[2]);
            break;
        }
        case Layer::Kind::Pad:
            if (layer.fill.kind == Fill::Kind::Blur)
                placed.blur = lengthPixels(layer.fill.radius, picture, name);
            box = padded(box, layer, name);
            break;
        case Layer::Kind::Round:
            // The limit comes from the box so far, mats and pads included, though a share is taken
            // from the picture: on a box of 101 x 80 a radius of 60 becomes 40.
            placed.radius = std::min(lengthPixels(layer.radius, picture, name), std::min(box.width, box.height) / 2);
            break;
        case Layer::Kind::Shadow:
            placeShadow(layers, geometry.layers, picture, name, placed);
            break;
        case Layer::Kind::Caption:
        case Layer::Kind::Logo:
            break;
        }
        placed.outer = box;
        geometry.layers.append(placed);
    }
    // The canvas starts at 0: every box moves by what the outermost grew on the left and the top.
    const qint64 dx = -box.left, dy = -box.top;
    const auto moved = [&](Box& b) {
        b.left += dx;
        b.top += dy;
    };
    moved(geometry.picture);
    for (PlacedLayer& placed : geometry.layers) {
        moved(placed.inner);
        moved(placed.outer);
    }
    // Captions and logos in a row share the band of the layer after them.
    for (qsizetype i = 0; i < geometry.layers.size(); ++i) {
        // This waits until after the shift because a caption lies in a band that is placed later
        // than the caption itself. Two captions followed by a mat both find the mat; with no
        // further layer outside, the room stays empty.
        qsizetype around = i;
        while (around < layers.size() && layers.at(around).onBand())
            ++around;
        if (around != i && around < layers.size())
            placeCaption(layers.at(i), geometry.layers[i], geometry.layers.at(around));
    }
    geometry.width = box.width;
    geometry.height = box.height;
    // Each width fits 32 bits by itself, but their sum need not; the boxes count in 64 bits so
    // that the total can be tested here.
    if (geometry.width > INT32_MAX || geometry.height > INT32_MAX)
        refuse(name,
            QStringLiteral("framed it would be %1 x %2 pixels, more than a picture can hold.")
                .arg(geometry.width)
                .arg(geometry.height));
    return geometry;
}

// The side pass of a bevel ends after column (height - 1) / 2 and the top and bottom pass after row (width - 3) / 2,
// each iteration k reaching k + 1 pixels in.
Sides FrameGeometry::touched() const
{
    Sides sides;
    const auto reach = [&](qint64 left, qint64 top, qint64 right, qint64 bottom) {
        sides.left = std::max(sides.left, left);
        sides.top = std::max(sides.top, top);
        sides.right = std::max(sides.right, right);
        sides.bottom = std::max(sides.bottom, bottom);
    };
    for (const PlacedLayer& layer : layers) {
        // What a layer adds around what is inside.
        reach(layer.inner.left, layer.inner.top, width - layer.inner.right(), height - layer.inner.bottom());
        const Box& inner = layer.inner;
        // Only a bevel drawn in place has equal boxes. An outside one covers just the margin it
        // added, which the reach above already counts.
        if (layer.bevel >= 0 && layer.outer == inner) {
            // Size 10 on a box 100 wide and 9 high: the side bands stop at min(10, 4, 99) + 1 = 5
            // columns, the top and bottom ones at min(10, 48, 8) + 1 = 9 rows.
            const qint64 columns = std::min({ qint64(layer.bevel), (inner.height - 1) / 2, inner.width - 1 }) + 1;
            // The width below 3 needs its own case: for a width of 2, (2 - 3) / 2 is cut to 0 and
            // would count one row.
            const qint64 rows
                = inner.width < 3 ? 0 : std::min({ qint64(layer.bevel), (inner.width - 3) / 2, inner.height - 1 }) + 1;
            reach(inner.left + columns, inner.top + rows, width - inner.right() + columns,
                height - inner.bottom() + rows);
        }
        // Rounding changes only the corners, but these are margins along whole sides, so the full
        // radius is counted on all four.
        if (layer.radius > 0)
            reach(inner.left + layer.radius, inner.top + layer.radius, width - inner.right() + layer.radius,
                height - inner.bottom() + layer.radius);
    }
    return sides;
}

}
