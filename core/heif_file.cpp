#include "core/heif_file.h"

#include "core/errors.h"
#include "core/heif_boxes.h"
#include "core/picture_formats.h"

#include <QColorSpace>
#include <QIODevice>
#include <QtEndian>

#include <libheif/heif.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>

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

// libheif reads the file through the device, as it needs it: the coded pictures are never copied whole.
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

// A file opened by libheif: its boxes read, nothing decoded.
struct Opened {
    Context context;
    Handle primary;
    std::unique_ptr<DeviceReader> reader;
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
    QImage image = pictureOf(decoded, look.alpha, bits);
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
    constexpr int DeepBits = 10;
    const int width = image.width(), height = image.height();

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
    const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                    : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    error = heif_image_create(width, height, heif_colorspace_RGB, chroma, &made);
    Image picture(made);
    if (error.code == heif_error_Ok)
        error = heif_image_add_plane(made, heif_channel_interleaved, width, height, deep ? DeepBits : 8);
    if (error.code != heif_error_Ok)
        return failed(error);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(made, heif_channel_interleaved, &stride);
    const int channels = alpha ? 4 : 3;
    if (deep) {
        const QImage wide = image.convertToFormat(alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
        constexpr quint32 Top = (1u << DeepBits) - 1;
        const auto narrow
            = [](quint16 sample) { return qToLittleEndian(quint16((quint32(sample) * Top + 32767) / 65535)); };
        for (int y = 0; y < height; ++y) {
            const auto* from = reinterpret_cast<const QRgba64*>(wide.constScanLine(y));
            auto* to = reinterpret_cast<quint16*>(plane + qsizetype(y) * stride);
            for (int x = 0; x < width; ++x, to += channels) {
                to[0] = narrow(from[x].red());
                to[1] = narrow(from[x].green());
                to[2] = narrow(from[x].blue());
                if (alpha)
                    to[3] = narrow(from[x].alpha());
            }
        }
    } else {
        const QImage rows = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            const auto* from = reinterpret_cast<const QRgb*>(rows.constScanLine(y));
            uint8_t* to = plane + qsizetype(y) * stride;
            for (int x = 0; x < width; ++x, to += channels) {
                to[0] = uint8_t(qRed(from[x]));
                to[1] = uint8_t(qGreen(from[x]));
                to[2] = uint8_t(qBlue(from[x]));
                if (alpha)
                    to[3] = uint8_t(qAlpha(from[x]));
            }
        }
    }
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
