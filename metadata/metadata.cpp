#include "metadata/metadata.h"

#include "core/errors.h"
#include "core/exif_block.h"
#include "core/heif_file.h"
#include "core/picture_formats.h"
#include "core/stored_metadata.h"
#include "metadata/photoshop_resources.h"
#include "metadata/xmp_packet.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>

#include <exiv2/exiv2.hpp>
#include <zlib.h>

#include <mutex>
#include <new>
#include <optional>

struct Metadata::Data {
    QByteArray exif;
    QByteArray xmp;
    QList<QByteArray> extendedXmp;
    QByteArray photoshop;
    QString input;
    bool withoutLocation = false;
    // What the file stores that is not carried, and why: ("XMP", "it holds 25 MB, ...").
    QList<std::pair<QString, QString>> leftOut;
};

// What goes into an output: the pieces as edited for it.
struct Metadata::Written {
    QByteArray exif;
    QByteArray xmp;
    QList<QByteArray> extendedXmp;
    QByteArray photoshop;
};

namespace {

constexpr qint64 Limit = StoredMetadata::Limit;
// Exiv2 takes about 30 times an XMP packet's size to parse it, which it does to write a TIFF's.
constexpr qint64 ParsedXmpLimit = 1 << 20;
// A JPEG segment holds 65533 bytes after its length.
constexpr qsizetype SegmentSize = 65533;
constexpr int App1 = 0xE1, App13 = 0xED;
const QByteArray ExifSignature("Exif\0\0", 6);
const QByteArray XmpSignature("http://ns.adobe.com/xap/1.0/\0", 29);
const QByteArray ExtendedXmpSignature("http://ns.adobe.com/xmp/extension/\0", 35);
const QByteArray PhotoshopSignature("Photoshop 3.0\0", 14);
const QByteArray XmpKeyword("XML:com.adobe.xmp");
constexpr quint16 XmpTag = 700, IptcTag = 33723, PhotoshopTag = 34377;

const Exiv2::byte* bytesOf(const QByteArray& bytes) { return reinterpret_cast<const Exiv2::byte*>(bytes.constData()); }

QString tooLarge(qint64 bytes)
{
    return QStringLiteral("it holds %1, more than the %2 that one piece of metadata may take")
        .arg(sizeText(bytes), sizeText(Limit));
}

bool isTiff(const QByteArray& start) { return start.startsWith("II*\0") || start.startsWith(QByteArray("MM\0*", 4)); }

bool isHeif(QIODevice& file) { return !heifFormatOf(file.peek(64)).isEmpty(); }

// A zlib stream inflated, at most `Limit` bytes of it; none where it is damaged or larger.
std::optional<QByteArray> inflated(QByteArrayView compressed)
{
    z_stream stream {};
    if (inflateInit(&stream) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = uInt(compressed.size());
    QByteArray result;
    int status = Z_OK;
    while (status == Z_OK && result.size() <= Limit) {
        const qsizetype at = result.size();
        result.resize(at + 64 * 1024);
        stream.next_out = reinterpret_cast<Bytef*>(result.data() + at);
        stream.avail_out = 64 * 1024;
        status = inflate(&stream, Z_NO_FLUSH);
        result.resize(at + 64 * 1024 - qsizetype(stream.avail_out));
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END || result.size() > Limit)
        return std::nullopt;
    return result;
}

QByteArray deflated(const QByteArray& bytes)
{
    uLongf length = compressBound(uLong(bytes.size()));
    QByteArray result(qsizetype(length), '\0');
    compress2(reinterpret_cast<Bytef*>(result.data()), &length, reinterpret_cast<const Bytef*>(bytes.constData()),
        uLong(bytes.size()), Z_BEST_COMPRESSION);
    result.truncate(qsizetype(length));
    return result;
}

// ImageMagick's "Raw profile type" text: a line with the kind, one with the length, then the bytes in hexadecimal.
QByteArray fromRawProfile(const QByteArray& text)
{
    qsizetype at = text.indexOf('\n', text.startsWith('\n') ? 1 : 0);
    const qsizetype lengthEnd = at < 0 ? -1 : text.indexOf('\n', at + 1);
    if (lengthEnd < 0)
        return {};
    bool number = false;
    const qint64 length = text.mid(at + 1, lengthEnd - at - 1).trimmed().toLongLong(&number);
    if (!number || length <= 0 || length > Limit)
        return {};
    const QByteArray bytes = QByteArray::fromHex(text.mid(lengthEnd + 1));
    return bytes.size() >= length ? bytes.left(length) : QByteArray();
}

QByteArray toRawProfile(const QByteArray& kind, const QByteArray& bytes)
{
    QByteArray text = '\n' + kind + '\n' + QByteArray::number(bytes.size()).rightJustified(8) + '\n';
    const QByteArray hex = bytes.toHex();
    for (qsizetype at = 0; at < hex.size(); at += 72)
        text += hex.mid(at, 72) + '\n';
    return text;
}

// The text of a PNG text chunk, inflated where it is compressed; none where it cannot be read.
std::optional<QByteArray> textOf(const PngTextChunk& chunk)
{
    if (chunk.type == "tEXt")
        return chunk.contents;
    if (chunk.type == "zTXt")
        return chunk.contents.isEmpty() ? std::nullopt : inflated(QByteArrayView(chunk.contents).sliced(1));
    // iTXt: whether it is compressed, how, then a language and a translated keyword before the text.
    const qsizetype language = chunk.contents.indexOf('\0', 2);
    const qsizetype translated = language < 0 ? -1 : chunk.contents.indexOf('\0', language + 1);
    if (chunk.contents.size() < 2 || translated < 0)
        return std::nullopt;
    const QByteArrayView text = QByteArrayView(chunk.contents).sliced(translated + 1);
    return chunk.contents.at(0) ? inflated(text) : std::optional<QByteArray>(text.toByteArray());
}

// A PNG's metadata in text chunks: XMP, and ImageMagick's raw profiles of EXIF, IPTC and XMP. An eXIf chunk comes
// before a raw EXIF profile.
void readPngText(const QList<PngTextChunk>& chunks, Metadata::Data& data)
{
    for (const PngTextChunk& chunk : chunks) {
        const std::optional<QByteArray> text = textOf(chunk);
        if (!text) {
            data.leftOut.append({ kindOf(chunk.keyword),
                QStringLiteral("it cannot be read, or holds more than %1").arg(sizeText(Limit)) });
            continue;
        }
        const QByteArray kind = chunk.keyword.mid(17).toLower();
        if (chunk.keyword == XmpKeyword || kind == "xmp") {
            if (data.xmp.isEmpty())
                data.xmp = chunk.keyword == XmpKeyword ? *text : fromRawProfile(*text);
        } else if (kind == "exif" || kind == "app1") {
            const QByteArray exif = fromRawProfile(*text);
            if (data.exif.isEmpty())
                data.exif = exif.startsWith(ExifSignature) ? exif.mid(ExifSignature.size()) : exif;
        } else if ((kind == "iptc" || kind == "8bim") && data.photoshop.isEmpty()) {
            const QByteArray iptc = fromRawProfile(*text);
            data.photoshop = iptc.startsWith("8BIM") ? iptc : iptc.isEmpty() ? QByteArray() : photoshop::fromIptc(iptc);
        }
    }
}

// A TIFF file's metadata: its XMP and IPTC as stored, its EXIF as Exiv2 reads it from the file's own directories
// once their decoded size is known, then written as the EXIF block a JPEG carries.
void readTiff(QByteArray file, Metadata::Data& data)
{
    data.xmp = exif::takeValues(file, XmpTag);
    const QByteArray iptc = exif::takeValues(file, IptcTag), resources = exif::takeValues(file, PhotoshopTag);
    data.photoshop = !resources.isEmpty() ? resources : iptc.isEmpty() ? QByteArray() : photoshop::fromIptc(iptc);
    const qint64 expanded = exif::expandedSize(file);
    if (expanded > Limit) {
        data.leftOut.append({ QStringLiteral("EXIF"), tooLarge(expanded) });
        return;
    }
    auto image = Exiv2::ImageFactory::open(bytesOf(file), long(file.size()));
    image->readMetadata();
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, image->byteOrder(), image->exifData());
    data.exif = QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
}

// A TIFF is read whole, and Exiv2 decodes its EXIF (at most the limit) and writes it as a block again; the pieces
// of other files are read, edited, and put into the output. Qt's readers give the picture its text whatever is
// carried, which takes about 7 times its size: libpng's copies, QStrings of twice its size, and a writer's.
qint64 costOfStored(QIODevice& file, bool carried)
{
    if (isTiff(file.peek(4))) {
        const QByteArray tiff = carried ? file.readAll() : QByteArray();
        return tiff.size() + 3 * std::min(exif::expandedSize(tiff), Limit);
    }
    // libheif holds the blocks it reads; each is at most the limit.
    if (isHeif(file)) {
        const HeifMetadata blocks = carried ? heifMetadataOf(file) : HeifMetadata();
        return 4 * (blocks.exif.size() + blocks.xmp.size());
    }
    const StoredMetadata stored = readStoredMetadata(file);
    const qint64 text = 7 * stored.textBytes;
    if (!carried)
        return text;
    qint64 bytes = stored.exif.size() + stored.xmp.size() + stored.photoshop.size();
    for (const QByteArray& part : stored.extendedXmp)
        bytes += part.size();
    // A compressed text may inflate to the limit.
    for (const PngTextChunk& chunk : stored.pngText)
        bytes += chunk.type == "tEXt" || (chunk.type == "iTXt" && chunk.contents.startsWith('\0'))
            ? chunk.contents.size()
            : Limit;
    return text + 3 * bytes;
}

[[noreturn]] void outOfMemory(const QString& name)
{
    throw CommandError(
        QStringLiteral("Cannot save %1: there is not enough memory for its metadata (--memory, -j).").arg(name));
}

void warnLeftOut(const QString& output, const QString& what, const QString& input, const QString& why)
{
    qWarning(
        "%s", qUtf8Printable(QStringLiteral("%1: written without the %2 of %3: %4.").arg(output, what, input, why)));
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& contents)
{
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(contents.size()), chunk.data());
    chunk += type + contents;
    QByteArray crc(4, '\0');
    qToBigEndian(quint32(crc32(crc32(0, reinterpret_cast<const Bytef*>(type.constData()), 4),
                     reinterpret_cast<const Bytef*>(contents.constData()), uInt(contents.size()))),
        crc.data());
    return chunk + crc;
}

