#pragma once

#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace blocks {

// Every block row of each component, in place: the arrays are whole in memory, so the rows stay where they are and
// several threads may read and write different blocks at once.
using BlockRows = std::vector<std::vector<JBLOCKROW>>;

// Row `row` of a component's blocks, for reading or writing.
JBLOCKROW blockRow(j_common_ptr owner, jvirt_barray_ptr array, JDIMENSION row, bool writable);

// The rows of `arrays`, of the MCU rows of `info`'s picture, taken for writing so that libjpeg counts them written.
BlockRows rowsOf(
    j_common_ptr owner, jvirt_barray_ptr* arrays, const jpeg_component_info* components, int count, JDIMENSION mcuRows);

// The one sequential scan jpeg_write_coefficients() writes, in the order libjpeg codes it: MCUs in rows, each the
// blocks of every component in turn (one block each where the scan has one component). A block of an MCU beyond its
// component's edge is coded as libjpeg codes it, with no AC and the DC before it; the DC predictions start again at
// each restart.
class ScanLayout {
public:
    // After jpeg_write_coefficients(), which settles the scan.
    ScanLayout(const jpeg_compress_struct& info, const BlockRows& rows);

    JDIMENSION mcusAcross() const { return m_mcusAcross; }
    JDIMENSION mcuRows() const { return m_mcuRows; }
    JDIMENSION mcus() const { return m_mcusAcross * m_mcuRows; }
    int components() const { return m_info.num_components; }
    const jpeg_component_info& component(int c) const { return m_info.comp_info[c]; }
    // An MCU's blocks of the component, across and down.
    int width(int component) const { return m_interleaved ? m_info.comp_info[component].h_samp_factor : 1; }
    int height(int component) const { return m_interleaved ? m_info.comp_info[component].v_samp_factor : 1; }

    // Block `x`, `y` of the component in MCU `mcu`; null beyond the component's edge.
    const JCOEF* block(int component, JDIMENSION mcu, int x, int y) const
    {
        const JDIMENSION column = (mcu % m_mcusAcross) * JDIMENSION(width(component)) + JDIMENSION(x),
                         row = (mcu / m_mcusAcross) * JDIMENSION(height(component)) + JDIMENSION(y);
        const jpeg_component_info& info = m_info.comp_info[component];
        if (column >= info.width_in_blocks || row >= info.height_in_blocks)
            return nullptr;
        return m_rows[size_t(component)][row][column];
    }

    // MCUs between restarts, 0 without.
    unsigned restartInterval() const { return m_restartInterval; }
    bool restartsAt(JDIMENSION mcu) const { return m_restartInterval && mcu % m_restartInterval == 0; }
    // The DC of the block coded before MCU `mcu` in the component; 0 at the start and after a restart.
    int predictionBefore(int component, JDIMENSION mcu) const;

private:
    const jpeg_compress_struct& m_info;
    const BlockRows& m_rows;
    JDIMENSION m_mcusAcross = 0, m_mcuRows = 0;
    bool m_interleaved = false;
    unsigned m_restartInterval = 0;
};

}
