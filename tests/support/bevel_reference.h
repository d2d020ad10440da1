#pragma once

#include "bevel/bevel_engine.h"

#include <QImage>

#include <algorithm>
#include <cmath>

// The bevel written out plainly: one pixel at a time through colour values, -1 outside the picture, every loop
// bound as written. Slow, and independent of the engine's scan-line tables.
class BevelReference {
public:
    explicit BevelReference(QImage& image)
        : m_image(image)
    {
    }

    // With a profile, each iteration's fraction fades from the edge to none past the band's last iteration; with an
    // angle, each band goes towards the lit colour or the other, by how squarely its outside faces the light.
    void Image3D(
        qint32 Bevel, qint16 Style, double VL, bevel::Profile profile = bevel::Profile::Flat, double angle = 135)
    {
        const float W = m_image.width(), H = m_image.height();
        const qint32 Lit = Style == 1 ? 0x00FFFFFF : 0, Unlit = Style == 1 ? 0 : 0x00FFFFFF;
        // Left, right, top, bottom: where each band's outside points, in degrees counterclockwise from the right.
        const double facings[4] = { 180, 0, 90, 270 };
        qint32 targets[4];
        double lights[4];
        for (int band = 0; band < 4; ++band) {
            double apart = std::fmod(std::abs(angle - facings[band]), 360);
            if (apart > 180)
                apart = 360 - apart;
            const double facing = apart <= 45 ? 1
                : apart >= 135                ? -1
                                              : std::cos(apart / 180 * M_PI) / std::cos(M_PI / 4);
            targets[band] = facing >= 0 ? Lit : Unlit;
            lights[band] = std::min(std::abs(facing), 1.0);
        }
        // How many iterations each pass makes.
        const auto iterations = [&](qint64 first, double last) {
            qint64 end = 0, count = 0;
            nearest(last, end);
            for (qint64 k = 0; k <= Bevel && first <= end; ++k, ++first, --end)
                ++count;
            return count;
        };
        const qint64 sides = iterations(0, H - 1), edges = iterations(1, W - 2);
        const auto fade = [&](qint64 k, qint64 count) {
            const double s = double(count - k) / double(count);
            return profile == bevel::Profile::Flat ? 1.0 : profile == bevel::Profile::Linear ? s : s * s * (3 - 2 * s);
        };
        double v = VL / 255;
        qint64 first = 0, last = 0;
        nearest(H - 1, last);
        for (qint64 X = 0; X <= Bevel; ++X) {
            if (first > last)
                break;
            for (qint64 Y = first; Y <= last; ++Y) {
                blend(X, Y, targets[0], v * lights[0] * fade(X, sides));
                blend(qint64(W) - 1 - X, Y, targets[1], v * lights[1] * fade(X, sides));
            }
            --last;
            ++first;
        }
        v = v + 0.09;
        first = 1;
        nearest(W - 2, last);
        for (qint64 Y = 0; Y <= Bevel; ++Y) {
            if (first > last)
                break;
            for (qint64 X = first; X <= last; ++X) {
                blend(X, Y, targets[2], v * lights[2] * fade(Y, edges));
                blend(X, qint64(H) - 1 - Y, targets[3], v * lights[3] * fade(Y, edges));
            }
            --last;
            ++first;
        }
    }

private:
    static bool nearest(double value, qint64& result)
    {
        const double r = std::nearbyint(value);
        if (!(r >= -2147483648.0 && r <= 2147483647.0))
            return false;
        result = qint64(r);
        return true;
    }

    qint32 point(qint64 x, qint64 y) const
    {
        if (x < 0 || y < 0 || x >= m_image.width() || y >= m_image.height())
            return -1;
        const QRgb p = m_image.pixel(int(x), int(y));
        return qRed(p) + 256 * qGreen(p) + 65536 * qBlue(p);
    }

    void pset(qint64 x, qint64 y, qint64 r, qint64 g, qint64 b)
    {
        for (qint64 channel : { r, g, b })
            if (channel < -32768 || channel > 32767)
                return;
        if (x < 0 || y < 0 || x >= m_image.width() || y >= m_image.height())
            return;
        const auto clamp = [](qint64 c) { return int(std::clamp<qint64>(c, 0, 255)); };
        const QRgb old = m_image.pixel(int(x), int(y));
        m_image.setPixel(int(x), int(y), qRgba(clamp(r), clamp(g), clamp(b), qAlpha(old)));
    }

    void blend(qint64 x, qint64 y, qint32 T, double v)
    {
        qint32 r, g, b, tr, tg, tb;
        bevel::GETRGB(point(x, y), r, g, b);
        bevel::GETRGB(T, tr, tg, tb);
        qint64 nr = r, ng = g, nb = b;
        if (!nearest((r - r * v) + tr * v, nr))
            nr = r;
        if (!nearest((g - g * v) + tg * v, ng))
            ng = g;
        if (!nearest((b - b * v) + tb * v, nb))
            nb = b;
        pset(x, y, nr, ng, nb);
    }

    QImage& m_image;
};
