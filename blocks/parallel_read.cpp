#include "blocks/parallel_read.h"

#include "blocks/scan_bytes.h"
#include "blocks/scan_skimmer.h"
#include "core/executor.h"
#include "jpeg/block_windows.h"
#include "jpeg/internals.h"
#include "jpeg/jpeg_objects.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <vector>

#include <jerror.h>

namespace blocks {

namespace {

    // Less scan than this a thread is not worth starting for.
    constexpr std::uint64_t LeastChunk = 4096;

    JDIMENSION roundedUp(JDIMENSION value, int multiple)
    {
        return (value + JDIMENSION(multiple) - 1) / JDIMENSION(multiple) * JDIMENSION(multiple);
    }

    // A slice of MCU rows as a JPEG of its own, which libjpeg decodes straight into the picture's arrays: its source
    // gives the slice's header, then the slice's bits from the first bit of a byte, stuffed again and padded with 1
    // bits, then the end of the picture; the arrays libjpeg asks for are windows onto the picture's rows.
    struct SliceReader : jpeg_source_mgr {
        SliceReader()
            : jpeg_source_mgr()
        {
        }

        QByteArray header;
        const unsigned char* data = nullptr;
        std::uint64_t at = 0, end = 0;
        bool headerGiven = false, endGiven = false;
        std::vector<JOCTET> buffer = std::vector<JOCTET>(16 * 1024);
        BlockWindows windows;

        static SliceReader& of(j_decompress_ptr info) { return *static_cast<SliceReader*>(info->src); }

        static void start(j_decompress_ptr) { }
        static void stop(j_decompress_ptr) { }

        static boolean fill(j_decompress_ptr info)
        {
            SliceReader& slice = of(info);
            static const JOCTET endOfPicture[2] = { 0xFF, JPEG_EOI };
            if (!slice.headerGiven) {
                slice.headerGiven = true;
                info->src->next_input_byte = reinterpret_cast<const JOCTET*>(slice.header.constData());
                info->src->bytes_in_buffer = size_t(slice.header.size());
            } else if (slice.at < slice.end) {
                size_t n = 0;
                while (n + 2 <= slice.buffer.size() && slice.at < slice.end) {
                    const std::uint64_t left = slice.end - slice.at;
                    const unsigned char* const byte = slice.data + (slice.at >> 3);
                    unsigned value = ((unsigned(byte[0]) << 8 | byte[1]) >> (8 - (slice.at & 7))) & 0xFF;
                    if (left < 8)
                        value |= 0xFFu >> left;
                    slice.at += std::min<std::uint64_t>(left, 8);
                    slice.buffer[n++] = JOCTET(value);
                    if (value == 0xFF)
                        slice.buffer[n++] = 0;
                }
                info->src->next_input_byte = slice.buffer.data();
                info->src->bytes_in_buffer = n;
            } else {
                // Asked for more than the slice holds: libjpeg's own source warns so, which ends the slice.
                if (slice.endGiven)
                    WARNMS(info, JWRN_JPEG_EOF);
                slice.endGiven = true;
                info->src->next_input_byte = endOfPicture;
                info->src->bytes_in_buffer = 2;
            }
            return TRUE;
        }

        static void skip(j_decompress_ptr info, long count)
        {
            if (count <= 0)
                return;
            while (size_t(count) > info->src->bytes_in_buffer) {
                count -= long(info->src->bytes_in_buffer);
                fill(info);
            }
            info->src->next_input_byte += count;
            info->src->bytes_in_buffer -= size_t(count);
        }
    };

    // The picture's arrays, as libjpeg's coefficient reader would ask for them, whole in memory.
    struct PictureArrays {
        std::shared_ptr<JpegDecompressor> holder;
        jvirt_barray_ptr* arrays = nullptr;
        std::array<JBLOCKARRAY, MAX_COMPONENTS> rows {};
        std::array<JDIMENSION, MAX_COMPONENTS> across {}, down {};

