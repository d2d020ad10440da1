#include "strips/jpeg_strips.h"

#include "core/errors.h"
#include "core/exif_block.h"
#include "core/stored_metadata.h"
#include "strips/entropy_ahead.h"
#include "strips/jpeg_jump.h"
#include "strips/jpeg_source.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace {

// The file is read a block at a time, of the size Qt's JPEG reader takes from a file. libjpeg decodes an MCU by one
// of two ways depending on how much of its buffer is left, the faster where more is, and the two read some data that
// breaks the standard (0xFF 0xFF 0x00 in a scan) differently: only the same blocks give the pixels the loader gives. A
// picture decoded smaller is only ever the same picture decoded smaller, which larger blocks give faster.
constexpr size_t LoadersBlock = 4096, SmallerBlock = 64 * 1024;

}

// libjpeg reports errors by calling back; the call back jumps to the caller's last setjmp, with the message kept.
struct JpegStrips::Decoder {
    jpeg_decompress_struct info {};
    jpeg_error_mgr errors {};
    JpegJump jump;
    bool finished = false;
    FILE* file = nullptr;
    size_t blockSize = 0;
    JpegFileSource source;
    std::unique_ptr<EntropyAhead> ahead;

    ~Decoder()
    {
        ahead.reset();
        jpeg_destroy_decompress(&info);
        if (file)
            std::fclose(file);
    }
};

namespace {

using Decoder = JpegStrips::Decoder;

JpegJump& jumpOf(j_common_ptr info) { return *static_cast<JpegJump*>(info->client_data); }

[[noreturn]] void exitWithError(j_common_ptr info)
{
    JpegJump& jump = jumpOf(info);
    info->err->format_message(info, jump.message);
    std::longjmp(jump.target, 1);
}

// A warning is damage that libjpeg would paper over with grey: the loader refuses it, and so does this.
void emitMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    JpegJump& jump = jumpOf(info);
    info->err->format_message(info, jump.message);
    jump.damaged = true;
    std::longjmp(jump.target, 1);
}

constexpr int ExifMarker = JPEG_APP0 + 1, IccMarker = JPEG_APP0 + 2, IptcMarker = JPEG_APP0 + 13;

// The segments libjpeg kept, as the loader and the metadata read them.
StoredMetadata storedIn(const jpeg_decompress_struct& info)
{
    QList<JpegSegment> segments;
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
        segments.append({ marker->marker,
            QByteArray(reinterpret_cast<const char*>(marker->data), qsizetype(marker->data_length)) });
    return storedInJpeg(segments);
}

// What carrying the segments that may hold EXIF, XMP and IPTC takes: all of each, however little libjpeg kept.
qint64 metadataBytesOf(const jpeg_decompress_struct& info)
{
    qint64 bytes = 0;
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
        if (marker->marker == ExifMarker || marker->marker == IptcMarker)
            bytes += marker->original_length;
    return bytes;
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

bool hasColours(const jpeg_decompress_struct& info)
{
    return (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB)
        ? info.num_components == 3
        : info.jpeg_color_space == JCS_GRAYSCALE && info.num_components == 1;
}

// Why the rows of a JPEG so stored do not come one after another; empty where they do. A progressive or multi-scan
// JPEG is only complete after its last scan, so libjpeg holds all of it.
QString whyNotInRows(const jpeg_decompress_struct& info)
{
    if (!hasColours(info))
        return QStringLiteral("its colours are neither grey nor RGB");
    if (info.progressive_mode)
        return QStringLiteral("it is progressive");
    if (info.comps_in_scan != info.num_components)
        return QStringLiteral("its colours are in scans of their own");
    return {};
}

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
    if (setjmp(decoder.jump.target))
        return false;
    jpeg_create_decompress(&decoder.info);
    decoder.info.client_data = &decoder.jump;
    decoder.source.attach(decoder.info, decoder.file, decoder.blockSize);
    jpeg_save_markers(&decoder.info, IccMarker, 0xFFFF);
    jpeg_save_markers(&decoder.info, ExifMarker, 0xFFFF);
    // Only whether there are any: one byte of each is kept.
    jpeg_save_markers(&decoder.info, JPEG_COM, 1);
    jpeg_save_markers(&decoder.info, IptcMarker, 1);
    jpeg_read_header(&decoder.info, TRUE);
    return true;
}

