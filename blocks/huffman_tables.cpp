/*
 * Tallies the Huffman symbols a sequential scan would code, without coding it, and builds code
 * tables from the tallies. Counting reads the blocks into separate sums, so that it can run on
 * several threads; adding merges those sums into the totals kept per segment and takes no lock.
 * Where parts were counted without their first DC, that difference has to be added before the
 * tables are set, which comes last and leaves the totals as they are.
 */
#include "blocks/huffman_tables.h"

#include "blocks/coefficients.h"
#include "core/executor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace blocks {

namespace {

    using Counts = SymbolCount::Counts;

    // A symbol holds the run of zeros in its high four bits and the value's size in its low four:
    // -5 after two zeros has size 3 and counts as 0x23.
    void countAc(const JCOEF* block, Counts& ac)
    {
        walkAc(
            block, [&] { ++ac[0xF0]; }, [&](int run, int value) { ++ac[size_t((run << 4) + bitsOf(value))]; },
            [&] { ++ac[0]; });
    }

    // The code lengths of an optimal code limited to 16 bits, as the JPEG standard's Annex K builds them; a code of
    // all ones is kept out by a symbol of its own (256) that counts once.
    void buildTable(JHUFF_TBL& table, Counts frequencies)
    {
        std::array<int, 257> codeSize {}, others;
        others.fill(-1);
        std::array<int, 33> bits {};
        frequencies[256] = 1;
        // Each round merges the two least frequent groups, `first` carrying their sum and `second`
        // dropping out at 0, until one group is left. At a tie the higher index wins, so symbol
        // 256 is the first taken.
        for (;;) {
            int first = -1, second = -1;
            long least = 1000000000L;
            for (int i = 0; i <= 256; ++i)
                if (frequencies[size_t(i)] && frequencies[size_t(i)] <= least) {
                    least = frequencies[size_t(i)];
                    first = i;
                }
            least = 1000000000L;
            for (int i = 0; i <= 256; ++i)
                if (frequencies[size_t(i)] && frequencies[size_t(i)] <= least && i != first) {
                    least = frequencies[size_t(i)];
                    second = i;
                }
            if (second < 0)
                break;
            frequencies[size_t(first)] += frequencies[size_t(second)];
            frequencies[size_t(second)] = 0;
            // A merge makes each symbol of both groups one bit longer. `others` chains a group's
            // symbols: this walk stops at the end of the first chain, where the second is then
            // hooked on.
            for (++codeSize[size_t(first)]; others[size_t(first)] >= 0; ++codeSize[size_t(first)])
                first = others[size_t(first)];
            others[size_t(first)] = second;
            for (++codeSize[size_t(second)]; others[size_t(second)] >= 0; ++codeSize[size_t(second)])
                second = others[size_t(second)];
        }
        for (int i = 0; i <= 256; ++i)
            if (codeSize[size_t(i)])
                ++bits[size_t(std::min(codeSize[size_t(i)], 32))];
        // Two codes of length i share a prefix: one symbol takes that prefix, at i - 1, the other
        // joins a shorter code j, which splits into two of j + 1. With two codes of 17 bits and
        // one of 15, the result is three of 16, filling the same code space.
        for (int i = 32; i > 16; --i)
            while (bits[size_t(i)] > 0) {
                int j = i - 2;
                while (bits[size_t(j)] == 0)
                    --j;
                bits[size_t(i)] -= 2;
                ++bits[size_t(i - 1)];
                bits[size_t(j + 1)] += 2;
                --bits[size_t(j)];
            }
        // Takes out the code reserved for symbol 256, one of the longest left. With a single real
        // symbol, two codes of 1 bit become one.
        int longest = 16;
        while (bits[size_t(longest)] == 0)
            --longest;
        --bits[size_t(longest)];
        std::memset(table.bits, 0, sizeof table.bits);
        for (int i = 1; i <= 16; ++i)
            table.bits[i] = UINT8(bits[size_t(i)]);
        // Symbols go in order of their length before the limit, hence up to 32; `bits` alone says
        // how long the codes end up.
        int at = 0;
        for (int size = 1; size <= 32; ++size)
            for (int symbol = 0; symbol < 256; ++symbol)
                if (codeSize[size_t(symbol)] == size)
                    table.huffval[at++] = UINT8(symbol);
        // Otherwise libjpeg could take the table as already written and leave it out of the file.
        table.sent_table = FALSE;
    }

    void setTable(j_compress_ptr info, JHUFF_TBL*& table, const Counts& frequencies)
    {
        if (!table)
            table = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(info));
        buildTable(*table, frequencies);
    }

}

void SymbolCount::Symbols::add(const Symbols& other)
{
    for (int table = 0; table < NUM_HUFF_TBLS; ++table)
        for (int symbol = 0; symbol < 257; ++symbol) {
            dc[size_t(table)][size_t(symbol)] += other.dc[size_t(table)][size_t(symbol)];
            ac[size_t(table)][size_t(symbol)] += other.ac[size_t(table)][size_t(symbol)];
        }
}

SymbolCount::SymbolCount(const jpeg_compress_struct& info, const BlockRows& rows, int segments)
    : m_scan(info, rows)
{
    // No more segments than MCU rows, so each gets at least one: 10 rows in 3 segments start at 0,
    // 3 and 6, and end at 10.
    const JDIMENSION count = std::clamp<JDIMENSION>(JDIMENSION(std::max(segments, 1)), 1, m_scan.mcuRows());
    for (JDIMENSION segment = 0; segment <= count; ++segment)
        m_tops.push_back(m_scan.mcuRows() * segment / count);
    m_symbols.resize(count);
}

