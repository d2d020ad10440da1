#include "bevel/fills.h"

#include <algorithm>
#include <atomic>

namespace bevel {

namespace {

    // Products of two sides and a doubled one overflow 64 bits.
    __extension__ typedef __int128 Wide;

    // What a fill source or a blurred backdrop holds at most, 4 MB each.
    constexpr qint64 MostCells = 1 << 20;

    qint64 upDivided(qint64 value, qint64 by) { return (value + by - 1) / by; }

    // The smallest factor that keeps the eighth of a picture within MostCells.
    qint64 factorFor(qint64 width, qint64 height)
    {
        qint64 factor = 1;
        while (upDivided(width, factor) * upDivided(height, factor) > MostCells)
            ++factor;
        return factor;
    }

    int channel(QRgb pixel, int c) { return int((pixel >> (16 - 8 * c)) & 0xFF); }

    // The mean of `count` pixels, each channel rounded half up.
    struct Mean {
        quint64 sums[3] {};
        quint64 count = 0;

        void add(QRgb pixel)
        {
            for (int c = 0; c < 3; ++c)
                sums[c] += quint64(channel(pixel, c));
            ++count;
        }
        QRgb value() const
        {
            if (count == 0)
                return qRgb(0, 0, 0);
            const auto mean = [&](int c) { return int((sums[c] + count / 2) / count); };
            return qRgb(mean(0), mean(1), mean(2));
        }
    };

    // One channel of a line blurred by a box of 2 x `radius` + 1, the line's ends repeated beyond them, rounded half
    // up. `prefix` is room for the line's running sums.
    void boxBlur(std::vector<qint64>& line, qint64 radius, std::vector<qint64>& prefix)
    {
        const qint64 n = qint64(line.size()), width = 2 * radius + 1;
        prefix.assign(size_t(n) + 1, 0);
        for (qint64 i = 0; i < n; ++i)
            prefix[size_t(i) + 1] = prefix[size_t(i)] + line[size_t(i)];
        const qint64 first = line.front(), last = line.back();
        std::vector<qint64> blurred(size_t(n), 0);
        for (qint64 i = 0; i < n; ++i) {
            const qint64 low = i - radius, high = i + radius;
            const qint64 before = std::max<qint64>(0, -low), after = std::max<qint64>(0, high - (n - 1));
            const qint64 sum = before * first + after * last + prefix[size_t(std::min(high, n - 1)) + 1]
                - prefix[size_t(std::max<qint64>(low, 0))];
            blurred[size_t(i)] = (sum + radius) / width;
        }
        line.swap(blurred);
    }

    // Three boxes one after the other, near enough a Gaussian of `radius`, along every row and then every column of
    // `cells` laid out `width` a row.
    void blur(std::vector<QRgb>& cells, qint64 width, qint64 height, qint64 radius)
    {
        if (radius <= 0)
            return;
        std::vector<qint64> line, prefix;
        const auto pass = [&](qint64 lines, qint64 length, qint64 lineStep, qint64 step) {
            for (qint64 l = 0; l < lines; ++l)
                for (int c = 0; c < 3; ++c) {
                    line.resize(size_t(length));
                    for (qint64 i = 0; i < length; ++i)
                        line[size_t(i)] = channel(cells[size_t(l * lineStep + i * step)], c);
                    for (int box = 0; box < 3; ++box)
                        boxBlur(line, radius, prefix);
                    const int shift = 16 - 8 * c;
                    for (qint64 i = 0; i < length; ++i) {
                        QRgb& cell = cells[size_t(l * lineStep + i * step)];
                        cell = (cell & ~(0xFFu << shift)) | (QRgb(line[size_t(i)]) << shift);
                    }
                }
        };
        pass(height, width, width, 1);
        pass(width, height, 1, width);
    }

    // Where a pixel `at` pixels along a side falls between the centres of cells of 2^shift pixels: the cell before
    // it, and the next one's weight in 256ths.
    std::pair<qint64, int> between(qint64 at, int shift)
    {
        const qint64 position = (((2 * at + 1) << 7) >> shift) - 128;
        const qint64 cell = position >= 0 ? position / 256 : -1;
        return { cell, int(position - 256 * cell) };
    }

    // The picture's pixel under the centre of cell `cell` of 2^shift pixels along a side of `outer` pixels that the
    // picture's side of `picture` pixels covers at the scale `times` / `per`, both centred; clamped to the picture.
    qint64 covered(qint64 cell, int shift, qint64 outer, qint64 picture, qint64 times, qint64 per)
    {
        const Wide centre = Wide(2 * cell + 1) << shift;
        const Wide twice = (centre - outer) * per + Wide(picture) * times;
        return twice < 0 ? 0 : qint64(std::min<Wide>(twice / (2 * Wide(times)), picture - 1));
    }

