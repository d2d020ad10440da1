#include "bevel/bevel_engine.h"

#include "bevel/bevel_profile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

    // The blend of every possible value of one channel towards one target channel. Every pixel of a band takes the
    // same fraction, so lookups replace the per-pixel arithmetic.
    struct ChannelTable {
        quint8 value[256];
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

    ChannelTable makeChannelTable(double v, qint32 target)
    {
        ChannelTable table {};
        for (int c = 0; c < 256; ++c) {
            const double channel = c;
            qint64 blended = c;
            if (!nearestInt32((channel - channel * v) + double(target) * v, blended))
                blended = c;
            table.failsPixel[c] = blended < INT16_MIN || blended > INT16_MAX;
            table.value[c] = quint8(std::clamp<qint64>(blended, 0, 255));
        }
        return table;
    }

    // value(c) = (((c << 8) * multiplier >> 16) + addend) >> 8 in 16-bit lanes, four pixels at a time. Used only
    // when it gives exactly the table's value for every c, so the picture is the same either way.
    struct LinearForm {
        bool exact = false;
        quint16 multiplier = 0, addend = 0;
    };

    LinearForm findLinearForm(const ChannelTable& table, double v, qint32 target)
    {
        const double multiplier = std::nearbyint((1 - v) * 65536), addend = std::nearbyint((target * v + 0.5) * 256);
        if (!(multiplier >= 0 && multiplier <= 65535 && addend >= 0 && addend <= 65535))
            return {};
        for (int nudge : { 0, -1, 1, -2, 2, -3, 3 }) {
            const qint64 m = qint64(multiplier), a = qint64(addend) + nudge;
            bool exact = a >= 0;
            for (int c = 0; c < 256 && exact; ++c) {
                const qint64 sum = ((qint64(c) << 8) * m >> 16) + a;
                exact = sum <= 65535 && (sum >> 8) == table.value[c];
            }
            if (exact)
                return { true, quint16(m), quint16(a) };
        }
        return {};
    }

}

class Blend {
public:
    Blend(double v, qint32 targetColour)
    {
        qint32 target[3];
        GETRGB(targetColour, target[0], target[1], target[2]);
        const ChannelTable red = makeChannelTable(v, target[0]), green = makeChannelTable(v, target[1]),
                           blue = makeChannelTable(v, target[2]);
        for (int c = 0; c < 256; ++c) {
            m_red[c] = quint32(red.value[c]) << 16;
            m_green[c] = quint32(green.value[c]) << 8;
            m_blue[c] = blue.value[c];
            m_failsPixel[c] = red.failsPixel[c] || green.failsPixel[c] || blue.failsPixel[c];
            m_mayFail = m_mayFail || m_failsPixel[c];
        }
        if (!m_mayFail && target[0] == target[1] && target[1] == target[2])
            m_linear = findLinearForm(red, v, target[0]);
    }

    void apply(QRgb& pixel) const
    {
        const unsigned r = (pixel >> 16) & 255, g = (pixel >> 8) & 255, b = pixel & 255;
        if (m_mayFail && (m_failsPixel[r] || m_failsPixel[g] || m_failsPixel[b]))
            return;
        pixel = (pixel & 0xFF000000u) | m_red[r] | m_green[g] | m_blue[b];
    }

