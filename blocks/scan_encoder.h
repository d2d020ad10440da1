#pragma once

#include "blocks/huffman_tables.h"
#include "blocks/scan_layout.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace blocks {

// The one sequential scan of a canvas coded with the Huffman tables its compressor holds, byte for byte as libjpeg
// codes it, but in segments of MCU rows on several threads. Each segment's length in bits follows from its count of
// symbols, so that it is coded from the bit its predecessor ends on and only the bytes the two share are joined; its
// DC predictions start from the blocks before it, which are all known.
//
// libjpeg still writes every marker and checks the tables, and asks write() for the scan where the internals take
// its coding's place (jpeg/coded_scan.h).
class ScanEncoder {
public:
    // After jpeg_write_coefficients() and the tables set; `rows` are the canvas's, which stay as they are.
    ScanEncoder(j_compress_ptr info, const BlockRows& rows);
    ~ScanEncoder();
    ScanEncoder(const ScanEncoder&) = delete;
    ScanEncoder& operator=(const ScanEncoder&) = delete;

    // How many segments to code a scan of `mcuRows` MCU rows in, where saving may take more than its own thread
    // (`threads` > 1): one a thread of the executor's, up to 16, of two rows at least.
    static int segmentsFor(JDIMENSION mcuRows, int threads);

    // Codes the scan in the segments of `symbols`, which counted every block and gave the compressor its tables, at
    // once; where there are restarts, in as many segments that start at them. Fails through libjpeg's error handler,
    // on the calling thread, for a coefficient no code holds.
    void encode(const SymbolCount& symbols);
    // The coded scan to the compressor's destination.
    void write(j_compress_ptr info);
    // Codes MCU rows `top` to `bottom`, which follow those coded before, on the calling thread, and writes them to the
    // compressor's destination at once: a scan coded a band at a time, whose rows, and the MCU row before them, are
    // in place as they are coded. Fails as encode() does.
    void writeRows(JDIMENSION top, JDIMENSION bottom);

    // Defined where the scan is coded.
    struct Table;
    struct Segment;

private:
    std::uint64_t lengthOf(const SymbolCount::Symbols& symbols) const;
    void code(Segment& segment) const;

    j_compress_ptr m_info;
    ScanLayout m_scan;
    std::vector<Table> m_dc, m_ac;
    std::vector<Segment> m_segments;
    // Written a band at a time: the bits after the last whole byte written, from the top, and how many.
    unsigned char m_carried = 0;
    int m_phase = 0;
};

}
