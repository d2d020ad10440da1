#include "strips/jpeg_strips.h"

#include "core/exif_block.h"
#include "core/stored_metadata.h"
#include "jpeg/entropy_ahead.h"
#include "jpeg/jpeg_objects.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdio>

#include <jpeglib.h>

namespace {

// The file is read a block at a time, of the size Qt's JPEG reader takes from a file. libjpeg decodes an MCU by one
// of two ways depending on how much of its buffer is left, the faster where more is, and the two read some data that
// breaks the standard (0xFF 0xFF 0x00 in a scan) differently: only the same blocks give the pixels the loader gives. A
// picture decoded smaller is only ever the same picture decoded smaller, which larger blocks give faster.
constexpr size_t LoadersBlock = 4096, SmallerBlock = 64 * 1024;

}

// The decompressor, and the thread that decodes its Huffman codes ahead where there is one, which goes first: it
// gives the decompressor its own decoder back.
struct JpegStrips::Decoder {
    explicit Decoder(const QString& path)
        : jpeg(path)
    {
    }

    JpegDecompressor jpeg;
    bool finished = false;
    std::unique_ptr<EntropyAhead> ahead;
};

namespace {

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

// As the loaded picture takes it: a file that states no resolution is written with the one every way gives it.
int dotsPerMeter(const jpeg_decompress_struct& info, UINT16 density)
{
    return jfifDotsPerMetre(info.density_unit, density).value_or(UnstatedDotsPerMetre);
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

// Keeps the segments the loader reads, and reads the header.
void readHeader(jpeg_decompress_struct& info)
{
    jpeg_save_markers(&info, IccMarker, 0xFFFF);
    jpeg_save_markers(&info, ExifMarker, 0xFFFF);
    // Only whether there are any: one byte of each is kept.
    jpeg_save_markers(&info, JPEG_COM, 1);
    jpeg_save_markers(&info, IptcMarker, 1);
    jpeg_read_header(&info, TRUE);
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
    auto decoder = std::make_unique<Decoder>(path);
    if (!decoder->jpeg.openFile(path, scale == 1 ? LoadersBlock : SmallerBlock))
        return refused(QStringLiteral("it is no JPEG file"));
    std::unique_ptr<JpegStrips> strips(new JpegStrips(path, std::move(decoder)));
    jpeg_decompress_struct& info = strips->m_decoder->jpeg.info;
    readHeader(info);
    const StoredMetadata stored = storedIn(info);
    strips->m_orientation = std::clamp(exif::orientation(stored.exif), 1, 8);
    // A picture stored turned is turned by the loader. Decoded smaller, it is only ever a fill's source, which may
    // take the picture as stored, all of it held by libjpeg where it must be.
    if (scale == 1 && strips->m_orientation > 1)
        return refused(QStringLiteral("it is stored turned"));
    if (const QString reason = whyNotInRows(info); scale == 1 ? !reason.isEmpty() : !hasColours(info))
        return refused(reason);
    info.out_color_space = JCS_EXT_BGRA;
    info.scale_num = 1;
    info.scale_denom = unsigned(scale);
    jpeg_start_decompress(&info);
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

QSize JpegStrips::size() const
{
    return QSize(int(m_decoder->jpeg.info.output_width), int(m_decoder->jpeg.info.output_height));
}

QSize JpegStrips::pictureSize() const
{
    return QSize(int(m_decoder->jpeg.info.image_width), int(m_decoder->jpeg.info.image_height));
}

int JpegStrips::read(QRgb* pixels, int rows, qint64 stride)
{
    constexpr int MostRows = 64;
    JSAMPROW pointers[MostRows];
    rows = std::min(rows, MostRows);
    for (int row = 0; row < rows; ++row)
        pointers[row] = reinterpret_cast<JSAMPROW>(pixels + row * stride);
    jpeg_decompress_struct& info = m_decoder->jpeg.info;
    int got = 0;
    while (got < rows && info.output_scanline < info.output_height)
        got += int(jpeg_read_scanlines(&info, pointers + got, JDIMENSION(rows - got)));
    // The rest of the file is read too, as the loader does, and its damage refused alike.
    if (info.output_scanline == info.output_height && !m_decoder->finished) {
        m_decoder->ahead.reset();
        jpeg_finish_decompress(&info);
        m_decoder->finished = true;
    }
    return got;
}

bool JpegStrips::lacksEndMarker() const { return m_decoder->finished && m_decoder->jpeg.endedWithoutMarker(); }

void JpegStrips::decodeEntropyAhead()
{
    if (!m_decoder->ahead && m_decoder->jpeg.info.output_scanline == 0)
        m_decoder->ahead = EntropyAhead::start(m_decoder->jpeg);
}

qint64 JpegStrips::entropyAheadMemory() const { return EntropyAhead::memory(m_decoder->jpeg.info); }
