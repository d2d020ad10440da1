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

    void Image3D(qint32 Bevel, qint16 Style, double VL)
    {
        const float W = m_image.width(), H = m_image.height();
        const qint32 T1 = Style == 1 ? 0x00FFFFFF : 0, T2 = Style == 1 ? 0 : 0x00FFFFFF;
        double v = VL / 255;
        qint64 first = 0, last = 0;
        nearest(H - 1, last);
        for (qint64 X = 0; X <= Bevel; ++X) {
            if (first > last)
                break;
            for (qint64 Y = first; Y <= last; ++Y) {
                blend(X, Y, T1, v);
                blend(qint64(W) - 1 - X, Y, T2, v);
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
                blend(X, Y, T1, v);
                blend(X, qint64(H) - 1 - Y, T2, v);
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
