#pragma once

#include "core/own_thread.h"
#include "jpeg/jpeg_objects.h"

#include <QtGlobal>

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include <jpeglib.h>

// A JPEG's entropy decoding on a thread of its own, some MCUs ahead of the inverse DCT and colour conversion, which
// stay with libjpeg on the thread reading the rows. Decoding the Huffman codes is more than half of libjpeg's time
// and the two halves share nothing but the blocks, so the rows come about as fast as the codes alone.
//
// It takes the place of the decompressor's entropy decoder, whose blocks it hands on in order. That thread runs the
// library's own decoder on a copy of the decompressor's state, with a copy of its errors; the two share only the data
// source and the marker reader, which nothing else touches until the scan is over. A failure there reaches the reading
// thread at the MCU it failed on, as the decompressor's own. One of libjpeg's internals (jpeg/internals.h).
class EntropyAhead {
public:
    // After jpeg_start_decompress() of a single scan; null where no thread can start or the internals are not to be
    // reached (jpegInternals()), and the decompressor is left as it was to decode in turn.
    static std::unique_ptr<EntropyAhead> start(JpegDecompressor& decompressor);
    // Stops the thread where it has not finished, and gives the decompressor its own decoder back.
    ~EntropyAhead();
    EntropyAhead(const EntropyAhead&) = delete;
    EntropyAhead& operator=(const EntropyAhead&) = delete;

    // What its blocks take; nothing where it does not start.
    static qint64 memory(const jpeg_decompress_struct& info);

private:
    explicit EntropyAhead(JpegDecompressor& decompressor);
    static boolean handOut(j_decompress_ptr info, JBLOCKROW* blocks);
    static void startPass(j_decompress_ptr) { }
    void decode();
    void decodeParts();
    bool take();
    [[noreturn]] void passOnFailure();

    // What libjpeg calls in place of its own decoder.
    struct Shim;

    const j_decompress_ptr m_info;
    jpeg_entropy_decoder* const m_decoder;
    jpeg_decompress_struct m_copy;
    JpegErrors m_errors;
    const std::unique_ptr<Shim> m_shim;

    const int m_blocksInMcu;
    const long m_mcus;
    std::vector<JBLOCK> m_blocks;

    // Under the thread's lock: the MCUs decoded, which the reader may take, and the parts it is done with.
    long m_decoded = 0, m_released = 0;
    std::exception_ptr m_failure;
    // The thread's: the MCU it decodes. The reader's: the next MCU to hand out, and the end of those it took. Each
    // side's on a cache line of its own, as both change with every MCU.
    alignas(64) long m_decoding = 0;
    alignas(64) long m_mcu = 0, m_taken = 0;
    OwnThread m_thread;
};
