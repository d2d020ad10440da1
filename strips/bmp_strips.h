#pragma once

#include <QByteArray>
#include <QRgb>
#include <QSize>

// The uncompressed 24-bit BMP that savePicture() writes, laid out for writing a strip of rows at a time: rows are
// stored bottom up, each padded to 4 bytes.
class BmpLayout {
public:
    BmpLayout(QSize size, int dotsPerMeterX, int dotsPerMeterY);

    // The file and information headers, as the first bytes of the file.
    const QByteArray& header() const { return m_header; }
    qint64 rowBytes() const { return m_rowBytes; }
    // Where row y (0 at the top) starts in the file.
    qint64 rowOffset(qint64 y) const { return m_header.size() + (m_height - 1 - y) * m_rowBytes; }

    // Writes a row of Format_RGB32 pixels as the file stores them, padding included, into rowBytes() bytes.
    void pack(const QRgb* pixels, uchar* out) const;

private:
    qint64 m_width, m_height, m_rowBytes;
    QByteArray m_header;
};
