/*
 * Puts block rows held by the caller in place of libjpeg's virtual coefficient arrays. lend()
 * stores the object in client_data and swaps the memory manager's request and access methods. Each
 * request then returns a pointer into that object as the opaque array handle, and each access
 * casts it back to find the rows, so the object has to stay in place while libjpeg decodes.
 */
#include "jpeg/block_windows.h"

#include "jpeg/internals.h"
#include "jpeg/jpeg_objects.h"
#include "jpeg/libjpeg_internals.h"

#include <algorithm>
#include <cstring>

#include <jerror.h>

namespace {

BlockWindows& windowsOf(j_common_ptr info) { return *static_cast<BlockWindows*>(info->client_data); }

jvirt_barray_ptr request(j_common_ptr info, int, boolean, JDIMENSION across, JDIMENSION rows, JDIMENSION)
{
    BlockWindows& windows = windowsOf(info);
    if (windows.requested >= windows.components)
        ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
    BlockWindow& window = windows.windows[size_t(windows.requested++)];
    // The rows were laid out before libjpeg asked, so its size has to match theirs exactly.
    if (across != window.blocksAcross || rows != window.rowCount)
        ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
    return reinterpret_cast<jvirt_barray_ptr>(&window);
}

JBLOCKARRAY access(j_common_ptr info, jvirt_barray_ptr array, JDIMENSION first, JDIMENSION count, boolean)
{
    BlockWindow& window = *reinterpret_cast<BlockWindow*>(array);
    // Subtracting after the first test keeps the unsigned sum from wrapping: of 10 rows, first 8
    // with count 3 fails, as 3 > 2.
    if (first > window.rowCount || count > window.rowCount - first)
        ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
    // Rows below zeroedTo may hold coefficients that a later scan refines, so they are kept: with
    // zeroedTo 4, asking for rows 2 to 5 clears 4 and 5.
    for (JDIMENSION row = std::max(first, window.zeroedTo); row < first + count; ++row)
        std::memset(window.rows[row], 0, size_t(window.blocksAcross) * sizeof(JBLOCK));
    window.zeroedTo = std::max(window.zeroedTo, first + count);
    return window.rows + first;
}

BlockStream& streamOf(j_common_ptr info) { return *static_cast<BlockStream*>(info->client_data); }

jvirt_barray_ptr requestStreamed(j_common_ptr info, int, boolean, JDIMENSION, JDIMENSION, JDIMENSION)
{
    BlockStream& stream = streamOf(info);
    if (stream.requested >= stream.components)
        ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
    int& index = stream.indices[size_t(stream.requested)];
    // The handle is the slot's address rather than the number, so that component 0 is not a null
    // pointer.
    index = stream.requested++;
    return reinterpret_cast<jvirt_barray_ptr>(&index);
}

JBLOCKARRAY accessStreamed(j_common_ptr info, jvirt_barray_ptr array, JDIMENSION first, JDIMENSION count, boolean)
{
    const JBLOCKARRAY rows = streamOf(info).rows(*reinterpret_cast<int*>(array), first, count);
    if (!rows)
        ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
    return rows;
}

}

bool BlockStream::lend(JpegDecompressor& decompressor)
{
    if (!jpegInternals())
        return false;
    decompressor.info.client_data = this;
    decompressor.info.mem->request_virt_barray = requestStreamed;
    decompressor.info.mem->access_virt_barray = accessStreamed;
    return true;
}

bool BlockWindows::lend(JpegDecompressor& decompressor)
{
    if (!jpegInternals())
        return false;
    decompressor.info.client_data = this;
    decompressor.info.mem->request_virt_barray = request;
    decompressor.info.mem->access_virt_barray = access;
    return true;
}
