#pragma once

#include "bevel/frame.h"
#include "tests/support/bevel_reference.h"
#include "tests/support/fill_reference.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <optional>

// A frame drawn plainly, layer after layer over whole pictures, one pixel at a time: independent of the rows the
// engine draws. Slow.
namespace frameReference {

// `top` over `bottom` by alpha, each channel rounded half to even.
inline QRgb over(QRgb top, QRgb bottom)
{
    const double a = qAlpha(top) / 255.0, b = qAlpha(bottom) / 255.0 * (1 - a), out = a + b;
    if (a == 1 || b == 0)
        return top;
    const auto channel = [&](int t, int u) { return int(std::nearbyint((t * a + u * b) / out)); };
    return qRgba(channel(qRed(top), qRed(bottom)), channel(qGreen(top), qGreen(bottom)),
        channel(qBlue(top), qBlue(bottom)), int(std::nearbyint(out * 255)));
}

// A shadow as it falls on a band: the box [left, right) x [top, bottom) with corners of `radius`, blurred by a
// Gaussian of `sigma`, its share of each point taken slice by slice down the rows, each slice's span across blurred
// by error functions; `darkest` its alpha where it covers all.
struct Cast {
    double left = 0, top = 0, right = 0, bottom = 0, radius = 0, sigma = 1, darkest = 0;
    QRgb colour = 0;

    double share(double x, double y) const
    {
        const auto below = [](double z) { return 0.5 * (1 + std::erf(z / std::sqrt(2.0))); };
        const double from = std::max(top, y - 8 * sigma), to = std::min(bottom, y + 8 * sigma);
        double sum = 0;
        // Finer along the arcs, whose insets change fast.
        for (double start = from, step = 0; start < to; start += step) {
            const bool arc = start < top + radius || start >= bottom - radius;
            step = std::min(sigma / (arc ? 512 : 64), to - start);
            const double v = start + step / 2;
            const double rise = v < top + radius ? top + radius - v : v > bottom - radius ? v - (bottom - radius) : 0;
            const double inset = radius - std::sqrt(std::max(0.0, radius * radius - rise * rise));
            const double gauss = std::exp(-(v - y) * (v - y) / (2 * sigma * sigma)) / (sigma * std::sqrt(2 * M_PI));
            sum += gauss * step * (below((x - left - inset) / sigma) - below((x - right + inset) / sigma));
        }
        return sum;
    }

    // `colour` with the shadow at pixel (x, y) over it.
    QRgb on(QRgb colour, int x, int y) const
    {
        const int alpha = int(std::nearbyint(darkest * std::clamp(share(x + 0.5, y + 0.5), 0.0, 1.0)));
        return alpha == 0 ? colour : over((this->colour & 0x00FFFFFFu) | (QRgb(alpha) << 24), colour);
    }
};

// A picture of `width` x `height` filled with `colour`, what is inside laid over it at (`left`, `top`); with `cast`,
// the colour under its shadow.
inline QImage around(const QImage& inside, int width, int height, int left, int top, QRgb colour, bool laidOver,
    const std::optional<Cast>& cast = std::nullopt)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    const auto under = [&](int x, int y) { return cast ? cast->on(colour, x, y) : colour; };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool within = x >= left && x < left + inside.width() && y >= top && y < top + inside.height();
            if (!within) {
                if (cast)
                    image.setPixel(x, y, under(x, y));
                continue;
            }
            const QRgb pixel = inside.pixel(x - left, y - top);
            image.setPixel(x, y, laidOver && qAlpha(pixel) != 255 ? over(pixel, under(x, y)) : pixel);
        }
    return image;
}

// A pixel's share of the corner's quarter circle: its centre's distance from the circle's edge, plus a half.
inline double coverage(double x, double y, double cx, double cy, double r)
{
    return std::clamp(r - std::hypot(x - cx, y - cy) + 0.5, 0.0, 1.0);
}

