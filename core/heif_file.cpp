#include "core/heif_file.h"

#include "core/errors.h"
#include "core/executor.h"
#include "core/heif_boxes.h"
#include "core/picture_file.h"
#include "core/picture_formats.h"

#include <QColorSpace>
#include <QIODevice>
#include <QtEndian>

#include <libheif/heif.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

namespace {

// libheif keeps its codecs in a table it fills once.
void initHeif()
{
    static std::once_flag done;
    std::call_once(done, [] { heif_init(nullptr); });
}

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleFree {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageFree {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct EncoderFree {
    void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
};
struct DecodingOptionsFree {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
struct EncodingOptionsFree {
    void operator()(heif_encoding_options* options) const { heif_encoding_options_free(options); }
};
struct NclxFree {
    void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleFree>;
using Image = std::unique_ptr<heif_image, ImageFree>;

// libheif reads the file through the device, box by box and item by item, instead of from a copy of all of it.
struct DeviceReader {
    QIODevice& device;
    qint64 length;
};

int64_t positionOf(void* reader) { return static_cast<DeviceReader*>(reader)->device.pos(); }

int readFrom(void* data, size_t size, void* reader)
{
    QIODevice& device = static_cast<DeviceReader*>(reader)->device;
    return device.read(static_cast<char*>(data), qint64(size)) == qint64(size) ? 0 : 1;
}

int seekTo(int64_t position, void* reader) { return static_cast<DeviceReader*>(reader)->device.seek(position) ? 0 : 1; }

heif_reader_grow_status growTo(int64_t size, void* reader)
{
    return size > static_cast<DeviceReader*>(reader)->length ? heif_reader_grow_status_size_beyond_eof
                                                             : heif_reader_grow_status_size_reached;
}

const heif_reader DeviceReading { 1, positionOf, readFrom, seekTo, growTo };

QString reasonOf(const heif_error& error) { return QString::fromUtf8(error.message).trimmed(); }

// Why the file cannot be read, in the loader's words; empty where libheif read it.
QString damageOf(const heif_error& error)
{
    switch (error.code) {
    case heif_error_Ok:
        return {};
    case heif_error_Memory_allocation_error:
        // libheif's own limit on what a file may declare, met before any of it is decoded.
        if (error.subcode == heif_suberror_Security_limit_exceeded)
            return QStringLiteral("it declares more than libheif reads (%1).").arg(reasonOf(error));
        return QStringLiteral("there is not enough memory (%1).").arg(reasonOf(error));
    case heif_error_Unsupported_filetype:
    case heif_error_Unsupported_feature:
        return QStringLiteral("it is a HEIF file this program cannot read (%1).").arg(reasonOf(error));
    default:
        return QStringLiteral("the file is damaged (%1).").arg(reasonOf(error));
    }
}

// A file opened by libheif: its boxes read, nothing decoded. The reader outlives the context that reads through it.
struct Opened {
    std::unique_ptr<DeviceReader> reader;
    Context context;
    Handle primary;
    QString damage;
};

Opened openHeif(QIODevice& file)
{
    initHeif();
    Opened opened;
    // libheif reads from where the device stands as if it were the file's start.
    file.seek(0);
    opened.reader = std::make_unique<DeviceReader>(DeviceReader { file, file.size() });
    opened.context.reset(heif_context_alloc());
    if (!opened.context) {
        opened.damage = QStringLiteral("there is not enough memory.");
        return opened;
    }
    // The tiles of a grid are decoded one after another on the caller's thread: libheif's own threads would be
    // threads beside the executor's.
    heif_context_set_max_decoding_threads(opened.context.get(), 0);
    heif_error error
        = heif_context_read_from_reader(opened.context.get(), &DeviceReading, opened.reader.get(), nullptr);
    if (error.code == heif_error_Ok) {
        heif_image_handle* primary = nullptr;
        error = heif_context_get_primary_image_handle(opened.context.get(), &primary);
        opened.primary.reset(primary);
    }
    opened.damage = damageOf(error);
    return opened;
}

HeifLook lookAt(QIODevice& file, const Opened& opened)
{
    HeifLook look;
    look.damage = opened.damage;
    if (!look.damage.isEmpty())
        return look;
    const heif_image_handle* primary = opened.primary.get();
    look.size = QSize(heif_image_handle_get_width(primary), heif_image_handle_get_height(primary));
    look.alpha = heif_image_handle_has_alpha_channel(primary);
    look.bits = std::max(heif_image_handle_get_luma_bits_per_pixel(primary), 8);
    look.largestItem = largestDeclaredPixels(file);
    if (look.size.isEmpty() || look.largestItem < 0)
        look.damage = QStringLiteral("the file is damaged (its picture declares no size).");
    return look;
}

// Where the picture has more than 8 bits a sample takes 2 bytes, in libheif's planes and in the picture.
int sampleBytes(int bits) { return bits > 8 ? 2 : 1; }

QString pixelText(const QSize& size) { return QStringLiteral("%1 x %2 pixels").arg(size.width()).arg(size.height()); }

// The colour space libheif's nclx profile stands for, where Qt has its primaries and curve; else none, and the pixels
// are taken as sRGB.
QColorSpace nclxSpace(const heif_color_profile_nclx& nclx)
{
    const bool srgbCurve = nclx.transfer_characteristics == heif_transfer_characteristic_IEC_61966_2_1;
    const bool linear = nclx.transfer_characteristics == heif_transfer_characteristic_linear;
    if (!srgbCurve && !linear)
        return {};
    const QColorSpace::TransferFunction curve
        = srgbCurve ? QColorSpace::TransferFunction::SRgb : QColorSpace::TransferFunction::Linear;
    switch (nclx.color_primaries) {
    case heif_color_primaries_ITU_R_BT_709_5:
        return QColorSpace(QColorSpace::Primaries::SRgb, curve);
    case heif_color_primaries_SMPTE_EG_432_1:
        return QColorSpace(QColorSpace::Primaries::DciP3D65, curve);
    default:
        return {};
    }
}

QColorSpace colourSpaceOf(const heif_image_handle* handle)
{
    if (const size_t bytes = heif_image_handle_get_raw_color_profile_size(handle); bytes > 0) {
        QByteArray icc(qsizetype(bytes), Qt::Uninitialized);
        if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok)
            return QColorSpace::fromIccProfile(icc);
        return {};
    }
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok)
        return {};
    const QColorSpace space = nclxSpace(*nclx);
    heif_nclx_color_profile_free(nclx);
    return space;
}

// libheif's interleaved RGB or RGBA rows into the picture: 8-bit samples into Format_RGB32 or Format_ARGB32, wider
// ones, scaled from their `bits` to 16, into Format_RGBX64 or Format_RGBA64.
QImage pictureOf(const heif_image* decoded, bool alpha, int bits)
{
    const int width = heif_image_get_primary_width(decoded), height = heif_image_get_primary_height(decoded);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    const bool deep = bits > 8;
    QImage image(width, height,
        deep ? (alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
             : (alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32));
    if (image.isNull() || !plane)
        throw std::bad_alloc();
    const int channels = alpha ? 4 : 3;
    const quint32 top = (1u << bits) - 1;
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = plane + qsizetype(y) * stride;
        if (deep) {
            auto* to = reinterpret_cast<QRgba64*>(image.scanLine(y));
            const auto* samples = reinterpret_cast<const quint16*>(from);
            const auto wide = [top](quint16 sample) { return quint16((quint32(sample) * 65535 + top / 2) / top); };
            for (int x = 0; x < width; ++x, samples += channels)
                to[x] = qRgba64(wide(qFromLittleEndian(samples[0])), wide(qFromLittleEndian(samples[1])),
                    wide(qFromLittleEndian(samples[2])), alpha ? wide(qFromLittleEndian(samples[3])) : 65535);
        } else {
            auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x, from += channels)
                to[x] = qRgba(from[0], from[1], from[2], alpha ? from[3] : 255);
        }
    }
    return image;
}

// The YCbCr matrix of a picture's planes, BT.601 full range unless its nclx profile says else, as libheif takes them;
// none for one this reader does not convert itself (identity, YCgCo, constant luminance), which libheif converts.
struct Matrix {
    double kr = 0.299, kb = 0.114;
    bool fullRange = true;
};

std::optional<Matrix> matrixOf(const heif_image* image)
{
    Matrix matrix;
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_get_nclx_color_profile(image, &nclx).code != heif_error_Ok)
        return matrix;
    const std::unique_ptr<heif_color_profile_nclx, NclxFree> owned(nclx);
    matrix.fullRange = nclx->full_range_flag;
    switch (nclx->matrix_coefficients) {
    case heif_matrix_coefficients_ITU_R_BT_709_5:
        matrix.kr = 0.2126;
        matrix.kb = 0.0722;
        return matrix;
    case heif_matrix_coefficients_ITU_R_BT_2020_2_non_constant_luminance:
        matrix.kr = 0.2627;
        matrix.kb = 0.0593;
        return matrix;
    case heif_matrix_coefficients_ITU_R_BT_470_6_System_B_G:
    case heif_matrix_coefficients_ITU_R_BT_601_6:
    case heif_matrix_coefficients_unspecified:
        return matrix;
    default:
        return std::nullopt;
    }
}

// One plane of a picture as its rows of samples: 8 bits in a byte, more in 16.
struct Plane {
    const uint8_t* data = nullptr;
    int stride = 0;
    int bits = 8;

