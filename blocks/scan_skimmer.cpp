#include "blocks/scan_skimmer.h"

#include "core/executor.h"

#include <algorithm>
#include <cstring>

namespace blocks {

// A Huffman table as libjpeg decodes it: the codes up to FastBits long looked up at once, longer ones by the largest
// code of each length.
struct ScanSkimmer::Table {
    static constexpr int FastBits = 10;
    // Length << 8 | symbol; 0 where no code of up to FastBits bits starts the bits.
    std::array<std::uint16_t, 1 << FastBits> fast {};
    std::array<std::int32_t, 18> maxCode {};
    std::array<std::int32_t, 18> valueOffset {};
    std::array<std::uint8_t, 256> values {};

    // False where libjpeg refuses the table (too many codes, codes that do not fit their lengths, a DC category
    // beyond 15).
    bool build(const JHUFF_TBL& table, bool dc)
    {
        std::array<int, 257> sizes {};
        std::array<std::uint32_t, 257> codes {};
        int count = 0;
        for (int length = 1; length <= 16; ++length) {
            if (count + table.bits[length] > 256)
                return false;
            for (int i = 0; i < table.bits[length]; ++i)
                sizes[size_t(count++)] = length;
        }
        std::uint32_t code = 0;
        for (int p = 0, length = sizes[0]; sizes[size_t(p)];) {
            while (sizes[size_t(p)] == length)
                codes[size_t(p++)] = code++;
            if (code >= std::uint32_t(1) << length)
                return false;
            code <<= 1;
            ++length;
        }
        for (int p = 0, length = 1; length <= 16; ++length) {
            if (table.bits[length]) {
                valueOffset[size_t(length)] = p - std::int32_t(codes[size_t(p)]);
                p += table.bits[length];
                maxCode[size_t(length)] = std::int32_t(codes[size_t(p - 1)]);
            } else
                maxCode[size_t(length)] = -1;
        }
        for (int p = 0; p < count; ++p) {
            if (dc && table.huffval[p] > 15)
                return false;
            values[size_t(p)] = table.huffval[p];
            const int length = sizes[size_t(p)];
            if (length > FastBits)
                continue;
            const std::uint32_t first = codes[size_t(p)] << (FastBits - length);
            for (std::uint32_t extra = 0; extra < std::uint32_t(1) << (FastBits - length); ++extra)
                fast[first + extra] = std::uint16_t(length << 8 | table.huffval[p]);
        }
        return true;
    }

    // The code at the top of `word`: its length, 0 for a code no table holds, and its symbol.
    int decode(std::uint64_t word, int& symbol) const
    {
        const std::uint16_t entry = fast[size_t(word >> (64 - FastBits))];
        if (entry) {
            symbol = entry & 0xFF;
            return entry >> 8;
        }
        for (int length = FastBits + 1; length <= 16; ++length) {
            const std::int32_t code = std::int32_t(word >> (64 - length));
            if (code <= maxCode[size_t(length)]) {
                symbol = values[size_t((code + valueOffset[size_t(length)]) & 0xFF)];
                return length;
            }
        }
        return 0;
    }
};

// One thread's walk: the first bit of each MCU it passed, and its sums of DC differences there, from its start.
struct ScanSkimmer::Walk {
    std::uint64_t start = 0;
    std::vector<std::uint64_t> bits;
    std::vector<std::uint32_t> sums;
    std::array<std::uint32_t, MAX_COMPS_IN_SCAN> dc {};
    bool failed = false;
    // Where the walk met the next one: its own MCU and the next walk's there.
    size_t met = 0, metNext = 0;

