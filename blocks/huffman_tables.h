#pragma once

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace blocks {

// Gives `info` the Huffman tables that code exactly the blocks of `arrays` in the fewest bits, as libjpeg's own
// optimizing pass would, from a count of their symbols instead of a second coding pass: the counting runs on several
// threads over the blocks already in memory. For the one sequential scan jpeg_write_coefficients() writes, called after
// it and before jpeg_finish_compress().
void setOptimalTables(j_compress_ptr info, jvirt_barray_ptr* arrays);

}
