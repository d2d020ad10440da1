#include "strips/jpeg_strips.h"

#include "core/errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

// libjpeg reports errors by calling back; the call back jumps to the caller's last setjmp, with the message kept.
struct JpegStrips::Decoder {
    jpeg_decompress_struct info {};
    jpeg_error_mgr errors {};
    std::jmp_buf failed {};
    char message[JMSG_LENGTH_MAX] {};
    bool damaged = false;
    bool finished = false;
    FILE* file = nullptr;
    jpeg_source_mgr source {};
    std::vector<JOCTET> block = std::vector<JOCTET>(64 * 1024);

    ~Decoder()
    {
        jpeg_destroy_decompress(&info);
        if (file)
            std::fclose(file);
    }
};

namespace {

using Decoder = JpegStrips::Decoder;

Decoder& decoderOf(j_common_ptr info) { return *static_cast<Decoder*>(info->client_data); }

[[noreturn]] void exitWithError(j_common_ptr info)
{
    Decoder& decoder = decoderOf(info);
    info->err->format_message(info, decoder.message);
    std::longjmp(decoder.failed, 1);
}

// A warning is damage that libjpeg would paper over with grey: the loader refuses it, and so does this.
void emitMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    Decoder& decoder = decoderOf(info);
    info->err->format_message(info, decoder.message);
    decoder.damaged = true;
    std::longjmp(decoder.failed, 1);
}

// As the loader reads a JPEG: the profile from the APP2 markers in file order, the resolution from the JFIF header.
constexpr int IccMarker = JPEG_APP0 + 2;

QByteArray iccProfileOf(const jpeg_decompress_struct& info)
{
    constexpr unsigned HeaderLength = 14;
    QByteArray profile;
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
        if (marker->marker == IccMarker && marker->data_length > HeaderLength
            && std::memcmp(marker->data, "ICC_PROFILE", 12) == 0)
            profile.append(reinterpret_cast<const char*>(marker->data) + HeaderLength,
                qsizetype(marker->data_length - HeaderLength));
    return profile;
}

constexpr int ExifMarker = JPEG_APP0 + 1, IptcMarker = JPEG_APP0 + 13;

// Whether the photo is stored upright: no EXIF orientation, or orientation 1. Anything else, and EXIF that cannot be
// read plainly (more than one block, a cut one), is left to the loader, which turns what it must.
bool storedUpright(const jpeg_decompress_struct& info)
{
    jpeg_saved_marker_ptr exif = nullptr;
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        if (marker->marker != ExifMarker || marker->data_length < 6 || std::memcmp(marker->data, "Exif\0\0", 6) != 0)
            continue;
        if (exif)
            return false;
        exif = marker;
    }
    if (!exif)
        return true;
    const uchar* tiff = exif->data + 6;
    const qint64 length = qint64(exif->data_length) - 6;
    if (length < 8 || !(std::memcmp(tiff, "II*\0", 4) == 0 || std::memcmp(tiff, "MM\0*", 4) == 0))
        return false;
    const bool little = tiff[0] == 'I';
    const auto read16 = [&](qint64 at) {
        return little ? qFromLittleEndian<quint16>(tiff + at) : qFromBigEndian<quint16>(tiff + at);
    };
    const auto read32 = [&](qint64 at) {
        return little ? qFromLittleEndian<quint32>(tiff + at) : qFromBigEndian<quint32>(tiff + at);
    };
    const qint64 directory = read32(4);
    if (directory + 2 > length)
        return false;
    const int entries = read16(directory);
    if (directory + 2 + entries * 12 > length)
        return false;
    constexpr quint16 OrientationTag = 0x0112, ShortType = 3;
    for (int entry = 0; entry < entries; ++entry) {
        const qint64 at = directory + 2 + entry * 12;
        if (read16(at) == OrientationTag)
            return read16(at + 2) == ShortType && read32(at + 4) == 1 && read16(at + 8) == 1;
    }
    return true;
}

// A file without a resolution: the loaded picture keeps the one Qt gives every new image where there is no screen,
// 100 dots per inch, or 96 where the application asks for that.
int qtDefaultDotsPerMeter() { return QCoreApplication::testAttribute(Qt::AA_Use96Dpi) ? 3780 : 3937; }

int dotsPerMeter(const jpeg_decompress_struct& info, UINT16 density)
{
    if (info.density_unit == 1)
        return int(100. * density / 2.54);
    if (info.density_unit == 2)
        return int(100. * density);
    return qtDefaultDotsPerMeter();
}

bool decodesInRows(const jpeg_decompress_struct& info)
{
    const bool colours = (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB)
        ? info.num_components == 3
        : info.jpeg_color_space == JCS_GRAYSCALE && info.num_components == 1;
    // A progressive or multi-scan JPEG is only complete after its last scan, so libjpeg holds all of it.
    return colours && !info.progressive_mode && info.comps_in_scan == info.num_components;
}

// The file a block at a time. Where it ends early the reader is given an end marker, as Qt's JPEG reader does, without
// the warning libjpeg's own file reader gives: the damage that matters shows as the pixels' own warnings, and a file
// whose pixels are all there but whose end marker is missing loads alike.
void startReading(j_decompress_ptr) { }

