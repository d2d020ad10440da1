#pragma once

// HEIF files made by libheif's own encoder for the tests, with what the program's writer never writes: the
// container's turn and mirror (irot, imir), its crop (clap, from a size the codec pads), a stored EXIF orientation.
// Link PkgConfig::LIBHEIF.

#include <QByteArray>
#include <QImage>
#include <QtTest>

#include <libheif/heif.h>

struct HeifSampleOptions {
    // "heic" or "avif".
    QByteArray format = "heic";
    // EXIF's numbering: libheif stores it as irot and imir.
    int orientation = 1;
    QByteArray exif;
    QByteArray xmp;
    int quality = 90;
    // A size the codec pads is then cropped by a clap box instead of a grid around the picture.
    bool clap = false;
    // The nclx profile's primaries (and sRGB's curve), 0 for libheif's own.
    int primaries = 0;
};

// `picture` (8-bit; ARGB32 keeps its alpha) as a HEIF file.
inline QByteArray heifSample(const QImage& picture, const HeifSampleOptions& options = {})
{
    heif_init(nullptr);
    const bool alpha = picture.hasAlphaChannel();
    const QImage rows = picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(
        context, options.format == "avif" ? heif_compression_AV1 : heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, options.quality);
    heif_image* image = nullptr;
    heif_image_create(rows.width(), rows.height(), heif_colorspace_RGB,
        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, rows.width(), rows.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const int channels = alpha ? 4 : 3;
    for (int y = 0; y < rows.height(); ++y)
        for (int x = 0; x < rows.width(); ++x)
            std::memcpy(plane + y * stride + x * channels, rows.constScanLine(y) + x * 4, size_t(channels));
    heif_encoding_options* encoding = heif_encoding_options_alloc();
    encoding->image_orientation = heif_orientation(options.orientation);
    encoding->macOS_compatibility_workaround = !options.clap;
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    nclx->color_primaries = heif_color_primaries(options.primaries);
    nclx->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
    nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
    nclx->full_range_flag = 1;
    if (options.primaries) {
        // libheif writes the picture's own profile; the options' only converts the colours.
        heif_image_set_nclx_color_profile(image, nclx);
        encoding->output_nclx_profile = nclx;
        // HEVC's box is left out unless asked: macOS reads no nclx box.
        encoding->macOS_compatibility_workaround_no_nclx_profile = 0;
    }
    heif_image_handle* handle = nullptr;
    const heif_error error = heif_context_encode_image(context, image, encoder, encoding, &handle);
    if (error.code != heif_error_Ok)
        qFatal("libheif cannot encode the sample: %s", error.message);
    if (!options.exif.isEmpty())
        heif_context_add_exif_metadata(context, handle, options.exif.constData(), int(options.exif.size()));
    if (!options.xmp.isEmpty())
        heif_context_add_XMP_metadata(context, handle, options.xmp.constData(), int(options.xmp.size()));
    QByteArray bytes;
    heif_writer writer { 1, [](heif_context*, const void* data, size_t size, void* bytes) {
                            static_cast<QByteArray*>(bytes)->append(static_cast<const char*>(data), qsizetype(size));
                            return heif_error { heif_error_Ok, heif_suberror_Unspecified, "" };
                        } };
    heif_context_write(context, &writer, &bytes);
    heif_image_handle_release(handle);
    heif_encoding_options_free(encoding);
    heif_nclx_color_profile_free(nclx);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return bytes;
}

// Where the first `ispe` property of `file` (the primary picture's size, as libheif writes it) stores its width; -1
// where there is none.
inline qsizetype ispeWidthAt(const QByteArray& file)
{
    const qsizetype box = file.indexOf("ispe");
    return box < 0 ? -1 : box + 8;
}