// A caption's text or a logo laid over `image`, whose top left is the canvas's (`left`, `top`): in its colour, each
// pixel by its coverage, within its room.
inline void inscribe(
    QImage& image, const bevel::Layer& caption, const bevel::PlacedLayer& placed, qint64 left, qint64 top)
{
    const bevel::Inscription* text = caption.caption.drawn.get();
    if (!text)
        return;
    const bevel::Box &box = placed.text, &room = placed.room;
    for (qint64 y = 0; y < text->height; ++y)
        for (qint64 x = 0; x < text->width; ++x) {
            const qint64 cx = box.left + x, cy = box.top + y;
            if (cx < room.left || cx >= room.right() || cy < room.top || cy >= room.bottom())
                continue;
            // A logo's own colours, as its drawing samples them; a text's in its colour by its coverage.
            QRgb ink = text->laid(x, y, 0);
            if (text->colours.empty()) {
                const int share = text->at(x, y);
                const int alpha = int(std::nearbyint(qAlpha(caption.colour) * (share / 255.0)));
                ink = qRgba(qRed(caption.colour), qGreen(caption.colour), qBlue(caption.colour), alpha);
            }
            if (qAlpha(ink) == 0)
                continue;
            const int ix = int(cx - left), iy = int(cy - top);
            image.setPixel(ix, iy, over(ink, image.pixel(ix, iy)));
        }
}

// Fills taken from the picture come from `source`, or where there is none from the picture.
inline QImage drawn(
    const QImage& picture, const bevel::Frame& frame, bool keepsAlpha, const bevel::FillSource* source = nullptr)
{
    const bevel::FrameGeometry geometry = frame.geometry(picture.size());
    const bevel::FillSource own = source ? bevel::FillSource() : fillReference::sourceOf(picture);
    const bevel::FillSource& fills = source ? *source : own;
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    for (qsizetype i = 0; i < frame.layers.size(); ++i) {
        const bevel::Layer& layer = frame.layers.at(i);
        const bevel::PlacedLayer& placed = geometry.layers.at(i);
        const int width = int(placed.outer.width), height = int(placed.outer.height);
        const int left = int(placed.inner.left - placed.outer.left), top = int(placed.inner.top - placed.outer.top);
        // The shadow of the layer before, where it falls on this one.
        std::optional<Cast> cast;
        if (i > 0 && frame.layers.at(i - 1).kind == bevel::Layer::Kind::Shadow) {
            const bevel::Layer& shadow = frame.layers.at(i - 1);
            const bevel::PlacedLayer& placedShadow = geometry.layers.at(i - 1);
            const double x = left + double(placedShadow.shadowX), y = top + double(placedShadow.shadowY);
            cast = Cast { x, y, x + image.width(), y + image.height(), double(placedShadow.shadowRadius),
                std::max(placedShadow.softness / 2.0, 0.5), qAlpha(shadow.colour) * shadow.shadow.opacity / 100,
                shadow.colour };
        }
        switch (layer.kind) {
        case bevel::Layer::Kind::Shadow:
            break;
        case bevel::Layer::Kind::Bevel:
            if (layer.outside)
                image = around(image, width, height, left, top, layer.colour, false, cast);
            BevelReference(image).Image3D(placed.bevel, layer.bevel.style == bevel::Style::Out ? 1 : 0,
                layer.bevel.light, layer.bevel.profile, layer.bevel.angle);
            break;
        case bevel::Layer::Kind::Mat:
        case bevel::Layer::Kind::Line:
        case bevel::Layer::Kind::Pad:
            image = layer.fill.kind == bevel::Fill::Kind::Colour
                ? around(image, width, height, left, top, layer.colour, true, cast)
                : fillReference::filled(image, layer.fill, placed, geometry.picture, fills, over);
            break;
        case bevel::Layer::Kind::Round: {
            const double r = double(placed.radius);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const double cx = x < r ? r : x >= image.width() - r ? image.width() - r : -1;
                    const double cy = y < r ? r : y >= image.height() - r ? image.height() - r : -1;
                    if (cx < 0 || cy < 0)
                        continue;
                    const QRgb pixel = image.pixel(x, y);
                    const int alpha = int(std::nearbyint(qAlpha(pixel) * coverage(x + 0.5, y + 0.5, cx, cy, r)));
                    image.setPixel(x, y, (pixel & 0x00FFFFFFu) | (QRgb(alpha) << 24));
                }
            break;
        }
        case bevel::Layer::Kind::Caption:
        case bevel::Layer::Kind::Logo:
            break;
        }
        // The captions and logos just inside this layer, in their order, on its band.
        qsizetype first = i;
        while (!layer.onBand() && first > 0 && frame.layers.at(first - 1).onBand())
            --first;
        for (qsizetype c = first; c < i; ++c)
            inscribe(image, frame.layers.at(c), geometry.layers.at(c), placed.outer.left, placed.outer.top);
    }
    if (!keepsAlpha && frame.mayAddAlpha())
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, over(image.pixel(x, y), frame.fill | 0xFF000000u));
    return image;
}

}
