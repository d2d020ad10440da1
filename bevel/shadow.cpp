#include "bevel/shadow.h"

#include "bevel/frame_rows.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace bevel {

namespace {

    // Beyond this many standard deviations the Gaussian's share is below 1e-11: a step.
    constexpr double Reach = 7;

    // The standard normal distribution: the share of a Gaussian below `z` standard deviations.
    double below(double z) { return 0.5 * std::erfc(-z * M_SQRT1_2); }

    // The same from a table, linear between steps of 1/256: within 5e-7, at a fraction of erfc's cost, for the sums
    // of many edges.
    class Below {
    public:
        Below()
        {
            for (int i = 0; i <= Steps; ++i)
                m_table[size_t(i)] = below(double(i) / PerUnit - Reach);
        }
        double operator()(double z) const
        {
            const double at = (z + Reach) * PerUnit;
            if (!(at > 0))
                return 0;
            if (at >= Steps)
                return 1;
            const int i = int(at);
            const double fraction = at - i;
            return m_table[size_t(i)] + (m_table[size_t(i) + 1] - m_table[size_t(i)]) * fraction;
        }

    private:
        static constexpr int PerUnit = 256, Steps = int(2 * Reach * PerUnit);
        std::array<double, Steps + 1> m_table;
    };

    struct Edge {
        double at, weight;
        bool operator<(const Edge& other) const { return at < other.at; }
    };

    // Sum over `edges` (sorted) of weight * below((x - at) / sigma) for each column's centre: near an edge the
    // Gaussian's share, past it the whole weight, before it none. The sum is smooth at the scale of sigma: taken at
    // every sigma / 16th column and linear between, it is within 1e-4 of the sum at each.
    void addEdges(const std::vector<Edge>& edges, double sign, double sigma, qint64 from, std::vector<float>& shares)
    {
        if (edges.empty() || shares.empty())
            return;
        static const Below tabled;
        std::vector<double> sums(edges.size() + 1, 0);
        for (size_t k = 0; k < edges.size(); ++k)
            sums[k + 1] = sums[k] + edges[k].weight;
        size_t passed = 0, reached = 0;
        // At increasing columns only.
        const auto at = [&](size_t i) {
            const double x = double(from + qint64(i)) + 0.5;
            while (passed < edges.size() && edges[passed].at < x - Reach * sigma)
                ++passed;
            while (reached < edges.size() && edges[reached].at <= x + Reach * sigma)
                ++reached;
            double sum = sums[passed];
            for (size_t k = passed; k < reached; ++k)
                sum += edges[k].weight * tabled((x - edges[k].at) / sigma);
            return sign * sum;
        };
        const size_t step = size_t(std::max(1.0, std::floor(sigma / 16)));
        double before = at(0);
        shares[0] += float(before);
        for (size_t i = 0; i + 1 < shares.size();) {
            const size_t next = std::min(i + step, shares.size() - 1);
            const double after = at(next);
            for (size_t k = i + 1; k <= next; ++k)
                shares[k] += float(before + (after - before) * double(k - i) / double(next - i));
            i = next;
            before = after;
        }
    }

}

ShadowShape::ShadowShape(const Box& box, qint64 radius, double sigma, qint64 from, qint64 to)
    : m_left(double(box.left))
    , m_top(double(box.top))
    , m_right(double(box.right()))
    , m_bottom(double(box.bottom()))
    , m_radius(double(radius))
    , m_sigma(sigma)
    , m_from(from)
    , m_to(to)
{
    m_across.reserve(size_t(std::max<qint64>(to - from, 0)));
    for (qint64 x = from; x < to; ++x) {
        const double centre = double(x) + 0.5;
        m_across.push_back(below((centre - m_left) / sigma) - below((centre - m_right) / sigma));
    }
    if (radius <= 0)
        return;
    // Steps of an eighth of sigma along the arc keep each slice's edge within that of its middle.
    const qint64 steps = qint64(std::ceil(M_PI_2 * m_radius / (sigma / 8)));
    m_arc.reserve(size_t(steps) + 1);
    for (qint64 j = 0; j <= steps; ++j)
        m_arc.push_back(j == steps ? m_radius : m_radius * (1 - std::cos(M_PI_2 * double(j) / double(steps))));
}

