/*
 * Feeds libjpeg from a stdio file through a source manager's callbacks. attach() leaves the buffer
 * empty, so the first byte libjpeg needs calls readBlock(), which refills the block or, with
 * nothing more to read, points libjpeg at an end marker.
 */
#include "jpeg/jpeg_source.h"

namespace {

void startReading(j_decompress_ptr) { }

boolean readBlock(j_decompress_ptr info)
{
    JpegFileSource& source = *static_cast<JpegFileSource*>(info->src);
    const size_t read = std::fread(source.block.data(), 1, source.block.size(), source.file);
    // Static, as libjpeg reads it after this returns.
    static const JOCTET end[] = { 0xFF, JPEG_EOI };
    source.ended = source.ended || read == 0;
    info->src->next_input_byte = read > 0 ? source.block.data() : end;
    info->src->bytes_in_buffer = read > 0 ? read : sizeof end;
    return TRUE;
}

void skipBytes(j_decompress_ptr info, long count)
{
    // Skipping 10000 bytes with 1000 buffered and blocks of 4096 refills three times, then steps
    // over the last 808.
    while (count > long(info->src->bytes_in_buffer)) {
        count -= long(info->src->bytes_in_buffer);
        readBlock(info);
    }
    if (count > 0) {
        info->src->next_input_byte += count;
        info->src->bytes_in_buffer -= size_t(count);
    }
}

void stopReading(j_decompress_ptr) { }

}

void JpegFileSource::attach(jpeg_decompress_struct& info, FILE* from, size_t blockSize)
{
    file = from;
    block.resize(blockSize);
    init_source = startReading;
    fill_input_buffer = readBlock;
    skip_input_data = skipBytes;
    resync_to_restart = jpeg_resync_to_restart;
    term_source = stopReading;
    // Nothing read yet: the first call fills the buffer.
    next_input_byte = nullptr;
    bytes_in_buffer = 0;
    info.src = this;
}
