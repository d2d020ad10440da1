#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace blocks {

// Where each MCU row of a sequential Huffman scan starts, found on several threads by walking its codes without
// storing a coefficient: per block a DC category and its bits, then run/size codes and their bits up to the end of
// the block, as libjpeg decodes them.
//
// The data is cut into one chunk a thread by bytes. The first walk starts where the scan does; each other at its
// chunk's first byte as if an MCU started there, which it most likely does not. Having walked its own chunk, each walk
// goes on into the next until it stands at an MCU boundary the next walk passed too: from there both walks read the
// same codes, so the next walk's MCUs are counted from there and its sums of DC differences are offset by what the
// walk before had summed. A walk that never meets its successor goes on in its place; every bad code or end of data
// on the true walk makes the whole find fail.
class ScanSkimmer {
public:
    // Null where the scan is not one sequential Huffman scan of every component, or its tables are missing or not
    // what libjpeg would take.
    static std::unique_ptr<ScanSkimmer> of(const jpeg_decompress_struct& info);
    ~ScanSkimmer();

    JDIMENSION mcusAcross() const { return m_mcusAcross; }
    JDIMENSION mcuRows() const { return m_mcuRows; }

    // An MCU row's first bit in the data, and each scan component's DC prediction there (the DC of the component's
    // block coded last before it, as libjpeg sums it).
    struct RowStart {
        std::uint64_t bit = 0;
        std::array<std::uint32_t, MAX_COMPS_IN_SCAN> dc {};
    };

    // The start of every MCU row and, last, where the last MCU ends, in a chunk for each of `threads`; empty where
    // that cannot be found. `data` holds `bytes` bytes unstuffed and readable some hundreds beyond.
    std::vector<RowStart> rowStarts(const unsigned char* data, std::uint64_t bytes, int threads) const;

    struct Table;
    struct Walk;

private:
    ScanSkimmer() = default;
    enum class Step { Done, BadCode, End };
    Step skimMcu(const unsigned char* data, std::uint64_t endBit, std::uint64_t& bit, std::uint32_t* dc) const;
    void walkChunk(Walk& walk, const unsigned char* data, std::uint64_t endBit, std::uint64_t limit, bool true_) const;
    bool meet(Walk& walk, const Walk& next, const unsigned char* data, std::uint64_t endBit) const;

    std::vector<Table> m_tables;
    // Per block of an MCU: its scan component, and its tables' places in m_tables.
    struct Block {
        int component, dc, ac;
    };
    std::vector<Block> m_blocks;
    int m_components = 0;
    JDIMENSION m_mcusAcross = 0, m_mcuRows = 0;
};

}
