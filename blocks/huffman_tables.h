#pragma once

#include "blocks/scan_layout.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace blocks {

// The symbols of the one sequential scan jpeg_write_coefficients() writes, counted a part at a time, and the Huffman
// tables that code exactly those in the fewest bits, as libjpeg's own optimizing pass would build them: from a count,
// which runs on several threads and while other blocks are still being made, instead of a second coding pass. The
// scan's MCU rows are counted apart in segments, so that each segment's length in bits is known once the tables are.
class SymbolCount {
public:
    // After jpeg_write_coefficients(), which settles the scan; up to `segments` segments, none empty.
    SymbolCount(const jpeg_compress_struct& info, const BlockRows& rows, int segments = 1);

    JDIMENSION mcusAcross() const { return m_scan.mcusAcross(); }
    JDIMENSION mcuRows() const { return m_scan.mcuRows(); }

    using Counts = std::array<long, 257>;
    struct Symbols {
        std::array<Counts, NUM_HUFF_TBLS> dc {}, ac {};
        void add(const Symbols& other);
    };

    int segments() const { return int(m_symbols.size()); }
    // The first MCU row of a segment; of segments() the end of the last.
    JDIMENSION segmentTop(int segment) const { return m_tops[size_t(segment)]; }
    const Symbols& symbols(int segment) const { return m_symbols[size_t(segment)]; }

    // Symbols of a part of the scan, each segment's apart.
    struct Part {
        int segment = 0;
        Symbols symbols;
    };
    using Parts = std::vector<Part>;

    // The symbols of MCUs `left` to `right` of MCU rows `top` to `bottom`. With `withoutFirstDc` the DC of each row's
    // first MCU is left out (addFirstDc() adds it), so that the MCUs before it may change meanwhile: several parts
    // may be counted at once while others are still being made.
    Parts counted(JDIMENSION left, JDIMENSION top, JDIMENSION right, JDIMENSION bottom, bool withoutFirstDc) const;
    void add(const Parts& parts);
    // The same on up to `threads` threads, added.
    void add(JDIMENSION left, JDIMENSION top, JDIMENSION right, JDIMENSION bottom, bool withoutFirstDc, int threads);
    void addFirstDc(JDIMENSION column, JDIMENSION top, JDIMENSION bottom);

    // Gives `info` the tables, for jpeg_finish_compress().
    void setTables(j_compress_ptr info) const;

private:
    Symbols countedRows(
        JDIMENSION left, JDIMENSION top, JDIMENSION right, JDIMENSION bottom, bool withoutFirstDc) const;
    int segmentOf(JDIMENSION row) const;

    ScanLayout m_scan;
    std::vector<JDIMENSION> m_tops;
    std::vector<Symbols> m_symbols;
};

}