// The slices of one corner's rows within reach of row `centre`: their Gaussian share, and how far the arc sets the
// box's sides in at their middle. `m_arc` holds how far each slice's end lies from the box's top (or bottom).
void ShadowShape::addSlices(double centre, bool top, std::vector<Slice>& slices) const
{
    const double reach = Reach * m_sigma;
    // How far from the box's edge the rows within reach begin and end.
    const double nearest = top ? centre - reach - m_top : m_bottom - (centre + reach);
    const double farthest = top ? centre + reach - m_top : m_bottom - (centre - reach);
    if (farthest < 0 || nearest > m_radius)
        return;
    auto first = std::upper_bound(m_arc.cbegin(), m_arc.cend(), nearest);
    first = first == m_arc.cbegin() ? first : first - 1;
    for (auto end = first; end + 1 != m_arc.cend() && *end <= farthest; ++end) {
        const double from = *end, to = *(end + 1), middle = (from + to) / 2;
        const double weight = top
            ? below((m_top + to - centre) / m_sigma) - below((m_top + from - centre) / m_sigma)
            : below((m_bottom - from - centre) / m_sigma) - below((m_bottom - to - centre) / m_sigma);
        const double rise = m_radius - middle;
        slices.push_back({ weight, m_radius - std::sqrt(std::max(0.0, m_radius * m_radius - rise * rise)) });
    }
}

void ShadowShape::row(qint64 y, std::vector<float>& shares) const
{
    shares.assign(size_t(std::max<qint64>(m_to - m_from, 0)), 0.0f);
    const double centre = double(y) + 0.5;
    // The straight part of the sides, between the corners.
    const double straight
        = below((m_bottom - m_radius - centre) / m_sigma) - below((m_top + m_radius - centre) / m_sigma);
    std::vector<Slice> slices;
    if (m_radius > 0) {
        addSlices(centre, true, slices);
        addSlices(centre, false, slices);
    }
    double total = straight;
    for (const Slice& slice : slices)
        total += slice.weight;
    if (total < 1e-9)
        return;
    for (size_t i = 0; i < shares.size(); ++i)
        shares[i] = float(straight * m_across[i]);
    if (slices.empty())
        return;
    std::vector<Edge> lefts, rights;
    for (const Slice& slice : slices) {
        lefts.push_back({ m_left + slice.inset, slice.weight });
        rights.push_back({ m_right - slice.inset, slice.weight });
    }
    std::sort(lefts.begin(), lefts.end());
    std::sort(rights.begin(), rights.end());
    addEdges(lefts, 1, m_sigma, m_from, shares);
    addEdges(rights, -1, m_sigma, m_from, shares);
}

ShadowRows::ShadowRows(const Layer& shadowLayer, const PlacedLayer& shadow, const PlacedLayer& band)
    : m_shape({ shadow.inner.left + shadow.shadowX, shadow.inner.top + shadow.shadowY, shadow.inner.width,
                  shadow.inner.height },
        shadow.shadowRadius, std::max(double(shadow.softness) / 2, 0.5), band.outer.left, band.outer.right())
    , m_inner(band.inner)
    , m_outer(band.outer)
    , m_colour(shadowLayer.colour)
    , m_opacity(shadowLayer.shadow.opacity / 100)
{
}

void ShadowRows::cast(qint64 y, bool inside, bool laysOver, QRgb colour, QRgb* row) const
{
    std::vector<float> shares;
    m_shape.row(y, shares);
    const double darkest = qAlpha(m_colour) * m_opacity;
    // Neighbours mostly share their alpha: the colour shadowed is blended again only when it changes.
    int blended = 0;
    QRgb shadowed = colour;
    for (qint64 x = m_outer.left; x < m_outer.right(); ++x) {
        const bool within = inside && x >= m_inner.left && x < m_inner.right();
        if (within && (!laysOver || qAlpha(row[x]) == 255))
            continue;
        const int alpha = int(std::nearbyint(darkest * std::clamp(double(shares[size_t(x - m_outer.left)]), 0.0, 1.0)));
        if (alpha != blended) {
            shadowed = over((m_colour & 0x00FFFFFFu) | (QRgb(alpha) << 24), colour);
            blended = alpha;
        }
        row[x] = within ? over(row[x], shadowed) : shadowed;
    }
}

}
