#include "bevel_engine.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace bevel {

void GETRGB(qint32 Col, qint32& R, qint32& G, qint32& B)
{
    R = Col & 255;
    G = (Col / 256) & 255;
    B = (Col / 65536) & 255;
}

namespace {

    constexpr qint32 White = 0x00FFFFFF;
    constexpr qint32 Black = 0x00000000;

    // The blend of every possible value of one channel towards one target channel, already shifted into its place
    // in a QRgb. Every pixel of a band takes the same fraction, so three lookups replace the per-pixel arithmetic.
    struct ChannelTable {
        quint32 shifted[256];
        bool failsPixel[256];
    };

    // Rounds half to even; false when the result does not fit in 32 bits.
    bool nearestInt32(double value, qint64& result)
    {
        const double rounded = std::nearbyint(value);
        if (!(rounded >= double(INT32_MIN) && rounded <= double(INT32_MAX)))
            return false;
        result = qint64(rounded);
        return true;
    }

    ChannelTable makeChannelTable(double v, qint32 target, int shift)
    {
        ChannelTable table {};
        for (int c = 0; c < 256; ++c) {
            const double channel = c;
            qint64 blended = c;
            if (!nearestInt32((channel - channel * v) + double(target) * v, blended))
                blended = c;
            table.failsPixel[c] = blended < INT16_MIN || blended > INT16_MAX;
            table.shifted[c] = quint32(std::clamp<qint64>(blended, 0, 255)) << shift;
        }
        return table;
    }

    struct Blend {
        ChannelTable red, green, blue;
        bool mayFail;

        Blend(double v, qint32 targetColour)
        {
            qint32 r, g, b;
            GETRGB(targetColour, r, g, b);
            red = makeChannelTable(v, r, 16);
            green = makeChannelTable(v, g, 8);
            blue = makeChannelTable(v, b, 0);
            mayFail = std::any_of(std::begin(red.failsPixel), std::end(red.failsPixel), [](bool f) { return f; })
                || std::any_of(std::begin(green.failsPixel), std::end(green.failsPixel), [](bool f) { return f; })
                || std::any_of(std::begin(blue.failsPixel), std::end(blue.failsPixel), [](bool f) { return f; });
        }

        void apply(QRgb& pixel) const
        {
            const unsigned r = (pixel >> 16) & 255, g = (pixel >> 8) & 255, b = pixel & 255;
            if (mayFail && (red.failsPixel[r] || green.failsPixel[g] || blue.failsPixel[b]))
                return;
            pixel = (pixel & 0xFF000000u) | red.shifted[r] | green.shifted[g] | blue.shifted[b];
        }

        // Columns from..to inclusive, clipped to the row: positions outside the image are left alone.
        void applySpan(QRgb* row, qint64 width, qint64 from, qint64 to) const
        {
            from = std::max<qint64>(from, 0);
            to = std::min<qint64>(to, width - 1);
            for (qint64 x = from; x <= to; ++x)
                apply(row[x]);
        }
    };

    QRgb* rowOf(QImage& image, qint64 y) { return reinterpret_cast<QRgb*>(image.scanLine(int(y))); }

    // Left and right bands. Iteration k covers rows k..H-1-k of column k (towards `near`) and column W-1-k
    // (towards `far`). Walking row by row is the same picture as walking column by column, because only the
    // blends of one pixel must keep their order, and a pixel reached by both bands takes them in iteration order.
    void sidePass(QImage& image, qint64 bevel, const Blend& near, const Blend& far)
    {
        const qint64 width = image.width(), height = image.height();
        if (bevel < 0 || height < 1)
            return;
        const qint64 lastIteration = std::min(bevel, (height - 1) / 2);
        for (qint64 y = 0; y < height; ++y) {
            const qint64 m = std::min({ y, height - 1 - y, lastIteration });
            QRgb* row = rowOf(image, y);
            if (m < width - 1 - m) {
                near.applySpan(row, width, 0, m);
                far.applySpan(row, width, width - 1 - m, width - 1);
                continue;
            }
            // The bands meet in this row, so together they cover it whole.
            for (qint64 x = 0; x < width; ++x) {
                const bool inNear = x <= m, inFar = width - 1 - x <= m;
                if (inNear && inFar && x > width - 1 - x) {
                    far.apply(row[x]);
                    near.apply(row[x]);
                    continue;
                }
                if (inNear)
                    near.apply(row[x]);
                if (inFar)
                    far.apply(row[x]);
            }
        }
    }

    // Top and bottom bands. Iteration k covers columns k+1..W-2-k of row k (towards `near`) and of row H-1-k
    // (towards `far`); the rows are already the order of the loops.
    void topBottomPass(QImage& image, qint64 bevel, const Blend& near, const Blend& far)
    {
        const qint64 width = image.width(), height = image.height();
        if (bevel < 0 || width < 3)
            return;
        const qint64 lastIteration = std::min(bevel, (width - 3) / 2);
        for (qint64 k = 0; k <= lastIteration; ++k) {
            if (k < height)
                near.applySpan(rowOf(image, k), width, k + 1, width - 2 - k);
            if (height - 1 - k >= 0)
                far.applySpan(rowOf(image, height - 1 - k), width, k + 1, width - 2 - k);
        }
    }

}

void Image3D(QImage& image, qint32 Bevel, qint16 Style, double VL)
{
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        return;
    const qint32 first = Style == 1 ? White : Black;
    const qint32 second = Style == 1 ? Black : White;

    double v = VL / 255;
    sidePass(image, Bevel, Blend(v, first), Blend(v, second));
    v = v + 0.09;
    topBottomPass(image, Bevel, Blend(v, first), Blend(v, second));
}

}
