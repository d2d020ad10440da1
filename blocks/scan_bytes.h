#pragma once

#include <QByteArray>

#include <cstdint>

namespace blocks {

// A JPEG's first scan as libjpeg reads it from the file, for decoding in slices: the header a slice needs, and the
// entropy-coded data with its stuffed zero bytes taken out, up to the marker that ends it.
class ScanBytes {
public:
    // Takes the whole file. False where it is not laid out plainly: any segment before the scan but tables, the frame
    // (baseline or extended sequential Huffman), a restart interval, application data and comments.
    bool read(QByteArray file);

    // A JPEG's header up to and including the scan's: the tables, and the frame `height` pixels high.
    QByteArray headerFor(int height) const;
    // The entropy-coded data, 512 zero bytes after it so that a walk may read on past its end before it looks.
    const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(m_file.constData()) + m_start; }
    std::uint64_t bytes() const { return m_bytes; }
    // The marker that ends the data, as libjpeg finds it (0xD9 for the end of the picture); 0 where the file ends
    // with the data.
    int markerAfter() const { return m_markerAfter; }

    static constexpr int Padding = 512;

private:
    bool unstuff();

    QByteArray m_file;
    QByteArray m_header;
    qsizetype m_heightAt = 0;
    qsizetype m_start = 0;
    std::uint64_t m_bytes = 0;
    int m_markerAfter = 0;
};

}