    void record(std::uint64_t bit, int components)
    {
        bits.push_back(bit);
        sums.insert(sums.end(), dc.begin(), dc.begin() + components);
    }
};

ScanSkimmer::~ScanSkimmer() = default;

std::unique_ptr<ScanSkimmer> ScanSkimmer::of(const jpeg_decompress_struct& info)
{
    if (info.progressive_mode || info.arith_code || info.restart_interval || info.comps_in_scan != info.num_components
        || info.comps_in_scan < 1 || info.comps_in_scan > MAX_COMPS_IN_SCAN || info.Ss != 0 || info.Se != DCTSIZE2 - 1
        || info.Ah != 0 || info.Al != 0)
        return nullptr;
    std::unique_ptr<ScanSkimmer> skimmer(new ScanSkimmer);
    skimmer->m_components = info.comps_in_scan;
    const bool interleaved = info.comps_in_scan > 1;
    int tables[2][NUM_HUFF_TBLS];
    std::fill(&tables[0][0], &tables[0][0] + 2 * NUM_HUFF_TBLS, -1);
    const auto tableOf = [&](bool dc, int number) {
        if (number < 0 || number >= NUM_HUFF_TBLS)
            return -1;
        int& place = tables[dc ? 0 : 1][number];
        const JHUFF_TBL* table = dc ? info.dc_huff_tbl_ptrs[number] : info.ac_huff_tbl_ptrs[number];
        if (place < 0 && table) {
            Table built;
            if (!built.build(*table, dc))
                return -1;
            place = int(skimmer->m_tables.size());
            skimmer->m_tables.push_back(built);
        }
        return place;
    };
    for (int c = 0; c < info.comps_in_scan; ++c) {
        const jpeg_component_info* component = info.cur_comp_info[c];
        // A single component's MCU is a block; its rows of blocks are the picture's only where it is not sampled.
        if (!interleaved && (component->h_samp_factor != 1 || component->v_samp_factor != 1))
            return nullptr;
        const int dc = tableOf(true, component->dc_tbl_no), ac = tableOf(false, component->ac_tbl_no);
        if (dc < 0 || ac < 0)
            return nullptr;
        const int blocks = interleaved ? component->h_samp_factor * component->v_samp_factor : 1;
        for (int b = 0; b < blocks; ++b)
            skimmer->m_blocks.push_back({ c, dc, ac });
    }
    if (skimmer->m_blocks.size() > size_t(D_MAX_BLOCKS_IN_MCU))
        return nullptr;
    const JDIMENSION mcuWidth = JDIMENSION(info.max_h_samp_factor * DCTSIZE),
                     mcuHeight = JDIMENSION(info.max_v_samp_factor * DCTSIZE);
    skimmer->m_mcusAcross
        = interleaved ? (info.image_width + mcuWidth - 1) / mcuWidth : info.cur_comp_info[0]->width_in_blocks;
    skimmer->m_mcuRows
        = interleaved ? (info.image_height + mcuHeight - 1) / mcuHeight : info.cur_comp_info[0]->height_in_blocks;
    if (skimmer->m_mcusAcross == 0 || skimmer->m_mcuRows == 0)
        return nullptr;
    return skimmer;
}

// One MCU from `bit` on. End where it would need bits beyond the data (libjpeg would warn of a marker there), a bad
// code only where the 16 bits that prove it lie within.
ScanSkimmer::Step ScanSkimmer::skimMcu(
    const unsigned char* data, std::uint64_t endBit, std::uint64_t& bit, std::uint32_t* sums) const
{
    // Kept only once the MCU is whole, so that a walk that ends stands at its last MCU boundary.
    std::array<std::uint32_t, MAX_COMPS_IN_SCAN> dc;
    std::copy(sums, sums + MAX_COMPS_IN_SCAN, dc.begin());
    // The bits from `bit` on at the top of a word, kept there as they are used: a refill before each code leaves 56
    // at least, more than a code and its bits take, and costs less than loading from the data at each code's bit.
    const unsigned char* next = data + (bit >> 3);
    std::uint64_t bits = 0;
    unsigned held = 0;
    const auto refill = [&] {
        std::uint64_t word;
        std::memcpy(&word, next, sizeof word);
        bits |= __builtin_bswap64(word) >> held;
        next += (63 - held) >> 3;
        held |= 56;
    };
    const auto drop = [&](unsigned count) {
        bits <<= count;
        held -= count;
    };
    const auto at = [&] { return std::uint64_t(next - data) * 8 - held; };
    refill();
    drop(unsigned(bit & 7));
    for (const Block& block : m_blocks) {
        const Table& dcTable = m_tables[size_t(block.dc)];
        const Table& acTable = m_tables[size_t(block.ac)];
        refill();
        int symbol = 0;
        int length = dcTable.decode(bits, symbol);
        if (!length)
            return at() + 16 > endBit ? Step::End : Step::BadCode;
        if (symbol) {
            const std::uint32_t raw = std::uint32_t((bits << length) >> (64 - symbol));
            // The category's bits as libjpeg extends them: a leading 0 makes the difference negative.
            const std::uint32_t difference
                = raw < (std::uint32_t(1) << (symbol - 1)) ? raw - (std::uint32_t(1) << symbol) + 1 : raw;
            dc[size_t(block.component)] += difference;
        }
        drop(unsigned(length + symbol));
        // As libjpeg counts, a run may carry the position past the last coefficient, which then ends the block.
        for (int k = 1; k < DCTSIZE2; ++k) {
            refill();
            length = acTable.decode(bits, symbol);
            if (!length)
                return at() + 16 > endBit ? Step::End : Step::BadCode;
            const int run = symbol >> 4, size = symbol & 15;
            drop(unsigned(length + size));
            if (size)
                k += run;
            else if (run == 15)
                k += 15;
            else
                break;
        }
        if (at() > endBit)
            return Step::End;
    }
    bit = at();
    std::copy(dc.begin(), dc.end(), sums);
    return Step::Done;
}

// Walks MCUs from walk.start until one starts at or past `limit`, recording each. A walk that is not the true one
// meets a bad code where it started off an MCU: it starts again at the next byte.
void ScanSkimmer::walkChunk(
    Walk& walk, const unsigned char* data, std::uint64_t endBit, std::uint64_t limit, bool true_) const
{
    std::uint64_t bit = walk.start;
    for (;;) {
        walk.record(bit, m_components);
        if (bit >= limit)
            return;
        const Step step = skimMcu(data, endBit, bit, walk.dc.data());
        if (step == Step::End)
            return;
        if (step == Step::BadCode) {
            if (true_) {
                walk.failed = true;
                return;
            }
            walk.bits.clear();
            walk.sums.clear();
            walk.dc = {};
            bit = (bit / 8 + 1) * 8;
            walk.start = bit;
        }
    }
}

// Goes on from the walk's last MCU until it starts where one of the next walk's MCUs does.
bool ScanSkimmer::meet(Walk& walk, const Walk& next, const unsigned char* data, std::uint64_t endBit) const
{
    if (walk.failed || walk.bits.empty() || next.bits.empty())
        return false;
    std::uint64_t bit = walk.bits.back();
    auto theirs = std::lower_bound(next.bits.cbegin(), next.bits.cend(), bit);
    for (;;) {
        while (theirs != next.bits.cend() && *theirs < bit)
            ++theirs;
        if (theirs == next.bits.cend())
            return false;
        if (*theirs == bit) {
            walk.met = walk.bits.size() - 1;
            walk.metNext = size_t(theirs - next.bits.cbegin());
            return true;
        }
        if (skimMcu(data, endBit, bit, walk.dc.data()) != Step::Done)
            return false;
        walk.record(bit, m_components);
    }
}

std::vector<ScanSkimmer::RowStart> ScanSkimmer::rowStarts(
    const unsigned char* data, std::uint64_t bytes, int threads) const
{
    const std::uint64_t endBit = bytes * 8;
    const int parts = int(std::clamp<std::uint64_t>(std::uint64_t(threads), 1, std::max<std::uint64_t>(bytes, 1)));
    Executor& executor = Executor::shared();
    std::vector<Walk> walks(static_cast<size_t>(parts));
    const auto chunkStart = [&](int part) { return bytes * std::uint64_t(part) / std::uint64_t(parts) * 8; };
    executor.runParts(parts, [&](int part) {
        Walk& walk = walks[size_t(part)];
        walk.start = chunkStart(part);
        walkChunk(walk, data, endBit, part + 1 < parts ? chunkStart(part + 1) : endBit, part == 0);
    });
    // A walk goes on while the next one is only read: the even ones first, then the odd ones.
    std::vector<char> met(size_t(parts), 1);
    for (int parity = 0; parity < 2; ++parity)
        executor.runParts((parts - parity) / 2, [&](int half) {
            const size_t part = size_t(2 * half + parity);
            met[part] = meet(walks[part], walks[part + 1], data, endBit);
        });
    // A walk that never met the next one (which had not found its way into the true walk within its chunk) goes on
    // in the next one's place, here, as the true walk: through that chunk, to meet the one after.
    for (int part = 0; part + 1 < parts; ++part) {
        if (met[size_t(part)])
            continue;
        Walk& walk = walks[size_t(part)];
        Walk& next = walks[size_t(part) + 1];
        if (walk.failed || walk.bits.empty())
            return {};
        next = Walk();
        next.start = walk.bits.back();
        walkChunk(next, data, endBit, part + 2 < parts ? chunkStart(part + 2) : endBit, true);
        walk.met = walk.bits.size() - 1;
        walk.metNext = 0;
        if (part + 2 < parts)
            met[size_t(part) + 1] = meet(next, walks[size_t(part) + 2], data, endBit);
    }
    if (std::any_of(walks.cbegin(), walks.cend(), [](const Walk& walk) { return walk.failed; }))
        return {};

    // Each walk's MCUs from where the walk before met it, counted and summed as the true walk.
    const std::uint64_t mcus = std::uint64_t(m_mcusAcross) * m_mcuRows;
    std::vector<RowStart> rows(size_t(m_mcuRows) + 1);
    std::vector<char> found(rows.size(), 0);
    std::uint64_t offset = 0;
    std::array<std::uint32_t, MAX_COMPS_IN_SCAN> dcOffset {};
    size_t first = 0;
    for (int part = 0; part < parts; ++part) {
        const Walk& walk = walks[size_t(part)];
        const size_t last = part + 1 < parts ? walk.met : walk.bits.size() - 1;
        for (size_t i = first; i <= last; ++i) {
            const std::uint64_t mcu = offset + i;
            if (mcu > mcus)
                break;
            if (mcu % m_mcusAcross)
                continue;
            const size_t row = size_t(mcu / m_mcusAcross);
            rows[row].bit = walk.bits[i];
            for (int c = 0; c < m_components; ++c)
                rows[row].dc[size_t(c)] = walk.sums[i * size_t(m_components) + size_t(c)] + dcOffset[size_t(c)];
            found[row] = 1;
        }
        if (part + 1 < parts) {
            const Walk& next = walks[size_t(part) + 1];
            const size_t at = walk.met, theirs = walk.metNext;
            offset = offset + at - theirs;
            for (int c = 0; c < m_components; ++c)
                dcOffset[size_t(c)] = walk.sums[at * size_t(m_components) + size_t(c)] + dcOffset[size_t(c)]
                    - next.sums[theirs * size_t(m_components) + size_t(c)];
            first = theirs;
        }
    }
    if (std::find(found.cbegin(), found.cend(), 0) != found.cend())
        return {};
    return rows;
}

}
