#include "bevel/bevel_profile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace bevel {

namespace {

    // How much of its band's blend iteration `k` of `iterations` takes: whole at the edge, fading to none just past
    // the band's inner side.
    double profileShare(Profile profile, qint64 k, qint64 iterations)
    {
        const double s = double(iterations - k) / double(iterations);
        switch (profile) {
        case Profile::Flat:
            return 1;
        case Profile::Linear:
            return s;
        case Profile::Smooth:
            return s * s * (3 - 2 * s);
        }
        return 1;
    }

    // How squarely a band whose outside points at `facing` degrees takes light from `angle` degrees: 1 within 45
    // degrees of it, falling as the cosine to 0 across it, and below 0 to -1 turned away.
    double facingShare(double angle, double facing)
    {
        double apart = std::fmod(std::abs(angle - facing), 360);
        apart = apart > 180 ? 360 - apart : apart;
        if (apart <= 45)
            return 1;
        if (apart >= 135)
            return -1;
        return std::clamp(std::cos(apart * M_PI / 180) * M_SQRT2, -1.0, 1.0);
    }

    constexpr qint32 White = 0x00FFFFFF, Black = 0;

}

ProfiledBevel::ProfiledBevel(qint64 width, qint64 height, qint32 pixels, const Bevel& bevel)
    : m_width(width)
    , m_height(height)
    , m_bevel(pixels)
    , m_profile(bevel.profile)
{
    const qint32 lit = bevel.style == Style::Out ? White : Black, unlit = bevel.style == Style::Out ? Black : White;
    const double side = bevel.light / 255, edge = side + 0.09;
    const double facings[4] = { 180, 90, 0, 270 };
    const qint64 sideIterations = std::min<qint64>(pixels, (height - 1) / 2) + 1;
    const qint64 edgeIterations = width < 3 ? 0 : std::min<qint64>(pixels, (width - 3) / 2) + 1;
    for (int band = Left; band <= Bottom; ++band) {
        const double share = facingShare(bevel.angle, facings[band]);
        const bool across = band == Left || band == Right;
        m_fraction[band] = (across ? side : edge) * std::abs(share);
        m_target[band] = share >= 0 ? lit : unlit;
        m_iterations[band] = across ? sideIterations : edgeIterations;
    }
}

// The flat blend's arithmetic: a channel that does not round within 32 bits keeps its value, one beyond 16 bits
// leaves its pixel as it is, and the rest are clamped.
void ProfiledBevel::blend(QRgb& pixel, Band band, qint64 iteration) const
{
    const double v = m_fraction[band] * profileShare(m_profile, iteration, m_iterations[band]);
    const qint32 target = m_target[band];
    const int channels[3] = { qRed(pixel), qGreen(pixel), qBlue(pixel) };
    const int targets[3] = { target & 255, (target >> 8) & 255, (target >> 16) & 255 };
    int blended[3];
    for (int c = 0; c < 3; ++c) {
        const double channel = channels[c], rounded = std::nearbyint((channel - channel * v) + targets[c] * v);
        const double kept = rounded >= double(INT32_MIN) && rounded <= double(INT32_MAX) ? rounded : channel;
        if (kept < INT16_MIN || kept > INT16_MAX)
            return;
        blended[c] = int(std::clamp(kept, 0.0, 255.0));
    }
    pixel = qRgba(blended[0], blended[1], blended[2], qAlpha(pixel));
}

// The bands and their order as RowBevel's: iteration k of the sides covers rows k..H-1-k of columns k and W-1-k,
// iteration k of the top and bottom columns k+1..W-2-k of rows k and H-1-k; where two meet, the lower iteration
// first, and at one the left (top) band first.
void ProfiledBevel::apply(QRgb* row, qint64 y) const
{
    if (m_bevel < 0)
        return;
    const qint64 m = std::min({ y, m_height - 1 - y, m_iterations[Left] - 1 });
    for (qint64 x = 0; x < m_width; ++x) {
        const qint64 near = x, far = m_width - 1 - x;
        const bool inNear = near <= m, inFar = far <= m;
        if (inNear && inFar && far < near) {
            blend(row[x], Right, far);
            blend(row[x], Left, near);
            continue;
        }
        if (inNear)
            blend(row[x], Left, near);
        if (inFar)
            blend(row[x], Right, far);
        if (!inNear && !inFar)
            x = std::max(x, m_width - 2 - m);
    }
    const qint64 nearIteration = y, farIteration = m_height - 1 - y;
    const auto edge = [&](Band band, qint64 k) {
        if (k < m_iterations[Top])
            for (qint64 x = k + 1; x <= m_width - 2 - k; ++x)
                blend(row[x], band, k);
    };
    if (farIteration < nearIteration) {
        edge(Bottom, farIteration);
        edge(Top, nearIteration);
    } else {
        edge(Top, nearIteration);
        edge(Bottom, farIteration);
    }
}

}