    // Cells of 8 pixels, or as many more as keep a blur of `radius` above 4 cells, and the cells within MostCells:
    // a wide blur needs no finer cells, and costs the same as a narrow one.
    int cellShiftFor(qint64 width, qint64 height, qint64 radius)
    {
        int shift = 3;
        while ((qint64(8) << shift) <= radius)
            ++shift;
        while (upDivided(width, qint64(1) << shift) * upDivided(height, qint64(1) << shift) > MostCells)
            ++shift;
        return shift;
    }

}

FillSourceBuilder::FillSourceBuilder(qint64 width, qint64 height)
    : m_eighthWidth(upDivided(width, 8))
    , m_eighthHeight(upDivided(height, 8))
    , m_factor(factorFor(m_eighthWidth, m_eighthHeight))
{
    m_source.width = upDivided(m_eighthWidth, m_factor);
    m_source.height = upDivided(m_eighthHeight, m_factor);
    m_source.scale = 8 * m_factor;
    m_source.pixels.reserve(size_t(m_source.width * m_source.height));
    m_sums.assign(size_t(m_source.width) * 3, 0);
}

void FillSourceBuilder::addEighth(const QRgb* row)
{
    if (m_factor == 1)
        for (qint64 x = 0; x < m_eighthWidth; ++x)
            for (int c = 0; c < 3; ++c)
                m_sums[size_t(x * 3 + c)] += quint64(channel(row[x], c));
    else
        for (qint64 x = 0; x < m_eighthWidth; ++x)
            for (int c = 0; c < 3; ++c)
                m_sums[size_t(x / m_factor * 3 + c)] += quint64(channel(row[x], c));
    ++m_rows;
    if (m_rows % m_factor == 0 || m_rows == m_eighthHeight)
        flush();
}

void FillSourceBuilder::flush()
{
    const qint64 rows = (m_rows - 1) % m_factor + 1;
    for (qint64 x = 0; x < m_source.width; ++x) {
        const quint64 count = quint64(std::min(m_factor, m_eighthWidth - x * m_factor) * rows);
        const auto mean = [&](int c) { return int((m_sums[size_t(x * 3 + c)] + count / 2) / count); };
        m_source.pixels.push_back(qRgb(mean(0), mean(1), mean(2)));
    }
    std::fill(m_sums.begin(), m_sums.end(), 0);
}

FillSource FillSourceBuilder::take() { return std::move(m_source); }

FillSource boxedFillSource(qint64 width, qint64 height, const std::function<const QRgb*(qint64 y)>& row)
{
    FillSourceBuilder builder(width, height);
    builder.setFirstRow(row(0), width);
    std::vector<quint64> sums(size_t(builder.eighthWidth()) * 3);
    std::vector<QRgb> eighth(size_t(builder.eighthWidth()));
    for (qint64 top = 0; top < height; top += 8) {
        std::fill(sums.begin(), sums.end(), 0);
        const qint64 rows = std::min<qint64>(8, height - top);
        for (qint64 y = top; y < top + rows; ++y) {
            const QRgb* pixels = row(y);
            for (qint64 x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    sums[size_t(x / 8 * 3 + c)] += quint64(channel(pixels[x], c));
        }
        for (qint64 x = 0; x < builder.eighthWidth(); ++x) {
            const quint64 count = quint64(std::min<qint64>(8, width - x * 8) * rows);
            const auto mean = [&](int c) { return int((sums[size_t(x * 3 + c)] + count / 2) / count); };
            eighth[size_t(x)] = qRgb(mean(0), mean(1), mean(2));
        }
        builder.addEighth(eighth.data());
    }
    return builder.take();
}

namespace {

    bool anyFill(const Frame& frame, const std::function<bool(Fill::Kind)>& kind)
    {
        return std::any_of(frame.layers.cbegin(), frame.layers.cend(), [&](const Layer& layer) {
            return layer.kind != Layer::Kind::Bevel && layer.kind != Layer::Kind::Round && kind(layer.fill.kind);
        });
    }

}

bool takesFillSource(const Frame& frame)
{
    return anyFill(frame, [](Fill::Kind kind) { return kind != Fill::Kind::Colour; });
}

bool takesSmallPicture(const Frame& frame)
{
    return anyFill(frame, [](Fill::Kind kind) { return kind != Fill::Kind::Colour && kind != Fill::Kind::Edge; });
}

bool takesEdges(const Frame& frame)
{
    return anyFill(frame, [](Fill::Kind kind) { return kind == Fill::Kind::Edge; });
}

qint64 fillMemory(const Frame& frame, const FrameGeometry& geometry)
{
    if (!takesFillSource(frame))
        return 0;
    const qint64 eighthWidth = upDivided(geometry.picture.width, 8),
                 eighthHeight = upDivided(geometry.picture.height, 8);
    const qint64 factor = factorFor(eighthWidth, eighthHeight);
    // The source, the sums it is made with and the rows it is made from, and the first row.
    qint64 bytes = geometry.picture.width * 8;
    if (takesSmallPicture(frame))
        bytes += upDivided(eighthWidth, factor) * upDivided(eighthHeight, factor) * 4 + eighthWidth * 40;
    for (qsizetype i = 0; i < frame.layers.size(); ++i) {
        const Box& outer = geometry.layers.at(i).outer;
        switch (frame.layers.at(i).fill.kind) {
        case Fill::Kind::Blur: {
            const qint64 cell = qint64(1) << cellShiftFor(outer.width, outer.height, geometry.layers.at(i).blur);
            const qint64 width = upDivided(outer.width, cell), height = upDivided(outer.height, cell);
            // The cells, a line of them blurred in 64-bit sums thrice over, and a row mixed.
            bytes += width * height * 4 + std::max(width, height) * 8 * 4 + width * 3 * 4;
            break;
        }
        case Fill::Kind::Edge:
            bytes += geometry.layers.at(i).inner.width * 8;
            break;
        default:
            break;
        }
    }
    return bytes;
}

namespace {
    // The row of cells a fill mixed last on this thread, with the fill's serial number: the strips draw rows on two
    // threads at once, and a fill's own pixels stay unchanged while it draws.
    struct MixedRow {
        quint64 fill = 0;
        qint64 y = -1;
        std::vector<qint32> values;
    };
    thread_local MixedRow t_mixed;
    std::atomic<quint64> s_serials { 0 };
}

LayerFill::LayerFill(
    const Fill& fill, const PlacedLayer& placed, const FrameGeometry& geometry, const FillSource& source)
    : m_kind(fill.kind)
    , m_inner(placed.inner)
    , m_outer(placed.outer)
    , m_serial(++s_serials)
{
    const qint64 width = source.width, height = source.height;
    const auto at = [&](qint64 x, qint64 y) { return source.pixels[size_t(y * width + x)]; };
    Mean all, sides[4];
    if (m_kind == Fill::Kind::Average || m_kind == Fill::Kind::AverageEdge)
        for (qint64 y = 0; y < height; ++y)
            for (qint64 x = 0; x < width; ++x)
                all.add(at(x, y));
    m_mean = all.value();
    if (m_kind == Fill::Kind::AverageEdge) {
        for (qint64 x = 0; x < width; ++x) {
            sides[0].add(at(x, 0));
            sides[2].add(at(x, height - 1));
        }
        for (qint64 y = 0; y < height; ++y) {
            sides[1].add(at(width - 1, y));
            sides[3].add(at(0, y));
        }
        for (int side = 0; side < 4; ++side)
            m_sides[side] = sides[side].value();
    }
    if (m_kind != Fill::Kind::Blur)
        return;
    const qint64 outerWidth = m_outer.width, outerHeight = m_outer.height;
    const qint64 pictureWidth = geometry.picture.width, pictureHeight = geometry.picture.height;
    m_cellShift = cellShiftFor(outerWidth, outerHeight, placed.blur);
    m_cells = upDivided(outerWidth, qint64(1) << m_cellShift);
    m_cellRows = upDivided(outerHeight, qint64(1) << m_cellShift);
    // Covered: the picture grows until both sides reach the layer's.
    const bool byWidth = Wide(outerWidth) * pictureHeight >= Wide(outerHeight) * pictureWidth;
    const qint64 times = byWidth ? outerWidth : outerHeight, per = byWidth ? pictureWidth : pictureHeight;
    std::vector<qint64> columns(static_cast<size_t>(m_cells));
    for (qint64 i = 0; i < m_cells; ++i)
        columns[size_t(i)]
            = std::min(covered(i, m_cellShift, outerWidth, pictureWidth, times, per) / source.scale, width - 1);
    m_backdrop.resize(size_t(m_cells * m_cellRows));
    for (qint64 j = 0; j < m_cellRows; ++j) {
        const qint64 y
            = std::min(covered(j, m_cellShift, outerHeight, pictureHeight, times, per) / source.scale, height - 1);
        for (qint64 i = 0; i < m_cells; ++i)
            m_backdrop[size_t(j * m_cells + i)] = at(columns[size_t(i)], y);
    }
    const qint64 cell = qint64(1) << m_cellShift;
    blur(m_backdrop, m_cells, m_cellRows, (placed.blur + cell / 2) >> m_cellShift);
}

// The two rows of cells around canvas row `y`, mixed by its place between their centres, in 256ths.
const qint32* LayerFill::mixRow(qint64 y) const
{
    MixedRow& mixed = t_mixed;
    if (mixed.fill == m_serial && mixed.y == y)
        return mixed.values.data();
    mixed.fill = m_serial;
    mixed.y = y;
    std::vector<qint32>& values = mixed.values;
    values.resize(size_t(m_cells + 2) * 3);
    const auto [row, weight] = between(y - m_outer.top, m_cellShift);
    const qint64 above = std::clamp<qint64>(row, 0, m_cellRows - 1),
                 below = std::clamp<qint64>(row + 1, 0, m_cellRows - 1);
    const QRgb* first = m_backdrop.data() + above * m_cells;
    const QRgb* second = m_backdrop.data() + below * m_cells;
    // One cell more at each end, the end's own, for the pixels beyond the outermost centres.
    for (qint64 i = 0; i < m_cells; ++i)
        for (int c = 0; c < 3; ++c)
            values[size_t((i + 1) * 3 + c)] = channel(first[i], c) * (256 - weight) + channel(second[i], c) * weight;
    std::copy_n(values.begin() + 3, 3, values.begin());
    std::copy_n(values.end() - 6, 3, values.end() - 3);
    return values.data();
}

// The two cells around the pixel, mixed by its place between their centres: the one before it is the padded row's
// position / 256, and the next one's weight the rest.
QRgb LayerFill::blurred(const qint32* mixed, qint64 x) const
{
    const qint64 position = ((((2 * (x - m_outer.left) + 1) << 7) >> m_cellShift) + 128);
    const qint32 weight = qint32(position & 255);
    const qint32* left = mixed + (position >> 8) * 3;
    const qint32* right = left + 3;
    return qRgb((left[0] * (256 - weight) + right[0] * weight + 32768) >> 16,
        (left[1] * (256 - weight) + right[1] * weight + 32768) >> 16,
        (left[2] * (256 - weight) + right[2] * weight + 32768) >> 16);
}

// Between two centres the mix grows by the same step each pixel, where cells are at most 256 pixels: the pixels of
// each run between two centres are summed on, the same numbers as mixed one by one.
void LayerFill::drawBlurred(const qint32* mixed, qint64 from, qint64 to, QRgb* row) const
{
    if (m_cellShift > 8) {
        for (qint64 x = from; x < to; ++x)
            row[x] = blurred(mixed, x);
        return;
    }
    const qint32 step = 256 >> m_cellShift;
    for (qint64 x = from; x < to;) {
        const qint64 position = ((((2 * (x - m_outer.left) + 1) << 7) >> m_cellShift) + 128);
        const qint32 weight = qint32(position & 255);
        const qint32* left = mixed + (position >> 8) * 3;
        const qint32* right = left + 3;
        qint32 sums[3], steps[3];
        for (int c = 0; c < 3; ++c) {
            sums[c] = left[c] * (256 - weight) + right[c] * weight + 32768;
            steps[c] = (right[c] - left[c]) * step;
        }
        const qint64 end = std::min(to, x + (256 - weight + step - 1) / step);
        for (; x < end; ++x) {
            row[x] = qRgb(sums[0] >> 16, sums[1] >> 16, sums[2] >> 16);
            for (int c = 0; c < 3; ++c)
                sums[c] += steps[c];
        }
    }
}

void LayerFill::draw(qint64 y, qint64 from, qint64 to, QRgb* row) const
{
    switch (m_kind) {
    case Fill::Kind::Colour:
    case Fill::Kind::Average:
        std::fill(row + from, row + to, m_mean);
        return;
    case Fill::Kind::AverageEdge: {
        const int side = y < m_inner.top ? 0 : y >= m_inner.bottom() ? 2 : from < m_inner.left ? 3 : 1;
        std::fill(row + from, row + to, m_sides[side]);
        return;
    }
    case Fill::Kind::Blur:
        drawBlurred(mixRow(y), from, to, row);
        return;
    case Fill::Kind::Edge:
        if (y >= m_inner.top && y < m_inner.bottom()) {
            std::fill(
                row + from, row + to, row[from < m_inner.left ? m_inner.left : m_inner.right() - 1] | 0xFF000000u);
            return;
        }
        const std::vector<QRgb>& kept = y < m_inner.top ? m_top : m_bottom;
        for (qint64 x = from; x < to; ++x)
            row[x] = kept[size_t(std::clamp(x, m_inner.left, m_inner.right() - 1) - m_inner.left)] | 0xFF000000u;
        return;
    }
}

QRgb LayerFill::under(qint64 x, qint64 y, QRgb pixel) const
{
    switch (m_kind) {
    case Fill::Kind::Blur:
        return blurred(mixRow(y), x);
    case Fill::Kind::Edge:
        return pixel | 0xFF000000u;
    default:
        return m_mean;
    }
}

}