// A PNG with the metadata's chunks before its pixels: EXIF (eXIf), XMP (iTXt) and IPTC (as ImageMagick's raw
// profile, which Exiv2 reads).
QByteArray addedToPng(const QByteArray& png, const Metadata::Written& written)
{
    QByteArray chunks;
    if (!written.exif.isEmpty())
        chunks += pngChunk("eXIf", written.exif);
    if (!written.xmp.isEmpty())
        chunks += pngChunk("iTXt", XmpKeyword + QByteArray(5, '\0') + written.xmp);
    if (!written.photoshop.isEmpty())
        chunks += pngChunk(
            "zTXt", QByteArray("Raw profile type iptc\0\0", 23) + deflated(toRawProfile("iptc", written.photoshop)));
    for (qsizetype at = 8; at + 8 <= png.size();) {
        if (png.mid(at + 4, 4) == "IDAT")
            return png.left(at) + chunks + png.mid(at);
        at += 12 + qFromBigEndian<quint32>(png.constData() + at);
    }
    return png;
}

QByteArray riffChunk(const QByteArray& type, const QByteArray& contents)
{
    QByteArray chunk = type + QByteArray(4, '\0');
    qToLittleEndian(quint32(contents.size()), chunk.data() + 4);
    chunk += contents;
    if (contents.size() & 1)
        chunk += '\0';
    return chunk;
}

