/*
 * Resizes a picture with a Lanczos filter, row by row, so that only a window of input rows is in
 * memory. The weights for both directions are worked out once, on construction. Each pushed row is
 * filtered across and kept in a ring; an output row is mixed down from the ring as soon as its
 * last input row is in. Rows must therefore be pushed from top to bottom, and they come out in
 * that order too. The decoding size and the memory needed can be worked out beforehand, without a
 * resampler.
 */
#include "bevel/resample.h"

#include <algorithm>
#include <cmath>

namespace bevel {

namespace {

    constexpr double Lobes = 3;

    // The clamp comes before the cast because Lanczos weights can be negative, so sums overshoot
    // both ends of the range.
    uchar byteOf(float value) { return uchar(std::clamp(std::nearbyint(value), 0.0f, 255.0f)); }

}

double lanczos3(double x)
{
    x = std::abs(x);
    // Avoids 0 / 0 at the centre, where the limit is 1.
    if (x < 1e-12)
        return 1;
    if (x >= Lobes)
        return 0;
    const double px = M_PI * x;
    return Lobes * std::sin(px) * std::sin(px / Lobes) / (px * px);
}

// How many eighths of full size to decode at, keeping 1.5 times the output's larger ratio. From
// 4000 to 1000 pixels, 1.5 * 0.25 * 8 = 3.
int decodedEighths(const FrameGeometry& geometry)
{
    // 1-pixel stripes shrunk 5 times: 40 dB from ImageMagick's Lanczos so, 31 decoded just large enough.
    constexpr double Headroom = 1.5;
    if (!geometry.resized())
        return 8;
    const double needed = Headroom
        * std::max(double(geometry.outputWidth) / double(geometry.width),
            double(geometry.outputHeight) / double(geometry.height));
    // The 1e-9 keeps a rounding error from lifting an exact 3 to 4.
    return std::clamp(int(std::ceil(needed * 8 - 1e-9)), 1, 8);
}

// The input samples and weights for each output position along one axis. Both lengths must be
// positive.
RowResampler::Taps RowResampler::taps(int from, int to)
{
    Taps taps;
    const double scale = double(from) / double(to);
    // Shrinking, the filter widens by the scale: it then passes nothing above the output's Nyquist frequency.
    const double stretch = std::max(1.0, scale), reach = Lobes * stretch;
    taps.most = int(std::ceil(reach)) * 2 + 1;
    taps.first.resize(size_t(to));
    taps.count.resize(size_t(to));
    taps.weights.assign(size_t(to) * size_t(taps.most), 0.0f);
    std::vector<double> weights(size_t(taps.most));
    for (int i = 0; i < to; ++i) {
        // Pixel centres are matched, not edges. From 100 to 50, output 0 is centred at 0.5 with a
        // reach of 6, so it takes inputs 0 to 6.
        const double centre = (i + 0.5) * scale - 0.5;
        const int first = std::max(0, int(std::ceil(centre - reach))),
                  last = std::min(from - 1, int(std::floor(centre + reach)));
        int count = std::min(last - first + 1, taps.most);
        double sum = 0;
        for (int k = 0; k < count; ++k)
            sum += weights[size_t(k)] = lanczos3((first + k - centre) / stretch);
        // A sample that falls between far inputs of a picture of one or two pixels.
        if (count <= 0 || std::abs(sum) < 1e-9) {
            const int nearest = std::clamp(int(std::nearbyint(centre)), 0, from - 1);
            taps.first[size_t(i)] = nearest;
            taps.count[size_t(i)] = 1;
            taps.weights[size_t(i) * size_t(taps.most)] = 1;
            continue;
        }
        taps.first[size_t(i)] = first;
        taps.count[size_t(i)] = count;
        // Dividing by the sum makes the weights add up to 1, so flat areas keep their value even
        // where the edge cuts the filter short.
        for (int k = 0; k < count; ++k)
            taps.weights[size_t(i) * size_t(taps.most) + size_t(k)] = float(weights[size_t(k)] / sum);
    }
    return taps;
}

RowResampler::RowResampler(const QSize& from, const QSize& to, bool alpha)
    : m_from(from)
    , m_to(to)
    , m_alpha(alpha)
    , m_channels(alpha ? 4 : 3)
    , m_across(taps(from.width(), to.width()))
    , m_down(taps(from.height(), to.height()))
{
    // An output row is given once its last row is in: the window holds the most rows one takes.
    for (int y = 0; y < to.height(); ++y)
        m_window = std::max(m_window, m_down.count[size_t(y)]);
    m_window = std::min(m_window, from.height());
    m_rows.resize(size_t(m_window) * size_t(to.width()) * size_t(m_channels));
    m_in.resize(size_t(from.width()) * size_t(m_channels));
    m_sum.resize(size_t(to.width()) * size_t(m_channels));
    m_out.resize(size_t(to.width()));
}

RowResampler::~RowResampler() = default;

// An upper estimate in bytes, made in 64 bits: it counts four channels even without alpha, and a
// window slightly larger than taps gives.
qint64 RowResampler::memory(const QSize& from, const QSize& to)
{
    const qint64 window = std::min<qint64>(
        from.height(), 2 * qint64(std::ceil(Lobes * std::max(1.0, double(from.height()) / to.height()))) + 3);
    return (window * to.width() * 4 + from.width() * 4 + to.width() * 4) * qint64(sizeof(float))
        + (qint64(from.width()) + from.height() + to.width() + to.height()) * 64;
}

// May give no row, or several when enlarging. Rows beyond the input's height are ignored.
void RowResampler::push(const QRgb* row, const std::function<void(const QRgb*)>& give)
{
    if (m_pushed >= m_from.height())
        return;
    const int channels = m_channels, width = m_from.width();
    // The row's channels as floats, premultiplied where it has alpha.
    const auto* bytes = reinterpret_cast<const uchar*>(row);
    float* in = m_in.data();
    // Premultiplying keeps the colour of transparent pixels from bleeding into their neighbours.
    if (m_alpha) {
        for (int x = 0; x < width; ++x) {
            const float a = bytes[x * 4 + 3] * (1.0f / 255.0f);
            for (int c = 0; c < 3; ++c)
                in[x * 4 + c] = bytes[x * 4 + c] * a;
            in[x * 4 + 3] = bytes[x * 4 + 3];
        }
    } else {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                in[x * 3 + c] = bytes[x * 4 + c];
    }
    // Input row r lives in slot r % m_window, overwriting a row no later output needs.
    float* across = m_rows.data() + size_t(m_pushed % m_window) * size_t(m_to.width()) * size_t(channels);
    const int most = m_across.most;
    for (int x = 0; x < m_to.width(); ++x) {
        const float* weights = m_across.weights.data() + size_t(x) * size_t(most);
        const float* source = in + size_t(m_across.first[size_t(x)]) * size_t(channels);
        const int count = m_across.count[size_t(x)];
        float sum[4] {};
        for (int k = 0; k < count; ++k)
            for (int c = 0; c < channels; ++c)
                sum[c] += weights[k] * source[k * channels + c];
        for (int c = 0; c < channels; ++c)
            across[x * channels + c] = sum[c];
    }
    ++m_pushed;
    // From 100 to 50 rows, output 0 ends at input 6 and is given on the seventh push.
    while (m_given < m_to.height()
        && (m_down.first[size_t(m_given)] + m_down.count[size_t(m_given)] <= m_pushed || m_pushed == m_from.height()))
        emitRow(m_given++, give);
}

void RowResampler::emitRow(int y, const std::function<void(const QRgb*)>& give)
{
    const size_t values = size_t(m_to.width()) * size_t(m_channels);
    std::fill(m_sum.begin(), m_sum.end(), 0.0f);
    const float* weights = m_down.weights.data() + size_t(y) * size_t(m_down.most);
    const int first = m_down.first[size_t(y)];
    for (int k = 0; k < m_down.count[size_t(y)]; ++k) {
        const float w = weights[k];
        const float* across = m_rows.data() + size_t((first + k) % m_window) * values;
        float* sum = m_sum.data();
        for (size_t i = 0; i < values; ++i)
            sum[i] += w * across[i];
    }
    auto* out = reinterpret_cast<uchar*>(m_out.data());
    const float* sum = m_sum.data();
    for (int x = 0; x < m_to.width(); ++x) {
        if (m_alpha) {
            const float a = std::clamp(sum[x * 4 + 3], 0.0f, 255.0f);
            // Undoes the premultiplication; fully transparent pixels become 0 instead of dividing
            // by zero.
            const float unmultiply = a > 0 ? 255.0f / a : 0.0f;
            for (int c = 0; c < 3; ++c)
                out[x * 4 + c] = byteOf(std::min(sum[x * 4 + c] * unmultiply, 255.0f));
            out[x * 4 + 3] = byteOf(a);
        } else {
            for (int c = 0; c < 3; ++c)
                out[x * 4 + c] = byteOf(sum[x * 3 + c]);
            out[x * 4 + 3] = 255;
        }
    }
    // The buffer is reused for the next row, so the receiver must copy what it wants to keep.
    give(m_out.data());
}

}
