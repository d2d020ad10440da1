#include "strips/jpeg_quality.h"

#include <QFile>
#include <QFileInfo>

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <jpeglib.h>

namespace {

// libjpeg reports errors by calling back: the call back jumps back to the estimate, which then has none.
struct Failure {
    jpeg_error_mgr errors {};
    std::jmp_buf failed {};
};

[[noreturn]] void fail(j_common_ptr info) { std::longjmp(static_cast<Failure*>(info->client_data)->failed, 1); }

void ignore(j_common_ptr, int) { }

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

std::optional<int> jpegQuality(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    const std::unique_ptr<FILE, int (*)(FILE*)> file(
        std::fopen(QFile::encodeName(path).constData(), "rbe"), std::fclose);
    if (!file)
        return std::nullopt;
    Failure failure;
    jpeg_decompress_struct read {};
    jpeg_compress_struct scaled {};
    read.err = scaled.err = jpeg_std_error(&failure.errors);
    failure.errors.error_exit = fail;
    failure.errors.emit_message = ignore;
    read.client_data = scaled.client_data = &failure;
    jpeg_create_decompress(&read);
    jpeg_create_compress(&scaled);
    volatile int quality = 0;
    if (setjmp(failure.failed) == 0) {
        jpeg_stdio_src(&read, file.get());
        if (jpeg_read_header(&read, TRUE) == JPEG_HEADER_OK && read.quant_tbl_ptrs[0])
            quality = closestQuality(read, scaled);
    }
    jpeg_destroy_compress(&scaled);
    jpeg_destroy_decompress(&read);
    if (quality == 0)
        return std::nullopt;
    return quality;
}