// A WebP with EXIF and XMP chunks after its pixels, in the extended form, whose header (VP8X) says they are there.
QByteArray addedToWebp(const QByteArray& webp, const QSize& size, const Metadata::Written& written)
{
    constexpr char ExifFlag = 0x08, XmpFlag = 0x04, AlphaFlag = 0x10;
    if (webp.size() < 20 || (written.exif.isEmpty() && written.xmp.isEmpty()))
        return webp;
    const char flags = char((written.exif.isEmpty() ? 0 : ExifFlag) | (written.xmp.isEmpty() ? 0 : XmpFlag));
    QByteArray body = webp.mid(12);
    if (body.startsWith("VP8X")) {
        body[8] = char(body.at(8) | flags);
    } else {
        // A lossless picture says in its header whether it uses alpha; a lossy one with alpha is extended already.
        const bool alpha = body.startsWith("VP8L") && body.size() >= 13
            && (qFromLittleEndian<quint32>(body.constData() + 9) >> 28 & 1);
        QByteArray header(10, '\0');
        header[0] = char(flags | (alpha ? AlphaFlag : 0));
        const quint32 width = quint32(size.width() - 1), height = quint32(size.height() - 1);
        for (int byte = 0; byte < 3; ++byte) {
            header[4 + byte] = char(width >> (8 * byte));
            header[7 + byte] = char(height >> (8 * byte));
        }
        body = riffChunk("VP8X", header) + body;
    }
    if (!written.exif.isEmpty())
        body += riffChunk("EXIF", written.exif);
    if (!written.xmp.isEmpty())
        body += riffChunk("XMP ", written.xmp);
    QByteArray file = QByteArray("RIFF\0\0\0\0WEBP", 12) + body;
    qToLittleEndian(quint32(file.size() - 8), file.data() + 4);
    return file;
}

