#pragma once

#include "bevel/frame.h"

#include <future>

// Layers for tests, built field by field.
namespace frameLayers {

// The flag tells the units apart: false for pixels, true for a percentage.
inline bevel::Length px(double value) { return { value, false }; }
inline bevel::Length percent(double value) { return { value, true }; }

inline bevel::Layer bevelLayer(qint32 size, bevel::Style style = bevel::Style::Out, double light = 50)
{
    bevel::Layer layer;
    // Profile and angle are not given here and keep their defaults.
    layer.bevel = { size, std::nullopt, style, light };
    return layer;
}

inline bevel::Layer litBevel(qint32 size, bevel::Profile profile, double angle, bevel::Style style = bevel::Style::Out)
{
    bevel::Layer layer;
    // The light is fixed at 80 here, not the 50 that bevelLayer defaults to.
    layer.bevel = { size, std::nullopt, style, 80, profile, angle };
    return layer;
}

inline bevel::Layer outsideBevel(qint32 size, QRgb colour)
{
    bevel::Layer layer = bevelLayer(size);
    layer.outside = true;
    layer.colour = colour;
    return layer;
}

inline bevel::Layer band(bevel::Layer::Kind kind, bevel::Length top, bevel::Length right, bevel::Length bottom,
    bevel::Length left, QRgb colour)
{
    bevel::Layer layer;
    layer.kind = kind;
    // Widths run clockwise from the top, the same order as the side colours of an average-edge
    // fill.
    layer.widths[0] = top;
    layer.widths[1] = right;
    layer.widths[2] = bottom;
    layer.widths[3] = left;
    layer.colour = colour;
    return layer;
}

inline bevel::Layer mat(bevel::Length width, QRgb colour)
{
    return band(bevel::Layer::Kind::Mat, width, width, width, width, colour);
}

inline bevel::Layer line(bevel::Length width, QRgb colour)
{
    return band(bevel::Layer::Kind::Line, width, width, width, width, colour);
}

inline bevel::Layer pad(
    double width, double height, QRgb colour, bevel::Gravity gravity = bevel::Gravity::Centre, double dotsPerInch = 0)
{
    bevel::Layer layer;
    layer.kind = bevel::Layer::Kind::Pad;
    // The two numbers are stored as an aspect, not as band widths.
    layer.aspectWidth = width;
    layer.aspectHeight = height;
    layer.colour = colour;
    layer.gravity = gravity;
    layer.dotsPerInch = dotsPerInch;
    return layer;
}

// A mat or a pad filled from the picture instead of its colour.
inline bevel::Layer filled(bevel::Layer layer, bevel::Fill::Kind kind, bevel::Length radius = { 5, true })
{
    // The colour already set stays in the layer. The radius is stored for every kind of fill, 5
    // percent unless given.
    layer.fill = { kind, radius };
    return layer;
}

inline bevel::Layer shadow(
    bevel::Length x, bevel::Length y, bevel::Length softness, double opacity = 60, QRgb colour = qRgb(0, 0, 0))
{
    bevel::Layer layer;
    layer.kind = bevel::Layer::Kind::Shadow;
    layer.shadow = { x, y, softness, opacity };
    layer.colour = colour;
    return layer;
}

inline bevel::Layer round(bevel::Length radius)
{
    bevel::Layer layer;
    layer.kind = bevel::Layer::Kind::Round;
    layer.radius = radius;
    return layer;
}

// A caption in `colour` at `gravity` whose text is drawn already: `width` x `height` pixels of coverage running through
// every level, as a text's anti-aliased edges do.
inline bevel::Layer caption(bevel::Gravity gravity, qint64 width, qint64 height, QRgb colour)
{
    bevel::Layer layer;
    layer.kind = bevel::Layer::Kind::Caption;
    layer.gravity = gravity;
    layer.colour = colour;
    layer.caption.text = QStringLiteral("{Model}");
    auto drawn = std::make_shared<bevel::Inscription>();
    drawn->width = width;
    drawn->height = height;
    // 37 is odd, so any 256 pixels in a row take every level from 0 to 255 once: 0, 37, 74 and so
    // on, with pixel 7 wrapping from 259 to 3. Fewer than 256 pixels cannot show them all.
    for (qint64 i = 0; i < width * height; ++i)
        drawn->coverage.push_back(uchar(i * 37 % 256));
    layer.caption.drawn = drawn;
    return layer;
}

// A logo at `gravity` whose picture is drawn already: `width` x `height` premultiplied colours running through every
// level of alpha, as a picture's see-through edges do; drawn `drawnWidth` x `drawnHeight` (0: the same) and laid
// scaled.
inline bevel::Layer logo(
    bevel::Gravity gravity, qint64 width, qint64 height, qint64 drawnWidth = 0, qint64 drawnHeight = 0)
{
    bevel::Layer layer;
    layer.kind = bevel::Layer::Kind::Logo;
    layer.gravity = gravity;
    layer.logo.file = QStringLiteral("mark.svg");
    auto drawn = std::make_shared<bevel::Inscription>();
    drawn->width = width;
    drawn->height = height;
    drawn->drawnWidth = drawnWidth;
    drawn->drawnHeight = drawnHeight;
    const qint64 count = (drawnWidth > 0 ? drawnWidth : width) * (drawnHeight > 0 ? drawnHeight : height);
    for (qint64 i = 0; i < count; ++i) {
        const int alpha = int(i * 37 % 256);
        const auto premultiplied = [alpha](qint64 value) { return int(value % 256 * alpha / 255); };
        drawn->colours.push_back(
            qRgba(premultiplied(i * 53), premultiplied(i * 97 + 40), premultiplied(i * 31 + 90), alpha));
    }
    layer.caption.drawn = drawn;
    return layer;
}

// The same caption with its text still being drawn, as the batch tool draws it beside the strips.
inline bevel::Layer captionLater(bevel::Gravity gravity, qint64 width, qint64 height, QRgb colour)
{
    bevel::Layer layer = caption(gravity, width, height, colour);
    // Deferred, so no thread starts: the function runs in whichever thread first waits for the
    // result. Moving `drawn` into it leaves the layer's own pointer null, so the drawing can be
    // had only through `later`. The shared future lets copies of the layer read the same result.
    layer.caption.later
        = std::async(std::launch::deferred, [drawn = std::move(layer.caption.drawn)] { return drawn; }).share();
    return layer;
}

}
