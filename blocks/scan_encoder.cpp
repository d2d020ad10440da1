#include "blocks/scan_encoder.h"

#include "blocks/coefficients.h"
#include "core/executor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include <jerror.h>

namespace blocks {

// A Huffman table as codes and their lengths by symbol; length 0 where the table has no code.
struct ScanEncoder::Table {
    std::array<std::uint32_t, 256> code {};
    std::array<std::uint8_t, 256> size {};
};

struct ScanEncoder::Segment {
    JDIMENSION first = 0, end = 0;
    // The bits of the byte it starts in that come before it: its first byte leaves them clear.
    int phase = 0;
    std::uint64_t bits = 0;
    std::vector<unsigned char> bytes;
    size_t length = 0;
    // The bits after its last whole byte, from the top, and how many.
    unsigned char tail = 0;
    int tailBits = 0;
    bool outOfRange = false;
};

namespace {

    ScanEncoder::Table tableOf(const JHUFF_TBL* huffman)
    {
        ScanEncoder::Table table;
        // A missing table is libjpeg's to report, when it starts the scan.
        if (!huffman)
            return table;
        // Codes of each length counted up from the last length's next code, doubled, as the standard assigns them.
        std::uint32_t code = 0;
        int k = 0;
        for (int length = 1; length <= 16; ++length, code <<= 1)
            for (int i = 0; i < huffman->bits[length] && k < 256; ++i, ++k) {
                table.code[huffman->huffval[k]] = code++;
                table.size[huffman->huffval[k]] = std::uint8_t(length);
            }
        return table;
    }

    // Blocks beyond this many bits of code would not fit where a writer makes room for an MCU: a code and its extra
    // bits take at most 32 bits a coefficient, twice that once stuffed.
    constexpr size_t BlockRoom = 64 * 8 + 16;

    // Writes a segment's bytes, a 0 after each 0xFF as in every entropy-coded segment, from its phase: those first
    // bits stay 0 for the join.
    class ByteWriter {
    public:
        ByteWriter(std::vector<unsigned char>& bytes, int phase)
            : m_bytes(bytes)
            , m_count(phase)
        {
        }

        void room(size_t bytes)
        {
            if (size_t(m_end - m_at) >= bytes)
                return;
            const size_t at = size_t(m_at - m_bytes.data());
            m_bytes.resize(std::max(2 * m_bytes.size(), at + bytes));
            m_at = m_bytes.data() + at;
            m_end = m_bytes.data() + m_bytes.size();
        }

        void put(std::uint32_t code, int size)
        {
            m_bits = (m_bits << size) | code;
            m_count += size;
            if (m_count >= 32) {
                m_count -= 32;
                word(std::uint32_t(m_bits >> m_count));
            }
        }

        // Ones up to the next byte, as libjpeg ends a segment.
        void pad()
        {
            wholeBytes();
            if (m_count) {
                byte(int((m_bits << (8 - m_count)) | (0xFF >> m_count)) & 0xFF);
                m_count = 0;
            }
        }

        void marker(int code)
        {
            *m_at++ = 0xFF;
            *m_at++ = static_cast<unsigned char>(code);
        }

        void finish(ScanEncoder::Segment& segment)
        {
            wholeBytes();
            segment.length = size_t(m_at - m_bytes.data());
            segment.tail = static_cast<unsigned char>((m_bits << (8 - m_count)) & 0xFF);
            segment.tailBits = m_count;
        }

    private:
        void byte(int value)
        {
            *m_at++ = static_cast<unsigned char>(value);
            if (value == 0xFF)
                *m_at++ = 0;
        }

        void word(std::uint32_t value)
        {
            // Four bytes at once where none is 0xFF.
            if (((~value - 0x01010101u) & value & 0x80808080u) == 0) {
                const std::uint32_t bigEndian = __builtin_bswap32(value);
                std::memcpy(m_at, &bigEndian, 4);
                m_at += 4;
                return;
            }
            for (int shift = 24; shift >= 0; shift -= 8)
                byte(int(value >> shift) & 0xFF);
        }

        void wholeBytes()
        {
            for (; m_count >= 8; m_count -= 8)
                byte(int(m_bits >> (m_count - 8)) & 0xFF);
        }

        std::vector<unsigned char>& m_bytes;
        unsigned char* m_at = m_bytes.data();
        unsigned char* m_end = m_bytes.data() + m_bytes.size();
        std::uint64_t m_bits = 0;
        int m_count;
    };

    // A value's own bits after its size category: the complement of its magnitude where it is negative.
    std::uint32_t extraBits(int value, int size)
    {
        return std::uint32_t(value + (value >> 31)) & ((std::uint32_t(1) << size) - 1);
    }