// A TIFF carries the metadata in its own directories, which Exiv2 writes, parsing the XMP to write it anew; the EXIF's
// decoded size and the XMP's are known to be within their limits.
QByteArray addedToTiff(const QByteArray& tiff, const Metadata::Written& written, const QString& output)
{
    auto image = Exiv2::ImageFactory::open(bytesOf(tiff), long(tiff.size()));
    image->readMetadata();
    Exiv2::ExifData exif;
    if (!written.exif.isEmpty())
        Exiv2::ExifParser::decode(exif, bytesOf(written.exif), uint32_t(written.exif.size()));
    image->setExifData(exif);
    const QByteArray iptc = photoshop::iptc(written.photoshop);
    Exiv2::IptcData records;
    if (!iptc.isEmpty())
        Exiv2::IptcParser::decode(records, bytesOf(iptc), uint32_t(iptc.size()));
    image->setIptcData(records);
    // Its XMP parses: written() left out one that does not.
    Exiv2::XmpData xmp;
    if (!written.xmp.isEmpty() && Exiv2::XmpParser::decode(xmp, written.xmp.toStdString()) != 0)
        throw CommandError(QStringLiteral("Cannot save %1: its XMP cannot be read.").arg(output));
    image->setXmpData(xmp);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.open();
    const Exiv2::DataBuf bytes = io.read(long(io.size()));
    io.close();
    return QByteArray(reinterpret_cast<const char*>(bytes.pData_), bytes.size_);
}

QList<std::pair<int, QByteArray>> segmentsOf(const Metadata::Written& written)
{
    QList<std::pair<int, QByteArray>> segments;
    if (!written.exif.isEmpty())
        segments.append({ App1, ExifSignature + written.exif });
    if (!written.xmp.isEmpty())
        segments.append({ App1, XmpSignature + written.xmp });
    for (const QByteArray& part : written.extendedXmp)
        segments.append({ App1, ExtendedXmpSignature + part });
    // Resources longer than a segment go on in the next ones, as Photoshop writes them.
    const qsizetype perSegment = SegmentSize - PhotoshopSignature.size();
    for (qsizetype at = 0; at < written.photoshop.size(); at += perSegment)
        segments.append({ App13, PhotoshopSignature + written.photoshop.mid(at, perSegment) });
    return segments;
}