    int at(int x, int y) const
    {
        const uint8_t* row = data + qsizetype(y) * stride;
        return bits > 8 ? reinterpret_cast<const quint16*>(row)[x] : row[x];
    }
};

Plane planeOf(const heif_image* image, heif_channel channel)
{
    Plane plane;
    plane.data = heif_image_get_plane_readonly(image, channel, &plane.stride);
    plane.bits = heif_image_get_bits_per_pixel_range(image, channel);
    return plane;
}

// The depth of HEIC and AVIF outputs of pictures of more than 8 bits.
constexpr int DeepBits = 10;

// Bands of rows, one a part of the executor's.
int bandsFor(int rows) { return std::clamp(rows / 64, 1, 4 * Executor::shared().threads()); }

int sampleOf(double value, int most) { return int(std::clamp(value, 0.0, 1.0) * most + 0.5); }

// libheif's YCbCr or grey planes (of any sampling) into the picture, on the executor's threads: libheif converting
// them on its one thread, into an interleaved copy, was a tenth of a 12-megapixel HEIC's load. Chroma is taken from
// the nearest sample, as libheif takes it. Samples of more than 8 bits go into Format_RGBX64.
QImage pictureOfPlanes(const heif_image* decoded, const Matrix& matrix)
{
    const int width = heif_image_get_primary_width(decoded), height = heif_image_get_primary_height(decoded);
    const bool grey = heif_image_get_colorspace(decoded) == heif_colorspace_monochrome;
    const heif_chroma chroma = heif_image_get_chroma_format(decoded);
    const int shiftX = chroma == heif_chroma_420 || chroma == heif_chroma_422 ? 1 : 0;
    const int shiftY = chroma == heif_chroma_420 ? 1 : 0;
    const Plane luma = planeOf(decoded, heif_channel_Y);
    const Plane cb = grey ? luma : planeOf(decoded, heif_channel_Cb);
    const Plane cr = grey ? luma : planeOf(decoded, heif_channel_Cr);
    if (!luma.data || !cb.data || !cr.data)
        throw std::bad_alloc();
    const bool deep = luma.bits > 8;
    const QImage::Format format = deep ? QImage::Format_RGBX64 : QImage::Format_RGB32;
    QImage image = hugePageFrame(QSize(width, height), format);
    if (image.isNull())
        image = QImage(width, height, format);
    if (image.isNull())
        throw std::bad_alloc();
    // Samples to 0..1: full range, or luma's 16..235 and chroma's 16..240 scaled to the depth.
    const double top = (1 << luma.bits) - 1, scale = double(1 << luma.bits) / 256;
    const double lumaOffset = matrix.fullRange ? 0 : 16 * scale;
    const double lumaRange = matrix.fullRange ? top : 219 * scale, chromaRange = matrix.fullRange ? top : 224 * scale;
    const double half = double(1 << (luma.bits - 1)), kg = 1 - matrix.kr - matrix.kb;
    const int bands = bandsFor(height);
    Executor::shared().runParts(bands, [&](int band) {
        for (int y = height * band / bands; y < height * (band + 1) / bands; ++y) {
            uchar* line = image.scanLine(y);
            for (int x = 0; x < width; ++x) {
                const double l = (luma.at(x, y) - lumaOffset) / lumaRange;
                const double u = grey ? 0 : (cb.at(x >> shiftX, y >> shiftY) - half) / chromaRange;
                const double v = grey ? 0 : (cr.at(x >> shiftX, y >> shiftY) - half) / chromaRange;
                const double r = l + 2 * (1 - matrix.kr) * v, b = l + 2 * (1 - matrix.kb) * u;
                const double g = (l - matrix.kr * r - matrix.kb * b) / kg;
                if (deep)
                    reinterpret_cast<QRgba64*>(line)[x] = qRgba64(
                        quint16(sampleOf(r, 65535)), quint16(sampleOf(g, 65535)), quint16(sampleOf(b, 65535)), 65535);
                else
                    reinterpret_cast<QRgb*>(line)[x] = qRgb(sampleOf(r, 255), sampleOf(g, 255), sampleOf(b, 255));
            }
        }
    });
    return image;
}

// What the handle's first metadata block of `type` holds, none where it has none.
QByteArray metadataBlock(const heif_image_handle* handle, const char* type)
{
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, type, &id, 1) < 1)
        return {};
    const size_t size = heif_image_handle_get_metadata_size(handle, id);
    if (size == 0 || size > size_t(16 << 20))
        return {};
    QByteArray block(qsizetype(size), Qt::Uninitialized);
    if (heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok)
        return {};
    return block;
}