    // Columns from..to inclusive, clipped to the row: positions outside the image are left alone.
    void applySpan(QRgb* row, qint64 width, qint64 from, qint64 to) const
    {
        qint64 x = std::max<qint64>(from, 0);
        const qint64 end = std::min<qint64>(to, width - 1) + 1;
#ifdef __SSE2__
        if (m_linear.exact) {
            const __m128i zero = _mm_setzero_si128(), alpha = _mm_set1_epi32(int(0xFF000000u));
            const __m128i multiplier = _mm_set1_epi16(qint16(m_linear.multiplier));
            const __m128i addend = _mm_set1_epi16(qint16(m_linear.addend));
            const auto blend = [&](__m128i shiftedChannels) {
                return _mm_srli_epi16(_mm_add_epi16(_mm_mulhi_epu16(shiftedChannels, multiplier), addend), 8);
            };
            for (; x + 4 <= end; x += 4) {
                auto* four = reinterpret_cast<__m128i*>(row + x);
                const __m128i pixels = _mm_loadu_si128(four);
                const __m128i blended
                    = _mm_packus_epi16(blend(_mm_unpacklo_epi8(zero, pixels)), blend(_mm_unpackhi_epi8(zero, pixels)));
                _mm_storeu_si128(four, _mm_or_si128(_mm_and_si128(pixels, alpha), _mm_andnot_si128(alpha, blended)));
            }
        }
#endif
        for (; x < end; ++x)
            apply(row[x]);
    }

private:
    quint32 m_red[256], m_green[256], m_blue[256];
    bool m_failsPixel[256];
    bool m_mayFail = false;
    LinearForm m_linear;
};

// The side bands: iteration k covers rows k..H-1-k of column k (towards `near`) and column W-1-k (towards `far`).
// A pixel reached by both takes them in iteration order, at one iteration the near band first. The top and bottom
// bands: iteration k covers columns k+1..W-2-k of row k (towards `near`) and of row H-1-k (towards `far`). Only the
// blends of one pixel must keep their order, and every row's depend only on its index: so a row at a time is the
// same picture as the passes over the whole image.
RowBevel::RowBevel(qint64 width, qint64 height, qint32 pixels, const Bevel& bevel)
    : m_width(width)
    , m_height(height)
    , m_bevel(pixels)
{
    if (!bevel.plain()) {
        m_profiled = std::make_unique<ProfiledBevel>(width, height, pixels, bevel);
        return;
    }
    const qint32 first = bevel.style == Style::Out ? White : Black;
    const qint32 second = bevel.style == Style::Out ? Black : White;
    const double v = bevel.light / 255;
    m_sideNear = std::make_unique<Blend>(v, first);
    m_sideFar = std::make_unique<Blend>(v, second);
    m_edgeNear = std::make_unique<Blend>(v + 0.09, first);
    m_edgeFar = std::make_unique<Blend>(v + 0.09, second);
}

RowBevel::~RowBevel() = default;

void RowBevel::apply(QRgb* row, qint64 y) const
{
    if (m_profiled) {
        m_profiled->apply(row, y);
        return;
    }
    if (m_bevel < 0)
        return;
    applySides(row, y);
    if (m_width < 3)
        return;
    const qint64 lastIteration = std::min<qint64>(m_bevel, (m_width - 3) / 2);
    const qint64 nearIteration = y, farIteration = m_height - 1 - y;
    const auto edge = [&](const Blend& blend, qint64 k) {
        if (k <= lastIteration)
            blend.applySpan(row, m_width, k + 1, m_width - 2 - k);
    };
    if (farIteration < nearIteration) {
        edge(*m_edgeFar, farIteration);
        edge(*m_edgeNear, nearIteration);
    } else {
        edge(*m_edgeNear, nearIteration);
        edge(*m_edgeFar, farIteration);
    }
}

void RowBevel::applySides(QRgb* row, qint64 y) const
{
    const qint64 m = std::min({ y, m_height - 1 - y, std::min<qint64>(m_bevel, (m_height - 1) / 2) });
    if (m < m_width - 1 - m) {
        m_sideNear->applySpan(row, m_width, 0, m);
        m_sideFar->applySpan(row, m_width, m_width - 1 - m, m_width - 1);
        return;
    }
    // The bands meet in this row, so together they cover it whole.
    for (qint64 x = 0; x < m_width; ++x) {
        const bool inNear = x <= m, inFar = m_width - 1 - x <= m;
        if (inNear && inFar && x > m_width - 1 - x) {
            m_sideFar->apply(row[x]);
            m_sideNear->apply(row[x]);
            continue;
        }
        if (inNear)
            m_sideNear->apply(row[x]);
        if (inFar)
            m_sideFar->apply(row[x]);
    }
}

}