// A JPEG with `segments` after its JFIF header, where the strips write them too.
QByteArray addedToJpeg(const QByteArray& jpeg, const QList<std::pair<int, QByteArray>>& segments)
{
    qsizetype at = 2;
    if (jpeg.size() >= 6 && uchar(jpeg.at(2)) == 0xFF && uchar(jpeg.at(3)) == 0xE0)
        at += 2 + qFromBigEndian<quint16>(jpeg.constData() + 4);
    QByteArray bytes;
    for (const auto& [marker, contents] : segments) {
        QByteArray header("\xFF\0\0\0", 4);
        header[1] = char(marker);
        qToBigEndian(quint16(contents.size() + 2), header.data() + 2);
        bytes += header + contents;
    }
    return jpeg.left(at) + bytes + jpeg.mid(at);
}

}

void Metadata::setUp()
{
    // Its reasons reach the user through the exceptions, in the tool's own messages.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    // The XMP toolkit is shared by every thread that reads or writes XMP.
    static std::mutex xmp;
    Exiv2::XmpParser::initialize(
        [](void* mutex, bool lock) {
            if (lock)
                static_cast<std::mutex*>(mutex)->lock();
            else
                static_cast<std::mutex*>(mutex)->unlock();
        },
        &xmp);
}

// A kind of file that holds none of these, or metadata Exiv2 cannot read: the picture goes on without.
Metadata Metadata::readFrom(QIODevice& file, const QString& name, bool withoutLocation)
{
    Data data;
    data.input = name;
    data.withoutLocation = withoutLocation;
    try {
        if (isTiff(file.peek(4))) {
            readTiff(file.readAll(), data);
        } else if (isHeif(file)) {
            const HeifMetadata blocks = heifMetadataOf(file);
            data.exif = blocks.exif;
            data.xmp = blocks.xmp;
        } else {
            const StoredMetadata stored = readStoredMetadata(file);
            data.exif = stored.exif;
            data.xmp = stored.xmp;
            data.extendedXmp = stored.extendedXmp;
            data.photoshop = stored.photoshop;
            for (const QString& piece : stored.leftOut)
                data.leftOut.append({ piece,
                    QStringLiteral("more than the %1 that one piece of metadata may take").arg(sizeText(Limit)) });
            readPngText(stored.pngText, data);
        }
        data.photoshop = photoshop::withoutCopies(data.photoshop);
    } catch (const Exiv2::AnyError&) {
    } catch (const std::bad_alloc&) {
        outOfMemory(name);
    }
    Metadata metadata;
    if (!data.exif.isEmpty() || !data.xmp.isEmpty() || !data.photoshop.isEmpty() || !data.leftOut.isEmpty())
        metadata.m_data = std::make_shared<Data>(std::move(data));
    return metadata;
}

Metadata Metadata::readFrom(const QByteArray& file, const QString& name, bool withoutLocation)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    return readFrom(buffer, name, withoutLocation);
}

Metadata Metadata::readFromFile(const QString& path, bool withoutLocation)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return readFrom(file, path, withoutLocation);
}

qint64 Metadata::costOf(const QByteArray& file, bool carried)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    return costOfStored(buffer, carried);
}

qint64 Metadata::costOfFile(const QString& path, bool carried)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? costOfStored(file, carried) : 0;
}

