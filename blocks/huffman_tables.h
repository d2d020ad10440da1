#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace blocks {

// Every block row of each component, in place: the arrays are whole in memory, so the rows stay where they are and
// several threads may read and write different blocks at once.
using BlockRows = std::vector<std::vector<JBLOCKROW>>;

// The rows of `arrays`, of the MCU rows of `info`'s picture, taken for writing so that libjpeg counts them written.
BlockRows rowsOf(
    j_common_ptr owner, jvirt_barray_ptr* arrays, const jpeg_component_info* components, int count, JDIMENSION mcuRows);

// The symbols of the one sequential scan jpeg_write_coefficients() writes, counted a part at a time, and the Huffman
// tables that code exactly those in the fewest bits, as libjpeg's own optimizing pass would build them: from a count,
// which runs on several threads and while other blocks are still being made, instead of a second coding pass.
class SymbolCount {
public:
    // After jpeg_write_coefficients(), which settles the scan.
    SymbolCount(const jpeg_compress_struct& info, const BlockRows& rows);

    JDIMENSION mcusAcross() const { return m_mcusAcross; }
    JDIMENSION mcuRows() const { return m_mcuRows; }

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
    int width(int component) const;
    int height(int component) const;
    const JCOEF* block(int component, JDIMENSION mcu, int x, int y) const;
    bool restartsAt(JDIMENSION mcu) const;
    int predictionBefore(int component, JDIMENSION mcu) const;

    const jpeg_compress_struct& m_info;
    const BlockRows& m_rows;
    JDIMENSION m_mcusAcross = 0, m_mcuRows = 0;
    bool m_interleaved = false;
    Symbols m_symbols;
};

}
