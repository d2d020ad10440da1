#include "strips/jpeg_quality.h"

#include "jpeg/jpeg_objects.h"

#include <QFileInfo>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

// The first two tables, as pictures of one colour and of three use them.
int closestQuality(const jpeg_decompress_struct& file, jpeg_compress_struct& scaled)
{
    int closest = 0;
    long least = LONG_MAX;
    for (int quality = 1; quality <= 100; ++quality) {
        jpeg_set_quality(&scaled, quality, TRUE);
        long distance = 0;
        for (int table = 0; table < 2; ++table)
            if (file.quant_tbl_ptrs[table])
                for (int k = 0; k < DCTSIZE2; ++k)
                    distance += std::labs(
                        long(file.quant_tbl_ptrs[table]->quantval[k]) - scaled.quant_tbl_ptrs[table]->quantval[k]);
        // The higher of two as close: a table of ones is quality 100 however near 99 comes.
        if (distance <= least) {
            least = distance;
            closest = quality;
        }
    }
    return closest;
}

}

// A file libjpeg fails on has none; its warnings do not matter to the tables.
std::optional<int> jpegQuality(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    try {
        JpegDecompressor read(path, JpegErrors::Warnings::Ignored);
        if (!read.openFile(path) || jpeg_read_header(&read.info, TRUE) != JPEG_HEADER_OK
            || !read.info.quant_tbl_ptrs[0])
            return std::nullopt;
        JpegCompressor scaled;
        return closestQuality(read.info, scaled.info);
    } catch (const JpegError&) {
        return std::nullopt;
    }
}
