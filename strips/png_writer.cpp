/*
 * Feeds picture rows to libpng and passes the bytes it makes to a QIODevice. The constructor
 * writes what goes before the pixels, writeRows adds rows in order from the top, and finish ends
 * the file. An error inside libpng leaves by longjmp to the setjmp of the method then running,
 * which gives false, while the reason stays in the shared Encoder for errorString.
 */
#include "strips/png_writer.h"

#include "strips/colour_profile.h"

#include <QIODevice>

#include <csetjmp>

#include <png.h>

// libpng's structures and where its errors jump to, with the reason kept.
struct PngWriter::Encoder {
    png_structp png = nullptr;
    png_infop info = nullptr;
    QIODevice* device = nullptr;
    QString failure;
    bool started = false;

    ~Encoder() { png_destroy_write_struct(&png, &info); }
};

namespace {

using Encoder = PngWriter::Encoder;

Encoder& encoderOf(png_structp png) { return *static_cast<Encoder*>(png_get_error_ptr(png)); }

// Must not return, as libpng requires of an error handler. A reason already stored is kept:
// writeBytes stores the device's text first, so "write failed" is used only if that text is empty.
[[noreturn]] void exitWithError(png_structp png, png_const_charp message)
{
    Encoder& encoder = encoderOf(png);
    if (encoder.failure.isEmpty())
        encoder.failure = QString::fromLocal8Bit(message);
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) { }

void writeBytes(png_structp png, png_bytep data, png_size_t length)
{
    Encoder& encoder = encoderOf(png);
    if (encoder.device->write(reinterpret_cast<const char*>(data), qint64(length)) != qint64(length)) {
        encoder.failure = encoder.device->errorString();
        png_error(png, "write failed");
    }
}

// Given instead of null, for which libpng would use its own flush, and that takes the io pointer
// for a stdio FILE.
void flushNothing(png_structp) { }

}

PngWriter::PngWriter(
    QIODevice& device, QSize size, const ColourProfile* profile, int dotsPerMeterX, int dotsPerMeterY, bool alpha)
    : m_encoder(std::make_unique<Encoder>())
{
    Encoder& encoder = *m_encoder;
    encoder.device = &device;
    encoder.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoder, exitWithError, ignoreWarning);
    encoder.info = encoder.png ? png_create_info_struct(encoder.png) : nullptr;
    if (!encoder.info) {
        encoder.failure = QStringLiteral("out of memory");
        return;
    }
    // Set anew in each method that writes, since jumping into a function that has returned is
    // undefined. An error here leaves `started` false, so later calls give false without touching
    // libpng.
    if (setjmp(png_jmpbuf(encoder.png)))
        return;
    png_set_benign_errors(encoder.png, 1);
    png_set_write_fn(encoder.png, &encoder, writeBytes, flushNothing);
    png_set_IHDR(encoder.png, encoder.info, png_uint_32(size.width()), png_uint_32(size.height()), 8,
        alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    if (profile)
        png_set_iCCP(encoder.png, encoder.info, profile->name.constData(), PNG_COMPRESSION_TYPE_BASE,
            reinterpret_cast<png_const_bytep>(profile->icc.constData()), png_uint_32(profile->icc.size()));
    // Format_RGB32 and Format_ARGB32 hold blue, green, red, alpha in memory: PNG wants red first, and alpha only
    // where the picture has it.
    png_set_bgr(encoder.png);
    if (dotsPerMeterX > 0 || dotsPerMeterY > 0)
        png_set_pHYs(
            encoder.png, encoder.info, png_uint_32(dotsPerMeterX), png_uint_32(dotsPerMeterY), PNG_RESOLUTION_METER);
    png_write_info(encoder.png, encoder.info);
    png_set_packing(encoder.png);
    // When writing, this tells libpng that each pixel has a fourth byte to drop; without it rows
    // would be read as three bytes a pixel.
    if (!alpha)
        png_set_filler(encoder.png, 0, PNG_FILLER_AFTER);
    encoder.started = true;
}

PngWriter::~PngWriter() = default;

bool PngWriter::writeRows(const QRgb* pixels, int rows)
{
    Encoder& encoder = *m_encoder;
    if (!encoder.started || setjmp(png_jmpbuf(encoder.png)))
        return false;
    const qsizetype width = png_get_image_width(encoder.png, encoder.info);
    for (int row = 0; row < rows; ++row)
        png_write_row(encoder.png, reinterpret_cast<png_const_bytep>(pixels + row * width));
    return true;
}

bool PngWriter::finish()
{
    Encoder& encoder = *m_encoder;
    if (!encoder.started || setjmp(png_jmpbuf(encoder.png)))
        return false;
    png_write_end(encoder.png, encoder.info);
    return true;
}

QString PngWriter::errorString() const { return m_encoder->failure; }