bool startDecoding(Decoder& decoder, int scale)
{
    if (setjmp(decoder.jump.target))
        return false;
    decoder.info.out_color_space = JCS_EXT_BGRA;
    decoder.info.scale_num = 1;
    decoder.info.scale_denom = unsigned(scale);
    jpeg_start_decompress(&decoder.info);
    return true;
}

bool readRows(Decoder& decoder, JSAMPROW* rows, int count, int& got)
{
    if (setjmp(decoder.jump.target))
        return false;
    jpeg_decompress_struct& info = decoder.info;
    while (got < count && info.output_scanline < info.output_height)
        got += int(jpeg_read_scanlines(&info, rows + got, JDIMENSION(count - got)));
    // The rest of the file is read too, as the loader does, and its damage refused alike.
    if (info.output_scanline == info.output_height && !decoder.finished) {
        decoder.ahead.reset();
        jpeg_finish_decompress(&info);
        decoder.finished = true;
    }
    return true;
}

}

std::unique_ptr<JpegStrips> JpegStrips::open(const QString& path, int scale, QString* whyNot)
{
    const auto refused = [whyNot](const QString& reason) {
        if (whyNot)
            *whyNot = reason;
        return nullptr;
    };
    if (!QFileInfo(path).isFile())
        return refused(QStringLiteral("it is no JPEG file"));
    auto decoder = std::make_unique<Decoder>();
    decoder->blockSize = scale == 1 ? LoadersBlock : SmallerBlock;
    FILE*& file = decoder->file;
    file = std::fopen(QFile::encodeName(path).constData(), "rbe");
    // Blocks from a buffer of a megabyte: far fewer reads reach the system.
    if (file)
        std::setvbuf(file, nullptr, _IOFBF, 1 << 20);
    if (!file || !startsAsJpeg(file))
        return refused(QStringLiteral("it is no JPEG file"));
    decoder->info.err = jpeg_std_error(&decoder->errors);
    decoder->errors.error_exit = exitWithError;
    decoder->errors.emit_message = emitMessage;
    std::unique_ptr<JpegStrips> strips(new JpegStrips(path, std::move(decoder)));
    if (!readHeader(*strips->m_decoder))
        strips->refuse();
    const jpeg_decompress_struct& info = strips->m_decoder->info;
    const StoredMetadata stored = storedIn(info);
    strips->m_orientation = std::clamp(exif::orientation(stored.exif), 1, 8);
    // A picture stored turned is turned by the loader. Decoded smaller, it is only ever a fill's source, which may
    // take the picture as stored, all of it held by libjpeg where it must be.
    if (scale == 1 && strips->m_orientation > 1)
        return refused(QStringLiteral("it is stored turned"));
    if (const QString reason = whyNotInRows(info); scale == 1 ? !reason.isEmpty() : !hasColours(info))
        return refused(reason);
    if (!startDecoding(*strips->m_decoder, scale))
        strips->refuse();
    strips->m_iccProfile = stored.icc;
    strips->m_metadataBytes = metadataBytesOf(info);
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

QSize JpegStrips::pictureSize() const
{
    return QSize(int(m_decoder->info.image_width), int(m_decoder->info.image_height));
}

int JpegStrips::read(QRgb* pixels, int rows, qint64 stride)
{
    constexpr int MostRows = 64;
    JSAMPROW pointers[MostRows];
    rows = std::min(rows, MostRows);
    for (int row = 0; row < rows; ++row)
        pointers[row] = reinterpret_cast<JSAMPROW>(pixels + row * stride);
    int got = 0;
    if (!readRows(*m_decoder, pointers, rows, got))
        refuse();
    return got;
}

bool JpegStrips::lacksEndMarker() const { return m_decoder->finished && m_decoder->source.ended; }

void JpegStrips::decodeEntropyAhead()
{
    if (!m_decoder->ahead && m_decoder->info.output_scanline == 0)
        m_decoder->ahead = EntropyAhead::start(&m_decoder->info, &m_decoder->jump);
}

qint64 JpegStrips::entropyAheadMemory() const { return EntropyAhead::memory(m_decoder->info); }

// The loader's words for the same damage.
void JpegStrips::refuse() const
{
    const QString reason = QString::fromLocal8Bit(m_decoder->jump.message);
    throw CommandError(m_decoder->jump.damaged
            ? QStringLiteral("Cannot load %1: the file is damaged (%2).").arg(m_path, reason)
            : QStringLiteral("Cannot load %1: Unable to read image data (%2)").arg(m_path, reason));
}