    // A symbol's code followed by `size` bits of `value`.
    void putSymbol(ByteWriter& out, const ScanEncoder::Table& table, size_t symbol, int value, int size)
    {
        out.put((table.code[symbol] << size) | extraBits(value, size), table.size[symbol] + size);
    }

    // One block as libjpeg codes it; null for one beyond its component's edge, which repeats the DC before it. Sizes
    // beyond 15 bits are coded as 15 and reported in `outOfRange`: no AC symbol holds them, and libjpeg refuses a DC
    // table that holds one when it starts the scan.
    void codeBlock(const JCOEF* block, int& prediction, const ScanEncoder::Table& dc, const ScanEncoder::Table& ac,
        ByteWriter& out, bool& outOfRange)
    {
        if (!block) {
            putSymbol(out, dc, 0, 0, 0);
            putSymbol(out, ac, 0, 0, 0);
            return;
        }
        const int difference = block[0] - prediction;
        prediction = block[0];
        const int dcSize = bitsOf(difference);
        putSymbol(out, dc, size_t(std::min(dcSize, 15)), difference, dcSize);
        bool beyond = false;
        walkAc(
            block, [&] { putSymbol(out, ac, 0xF0, 0, 0); },
            [&](int run, int value) {
                const int size = bitsOf(value);
                beyond |= size > 15;
                putSymbol(out, ac, size_t((run << 4) + std::min(size, 15)), value, size);
            },
            [&] { putSymbol(out, ac, 0, 0, 0); });
        outOfRange = outOfRange || beyond;
    }

}

ScanEncoder::ScanEncoder(j_compress_ptr info, const BlockRows& rows)
    : m_info(info)
    , m_scan(*info, rows)
    , m_dc(NUM_HUFF_TBLS)
    , m_ac(NUM_HUFF_TBLS)
{
    for (int table = 0; table < NUM_HUFF_TBLS; ++table) {
        m_dc[size_t(table)] = tableOf(info->dc_huff_tbl_ptrs[table]);
        m_ac[size_t(table)] = tableOf(info->ac_huff_tbl_ptrs[table]);
    }
}

ScanEncoder::~ScanEncoder() = default;

int ScanEncoder::segmentsFor(JDIMENSION mcuRows, int threads)
{
    if (threads <= 1)
        return 1;
    const int cores = std::clamp(Executor::shared().threads(), 1, 16);
    return int(std::clamp<JDIMENSION>(mcuRows / 2, 1, JDIMENSION(cores)));
}

// A restart marker before each interval but the first, after the bits before it padded; the segment's end padded
// where an interval or the scan ends there, else its last bits left for the next segment.
void ScanEncoder::code(Segment& segment) const
{
    ByteWriter out(segment.bytes, segment.phase);
    const int components = m_scan.components();
    std::array<int, MAX_COMPS_IN_SCAN> predictions {};
    for (int c = 0; c < components; ++c)
        predictions[size_t(c)] = m_scan.predictionBefore(c, segment.first);
    size_t mcuRoom = 4;
    for (int c = 0; c < components; ++c)
        mcuRoom += size_t(m_scan.width(c) * m_scan.height(c)) * BlockRoom;
    for (JDIMENSION mcu = segment.first; mcu < segment.end; ++mcu) {
        out.room(mcuRoom);
        if (mcu > 0 && m_scan.restartsAt(mcu)) {
            if (mcu > segment.first)
                out.pad();
            out.marker(JPEG_RST0 + int((mcu / m_scan.restartInterval() - 1) % 8));
            predictions.fill(0);
        }
        for (int c = 0; c < components; ++c) {
            const Table& dc = m_dc[size_t(m_scan.component(c).dc_tbl_no)];
            const Table& ac = m_ac[size_t(m_scan.component(c).ac_tbl_no)];
            for (int y = 0; y < m_scan.height(c); ++y)
                for (int x = 0; x < m_scan.width(c); ++x)
                    codeBlock(m_scan.block(c, mcu, x, y), predictions[size_t(c)], dc, ac, out, segment.outOfRange);
        }
    }
    if (segment.end == m_scan.mcus() || m_scan.restartsAt(segment.end))
        out.pad();
    out.finish(segment);
}

// A segment's length in bits: each symbol's code and the bits of its value after it.
std::uint64_t ScanEncoder::lengthOf(const SymbolCount::Symbols& symbols) const
{
    std::uint64_t bits = 0;
    for (size_t table = 0; table < NUM_HUFF_TBLS; ++table)
        for (size_t symbol = 0; symbol < 256; ++symbol)
            bits += std::uint64_t(symbols.dc[table][symbol]) * (m_dc[table].size[symbol] + symbol)
                + std::uint64_t(symbols.ac[table][symbol]) * (m_ac[table].size[symbol] + symbol % 16);
    return bits;
}

void ScanEncoder::encode(const SymbolCount& symbols)
{
    const JDIMENSION mcus = m_scan.mcus(), interval = m_scan.restartInterval();
    const int count = symbols.segments();
    std::uint64_t total = 0;
    m_segments.assign(size_t(count), {});
    for (int s = 0; s < count; ++s) {
        Segment& segment = m_segments[size_t(s)];
        segment.first = symbols.segmentTop(s) * m_scan.mcusAcross();
        segment.end = symbols.segmentTop(s + 1) * m_scan.mcusAcross();
        segment.bits = lengthOf(symbols.symbols(s));
        segment.phase = int(total % 8);
        total += segment.bits;
    }
    // Where there are restarts, segments start at them instead, on a whole byte, with about their share of the bits.
    if (interval) {
        JDIMENSION first = 0;
        std::vector<Segment> atRestarts;
        for (int s = 1; s <= count; ++s) {
            JDIMENSION end = JDIMENSION(std::uint64_t(mcus) * JDIMENSION(s) / JDIMENSION(count));
            if (end < mcus)
                end = end / interval * interval;
            if (end <= first)
                continue;
            atRestarts.emplace_back();
            atRestarts.back().first = first;
            atRestarts.back().end = end;
            atRestarts.back().bits = total * (end - first) / mcus + 16 * ((end - first) / interval + 1);
            first = end;
        }
        m_segments = std::move(atRestarts);
    }
    Executor::shared().runParts(int(m_segments.size()), [&](int part) {
        Segment& segment = m_segments[size_t(part)];
        // A byte in about 200 of coded data is 0xFF, and stuffed.
        const size_t bytes = size_t((std::uint64_t(segment.phase) + segment.bits + 7) / 8);
        segment.bytes.resize(bytes + bytes / 128 + 64);
        code(segment);
    });
    for (const Segment& segment : m_segments)
        if (segment.outOfRange)
            ERREXIT(m_info, JERR_BAD_DCT_COEF);
}

namespace {

