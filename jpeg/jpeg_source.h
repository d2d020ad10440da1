#pragma once

#include <cstdio>
#include <vector>

#include <jpeglib.h>

// A JPEG file read a block at a time, as libjpeg's own file source reads it but for its end: where the file ends, the
// decoder is given an end marker without the warning libjpeg's source gives, as Qt's JPEG reader does. A scan cut
// short still fails on its own warnings, and a file whose blocks are all there but whose end marker is missing reads
// alike; whether that happened is kept.
struct JpegFileSource : jpeg_source_mgr {
    // Makes it the source of `info`, reading `file` (which stays the caller's) in blocks of `blockSize` bytes.
    void attach(jpeg_decompress_struct& info, FILE* file, size_t blockSize);

    FILE* file = nullptr;
    std::vector<JOCTET> block;
    // The file ended before libjpeg found its end marker, and was given one.
    bool ended = false;
};