int SymbolCount::segmentOf(JDIMENSION row) const
{
    // Only the inner bounds are searched, which keeps the result a valid segment. With tops 0, 3,
    // 6, 10, row 3 finds the 6 and gives segment 1.
    return int(std::upper_bound(m_tops.cbegin() + 1, m_tops.cend() - 1, row) - m_tops.cbegin()) - 1;
}

SymbolCount::Parts SymbolCount::counted(
    JDIMENSION left, JDIMENSION top, JDIMENSION right, JDIMENSION bottom, bool withoutFirstDc) const
{
    Parts parts;
    if (right <= left)
        return parts;
    for (JDIMENSION row = top; row < bottom;) {
        const int segment = segmentOf(row);
        const JDIMENSION end = std::min(bottom, m_tops[size_t(segment) + 1]);
        parts.push_back({ segment, countedRows(left, row, right, end, withoutFirstDc) });
        row = end;
    }
    return parts;
}

void SymbolCount::add(const Parts& parts)
{
    for (const Part& part : parts)
        m_symbols[size_t(part.segment)].add(part.symbols);
}

SymbolCount::Symbols SymbolCount::countedRows(
    JDIMENSION left, JDIMENSION top, JDIMENSION right, JDIMENSION bottom, bool withoutFirstDc) const
{
    Symbols symbols;
    for (JDIMENSION mcuY = top; mcuY < bottom; ++mcuY)
        for (JDIMENSION mcuX = left; mcuX < right; ++mcuX) {
            const JDIMENSION mcu = mcuY * m_scan.mcusAcross() + mcuX;
            const bool first = mcuX == left;
            for (int c = 0; c < m_scan.components(); ++c) {
                const jpeg_component_info& component = m_scan.component(c);
                Counts& dc = symbols.dc[size_t(component.dc_tbl_no)];
                Counts& ac = symbols.ac[size_t(component.ac_tbl_no)];
                // Only an MCU's first block of a component is predicted from an earlier MCU; the 0
                // is a placeholder, as that block's DC is then skipped below.
                int prediction = first && withoutFirstDc ? 0 : m_scan.predictionBefore(c, mcu);
                for (int y = 0; y < m_scan.height(c); ++y)
                    for (int x = 0; x < m_scan.width(c); ++x) {
                        const JCOEF* coefficients = m_scan.block(c, mcu, x, y);
                        // A padding block past the component's edge repeats the last DC and has no
                        // AC: a difference of 0, an end of block, and the prediction unchanged.
                        if (!coefficients) {
                            ++dc[0];
                            ++ac[0];
                            continue;
                        }
                        if (!(first && withoutFirstDc && x == 0 && y == 0))
                            ++dc[size_t(bitsOf(coefficients[0] - prediction))];
                        countAc(coefficients, ac);
                        prediction = coefficients[0];
                    }
            }
        }
    return symbols;
}

void SymbolCount::add(
    JDIMENSION left, JDIMENSION top, JDIMENSION right, JDIMENSION bottom, bool withoutFirstDc, int threads)
{
    if (right <= left || bottom <= top)
        return;
    // At least one row a part. Each part fills only its own slot, and the totals are touched after
    // the parallel run, on the calling thread.
    const JDIMENSION parts = std::clamp<JDIMENSION>(JDIMENSION(threads), 1, bottom - top);
    std::vector<Parts> counted(parts);
    const auto from = [&](JDIMENSION part) { return top + (bottom - top) * part / parts; };
    Executor::shared().runParts(int(parts), [&](int part) {
        counted[size_t(part)]
            = this->counted(left, from(JDIMENSION(part)), right, from(JDIMENSION(part) + 1), withoutFirstDc);
    });
    for (const Parts& part : counted)
        add(part);
}

// Completes a count made with `withoutFirstDc`: `column` must be its `left`, the rows the same,
// and the MCUs before that column final, since their DC is the prediction.
void SymbolCount::addFirstDc(JDIMENSION column, JDIMENSION top, JDIMENSION bottom)
{
    for (JDIMENSION mcuY = top; mcuY < bottom; ++mcuY) {
        const JDIMENSION mcu = mcuY * m_scan.mcusAcross() + column;
        for (int c = 0; c < m_scan.components(); ++c)
            ++m_symbols[size_t(segmentOf(mcuY))].dc[size_t(m_scan.component(c).dc_tbl_no)][size_t(
                bitsOf(m_scan.block(c, mcu, 0, 0)[0] - m_scan.predictionBefore(c, mcu)))];
    }
}

void SymbolCount::setTables(j_compress_ptr info) const
{
    bool dcUsed[NUM_HUFF_TBLS] {}, acUsed[NUM_HUFF_TBLS] {};
    for (int c = 0; c < info->num_components; ++c) {
        dcUsed[info->comp_info[c].dc_tbl_no] = true;
        acUsed[info->comp_info[c].ac_tbl_no] = true;
    }
    // The scan has one set of tables, so the segments are summed first; tables that no component
    // refers to stay untouched.
    Symbols all;
    for (const Symbols& segment : m_symbols)
        all.add(segment);
    for (int table = 0; table < NUM_HUFF_TBLS; ++table) {
        if (dcUsed[table])
            setTable(info, info->dc_huff_tbl_ptrs[table], all.dc[size_t(table)]);
        if (acUsed[table])
            setTable(info, info->ac_huff_tbl_ptrs[table], all.ac[size_t(table)]);
    }
}

}
