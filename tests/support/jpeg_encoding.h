/*
 * Builds JPEG test data in memory: a repeatable synthetic picture and an encoder that turns a
 * picture into JPEG bytes through libjpeg. The options struct is only read by the encoder, which
 * applies it in the order libjpeg needs: defaults and colour space, then overrides, then markers,
 * then rows. Nothing is shared between calls.
 */
#pragma once

#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

// How a fixture JPEG is made.
struct Encoding {
    // Luma's sampling factors against chroma's 1x1, so 2 and 2 halve chroma both ways; unused when
    // `grey` or `oddSampling` is set.
    int h = 2, v = 2;
    bool grey = false;
    bool progressive = false;
    unsigned restart = 0;
    int quality = 90;
    bool arithmetic = false;
    // Chroma sampled finer than luma.
    bool oddSampling = false;
    QByteArray icc;
    // The JFIF resolution: libjpeg's own unit and density where not given.
    int densityUnit = 0;
    int density = 1;
    QByteArray comment;
};

// A picture as a photo's are, smooth with detail in every block: gradients, soft waves and a fixed faint grain.
inline QImage pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Unsigned arithmetic wraps, and the seed starts the same each call, so equal sizes
            // give equal pictures.
            seed = seed * 1103515245u + 12345u;
            // The top three bits give 0 to 7, so the grain runs from -3.5 to 3.5.
            const double grain = double(seed >> 29) - 3.5;
            const double wave = 40 * std::sin(x / 9.0) * std::cos(y / 13.0);
            const auto channel = [](double value) { return std::clamp(int(std::lround(value)), 0, 255); };
            image.setPixel(x, y,
                qRgb(channel(60 + 140.0 * x / std::max(1, width - 1) + grain), channel(128 + wave + grain),
                    channel(200 - 120.0 * y / std::max(1, height - 1) + wave / 2 + grain)));
        }
    return image;
}

inline QByteArray encodedJpeg(const QImage& picture, const Encoding& encoding)
{
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    // libjpeg's standard handler ends the process on a fatal error, so no failure returns to the
    // caller.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &memory, &size);
    info.image_width = JDIMENSION(picture.width());
    info.image_height = JDIMENSION(picture.height());
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    // Resets the components' sampling factors, so it must come before they are set below.
    jpeg_set_colorspace(&info, encoding.grey ? JCS_GRAYSCALE : JCS_YCbCr);
    jpeg_set_quality(&info, encoding.quality, TRUE);
    if (!encoding.grey) {
        // With `oddSampling` the first chroma component has two samples across for each one of
        // luma.
        info.comp_info[0].h_samp_factor = encoding.oddSampling ? 1 : encoding.h;
        info.comp_info[0].v_samp_factor = encoding.oddSampling ? 1 : encoding.v;
        info.comp_info[1].h_samp_factor = encoding.oddSampling ? 2 : 1;
        info.comp_info[1].v_samp_factor = 1;
    }
    if (encoding.progressive)
        jpeg_simple_progression(&info);
    info.restart_interval = encoding.restart;
    info.arith_code = encoding.arithmetic;
    info.density_unit = UINT8(encoding.densityUnit);
    info.X_density = info.Y_density = UINT16(encoding.density);
    jpeg_start_compress(&info, TRUE);
    // Markers must follow the start of compression and precede the first row.
    if (!encoding.comment.isEmpty())
        jpeg_write_marker(&info, JPEG_COM, reinterpret_cast<const JOCTET*>(encoding.comment.constData()),
            unsigned(encoding.comment.size()));
    if (!encoding.icc.isEmpty())
        jpeg_write_icc_profile(
            &info, reinterpret_cast<const JOCTET*>(encoding.icc.constData()), unsigned(encoding.icc.size()));
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(picture.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Copies the bytes, so libjpeg's malloc'd buffer can be freed.
    const QByteArray bytes(reinterpret_cast<const char*>(memory), qsizetype(size));
    std::free(memory);
    return bytes;
}
