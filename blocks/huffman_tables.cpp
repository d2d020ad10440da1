#include "blocks/huffman_tables.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace blocks {

namespace {

    // Where the k-th coefficient in zigzag order lies in a block.
    constexpr int Zigzag[64] = { 0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34,
        27, 20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45,
        38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63 };

    using Counts = SymbolCount::Counts;

    int bitsOf(int value) { return value == 0 ? 0 : 32 - __builtin_clz(unsigned(std::abs(value))); }

    // Which of a block's coefficients are not 0, as bits in zigzag order; the DC's bit left clear.
    std::uint64_t nonZeroAc(const JCOEF* block)
    {
#ifdef __SSE2__
        // Eight coefficients at a time in their natural order, then each byte of that mask spread to its zigzag bits.
        static const auto spread = [] {
            std::array<std::array<std::uint64_t, 256>, 8> table {};
            for (int k = 0; k < 64; ++k)
                for (int bits = 0; bits < 256; ++bits)
                    if (bits >> (Zigzag[k] % 8) & 1)
                        table[size_t(Zigzag[k] / 8)][size_t(bits)] |= std::uint64_t(1) << k;
            return table;
        }();
        const __m128i zero = _mm_setzero_si128();
        std::uint64_t mask = 0;
        for (int part = 0; part < 8; ++part) {
            const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * part));
            const __m128i zeros = _mm_cmpeq_epi16(values, zero);
            const int bits = ~_mm_movemask_epi8(_mm_packs_epi16(zeros, zeros)) & 0xFF;
            mask |= spread[size_t(part)][size_t(bits)];
        }
        return mask & ~std::uint64_t(1);
#else
        std::uint64_t mask = 0;
        for (int k = 1; k < 64; ++k)
            mask |= std::uint64_t(block[Zigzag[k]] != 0) << k;
        return mask;
#endif
    }

    void countAc(const JCOEF* block, Counts& ac)
    {
        // The coefficients that are not 0 visited without looking at the zeros between.
        std::uint64_t nonZero = nonZeroAc(block);
        int last = 0;
        while (nonZero) {
            const int k = __builtin_ctzll(nonZero);
            nonZero &= nonZero - 1;
            int run = k - last - 1;
            for (; run > 15; run -= 16)
                ++ac[0xF0];
            ++ac[size_t((run << 4) + bitsOf(block[Zigzag[k]]))];
            last = k;
        }
        if (last < 63)
            ++ac[0];
    }

    // The code lengths of an optimal code limited to 16 bits, as the JPEG standard's Annex K builds them; a code of
    // all ones is kept out by a symbol of its own (256) that counts once.
    void buildTable(JHUFF_TBL& table, Counts frequencies)
    {
        std::array<int, 257> codeSize {}, others;
        others.fill(-1);
        std::array<int, 33> bits {};
        frequencies[256] = 1;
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
            for (++codeSize[size_t(first)]; others[size_t(first)] >= 0; ++codeSize[size_t(first)])
                first = others[size_t(first)];
            others[size_t(first)] = second;
            for (++codeSize[size_t(second)]; others[size_t(second)] >= 0; ++codeSize[size_t(second)])
                second = others[size_t(second)];
        }
        for (int i = 0; i <= 256; ++i)
            if (codeSize[size_t(i)])
                ++bits[size_t(std::min(codeSize[size_t(i)], 32))];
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
        int longest = 16;
        while (bits[size_t(longest)] == 0)
            --longest;
        --bits[size_t(longest)];
        std::memset(table.bits, 0, sizeof table.bits);
        for (int i = 1; i <= 16; ++i)
            table.bits[i] = UINT8(bits[size_t(i)]);
        int at = 0;
        for (int size = 1; size <= 32; ++size)
            for (int symbol = 0; symbol < 256; ++symbol)
                if (codeSize[size_t(symbol)] == size)
                    table.huffval[at++] = UINT8(symbol);
        table.sent_table = FALSE;
    }

    void setTable(j_compress_ptr info, JHUFF_TBL*& table, const Counts& frequencies)
    {
        if (!table)
            table = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(info));
        buildTable(*table, frequencies);
    }

}

BlockRows rowsOf(
    j_common_ptr owner, jvirt_barray_ptr* arrays, const jpeg_component_info* components, int count, JDIMENSION mcuRows)
{
    BlockRows rows(static_cast<size_t>(count));
    for (int c = 0; c < count; ++c) {
        rows[size_t(c)].resize(size_t(mcuRows) * size_t(components[c].v_samp_factor));
        for (JDIMENSION row = 0; row < rows[size_t(c)].size(); ++row)
            rows[size_t(c)][row] = owner->mem->access_virt_barray(owner, arrays[c], row, 1, TRUE)[0];
    }
    return rows;
}

void SymbolCount::Symbols::add(const Symbols& other)
{
    for (int table = 0; table < NUM_HUFF_TBLS; ++table)
        for (int symbol = 0; symbol < 257; ++symbol) {
            dc[size_t(table)][size_t(symbol)] += other.dc[size_t(table)][size_t(symbol)];
            ac[size_t(table)][size_t(symbol)] += other.ac[size_t(table)][size_t(symbol)];
        }
}

