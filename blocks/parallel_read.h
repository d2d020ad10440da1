#pragma once

#include <QtGlobal>

#include <cstdio>
#include <memory>

#include <jpeglib.h>

class JpegDecompressor;

namespace blocks {

// Every coefficient of a JPEG, as jpeg_read_coefficients() gives them.
struct Coefficients {
    jvirt_barray_ptr* arrays = nullptr;
    // How many slices of MCU rows were decoded at once; 1 where libjpeg read the file itself.
    int slices = 1;
    // What holds the arrays where they are not the input's; they live as long as it does.
    std::shared_ptr<JpegDecompressor> holder;
    // The file ends without its end marker, all its blocks there: libjpeg takes the file's end for it.
    bool endMarkerMissing = false;
};

// The coefficients of `input`, after jpeg_read_header(), as jpeg_read_coefficients() gives them: for one sequential
// Huffman scan without restarts, its MCU rows in slices decoded by libjpeg on up to `threads` threads at once, each
// slice as a JPEG of its own. Anything else, and wherever the file is not what that expects (damage, data after the
// scan), is read by jpeg_read_coefficients() on the untouched input, so that it fails or warns exactly as it would.
Coefficients readCoefficients(JpegDecompressor& input, int threads);

// What readCoefficients() takes besides the coefficients, for a file of `fileBytes` after jpeg_read_header(): where
// its scan may be read in slices, the whole file, unstuffed in a copy.
qint64 readingMemory(const jpeg_decompress_struct& info, qint64 fileBytes);

}