Metadata::Written Metadata::written(
    const QSize& size, const QByteArray& format, const QString& output, int orientation) const
{
    const Data& data = *m_data;
    for (const auto& [what, why] : data.leftOut)
        warnLeftOut(output, what, data.input, why);
    const PictureFormat kind = pictureFormat(format);
    const bool jpeg = kind.is("jpeg"), tiff = kind.is("tiff");
    Written written;
    if (!data.exif.isEmpty()) {
        written.exif = exif::edited(data.exif, size, data.withoutLocation, orientation);
        const qint64 expanded = tiff ? exif::expandedSize(written.exif) : 0;
        if (jpeg && ExifSignature.size() + written.exif.size() > SegmentSize) {
            warnLeftOut(output, QStringLiteral("EXIF"), data.input,
                QStringLiteral("it holds %1, more than a JPEG segment holds").arg(sizeText(written.exif.size())));
            written.exif.clear();
        } else if (expanded > Limit) {
            warnLeftOut(output, QStringLiteral("EXIF"), data.input,
                QStringLiteral("decoded it takes %1, more than the %2 that one piece of metadata may take")
                    .arg(sizeText(expanded), sizeText(Limit)));
            written.exif.clear();
        }
    }
    if (!data.xmp.isEmpty()) {
        QString problem;
        const std::optional<QByteArray> xmp = editedXmp(data.xmp, size, data.withoutLocation, problem, orientation);
        if (!xmp)
            warnLeftOut(
                output, QStringLiteral("XMP"), data.input, QStringLiteral("it cannot be read (%1)").arg(problem));
        else if (jpeg && XmpSignature.size() + xmp->size() > SegmentSize)
            warnLeftOut(output, QStringLiteral("XMP"), data.input,
                QStringLiteral("it holds %1, more than a JPEG segment holds").arg(sizeText(xmp->size())));
        else if (tiff && xmp->size() > ParsedXmpLimit)
            warnLeftOut(output, QStringLiteral("XMP"), data.input,
                QStringLiteral("it holds %1, more than the %2 written into a TIFF")
                    .arg(sizeText(xmp->size()), sizeText(ParsedXmpLimit)));
        else if (Exiv2::XmpData parsed; tiff && Exiv2::XmpParser::decode(parsed, xmp->toStdString()) != 0)
            warnLeftOut(output, QStringLiteral("XMP"), data.input,
                QStringLiteral("Exiv2, which writes a TIFF's, cannot parse it"));
        else
            written.xmp = *xmp;
    }
    // Extended XMP goes with its standard packet, in a JPEG only.
    if (!data.extendedXmp.isEmpty() && !written.xmp.isEmpty() && jpeg)
        written.extendedXmp = data.extendedXmp;
    else if (!data.extendedXmp.isEmpty())
        warnLeftOut(output, QStringLiteral("extended XMP"), data.input,
            written.xmp.isEmpty() ? QStringLiteral("it belongs to the XMP left out")
                                  : QStringLiteral("only a JPEG carries it"));
    written.photoshop = data.photoshop;
    return written;
}

QByteArray Metadata::addedTo(
    const QByteArray& encoded, const QByteArray& format, const QSize& size, const QString& output) const
{
    if (!m_data)
        return encoded;
    try {
        const PictureFormat kind = pictureFormat(format);
        if (kind.is("jpeg"))
            return addedToJpeg(encoded, jpegSegments(size, output));
        if (kind.is("png"))
            return addedToPng(encoded, written(size, format, output));
        if (kind.is("webp"))
            return addedToWebp(encoded, size, written(size, format, output));
        if (kind.is("tiff"))
            return addedToTiff(encoded, written(size, format, output), output);
        return encoded;
    } catch (const Exiv2::AnyError& error) {
        throw CommandError(QStringLiteral("Cannot save %1: its metadata cannot be written (%2).")
                               .arg(output, QString::fromStdString(error.what())));
    } catch (const std::bad_alloc&) {
        outOfMemory(output);
    }
}

HeifMetadata Metadata::heifBlocks(const QSize& size, const QString& output) const
{
    if (!m_data)
        return {};
    try {
        const Written edited = written(size, "heic", output);
        if (!edited.photoshop.isEmpty())
            warnLeftOut(output, QStringLiteral("IPTC"), m_data->input, QStringLiteral("a HEIF file carries none"));
        return { edited.exif, edited.xmp };
    } catch (const std::bad_alloc&) {
        outOfMemory(output);
    }
}

QList<std::pair<int, QByteArray>> Metadata::jpegSegments(
    const QSize& size, const QString& output, int orientation) const
{
    if (!m_data)
        return {};
    try {
        return segmentsOf(written(size, "jpeg", output, orientation));
    } catch (const std::bad_alloc&) {
        outOfMemory(output);
    }
}
