#pragma once

#include "bevel/frame.h"
#include "tests/support/bevel_reference.h"

#include <QImage>

#include <algorithm>
#include <cmath>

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

// A picture of `width` x `height` filled with `colour`, what is inside laid over it at (`left`, `top`).
inline QImage around(const QImage& inside, int width, int height, int left, int top, QRgb colour, bool laidOver)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    for (int y = 0; y < inside.height(); ++y)
        for (int x = 0; x < inside.width(); ++x) {
            const QRgb pixel = inside.pixel(x, y);
            image.setPixel(left + x, top + y, laidOver ? over(pixel, colour) : pixel);
        }
    return image;
}

// A pixel's share of the corner's quarter circle: its centre's distance from the circle's edge, plus a half.
inline double coverage(double x, double y, double cx, double cy, double r)
{
    return std::clamp(r - std::hypot(x - cx, y - cy) + 0.5, 0.0, 1.0);
}

// A caption's text laid over `image`, whose top left is the canvas's (`left`, `top`): in its colour, each pixel by its
// coverage, within its room.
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
            const int share = text->at(x, y);
            if (share == 0)
                continue;
            const int alpha = int(std::nearbyint(qAlpha(caption.colour) * (share / 255.0)));
            const QRgb ink = qRgba(qRed(caption.colour), qGreen(caption.colour), qBlue(caption.colour), alpha);
            const int ix = int(cx - left), iy = int(cy - top);
            image.setPixel(ix, iy, over(ink, image.pixel(ix, iy)));
        }
}

inline QImage drawn(const QImage& picture, const bevel::Frame& frame, bool keepsAlpha)
{
    const bevel::FrameGeometry geometry = frame.geometry(picture.size());
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    for (qsizetype i = 0; i < frame.layers.size(); ++i) {
        const bevel::Layer& layer = frame.layers.at(i);
        const bevel::PlacedLayer& placed = geometry.layers.at(i);
        const int width = int(placed.outer.width), height = int(placed.outer.height);
        const int left = int(placed.inner.left - placed.outer.left), top = int(placed.inner.top - placed.outer.top);
        switch (layer.kind) {
        case bevel::Layer::Kind::Bevel:
            if (layer.outside)
                image = around(image, width, height, left, top, layer.colour, false);
            BevelReference(image).Image3D(
                placed.bevel, layer.bevel.style == bevel::Style::Out ? 1 : 0, layer.bevel.light);
            break;
        case bevel::Layer::Kind::Mat:
        case bevel::Layer::Kind::Line:
        case bevel::Layer::Kind::Pad:
            image = around(image, width, height, left, top, layer.colour, true);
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
            break;
        }
        // The captions just inside this layer, in their order, on its band.
        qsizetype first = i;
        while (layer.kind != bevel::Layer::Kind::Caption && first > 0
            && frame.layers.at(first - 1).kind == bevel::Layer::Kind::Caption)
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