        PictureArrays(const QString& name, const jpeg_decompress_struct& info)
            : holder(std::make_shared<JpegDecompressor>(name))
        {
            const auto owner = reinterpret_cast<j_common_ptr>(&holder->info);
            arrays = static_cast<jvirt_barray_ptr*>(
                owner->mem->alloc_small(owner, JPOOL_IMAGE, sizeof(jvirt_barray_ptr) * size_t(info.num_components)));
            for (int c = 0; c < info.num_components; ++c) {
                const jpeg_component_info& component = info.comp_info[c];
                across[size_t(c)] = roundedUp(component.width_in_blocks, component.h_samp_factor);
                down[size_t(c)] = roundedUp(component.height_in_blocks, component.v_samp_factor);
                // Not zeroed here: each slice's thread zeroes its own rows as it decodes them.
                arrays[c] = owner->mem->request_virt_barray(
                    owner, JPOOL_IMAGE, FALSE, across[size_t(c)], down[size_t(c)], down[size_t(c)]);
            }
            owner->mem->realize_virt_arrays(owner);
            for (int c = 0; c < info.num_components; ++c)
                rows[size_t(c)] = owner->mem->access_virt_barray(owner, arrays[c], 0, down[size_t(c)], TRUE);
        }
    };

    // Decodes MCU rows `top` to `bottom` into the picture's arrays, each DC then offset by its component's
    // prediction at `top`; true where libjpeg took them without a word and each component's last DC is its
    // prediction at `bottom`.
    bool decodeBand(const QString& name, const jpeg_decompress_struct& info, const ScanBytes& scan,
        const std::vector<ScanSkimmer::RowStart>& rowStarts, JDIMENSION top, JDIMENSION bottom,
        const PictureArrays& picture)
    {
        const bool interleaved = info.comps_in_scan > 1;
        const int mcuHeight = interleaved ? info.max_v_samp_factor * DCTSIZE : DCTSIZE;
        const JDIMENSION height
            = std::min(JDIMENSION(info.image_height), bottom * JDIMENSION(mcuHeight)) - top * JDIMENSION(mcuHeight);
        SliceReader slice;
        slice.header = scan.headerFor(int(height));
        slice.data = scan.data();
        slice.at = rowStarts[top].bit;
        slice.end = rowStarts[bottom].bit;
        slice.windows.components = info.num_components;
        const auto rowsPerMcuRow = [&](int c) { return JDIMENSION(interleaved ? info.comp_info[c].v_samp_factor : 1); };
        for (int c = 0; c < info.num_components; ++c) {
            BlockWindow& window = slice.windows.windows[size_t(c)];
            const JDIMENSION first = top * rowsPerMcuRow(c);
            window.rows = picture.rows[size_t(c)] + first;
            window.blocksAcross = picture.across[size_t(c)];
            window.rowCount = std::min(bottom * rowsPerMcuRow(c), picture.down[size_t(c)]) - first;
        }
        slice.init_source = SliceReader::start;
        slice.fill_input_buffer = SliceReader::fill;
        slice.skip_input_data = SliceReader::skip;
        slice.resync_to_restart = jpeg_resync_to_restart;
        slice.term_source = SliceReader::stop;

        JpegDecompressor decoder(name);
        decoder.info.src = &slice;
        if (!slice.windows.lend(decoder))
            return false;
        jpeg_read_header(&decoder.info, TRUE);
        if (decoder.info.image_width != info.image_width || decoder.info.image_height != height
            || decoder.info.num_components != info.num_components || decoder.info.comps_in_scan != info.comps_in_scan)
            return false;
        jpeg_read_coefficients(&decoder.info);
        if (slice.windows.requested != info.num_components)
            return false;

        for (int s = 0; s < info.comps_in_scan; ++s) {
            const int c = info.cur_comp_info[s]->component_index;
            const BlockWindow& window = slice.windows.windows[size_t(c)];
            if (window.zeroedTo != window.rowCount)
                return false;
            // libjpeg stores each DC as a JCOEF of its int sum; 16-bit sums wrap alike.
            const auto prediction = std::uint16_t(rowStarts[top].dc[size_t(s)]);
            for (JDIMENSION row = 0; row < window.rowCount; ++row)
                for (JDIMENSION x = 0; x < window.blocksAcross; ++x) {
                    JCOEF& dc = window.rows[row][x][0];
                    dc = JCOEF(std::uint16_t(std::uint16_t(dc) + prediction));
                }
            // The block coded last in the slice, at the bottom right of its last MCU.
            const JCOEF last = window.rows[window.rowCount - 1][window.blocksAcross - 1][0];
            if (last != JCOEF(std::uint16_t(rowStarts[bottom].dc[size_t(s)])))
                return false;
        }
        return true;
    }

