#pragma once

#include <array>
#include <cstdio>
#include <functional>

#include <jpeglib.h>

class JpegDecompressor;

// One component's rows of coefficient blocks, which their caller holds, as a decompressor's array.
struct BlockWindow {
    JBLOCKARRAY rows = nullptr;
    JDIMENSION blocksAcross = 0, rowCount = 0;
    // The rows zeroed so far, from the first: libjpeg's decoder sets only the coefficients that are not 0, in
    // arrays it asks to have zeroed.
    JDIMENSION zeroedTo = 0;
};

// The arrays jpeg_read_coefficients() of a decompressor decodes into in place of its own: one window for each
// component in turn, of the size it asks for, each row zeroed as it is first handed out. A request or an access
// beyond them fails as libjpeg's own does (JERR_BAD_VIRTUAL_ACCESS). It takes the place of two methods of the
// decompressor's memory manager. One of libjpeg's internals (jpeg/internals.h).
struct BlockWindows {
    std::array<BlockWindow, MAX_COMPONENTS> windows {};
    int components = 0;
    // How many libjpeg asked for.
    int requested = 0;

    // Before jpeg_read_coefficients() of `decompressor`, whose client_data it takes; false where the internals are
    // not reached (jpegInternals()).
    bool lend(JpegDecompressor& decompressor);
};

// The arrays jpeg_read_coefficients() of a decompressor of one sequential scan decodes into, handed out by their
// caller a row of MCUs at a time, as libjpeg asks for each component's rows of each MCU row in turn: so that a picture
// of any size is read in the memory of a few rows. `rows(component, first, count)` gives the component's block rows
// `first` to `first + count`, zeroed, or null where it cannot (a scan that comes back to rows it passed), which fails
// as libjpeg's own access beyond an array does. It takes the place of the same two methods as BlockWindows. One of
// libjpeg's internals (jpeg/internals.h).
struct BlockStream {
    using Rows = std::function<JBLOCKARRAY(int component, JDIMENSION first, JDIMENSION count)>;
    Rows rows;
    int components = 0;
    // How many libjpeg asked for, and which component each is.
    int requested = 0;
    std::array<int, MAX_COMPONENTS> indices {};

    // Before jpeg_read_coefficients() of `decompressor`, whose client_data it takes; false where the internals are
    // not reached (jpegInternals()).
    bool lend(JpegDecompressor& decompressor);
};
