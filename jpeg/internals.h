#pragma once

// What reaches behind libjpeg-turbo's interface, for speed, is in jpeg/ alone: the Huffman codes decoded on a thread
// of their own (entropy_ahead), a scan coded by its caller (coded_scan), coefficients decoded into rows their caller
// holds (block_windows), and the large blocks in huge pages (jpeg_memory.cpp, linked into the two programs). Each
// takes the place of one of libjpeg's objects or methods, whose layout libjpeg_internals.h checks.

// Whether this program reaches them: built with BORDER3D_JPEG_INTERNALS, against the 2.1 series (CMake checks), and
// run with a library that has as many messages as the headers it was built with. The soname stays across releases
// whose private structures differ, and a library of another count is another release; one of the same count may
// still be, which only packaging against the release it was built with rules out. Where not, each of them says it
// cannot, and its caller takes libjpeg's own way, which gives the same bytes.
bool jpegInternals();
