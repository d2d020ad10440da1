#include "blocks/huffman_tables.h"

#include "blocks/jpeg_objects.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace blocks {

namespace {

    // Where the k-th coefficient in zigzag order lies in a block.
    constexpr int Zigzag[64] = { 0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34,
        27, 20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38,
        31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63 };

    using Counts = std::array<long, 257>;

    struct Symbols {
        std::array<Counts, NUM_HUFF_TBLS> dc {}, ac {};

        void add(const Symbols& other)
        {
            for (int table = 0; table < NUM_HUFF_TBLS; ++table)
                for (int symbol = 0; symbol < 257; ++symbol) {
                    dc[table][symbol] += other.dc[table][symbol];
                    ac[table][symbol] += other.ac[table][symbol];
                }
        }
    };

    int bitsOf(int value)
    {
        int bits = 0;
        for (unsigned magnitude = unsigned(std::abs(value)); magnitude; magnitude >>= 1)
            ++bits;
        return bits;
    }

    void countBlock(const JCOEF* block, int previousDc, Counts& dc, Counts& ac)
    {
        ++dc[bitsOf(block[0] - previousDc)];
        int run = 0;
        for (int k = 1; k < 64; ++k) {
            const int value = block[Zigzag[k]];
            if (value == 0) {
                ++run;
                continue;
            }
            for (; run > 15; run -= 16)
                ++ac[0xF0];
            ++ac[(run << 4) + bitsOf(value)];
            run = 0;
        }
        if (run > 0)
            ++ac[0];
    }

    // The scan as libjpeg writes it: MCUs in rows, each the blocks of every component in turn (one block each where
    // the scan has one component), the DC predictions starting again at each restart.
    struct Scan {
        const jpeg_compress_struct* info;
        std::vector<std::vector<JBLOCKROW>> rows;
        JDIMENSION mcusPerRow = 0, mcuRows = 0;
        bool interleaved = false;

        int width(int component) const { return interleaved ? info->comp_info[component].h_samp_factor : 1; }
        int height(int component) const { return interleaved ? info->comp_info[component].v_samp_factor : 1; }
        const JCOEF* block(int component, JDIMENSION mcuX, JDIMENSION mcuY, int x, int y) const
        {
            return rows[size_t(component)][mcuY * JDIMENSION(height(component)) + JDIMENSION(y)]
                       [mcuX * JDIMENSION(width(component)) + JDIMENSION(x)];
        }
        bool restartsAt(JDIMENSION mcu) const { return info->restart_interval && mcu % info->restart_interval == 0; }

        // The DC of the block coded before MCU `mcu`, per component; 0 at the start and after a restart.
        std::array<int, MAX_COMPONENTS> predictionsAt(JDIMENSION mcu) const
        {
            std::array<int, MAX_COMPONENTS> predictions {};
            if (mcu == 0 || restartsAt(mcu))
                return predictions;
            const JDIMENSION before = mcu - 1;
            for (int c = 0; c < info->num_components; ++c)
                predictions[size_t(c)] = block(c, before % mcusPerRow, before / mcusPerRow, width(c) - 1, height(c) - 1)[0];
            return predictions;
        }

        void count(JDIMENSION firstRow, JDIMENSION endRow, Symbols& symbols) const
        {
            std::array<int, MAX_COMPONENTS> predictions = predictionsAt(firstRow * mcusPerRow);
            for (JDIMENSION mcuY = firstRow; mcuY < endRow; ++mcuY)
                for (JDIMENSION mcuX = 0; mcuX < mcusPerRow; ++mcuX) {
                    if (restartsAt(mcuY * mcusPerRow + mcuX))
                        predictions.fill(0);
                    for (int c = 0; c < info->num_components; ++c) {
                        const jpeg_component_info& component = info->comp_info[c];
                        for (int y = 0; y < height(c); ++y)
                            for (int x = 0; x < width(c); ++x) {
                                const JCOEF* coefficients = block(c, mcuX, mcuY, x, y);
                                countBlock(coefficients, predictions[size_t(c)],
                                    symbols.dc[size_t(component.dc_tbl_no)], symbols.ac[size_t(component.ac_tbl_no)]);
                                predictions[size_t(c)] = coefficients[0];
                            }
                    }
                }
        }
    };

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

void setOptimalTables(j_compress_ptr info, jvirt_barray_ptr* arrays)
{
    Scan scan;
    scan.info = info;
    scan.interleaved = info->num_components > 1;
    const jpeg_component_info& first = info->comp_info[0];
    const JDIMENSION mcuWidth = JDIMENSION(info->max_h_samp_factor * DCTSIZE),
                     mcuHeight = JDIMENSION(info->max_v_samp_factor * DCTSIZE);
    scan.mcusPerRow = scan.interleaved ? (info->image_width + mcuWidth - 1) / mcuWidth : first.width_in_blocks;
    scan.mcuRows = scan.interleaved ? (info->image_height + mcuHeight - 1) / mcuHeight : first.height_in_blocks;
    // Every row's place, taken on this thread: the arrays are whole in memory, so the places stay.
    for (int c = 0; c < info->num_components; ++c) {
        std::vector<JBLOCKROW> rows(size_t(scan.mcuRows) * size_t(scan.height(c)));
        for (JDIMENSION row = 0; row < rows.size(); ++row)
            rows[row] = blockRow(reinterpret_cast<j_common_ptr>(info), arrays[c], row, false);
        scan.rows.push_back(std::move(rows));
    }
    const JDIMENSION threads
        = std::clamp<JDIMENSION>(std::thread::hardware_concurrency(), 1, std::min<JDIMENSION>(8, scan.mcuRows));
    std::vector<Symbols> counted(threads);
    std::vector<std::thread> workers;
    for (JDIMENSION t = 1; t < threads; ++t)
        workers.emplace_back([&, t] { scan.count(scan.mcuRows * t / threads, scan.mcuRows * (t + 1) / threads, counted[t]); });
    scan.count(0, scan.mcuRows / threads, counted[0]);
    for (std::thread& worker : workers)
        worker.join();
    for (JDIMENSION t = 1; t < threads; ++t)
        counted[0].add(counted[t]);
    bool dcUsed[NUM_HUFF_TBLS] {}, acUsed[NUM_HUFF_TBLS] {};
    for (int c = 0; c < info->num_components; ++c) {
        dcUsed[info->comp_info[c].dc_tbl_no] = true;
        acUsed[info->comp_info[c].ac_tbl_no] = true;
    }
    for (int table = 0; table < NUM_HUFF_TBLS; ++table) {
        if (dcUsed[table])
            setTable(info, info->dc_huff_tbl_ptrs[table], counted[0].dc[size_t(table)]);
        if (acUsed[table])
            setTable(info, info->ac_huff_tbl_ptrs[table], counted[0].ac[size_t(table)]);
    }
    info->optimize_coding = FALSE;
}

}