heif_error writeTo(heif_context*, const void* data, size_t size, void* output)
{
    auto& device = *static_cast<QIODevice*>(output);
    if (device.write(static_cast<const char*>(data), qint64(size)) == qint64(size))
        return heif_error { heif_error_Ok, heif_suberror_Unspecified, "" };
    // libheif keeps the message beyond the call: the device's reason is told by the caller.
    return heif_error { heif_error_Encoding_error, heif_suberror_Cannot_write_output_data, "it cannot be written" };
}

// The picture with its alpha as libheif's interleaved RGBA, which libheif converts: it codes alpha as a picture of
// its own.
heif_error interleavedOf(const QImage& image, bool deep, heif_image*& made)
{
    const int width = image.width(), height = image.height();
    const heif_chroma chroma = deep ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RGBA;
    heif_error error = heif_image_create(width, height, heif_colorspace_RGB, chroma, &made);
    if (error.code == heif_error_Ok)
        error = heif_image_add_plane(made, heif_channel_interleaved, width, height, deep ? DeepBits : 8);
    if (error.code != heif_error_Ok)
        return error;
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(made, heif_channel_interleaved, &stride);
    constexpr int Channels = 4;
    if (deep) {
        const QImage wide = image.convertToFormat(QImage::Format_RGBA64);
        constexpr quint32 Top = (1u << DeepBits) - 1;
        const auto narrow
            = [](quint16 sample) { return qToLittleEndian(quint16((quint32(sample) * Top + 32767) / 65535)); };
        for (int y = 0; y < height; ++y) {
            const auto* from = reinterpret_cast<const QRgba64*>(wide.constScanLine(y));
            auto* to = reinterpret_cast<quint16*>(plane + qsizetype(y) * stride);
            for (int x = 0; x < width; ++x, to += Channels) {
                to[0] = narrow(from[x].red());
                to[1] = narrow(from[x].green());
                to[2] = narrow(from[x].blue());
                to[3] = narrow(from[x].alpha());
            }
        }
    } else {
        const QImage rows = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y) {
            const auto* from = reinterpret_cast<const QRgb*>(rows.constScanLine(y));
            uint8_t* to = plane + qsizetype(y) * stride;
            for (int x = 0; x < width; ++x, to += Channels) {
                to[0] = uint8_t(qRed(from[x]));
                to[1] = uint8_t(qGreen(from[x]));
                to[2] = uint8_t(qBlue(from[x]));
                to[3] = uint8_t(qAlpha(from[x]));
            }
        }
    }
    return heif_error { heif_error_Ok, heif_suberror_Unspecified, "" };
}