    // Bytes to the destination, which libjpeg expects never to be left full.
    class Destination {
    public:
        explicit Destination(j_compress_ptr info)
            : m_info(info)
        {
        }

        void write(const unsigned char* bytes, size_t count)
        {
            jpeg_destination_mgr& destination = *m_info->dest;
            while (count) {
                const size_t part = std::min(count, destination.free_in_buffer);
                std::memcpy(destination.next_output_byte, bytes, part);
                destination.next_output_byte += part;
                destination.free_in_buffer -= part;
                bytes += part;
                count -= part;
                if (destination.free_in_buffer == 0 && !destination.empty_output_buffer(m_info))
                    ERREXIT(m_info, JERR_CANT_SUSPEND);
            }
        }

        void byte(unsigned char value) { write(&value, 1); }

    private:
        j_compress_ptr m_info;
    };

    // A segment after the one before: where it starts within a byte, its first byte holds the end of the one before,
    // `carried`, which then holds its own end.
    void putSegment(Destination& destination, const ScanEncoder::Segment& segment, unsigned char& carried)
    {
        const unsigned char* bytes = segment.bytes.data();
        size_t length = segment.length;
        if (segment.phase > 0) {
            if (length == 0) {
                carried = static_cast<unsigned char>(carried | segment.tail);
                return;
            }
            const unsigned char joined = static_cast<unsigned char>(carried | bytes[0]);
            destination.byte(joined);
            if (joined == 0xFF)
                destination.byte(0);
            ++bytes;
            --length;
        }
        destination.write(bytes, length);
        carried = segment.tail;
    }

}

void ScanEncoder::writeRows(JDIMENSION top, JDIMENSION bottom)
{
    m_segments.resize(1);
    Segment& segment = m_segments.front();
    segment.first = top * m_scan.mcusAcross();
    segment.end = bottom * m_scan.mcusAcross();
    segment.phase = m_phase;
    segment.bytes.resize(std::max<size_t>(segment.bytes.size(), 64 * 1024));
    code(segment);
    if (segment.outOfRange)
        ERREXIT(m_info, JERR_BAD_DCT_COEF);
    Destination destination(m_info);
    putSegment(destination, segment, m_carried);
    m_phase = segment.tailBits;
}

void ScanEncoder::write(j_compress_ptr info)
{
    Destination destination(info);
    unsigned char carried = 0;
    for (Segment& segment : m_segments) {
        putSegment(destination, segment, carried);
        std::vector<unsigned char>().swap(segment.bytes);
    }
}

}
