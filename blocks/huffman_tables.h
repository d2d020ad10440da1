#pragma once

#include "blocks/scan_layout.h"

#include <array>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace blocks {

// The symbols of the one sequential scan jpeg_write_coefficients() writes, counted a part at a time, and the Huffman
// tables that code exactly those in the fewest bits, as libjpeg's own optimizing pass would build them: from a count,
// which runs on several threads and while other blocks are still being made, instead of a second coding pass.
class SymbolCount {
public:
    // After jpeg_write_coefficients(), which settles the scan.
    SymbolCount(const jpeg_compress_struct& info, const BlockRows& rows);

    JDIMENSION mcusAcross() const { return m_scan.mcusAcross(); }
    JDIMENSION mcuRows() const { return m_scan.mcuRows(); }

    using Counts = std::array<long, 257>;
    struct Symbols {
        std::array<Counts, NUM_HUFF_TBLS> dc {}, ac {};
        void add(const Symbols& other);
    };

    // The symbols of MCUs `left` to `right` of MCU rows `top` to `bottom`. With `withoutFirstDc` the DC of each row's
    // first MCU is left out (addFirstDc() adds it), so that the MCUs before it may change meanwhile: several parts
    // may be counted at once while others are still being made.
    Symbols counted(JDIMENSION left, JDIMENSION top, JDIMENSION right, JDIMENSION bottom, bool withoutFirstDc) const;
    void add(const Symbols& symbols) { m_symbols.add(symbols); }
    // The same on up to `threads` threads, added.
    void add(JDIMENSION left, JDIMENSION top, JDIMENSION right, JDIMENSION bottom, bool withoutFirstDc, int threads);
    void addFirstDc(JDIMENSION column, JDIMENSION top, JDIMENSION bottom);

    // Gives `info` the tables, for jpeg_finish_compress().
    void setTables(j_compress_ptr info) const;

private:
    ScanLayout m_scan;
    Symbols m_symbols;
};

}
