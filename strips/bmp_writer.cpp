#include "strips/bmp_writer.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace {

void put16(QByteArray& bytes, quint16 value) { bytes.append(reinterpret_cast<const char*>(&value), 2); }
void put32(QByteArray& bytes, quint32 value) { bytes.append(reinterpret_cast<const char*>(&value), 4); }

// A size past the 32 bits of its field (a BMP over 4 GB) is written as 0, which readers take as "not given".
quint32 sizeField(qint64 bytes) { return bytes <= qint64(UINT32_MAX) ? quint32(bytes) : 0; }

// The pixels up to where the rest is left to the caller: four at a time, each 16-byte store keeping 12, and never
// writing past the row's own bytes.
#ifdef __x86_64__
__attribute__((target("ssse3"))) qint64 packFours(const QRgb* pixels, qint64 width, uchar* out)
{
    const __m128i dropAlpha = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    qint64 x = 0;
    for (; x + 6 <= width; x += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x), _mm_shuffle_epi8(four, dropAlpha));
    }
    return x;
}

const bool HasSsse3 = __builtin_cpu_supports("ssse3");
#endif

}

BmpLayout::BmpLayout(QSize size, int dotsPerMeterX, int dotsPerMeterY)
    : m_width(size.width())
    , m_height(size.height())
    , m_rowBytes((m_width * 3 + 3) / 4 * 4)
{
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "BMP fields are little-endian");
    constexpr quint32 HeadersSize = 14 + 40;
    const qint64 pixelBytes = m_rowBytes * m_height;
    m_header.append("BM");
    put32(m_header, sizeField(HeadersSize + pixelBytes));
    put32(m_header, 0);
    put32(m_header, HeadersSize);
    put32(m_header, 40);
    put32(m_header, quint32(m_width));
    put32(m_header, quint32(m_height));
    put16(m_header, 1);
    put16(m_header, 24);
    put32(m_header, 0);
    put32(m_header, sizeField(pixelBytes));
    put32(m_header, quint32(dotsPerMeterX));
    put32(m_header, quint32(dotsPerMeterY));
    put32(m_header, 0);
    put32(m_header, 0);
}

void BmpLayout::pack(const QRgb* pixels, uchar* out) const
{
    // Each pixel's four bytes are blue, green, red, alpha: the next pixel's overwrites the alpha, and the last
    // pixel's is left out.
    qint64 x = 0;
#ifdef __x86_64__
    if (HasSsse3)
        x = packFours(pixels, m_width, out);
#endif
    uchar* at = out + 3 * x;
    for (; x + 1 < m_width; ++x, at += 3)
        std::memcpy(at, pixels + x, 4);
    std::memcpy(at, pixels + m_width - 1, 3);
    std::memset(out + m_width * 3, 0, size_t(m_rowBytes - m_width * 3));
}

BmpWriter::BmpWriter(QIODevice& device, QSize size, int dotsPerMeterX, int dotsPerMeterY, const QList<qint64>& bandTops)
    : m_device(device)
    , m_layout(size, dotsPerMeterX, dotsPerMeterY)
    , m_bandTops(bandTops)
    , m_gathered(size_t(bandTops.size() + 1))
    , m_first(std::this_thread::get_id())
{
    for (size_t i = 0; i < m_gathered.size(); ++i) {
        Gathered& gathered = m_gathered[i];
        gathered.top = i == 0 ? 0 : bandTops.at(qsizetype(i) - 1);
        gathered.capacity = gatheredRows(m_layout, bandTops, i);
        gathered.rows.resize(size_t(gathered.capacity * m_layout.rowBytes()));
    }
}

// A megabyte of rows, or the band's rows where those are fewer.
qint64 BmpWriter::gatheredRows(const BmpLayout& layout, const QList<qint64>& bandTops, size_t band)
{
    const qint64 top = band == 0 ? 0 : bandTops.at(qsizetype(band) - 1);
    const qint64 end = band < size_t(bandTops.size()) ? bandTops.at(qsizetype(band)) : layout.height();
    return std::clamp<qint64>((1 << 20) / layout.rowBytes(), 1, std::max<qint64>(end - top, 1));
}

qint64 BmpWriter::memory(QSize size, const QList<qint64>& bandTops)
{
    const BmpLayout layout(size, 0, 0);
    qint64 bytes = 0;
    for (size_t band = 0; band <= size_t(bandTops.size()); ++band)
        bytes += gatheredRows(layout, bandTops, band) * layout.rowBytes();
    return bytes;
}

bool BmpWriter::writeRows(const QRgb* pixels, int rows) { return gather(m_gathered.front(), pixels, rows); }

bool BmpWriter::writeRowsAt(qint64 top, const QRgb* pixels, int rows)
{
    Gathered& gathered
        = m_gathered[size_t(std::upper_bound(m_bandTops.cbegin(), m_bandTops.cend(), top) - m_bandTops.cbegin())];
    // Rows that do not follow those gathered start a band of their own.
    if (top != gathered.top + gathered.count) {
        if (!write(gathered))
            return false;
        gathered.top = top;
    }
    return gather(gathered, pixels, rows);
}

bool BmpWriter::finish()
{
    return std::all_of(m_gathered.begin(), m_gathered.end(), [&](Gathered& gathered) { return write(gathered); });
}

QString BmpWriter::errorString() const { return m_device.errorString(); }

bool BmpWriter::gather(Gathered& gathered, const QRgb* pixels, int rows)
{
    const qint64 width = m_layout.width();
    for (int row = 0; row < rows; ++row) {
        // The band fills from its end: the file holds its last row first.
        m_layout.pack(pixels + row * width,
            gathered.rows.data() + (gathered.capacity - 1 - gathered.count) * m_layout.rowBytes());
        if (++gathered.count == gathered.capacity && !write(gathered))
            return false;
    }
    return true;
}

bool BmpWriter::write(Gathered& gathered)
{
    const qint64 bytes = gathered.count * m_layout.rowBytes();
    const char* first = reinterpret_cast<const char*>(gathered.rows.data()) + gathered.rows.size() - bytes;
    const qint64 last = gathered.top + gathered.count - 1;
    gathered.top += gathered.count;
    gathered.count = 0;
    const bool mine = std::this_thread::get_id() == m_first;
    {
        std::unique_lock lock(m_mutex);
        m_firstWaits = m_firstWaits || mine;
        m_changed.wait(lock, [&] { return !m_busy && (mine || !m_firstWaits); });
        m_busy = true;
        m_firstWaits = m_firstWaits && !mine;
    }
    // The header goes first, with the first rows.
    const bool written = (m_started || m_device.write(m_layout.header()) == m_layout.header().size())
        && (bytes == 0 || (m_device.seek(m_layout.rowOffset(last)) && m_device.write(first, bytes) == bytes));
    const std::lock_guard lock(m_mutex);
    m_started = true;
    m_busy = false;
    m_changed.notify_all();
    return written;
}