boolean readBlock(j_decompress_ptr info)
{
    Decoder& decoder = decoderOf(reinterpret_cast<j_common_ptr>(info));
    const size_t read = std::fread(decoder.block.data(), 1, decoder.block.size(), decoder.file);
    static const JOCTET end[] = { 0xFF, JPEG_EOI };
    info->src->next_input_byte = read > 0 ? decoder.block.data() : end;
    info->src->bytes_in_buffer = read > 0 ? read : sizeof end;
    return TRUE;
}

void skipBytes(j_decompress_ptr info, long count)
{
    while (count > long(info->src->bytes_in_buffer)) {
        count -= long(info->src->bytes_in_buffer);
        readBlock(info);
    }
    if (count > 0) {
        info->src->next_input_byte += count;
        info->src->bytes_in_buffer -= size_t(count);
    }
}

void stopReading(j_decompress_ptr) { }

bool startsAsJpeg(FILE* file)
{
    unsigned char start[3] {};
    const bool jpeg = std::fread(start, 1, 3, file) == 3 && start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF;
    std::rewind(file);
    return jpeg;
}

// Read the header, and start decoding; false with the decoder's message on damage. Nothing here may need destroying
// when libjpeg jumps back.
bool readHeader(Decoder& decoder)
{
    if (setjmp(decoder.failed))
        return false;
    jpeg_create_decompress(&decoder.info);
    decoder.info.client_data = &decoder;
    decoder.source.init_source = startReading;
    decoder.source.fill_input_buffer = readBlock;
    decoder.source.skip_input_data = skipBytes;
    decoder.source.resync_to_restart = jpeg_resync_to_restart;
    decoder.source.term_source = stopReading;
    decoder.info.src = &decoder.source;
    jpeg_save_markers(&decoder.info, IccMarker, 0xFFFF);
    jpeg_save_markers(&decoder.info, ExifMarker, 0xFFFF);
    // Only whether there are any: one byte of each is kept.
    jpeg_save_markers(&decoder.info, JPEG_COM, 1);
    jpeg_save_markers(&decoder.info, IptcMarker, 1);
    jpeg_read_header(&decoder.info, TRUE);
    return true;
}

bool startDecoding(Decoder& decoder)
{
    if (setjmp(decoder.failed))
        return false;
    decoder.info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&decoder.info);
    return true;
}

bool readRows(Decoder& decoder, JSAMPROW* rows, int count, int& got)
{
    if (setjmp(decoder.failed))
        return false;
    jpeg_decompress_struct& info = decoder.info;
    while (got < count && info.output_scanline < info.output_height)
        got += int(jpeg_read_scanlines(&info, rows + got, JDIMENSION(count - got)));
    // The rest of the file is read too, as the loader does, and its damage refused alike.
    if (info.output_scanline == info.output_height && !decoder.finished) {
        jpeg_finish_decompress(&info);
        decoder.finished = true;
    }
    return true;
}

}

std::unique_ptr<JpegStrips> JpegStrips::open(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return nullptr;
    auto decoder = std::make_unique<Decoder>();
    decoder->file = std::fopen(QFile::encodeName(path).constData(), "rbe");
    if (!decoder->file || !startsAsJpeg(decoder->file))
        return nullptr;
    decoder->info.err = jpeg_std_error(&decoder->errors);
    decoder->errors.error_exit = exitWithError;
    decoder->errors.emit_message = emitMessage;
    std::unique_ptr<JpegStrips> strips(new JpegStrips(path, std::move(decoder)));
    if (!readHeader(*strips->m_decoder))
        strips->refuse();
    const jpeg_decompress_struct& info = strips->m_decoder->info;
    if (!decodesInRows(info) || !storedUpright(info))
        return nullptr;
    if (!startDecoding(*strips->m_decoder))
        strips->refuse();
    strips->m_iccProfile = iccProfileOf(info);
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        strips->m_hasComments = strips->m_hasComments || marker->marker == JPEG_COM;
        strips->m_mayCarryMetadata
            = strips->m_mayCarryMetadata || marker->marker == ExifMarker || marker->marker == IptcMarker;
    }
    strips->m_dotsPerMeterX = dotsPerMeter(info, info.X_density);
    strips->m_dotsPerMeterY = dotsPerMeter(info, info.Y_density);
    return strips;
}

JpegStrips::JpegStrips(const QString& path, std::unique_ptr<Decoder> decoder)
    : m_path(path)
    , m_decoder(std::move(decoder))
{
}

JpegStrips::~JpegStrips() = default;

QSize JpegStrips::size() const { return QSize(int(m_decoder->info.output_width), int(m_decoder->info.output_height)); }

int JpegStrips::read(QRgb* pixels, int rows)
{
    constexpr int MostRows = 64;
    JSAMPROW pointers[MostRows];
    rows = std::min(rows, MostRows);
    const qsizetype width = m_decoder->info.output_width;
    for (int row = 0; row < rows; ++row)
        pointers[row] = reinterpret_cast<JSAMPROW>(pixels + row * width);
    int got = 0;
    if (!readRows(*m_decoder, pointers, rows, got))
        refuse();
    return got;
}

// The loader's words for the same damage.
void JpegStrips::refuse() const
{
    const QString reason = QString::fromLocal8Bit(m_decoder->message);
    throw CommandError(m_decoder->damaged
            ? QStringLiteral("Cannot load %1: the file is damaged (%2).").arg(m_path, reason)
            : QStringLiteral("Cannot load %1: Unable to read image data (%2)").arg(m_path, reason));
}
