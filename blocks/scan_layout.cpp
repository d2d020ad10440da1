/*
 * Turns libjpeg's coefficient arrays into plain row pointers and works out the scan's geometry
 * from the compressor's settings. Row pointers are gathered first, and the layout then looks
 * blocks up through them, so a DC prediction can be found at any MCU without coding those before
 * it.
 */
#include "blocks/scan_layout.h"

#include <algorithm>

namespace blocks {

JBLOCKROW blockRow(j_common_ptr owner, jvirt_barray_ptr array, JDIMENSION row, bool writable)
{
    return owner->mem->access_virt_barray(owner, array, row, 1, writable ? TRUE : FALSE)[0];
}

BlockRows rowsOf(
    j_common_ptr owner, jvirt_barray_ptr* arrays, const jpeg_component_info* components, int count, JDIMENSION mcuRows)
{
    BlockRows rows(static_cast<size_t>(count));
    for (int c = 0; c < count; ++c) {
        // Counts whole MCU rows, so block rows past the component's edge are included and the
        // array must hold them too.
        rows[size_t(c)].resize(size_t(mcuRows) * size_t(components[c].v_samp_factor));
        for (JDIMENSION row = 0; row < rows[size_t(c)].size(); ++row)
            rows[size_t(c)][row] = owner->mem->access_virt_barray(owner, arrays[c], row, 1, TRUE)[0];
    }
    return rows;
}

// Keeps references to both arguments, which must outlive the layout.
ScanLayout::ScanLayout(const jpeg_compress_struct& info, const BlockRows& rows)
    : m_info(info)
    , m_rows(rows)
    , m_interleaved(info.num_components > 1)
{
    const JDIMENSION mcuWidth = JDIMENSION(info.max_h_samp_factor * DCTSIZE),
                     mcuHeight = JDIMENSION(info.max_v_samp_factor * DCTSIZE);
    // Rounds up to whole MCUs: 100 pixels at 16 an MCU give 115 / 16 = 7.
    m_mcusAcross = m_interleaved ? (info.image_width + mcuWidth - 1) / mcuWidth : info.comp_info[0].width_in_blocks;
    m_mcuRows = m_interleaved ? (info.image_height + mcuHeight - 1) / mcuHeight : info.comp_info[0].height_in_blocks;
    // An interval in MCU rows becomes one in MCUs as libjpeg makes it once it starts the scan.
    m_restartInterval = info.restart_in_rows > 0
        ? unsigned(std::min<long>(long(info.restart_in_rows) * long(m_mcusAcross), 65535L))
        : info.restart_interval;
}

int ScanLayout::predictionBefore(int component, JDIMENSION mcu) const
{
    // Also keeps `mcu - 1` below from wrapping at 0.
    if (mcu == 0 || restartsAt(mcu))
        return 0;
    // A block beyond the edge repeats the DC before it; the MCU's first block always lies within.
    for (int y = height(component) - 1; y >= 0; --y)
        for (int x = width(component) - 1; x >= 0; --x)
            if (const JCOEF* last = block(component, mcu - 1, x, y))
                return last[0];
    return 0;
}

}