    // The first MCU row of each slice: the rows that start nearest past an even share of the scan's bytes.
    std::vector<JDIMENSION> sliceTops(
        const std::vector<ScanSkimmer::RowStart>& rowStarts, std::uint64_t bytes, int parts)
    {
        std::vector<JDIMENSION> tops { 0 };
        const JDIMENSION rows = JDIMENSION(rowStarts.size() - 1);
        for (int part = 1; part < parts; ++part) {
            const std::uint64_t bit = bytes * std::uint64_t(part) / std::uint64_t(parts) * 8;
            const auto row
                = JDIMENSION(std::lower_bound(rowStarts.cbegin(), rowStarts.cend() - 1, bit,
                                 [](const ScanSkimmer::RowStart& start, std::uint64_t at) { return start.bit < at; })
                    - rowStarts.cbegin());
            if (row > tops.back() && row < rows)
                tops.push_back(row);
        }
        tops.push_back(rows);
        return tops;
    }

    bool readInSlices(JpegDecompressor& input, int threads, Coefficients& result)
    {
        // Its slices are decoded into windows onto the picture's arrays.
        if (!jpegInternals())
            return false;
        jpeg_decompress_struct& info = input.info;
        const std::unique_ptr<ScanSkimmer> skimmer = ScanSkimmer::of(info);
        if (!skimmer || skimmer->mcuRows() < 2)
            return false;
        ScanBytes scan;
        if (!scan.read(input.wholeInput()))
            return false;
        const int parts = int(std::min<std::uint64_t>(std::uint64_t(threads), scan.bytes() / LeastChunk));
        if (parts < 2)
            return false;
        // Where no thread starts, the file is better read by libjpeg alone.
        Executor& executor = Executor::shared();
        if (!executor.threadsStart())
            return false;
        const std::vector<ScanSkimmer::RowStart> rowStarts = skimmer->rowStarts(scan.data(), scan.bytes(), parts);
        // libjpeg reads what follows the last MCU as it is only where the end of the picture follows at once, or the
        // end of the file, where its reader gives one: the rest of the last byte is padding, anything else it may
        // warn of.
        if (rowStarts.empty() || (rowStarts.back().bit + 7) / 8 != scan.bytes()
            || (scan.markerAfter() != JPEG_EOI && scan.markerAfter() != 0))
            return false;
        const std::vector<JDIMENSION> tops = sliceTops(rowStarts, scan.bytes(), parts);
        const int slices = int(tops.size()) - 1;
        if (slices < 2)
            return false;

        const PictureArrays picture(input.name(), info);
        std::vector<char> decoded(size_t(slices), 0);
        executor.runParts(slices, [&](int b) {
            try {
                decoded[size_t(b)]
                    = decodeBand(input.name(), info, scan, rowStarts, tops[size_t(b)], tops[size_t(b) + 1], picture);
            } catch (const JpegError&) {
            }
        });
        if (std::find(decoded.cbegin(), decoded.cend(), 0) != decoded.cend())
            return false;
        // As libjpeg does once it starts the scan, for jpeg_copy_critical_parameters() to check against.
        for (int c = 0; c < info.num_components; ++c) {
            const int number = info.comp_info[c].quant_tbl_no;
            if (number < 0 || number >= NUM_QUANT_TBLS || !info.quant_tbl_ptrs[number])
                return false;
        }
        for (int c = 0; c < info.num_components; ++c) {
            jpeg_component_info& component = info.comp_info[c];
            auto* latched = static_cast<JQUANT_TBL*>(
                info.mem->alloc_small(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, sizeof(JQUANT_TBL)));
            std::memcpy(latched, info.quant_tbl_ptrs[component.quant_tbl_no], sizeof(JQUANT_TBL));
            component.quant_table = latched;
        }
        result.arrays = picture.arrays;
        result.slices = slices;
        result.holder = picture.holder;
        result.endMarkerMissing = scan.markerAfter() == 0;
        return true;
    }

}

Coefficients readCoefficients(JpegDecompressor& input, int threads)
{
    Coefficients result;
    if (threads > 1) {
        // Whatever goes wrong, libjpeg reads the file itself and says what it finds.
        try {
            if (readInSlices(input, threads, result))
                return result;
        } catch (const std::exception&) {
        }
        result = {};
    }
    result.arrays = jpeg_read_coefficients(&input.info);
    result.endMarkerMissing = input.endedWithoutMarker();
    return result;
}

qint64 readingMemory(const jpeg_decompress_struct& info, qint64 fileBytes)
{
    return jpegInternals() && ScanSkimmer::of(info) ? fileBytes + ScanBytes::Padding : 0;
}

}
