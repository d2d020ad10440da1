#include "strips/jpeg_writer.h"

#include <QIODevice>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

// The encoder, its destination (a block that goes to the device whenever it fills) and the jump for its errors.
struct JpegWriter::Encoder {
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    jpeg_destination_mgr destination {};
    std::jmp_buf failed {};
    QIODevice* device = nullptr;
    std::vector<JOCTET> block = std::vector<JOCTET>(64 * 1024);
    QString failure;
    bool started = false;

    ~Encoder() { jpeg_destroy_compress(&info); }
};

namespace {

using Encoder = JpegWriter::Encoder;

Encoder& encoderOf(j_compress_ptr info) { return *static_cast<Encoder*>(info->client_data); }

[[noreturn]] void exitWithError(j_common_ptr info)
{
    Encoder& encoder = *static_cast<Encoder*>(info->client_data);
    if (encoder.failure.isEmpty()) {
        char message[JMSG_LENGTH_MAX] {};
        info->err->format_message(info, message);
        encoder.failure = QString::fromLocal8Bit(message);
    }
    std::longjmp(encoder.failed, 1);
}

void startBlock(j_compress_ptr info)
{
    Encoder& encoder = encoderOf(info);
    info->dest->next_output_byte = encoder.block.data();
    info->dest->free_in_buffer = encoder.block.size();
}

void writeBlock(j_compress_ptr info, size_t bytes)
{
    Encoder& encoder = encoderOf(info);
    if (encoder.device->write(reinterpret_cast<const char*>(encoder.block.data()), qint64(bytes)) != qint64(bytes)) {
        encoder.failure = encoder.device->errorString();
        ERREXIT(info, JERR_FILE_WRITE);
    }
}

boolean emptyBlock(j_compress_ptr info)
{
    writeBlock(info, encoderOf(info).block.size());
    startBlock(info);
    return TRUE;
}

void endBlocks(j_compress_ptr info) { writeBlock(info, encoderOf(info).block.size() - info->dest->free_in_buffer); }

bool writeScanlines(Encoder& encoder, JSAMPROW* rows, int count)
{
    if (!encoder.started || setjmp(encoder.failed))
        return false;
    jpeg_write_scanlines(&encoder.info, rows, JDIMENSION(count));
    return true;
}

}

JpegWriter::JpegWriter(QIODevice& device, QSize size, int quality, int dotsPerMeterX, int dotsPerMeterY)
    : m_encoder(std::make_unique<Encoder>())
{
    Encoder& encoder = *m_encoder;
    encoder.device = &device;
    encoder.info.err = jpeg_std_error(&encoder.errors);
    encoder.errors.error_exit = exitWithError;
    jpeg_create_compress(&encoder.info);
    encoder.info.client_data = &encoder;
    encoder.destination.init_destination = startBlock;
    encoder.destination.empty_output_buffer = emptyBlock;
    encoder.destination.term_destination = endBlocks;
    encoder.info.dest = &encoder.destination;
    encoder.info.image_width = JDIMENSION(size.width());
    encoder.info.image_height = JDIMENSION(size.height());
    // Qt's writer hands libjpeg RGB; libjpeg-turbo takes the pixels as they are and converts them alike.
    encoder.info.input_components = 4;
    encoder.info.in_color_space = JCS_EXT_BGRX;
    if (setjmp(encoder.failed))
        return;
    jpeg_set_defaults(&encoder.info);
    encoder.info.density_unit = 1;
    encoder.info.X_density = UINT16(std::max(1, qRound(dotsPerMeterX * 2.54 / 100)));
    encoder.info.Y_density = UINT16(std::max(1, qRound(dotsPerMeterY * 2.54 / 100)));
    jpeg_set_quality(&encoder.info, quality < 0 ? 75 : std::min(quality, 100), TRUE);
    jpeg_start_compress(&encoder.info, TRUE);
    encoder.started = true;
}

JpegWriter::~JpegWriter() = default;

bool JpegWriter::writeMarker(int marker, const QByteArray& contents)
{
    Encoder& encoder = *m_encoder;
    if (!encoder.started || setjmp(encoder.failed))
        return false;
    jpeg_write_marker(
        &encoder.info, marker, reinterpret_cast<const JOCTET*>(contents.constData()), unsigned(contents.size()));
    return true;
}

bool JpegWriter::writeIccProfile(const QByteArray& profile)
{
    Encoder& encoder = *m_encoder;
    if (!encoder.started || setjmp(encoder.failed))
        return false;
    jpeg_write_icc_profile(
        &encoder.info, reinterpret_cast<const JOCTET*>(profile.constData()), unsigned(profile.size()));
    return true;
}

bool JpegWriter::writeRows(const QRgb* pixels, int rows)
{
    constexpr int MostRows = 64;
    const qsizetype width = m_encoder->info.image_width;
    for (int written = 0; written < rows; written += MostRows) {
        JSAMPROW pointers[MostRows];
        const int count = std::min(MostRows, rows - written);
        for (int row = 0; row < count; ++row)
            pointers[row] = reinterpret_cast<JSAMPROW>(const_cast<QRgb*>(pixels + (written + row) * width));
        if (!writeScanlines(*m_encoder, pointers, count))
            return false;
    }
    return true;
}

bool JpegWriter::finish()
{
    Encoder& encoder = *m_encoder;
    if (!encoder.started || setjmp(encoder.failed))
        return false;
    jpeg_finish_compress(&encoder.info);
    return true;
}

QString JpegWriter::errorString() const { return m_encoder->failure; }