// The scan as libjpeg writes it: MCUs in rows, each the blocks of every component in turn (one block each where the
// scan has one component), the DC predictions starting again at each restart.
SymbolCount::SymbolCount(const jpeg_compress_struct& info, const BlockRows& rows)
    : m_info(info)
    , m_rows(rows)
    , m_interleaved(info.num_components > 1)
{
    const JDIMENSION mcuWidth = JDIMENSION(info.max_h_samp_factor * DCTSIZE),
                     mcuHeight = JDIMENSION(info.max_v_samp_factor * DCTSIZE);
    m_mcusAcross = m_interleaved ? (info.image_width + mcuWidth - 1) / mcuWidth : info.comp_info[0].width_in_blocks;
    m_mcuRows = m_interleaved ? (info.image_height + mcuHeight - 1) / mcuHeight : info.comp_info[0].height_in_blocks;
}

int SymbolCount::width(int component) const { return m_interleaved ? m_info.comp_info[component].h_samp_factor : 1; }

int SymbolCount::height(int component) const { return m_interleaved ? m_info.comp_info[component].v_samp_factor : 1; }

const JCOEF* SymbolCount::block(int component, JDIMENSION mcu, int x, int y) const
{
    return m_rows[size_t(component)][(mcu / m_mcusAcross) * JDIMENSION(height(component)) + JDIMENSION(y)]
                 [(mcu % m_mcusAcross) * JDIMENSION(width(component)) + JDIMENSION(x)];
}

bool SymbolCount::restartsAt(JDIMENSION mcu) const
{
    return m_info.restart_interval && mcu % m_info.restart_interval == 0;
}

// The DC of the block coded before MCU `mcu` in the component; 0 at the start and after a restart.
int SymbolCount::predictionBefore(int component, JDIMENSION mcu) const
{
    if (mcu == 0 || restartsAt(mcu))
        return 0;
    return block(component, mcu - 1, width(component) - 1, height(component) - 1)[0];
}

SymbolCount::Symbols SymbolCount::counted(
    JDIMENSION left, JDIMENSION top, JDIMENSION right, JDIMENSION bottom, bool withoutFirstDc) const
{
    Symbols symbols;
    for (JDIMENSION mcuY = top; mcuY < bottom; ++mcuY)
        for (JDIMENSION mcuX = left; mcuX < right; ++mcuX) {
            const JDIMENSION mcu = mcuY * m_mcusAcross + mcuX;
            const bool first = mcuX == left;
            for (int c = 0; c < m_info.num_components; ++c) {
                const jpeg_component_info& component = m_info.comp_info[c];
                Counts& dc = symbols.dc[size_t(component.dc_tbl_no)];
                Counts& ac = symbols.ac[size_t(component.ac_tbl_no)];
                int prediction = first && withoutFirstDc ? 0 : predictionBefore(c, mcu);
                for (int y = 0; y < height(c); ++y)
                    for (int x = 0; x < width(c); ++x) {
                        const JCOEF* coefficients = block(c, mcu, x, y);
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
    const JDIMENSION parts = std::clamp<JDIMENSION>(JDIMENSION(threads), 1, bottom - top);
    std::vector<Symbols> counted(parts);
    std::vector<std::thread> workers;
    const auto from = [&](JDIMENSION part) { return top + (bottom - top) * part / parts; };
    for (JDIMENSION part = 1; part < parts; ++part)
        workers.emplace_back(
            [&, part] { counted[part] = this->counted(left, from(part), right, from(part + 1), withoutFirstDc); });
    counted[0] = this->counted(left, from(0), right, from(1), withoutFirstDc);
    for (std::thread& worker : workers)
        worker.join();
    for (const Symbols& part : counted)
        m_symbols.add(part);
}

void SymbolCount::addFirstDc(JDIMENSION column, JDIMENSION top, JDIMENSION bottom)
{
    for (JDIMENSION mcuY = top; mcuY < bottom; ++mcuY) {
        const JDIMENSION mcu = mcuY * m_mcusAcross + column;
        for (int c = 0; c < m_info.num_components; ++c)
            ++m_symbols.dc[size_t(m_info.comp_info[c].dc_tbl_no)]
                          [size_t(bitsOf(block(c, mcu, 0, 0)[0] - predictionBefore(c, mcu)))];
    }
}

void SymbolCount::setTables(j_compress_ptr info) const
{
    bool dcUsed[NUM_HUFF_TBLS] {}, acUsed[NUM_HUFF_TBLS] {};
    for (int c = 0; c < info->num_components; ++c) {
        dcUsed[info->comp_info[c].dc_tbl_no] = true;
        acUsed[info->comp_info[c].ac_tbl_no] = true;
    }
    for (int table = 0; table < NUM_HUFF_TBLS; ++table) {
        if (dcUsed[table])
            setTable(info, info->dc_huff_tbl_ptrs[table], m_symbols.dc[size_t(table)]);
        if (acUsed[table])
            setTable(info, info->ac_huff_tbl_ptrs[table], m_symbols.ac[size_t(table)]);
    }
}

}
