// Writes a baseline JPEG of any size a row at a time, in a few megabytes: the test picture for bevelling pictures
// far larger than memory. Usage: make_huge_jpeg WIDTH HEIGHT OUT.jpg

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_huge_jpeg WIDTH HEIGHT OUT.jpg\n");
        return 2;
    }
    const unsigned width = unsigned(std::atol(argv[1])), height = unsigned(std::atol(argv[2]));
    FILE* out = std::fopen(argv[3], "wb");
    if (!out || width == 0 || height == 0 || width > 65500 || height > 65500) {
        std::fprintf(stderr, "make_huge_jpeg: cannot write %s at that size\n", argv[3]);
        return 1;
    }
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(width) * 3);
    for (unsigned y = 0; y < height; ++y) {
        // Broad gradients with a fine weave, so that the picture compresses as photos do, neither flat nor noise.
        for (unsigned x = 0; x < width; ++x) {
            row[3 * x] = JSAMPLE((x / 7 + y / 11) & 255);
            row[3 * x + 1] = JSAMPLE(((x ^ y) & 31) + (y * 200 / height));
            row[3 * x + 2] = JSAMPLE((x * 255 / width + ((x * y) >> 9)) & 255);
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(out) == 0 ? 0 : 1;
}
