#include "strips/bmp_strips.h"

#include <cstring>

namespace {

void put16(QByteArray& bytes, quint16 value) { bytes.append(reinterpret_cast<const char*>(&value), 2); }
void put32(QByteArray& bytes, quint32 value) { bytes.append(reinterpret_cast<const char*>(&value), 4); }

// A size past the 32 bits of its field (a BMP over 4 GB) is written as 0, which readers take as "not given".
quint32 sizeField(qint64 bytes) { return bytes <= qint64(UINT32_MAX) ? quint32(bytes) : 0; }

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
    uchar* at = out;
    for (qint64 x = 0; x + 1 < m_width; ++x, at += 3)
        std::memcpy(at, pixels + x, 4);
    std::memcpy(at, pixels + m_width - 1, 3);
    std::memset(out + m_width * 3, 0, size_t(m_rowBytes - m_width * 3));
}