// The picture as YCbCr planes of `chroma` (4:2:0 or 4:2:2), BT.601 full range as the file's nclx says, made on the
// executor's threads: libheif converts on one, into planes of the same.
heif_error planesOf(const QImage& image, bool deep, heif_chroma chroma, heif_image*& made)
{
    const int width = image.width(), height = image.height();
    const int bits = deep ? DeepBits : 8;
    const int chromaHeight = chroma == heif_chroma_420 ? (height + 1) / 2 : height, chromaWidth = (width + 1) / 2;
    heif_error error = heif_image_create(width, height, heif_colorspace_YCbCr, chroma, &made);
    if (error.code == heif_error_Ok)
        error = heif_image_add_plane(made, heif_channel_Y, width, height, bits);
    if (error.code == heif_error_Ok)
        error = heif_image_add_plane(made, heif_channel_Cb, chromaWidth, chromaHeight, bits);
    if (error.code == heif_error_Ok)
        error = heif_image_add_plane(made, heif_channel_Cr, chromaWidth, chromaHeight, bits);
    if (error.code != heif_error_Ok)
        return error;
    const QImage rows = image.convertToFormat(deep ? QImage::Format_RGBX64 : QImage::Format_RGB32);
    int strides[3] = {};
    uint8_t* planes[3] = { heif_image_get_plane(made, heif_channel_Y, &strides[0]),
        heif_image_get_plane(made, heif_channel_Cb, &strides[1]),
        heif_image_get_plane(made, heif_channel_Cr, &strides[2]) };
    const double top = (1 << bits) - 1, half = 1 << (bits - 1);
    const auto store = [deep](uint8_t* row, int x, double value, double most) {
        const int sample = int(std::clamp(value, 0.0, most) + 0.5);
        if (deep)
            reinterpret_cast<quint16*>(row)[x] = quint16(sample);
        else
            row[x] = uint8_t(sample);
    };
    // A pixel's red, green and blue, 0 to 1.
    const auto rgb = [&rows, deep](int x, int y, double* colour) {
        if (deep) {
            const QRgba64 pixel = reinterpret_cast<const QRgba64*>(rows.constScanLine(y))[x];
            colour[0] = pixel.red() / 65535.0, colour[1] = pixel.green() / 65535.0, colour[2] = pixel.blue() / 65535.0;
        } else {
            const QRgb pixel = reinterpret_cast<const QRgb*>(rows.constScanLine(y))[x];
            colour[0] = qRed(pixel) / 255.0, colour[1] = qGreen(pixel) / 255.0, colour[2] = qBlue(pixel) / 255.0;
        }
    };
    const int rowsPerChroma = chroma == heif_chroma_420 ? 2 : 1;
    const int bands = bandsFor(chromaHeight);
    Executor::shared().runParts(bands, [&](int band) {
        for (int cy = chromaHeight * band / bands; cy < chromaHeight * (band + 1) / bands; ++cy)
            for (int cx = 0; cx < chromaWidth; ++cx) {
                // The block's colours averaged: its chroma.
                double sum[3] = {}, colour[3];
                int count = 0;
                for (int y = cy * rowsPerChroma; y < std::min(height, (cy + 1) * rowsPerChroma); ++y)
                    for (int x = cx * 2; x < std::min(width, cx * 2 + 2); ++x, ++count) {
                        rgb(x, y, colour);
                        store(planes[0] + qsizetype(y) * strides[0], x,
                            (0.299 * colour[0] + 0.587 * colour[1] + 0.114 * colour[2]) * top, top);
                        for (int c = 0; c < 3; ++c)
                            sum[c] += colour[c];
                    }
                const double r = sum[0] / count, g = sum[1] / count, b = sum[2] / count;
                const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
                store(planes[1] + qsizetype(cy) * strides[1], cx, (b - luma) / 1.772 * top + half, top);
                store(planes[2] + qsizetype(cy) * strides[2], cx, (r - luma) / 1.402 * top + half, top);
            }
    });
    return heif_error { heif_error_Ok, heif_suberror_Unspecified, "" };
}

}

