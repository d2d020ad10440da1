#pragma once

#include <QByteArray>
#include <QRgb>
#include <QSize>

#include <vector>

class QIODevice;

// The uncompressed 24-bit BMP that savePicture() writes, laid out for writing a strip of rows at a time: rows are
// stored bottom up, each padded to 4 bytes.
class BmpLayout {
public:
    BmpLayout(QSize size, int dotsPerMeterX, int dotsPerMeterY);

    // The file and information headers, as the first bytes of the file.
    const QByteArray& header() const { return m_header; }
    qint64 height() const { return m_height; }
    qint64 rowBytes() const { return m_rowBytes; }
    // Where row y (0 at the top) starts in the file.
    qint64 rowOffset(qint64 y) const { return m_header.size() + (m_height - 1 - y) * m_rowBytes; }

    // Writes a row of Format_RGB32 pixels as the file stores them, padding included, into rowBytes() bytes.
    void pack(const QRgb* pixels, uchar* out) const;

private:
    qint64 m_width, m_height, m_rowBytes;
    QByteArray m_header;
};

// Writes a BMP's rows as they come, top down, into the file that holds them bottom up: gathered into bands of about
// a megabyte, since the kernel takes a large write in a fraction of the time of the small ones it is made of.
class BmpBands {
public:
    // `device` holds the header already.
    BmpBands(const BmpLayout& layout, QIODevice& device);

    // The memory the band takes.
    static qint64 memory(const BmpLayout& layout);

    // Takes the next row, of Format_RGB32 pixels; false when the file does not take what was gathered.
    bool write(const QRgb* pixels);
    // Writes what is still gathered; false when the file does not take it.
    bool finish();

private:
    static qint64 bandRows(const BmpLayout& layout);

    const BmpLayout& m_layout;
    QIODevice& m_device;
    const qint64 m_rows;
    std::vector<uchar> m_band;
    // The first row gathered, and how many are.
    qint64 m_top = 0, m_gathered = 0;
};