QByteArray heifFormatOf(const QByteArray& start)
{
    if (start.size() < 12 || start.mid(4, 4) != "ftyp")
        return {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(start.constData());
    if (heif_check_filetype(bytes, int(start.size())) == heif_filetype_no)
        return {};
    const heif_brand2 brand = heif_read_main_brand(bytes, int(start.size()));
    return brand == heif_fourcc_to_brand("avif") || brand == heif_fourcc_to_brand("avis") ? QByteArray("avif")
                                                                                          : QByteArray("heic");
}

HeifLook lookAtHeif(QIODevice& file)
{
    const Opened opened = openHeif(file);
    return lookAt(file, opened);
}

qint64 heifDecodingBytes(const HeifLook& look)
{
    const qint64 pixels = qint64(look.size.width()) * look.size.height();
    const int sample = sampleBytes(look.bits);
    // The decoded planes (4:2:0 at the least, and the alpha), their colours converted to interleaved samples, and
    // the picture.
    const qint64 planes = pixels * sample * (look.alpha ? 5 : 3) / 2;
    const qint64 interleaved = pixels * sample * (look.alpha ? 4 : 3);
    return planes + interleaved + pixels * 4 * sample;
}

qint64 heifEncodingBytes(qint64 pixels)
{
    // libheif's copy of the picture at 16 bits a sample at the most, its planes, and the encoder's frames, which
    // x265 keeps at about 12 bytes a pixel.
    return pixels * (8 + 3 + 12);
}

QImage readHeif(QIODevice& file, const QString& name, qint64 byteLimit)
{
    const auto refuse = [&name](const QString& reason) {
        return CommandError(QStringLiteral("Cannot load %1: %2").arg(name, reason));
    };
    const Opened opened = openHeif(file);
    const HeifLook look = lookAt(file, opened);
    if (!look.damage.isEmpty())
        throw refuse(look.damage);
    const qint64 pixelBytes = 4 * sampleBytes(look.bits);
    if (qint64(look.size.width()) * look.size.height() * pixelBytes > byteLimit)
        throw refuse(QStringLiteral("the picture is %1, more than the %2 MB one picture may take.")
                         .arg(pixelText(look.size))
                         .arg(byteLimit >> 20));
    if (look.largestItem * pixelBytes > byteLimit)
        throw refuse(QStringLiteral("the file is damaged (one of its pictures declares %1 pixels, more than the %2 "
                                    "MB one picture may take).")
                         .arg(look.largestItem)
                         .arg(byteLimit >> 20));

    std::unique_ptr<heif_decoding_options, DecodingOptionsFree> options(heif_decoding_options_alloc());
    if (!options)
        throw std::bad_alloc();
    // Damage refused, as the other readers refuse it, rather than decoded as grey.
    options->strict_decoding = 1;
    options->convert_hdr_to_8bit = 0;
    QImage image;
    // The planes as coded, which this reader converts itself where it has their matrix. libheif 1.15 gives RGB unless
    // asked for the planes' own sampling, which only the coder's box says, and gives no planes with alpha.
    const int coded = look.alpha ? -1 : codedChromaFormat(file);
    if (coded >= 0) {
        const heif_chroma sampling[] = { heif_chroma_monochrome, heif_chroma_420, heif_chroma_422, heif_chroma_444 };
        heif_image* planes = nullptr;
        const heif_error error = heif_decode_image(opened.primary.get(), &planes,
            coded == 0 ? heif_colorspace_monochrome : heif_colorspace_YCbCr, sampling[coded], options.get());
        const Image owned(planes);
        // libheif converts what it cannot give as asked (another sampling than the boxes said) below.
        if (const QString damage = damageOf(error); !damage.isEmpty() && error.code != heif_error_Unsupported_feature)
            throw refuse(damage);
        const std::optional<Matrix> matrix = planes ? matrixOf(planes) : std::nullopt;
        const int bits = matrix ? heif_image_get_bits_per_pixel_range(planes, heif_channel_Y) : 8;
        if (bits < 8 || bits > 16)
            throw refuse(QStringLiteral("the file is damaged (its samples have %1 bits).").arg(bits));
        if (matrix)
            image = pictureOfPlanes(planes, *matrix);
    }
    if (image.isNull()) {
        const bool deep = look.bits > 8;
        const heif_chroma chroma = deep
            ? (look.alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
            : (look.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
        heif_image* decoded = nullptr;
        const heif_error error
            = heif_decode_image(opened.primary.get(), &decoded, heif_colorspace_RGB, chroma, options.get());
        const Image owned(decoded);
        if (const QString damage = damageOf(error); !damage.isEmpty())
            throw refuse(damage);
        const int bits = heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved);
        if (bits < 8 || bits > 16 || (bits > 8) != deep)
            throw refuse(QStringLiteral("the file is damaged (its samples have %1 bits).").arg(bits));
        image = pictureOf(decoded, look.alpha, bits);
    }
    image.setColorSpace(colourSpaceOf(opened.primary.get()));
    return image;
}

HeifMetadata heifMetadataOf(QIODevice& file)
{
    const Opened opened = openHeif(file);
    if (!opened.damage.isEmpty())
        return {};
    HeifMetadata metadata;
    // A HEIF's EXIF block starts with the offset of its TIFF header.
    const QByteArray exif = metadataBlock(opened.primary.get(), "Exif");
    if (exif.size() > 4) {
        const quint32 offset = qFromBigEndian<quint32>(exif.constData());
        if (offset < quint32(exif.size() - 4))
            metadata.exif = exif.mid(4 + offset);
    }
    metadata.xmp = metadataBlock(opened.primary.get(), "mime");
    return metadata;
}

bool encodeHeif(const QImage& image, const QByteArray& format, int quality, const HeifMetadata& metadata,
    QIODevice& device, QString& reason)
{
    initHeif();
    const auto failed = [&reason, &device](const heif_error& error) {
        reason = error.subcode == heif_suberror_Cannot_write_output_data ? device.errorString() : reasonOf(error);
        return false;
    };
    const bool avif = pictureFormat(format).is("avif");
    const bool alpha = image.hasAlphaChannel();
    const bool deep = image.depth() > 32;

    Context context(heif_context_alloc());
    heif_encoder* encoder = nullptr;
    heif_error error = heif_context_get_encoder_for_format(
        context.get(), avif ? heif_compression_AV1 : heif_compression_HEVC, &encoder);
    const std::unique_ptr<heif_encoder, EncoderFree> ownedEncoder(encoder);
    if (error.code != heif_error_Ok)
        return failed(error);
    heif_encoder_set_lossy_quality(encoder, quality < 0 ? pictureFormat(format).photoQuality : quality);
    // libheif 1.15 marks every AV1 picture of 10 bits as of profile 2, which holds 10 bits only in 4:2:2: libaom
    // aborts the process on any other sampling.
    if (avif && deep)
        heif_encoder_set_parameter_string(encoder, "chroma", "422");

    heif_image* made = nullptr;
    if (alpha)
        error = interleavedOf(image, deep, made);
    else
        error = planesOf(image, deep, avif && deep ? heif_chroma_422 : heif_chroma_420, made);
    Image picture(made);
    if (error.code != heif_error_Ok)
        return failed(error);
    if (image.colorSpace().isValid()) {
        const QByteArray icc = image.colorSpace().iccProfile();
        if (!icc.isEmpty())
            heif_image_set_raw_color_profile(made, "prof", icc.constData(), size_t(icc.size()));
    }

    std::unique_ptr<heif_encoding_options, EncodingOptionsFree> options(heif_encoding_options_alloc());
    // libheif's own choice for RGB is the identity matrix, which AV1 takes only unsubsampled (aom asserts on it at
    // 10 bits): the pictures are coded as YCbCr, full range, sRGB's primaries and curve unless the profile says else.
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    const std::unique_ptr<heif_color_profile_nclx, NclxFree> ownedNclx(nclx);
    if (!options || !nclx)
        throw std::bad_alloc();
    nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
    nclx->color_primaries = heif_color_primaries_ITU_R_BT_709_5;
    nclx->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
    nclx->full_range_flag = 1;
    options->output_nclx_profile = nclx;
    // The planes made here are of that matrix and range.
    heif_image_set_nclx_color_profile(made, nclx);
    // A size the codec pads is cropped by a clap box, not by a grid around the picture: Exiv2 0.27 cannot find the
    // metadata of a file whose item locations a grid's data needs (iloc version 1).
    options->macOS_compatibility_workaround = 0;
    heif_image_handle* encoded = nullptr;
    error = heif_context_encode_image(context.get(), made, encoder, options.get(), &encoded);
    const Handle handle(encoded);
    if (error.code != heif_error_Ok)
        return failed(error);
    picture.reset();
    if (!metadata.exif.isEmpty())
        error = heif_context_add_exif_metadata(
            context.get(), encoded, metadata.exif.constData(), int(metadata.exif.size()));
    if (error.code == heif_error_Ok && !metadata.xmp.isEmpty())
        error
            = heif_context_add_XMP_metadata(context.get(), encoded, metadata.xmp.constData(), int(metadata.xmp.size()));
    if (error.code != heif_error_Ok)
        return failed(error);
    heif_writer writer { 1, writeTo };
    error = heif_context_write(context.get(), &writer, &device);
    if (error.code != heif_error_Ok)
        return failed(error);
    return true;
}
