#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <csignal>
#include <optional>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// The bytes of a file, or nothing when it cannot be read.
inline QByteArray fileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes a fixture file; a test cannot go on without it.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture %s", qPrintable(path));
}

// Everything in a folder, hidden files included: what a failed save must leave as it found it.
inline QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// The bytes of `image` saved as a file of `format`.
inline QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A JPEG file whose frame header claims another size than its data holds.
inline QByteArray jpegClaiming(QByteArray jpeg, quint16 width, quint16 height)
{
    auto* frame = reinterpret_cast<uchar*>(jpeg.data() + jpeg.indexOf("\xFF\xC0"));
    qToBigEndian(height, frame + 5);
    qToBigEndian(width, frame + 7);
    return jpeg;
}

// A JPEG file with a segment (its marker, 0xE1 for APP1, and contents) after the JFIF segment, where cameras put it.
inline QByteArray withSegment(const QByteArray& jpeg, uchar marker, const QByteArray& contents)
{
    QByteArray segment("\xFF\0\0\0", 4);
    segment[1] = char(marker);
    qToBigEndian(quint16(contents.size() + 2), segment.data() + 2);
    const qsizetype afterJfif = 4 + qFromBigEndian<quint16>(jpeg.constData() + 4);
    return jpeg.left(afterJfif) + segment + contents + jpeg.mid(afterJfif);
}

// An EXIF block (a little-endian TIFF structure) whose only tag is an orientation, 1 to 8, in IFD0 or, with
// `thumbnail`, in IFD1, which describes the thumbnail.
inline QByteArray exifOrientation(quint16 orientation, bool thumbnail = false)
{
    // A directory of one entry: tag 0x0112, a SHORT, count 1.
    QByteArray entry("\x01\0\x12\x01\x03\0\x01\0\0\0\0\0\0\0\0\0\0\0", 18);
    qToLittleEndian(orientation, entry.data() + 10);
    if (!thumbnail)
        return QByteArray("II*\0\x08\0\0\0", 8) + entry;
    // An empty IFD0 whose next directory, at 14, is IFD1.
    return QByteArray("II*\0\x08\0\0\0\0\0\x0E\0\0\0", 14) + entry;
}

// A JPEG file with an EXIF block whose orientation tag (1 to 8) says how its stored pixels are to be turned for
// showing, as a camera writes it.
inline QByteArray withExifOrientation(const QByteArray& jpeg, quint16 orientation)
{
    return withSegment(jpeg, 0xE1, QByteArray("Exif\0\0", 6) + exifOrientation(orientation));
}

// An EXIF block of `directories` directories (IFD0, then its Exif, GPS and up to 9 sub-image directories) of
// `entries` entries each, all of whose values are the same `shared` bytes: small, but a reader that copies each
// entry's values takes directories x entries x shared bytes.
inline QByteArray expandingExif(int directories, int entries, quint32 shared)
{
    const int pointers = directories - 1;
    QList<qint64> at;
    qint64 end = 8;
    for (int directory = 0; directory < directories; ++directory, end += 2 + entries * 12 + 4)
        at.append(end);
    const qint64 subImages = end, values = subImages + 4 * 9;
    QByteArray block("II*\0\x08\0\0\0", 8);
    const auto entry = [&block](quint16 tag, quint16 type, quint32 count, quint32 value) {
        QByteArray bytes(12, '\0');
        qToLittleEndian(tag, bytes.data());
        qToLittleEndian(type, bytes.data() + 2);
        qToLittleEndian(count, bytes.data() + 4);
        qToLittleEndian(value, bytes.data() + 8);
        block += bytes;
    };
    for (int directory = 0; directory < directories; ++directory) {
        QByteArray count(2, '\0');
        qToLittleEndian(quint16(entries), count.data());
        block += count;
        int written = 0;
        if (directory == 0) {
            entry(0x014A, 4, quint32(std::clamp(pointers - 2, 1, 9)), quint32(subImages));
            entry(0x8769, 4, 1, quint32(at.value(1)));
            entry(0x8825, 4, 1, quint32(at.value(2)));
            written = 3;
        }
        for (; written < entries; ++written)
            entry(quint16(0xC000 + written), 7, shared, quint32(values));
        block += QByteArray(4, '\0');
    }
    for (int image = 0; image < 9; ++image) {
        QByteArray pointer(4, '\0');
        qToLittleEndian(quint32(at.value(3 + image, 0)), pointer.data());
        block += pointer;
    }
    return block + QByteArray(qsizetype(shared), '\x55');
}

// A JPEG file whose colour profile is split into APP2 chunks, stored in the order of `order` (chunk numbers from 1).
inline QByteArray withProfileChunks(QByteArray jpeg, const QByteArray& icc, const QList<int>& order)
{
    const qsizetype part = (icc.size() + order.size() - 1) / order.size();
    for (auto it = order.crbegin(); it != order.crend(); ++it) {
        QByteArray header("ICC_PROFILE\0\0\0", 14);
        header[12] = char(*it);
        header[13] = char(order.size());
        jpeg = withSegment(jpeg, 0xE2, header + icc.mid((*it - 1) * part, part));
    }
    return jpeg;
}

// A PNG chunk: its length, type, contents and CRC.
inline QByteArray pngChunk(const QByteArray& type, const QByteArray& contents)
{
    quint32 crc = 0xFFFFFFFF;
    for (const char byte : type + contents) {
        crc ^= uchar(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    QByteArray chunk(4, '\0'), check(4, '\0');
    qToBigEndian(quint32(contents.size()), chunk.data());
    qToBigEndian(~crc, check.data());
    return chunk + type + contents + check;
}

// A PNG file with `chunks` after its header chunk.
inline QByteArray withPngChunks(const QByteArray& png, const QByteArray& chunks)
{
    constexpr qsizetype AfterHeader = 8 + 12 + 13;
    return png.left(AfterHeader) + chunks + png.mid(AfterHeader);
}

// An XMP packet whose one RDF node holds `attributes` and `elements`, properties in the namespaces tiff, exif and dc.
inline QByteArray xmpPacket(const QByteArray& attributes, const QByteArray& elements = {})
{
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
           "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        + attributes + ">" + elements + "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
}

// The XMP packet as a PNG holds it, in an iTXt chunk.
inline QByteArray pngXmpChunk(const QByteArray& packet)
{
    return pngChunk("iTXt", QByteArray("XML:com.adobe.xmp\0\0\0\0\0", 22) + packet);
}

// A WebP file with an EXIF chunk after its pixels, in the extended form whose header (VP8X) says it is there.
inline QByteArray withWebpExif(const QByteArray& webp, QSize size, const QByteArray& exif)
{
    QByteArray header("VP8X\x0A\0\0\0\x08\0\0\0\0\0\0\0\0\0", 18);
    for (int byte = 0; byte < 3; ++byte) {
        header[12 + byte] = char((size.width() - 1) >> (8 * byte));
        header[15 + byte] = char((size.height() - 1) >> (8 * byte));
    }
    QByteArray chunk("EXIF\0\0\0\0", 8);
    qToLittleEndian(quint32(exif.size()), chunk.data() + 4);
    QByteArray file = webp.left(12) + header + webp.mid(12) + chunk + exif + QByteArray(exif.size() & 1, '\0');
    qToLittleEndian(quint32(file.size() - 8), file.data() + 4);
    return file;
}

// What a picture file holds besides its pixels and their layout: the JPEG segments other than JFIF (APP1 ... APP15,
// COM), PNG chunks other than the picture's own, WebP chunks other than the picture's, TIFF tags outside the picture's
// structure. Named by marker, chunk or tag; empty for a file that holds none, or that is none of these.
inline QStringList metadataIn(const QByteArray& file)
{
    QStringList found;
    const auto* bytes = reinterpret_cast<const uchar*>(file.constData());
    const qsizetype size = file.size();
    if (file.startsWith("\xFF\xD8")) {
        for (qsizetype at = 2; at + 4 <= size && bytes[at] == 0xFF;) {
            const uchar marker = bytes[at + 1];
            if (marker == 0xDA)
                break;
            if ((marker > 0xE0 && marker <= 0xEF) || marker == 0xFE)
                found.append(marker == 0xFE ? QStringLiteral("COM") : QStringLiteral("APP%1").arg(marker - 0xE0));
            at += 2 + qFromBigEndian<quint16>(bytes + at + 2);
        }
    } else if (file.startsWith("\x89PNG")) {
        const QByteArrayList picture { "IHDR", "PLTE", "tRNS", "pHYs", "IDAT", "IEND" };
        for (qsizetype at = 8; at + 8 <= size; at += 12 + qFromBigEndian<quint32>(bytes + at))
            if (!picture.contains(file.mid(at + 4, 4)))
                found.append(QString::fromLatin1(file.mid(at + 4, 4)));
    } else if (file.startsWith("RIFF") && file.mid(8, 4) == "WEBP") {
        const QByteArrayList picture { "VP8 ", "VP8L", "VP8X", "ALPH", "ANIM", "ANMF" };
        for (qsizetype at = 12; at + 8 <= size;) {
            if (!picture.contains(file.mid(at, 4)))
                found.append(QString::fromLatin1(file.mid(at, 4)));
            const quint32 length = qFromLittleEndian<quint32>(bytes + at + 4);
            at += 8 + qsizetype(length) + (length & 1);
        }
    } else if (file.startsWith("II*\0") || file.startsWith(QByteArray("MM\0*", 4))) {
        const bool little = file.at(0) == 'I';
        const auto u16 = [&](qsizetype at) {
            return little ? qFromLittleEndian<quint16>(bytes + at) : qFromBigEndian<quint16>(bytes + at);
        };
        const auto u32 = [&](qsizetype at) {
            return little ? qFromLittleEndian<quint32>(bytes + at) : qFromBigEndian<quint32>(bytes + at);
        };
        // The tags a picture's layout needs, as libtiff writes them.
        const QList<int> picture { 254, 256, 257, 258, 259, 262, 273, 274, 277, 278, 279, 282, 283, 284, 296, 317, 338,
            339 };
        const qsizetype directory = u32(4);
        for (int entry = 0; directory + 2 + (entry + 1) * 12 <= size && entry < u16(directory); ++entry) {
            const int tag = u16(directory + 2 + entry * 12);
            if (!picture.contains(tag))
                found.append(QStringLiteral("tag %1").arg(tag));
        }
    }
    return found;
}

// Four flat quadrants in colours far apart, so that JPEG's loss cannot hide which way a picture came out.
inline QImage quadrants(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    const QRgb colours[] = { qRgb(220, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 220), qRgb(240, 240, 240) };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, colours[(x >= width / 2 ? 1 : 0) + (y >= height / 2 ? 2 : 0)]);
    return image;
}

// Where a camera stores the pixel that shows at (x, y) of a width x height picture, for each EXIF orientation:
// which corner holds the stored first row and column.
inline QPoint storedPosition(int orientation, int x, int y, int width, int height)
{
    switch (orientation) {
    case 2:
        return { width - 1 - x, y };
    case 3:
        return { width - 1 - x, height - 1 - y };
    case 4:
        return { x, height - 1 - y };
    case 5:
        return { y, x };
    case 6:
        return { y, width - 1 - x };
    case 7:
        return { height - 1 - y, width - 1 - x };
    case 8:
        return { height - 1 - y, x };
    }
    return { x, y };
}

// The pixels a camera stores for `upright` under an EXIF orientation.
inline QImage storedAsTurned(const QImage& upright, int orientation)
{
    const bool onItsSide = orientation >= 5;
    QImage stored(onItsSide ? upright.size().transposed() : upright.size(), QImage::Format_RGB32);
    for (int y = 0; y < upright.height(); ++y)
        for (int x = 0; x < upright.width(); ++x)
            stored.setPixel(storedPosition(orientation, x, y, upright.width(), upright.height()), upright.pixel(x, y));
    return stored;
}

// A BMP of width x height in 8 (RLE8) or 4 (RLE4) bits per pixel whose pixel data is `rle`, with a grey palette.
inline QByteArray rleBmp(qint32 width, qint32 height, int bits, const QByteArray& rle)
{
    const int colours = 1 << bits;
    QByteArray header(54, '\0');
    auto* h = reinterpret_cast<uchar*>(header.data());
    h[0] = 'B';
    h[1] = 'M';
    qToLittleEndian<quint32>(54 + colours * 4 + rle.size(), h + 2);
    qToLittleEndian<quint32>(54 + colours * 4, h + 10);
    qToLittleEndian<quint32>(40, h + 14);
    qToLittleEndian(width, h + 18);
    qToLittleEndian(height, h + 22);
    qToLittleEndian<quint16>(1, h + 26);
    qToLittleEndian<quint16>(bits, h + 28);
    qToLittleEndian<quint32>(bits == 8 ? 1 : 2, h + 30);
    qToLittleEndian<quint32>(rle.size(), h + 34);
    QByteArray palette;
    for (int i = 0; i < colours; ++i)
        palette.append(char(i * 255 / (colours - 1)))
            .append(char(i * 255 / (colours - 1)))
            .append(char(i * 85 % 256))
            .append('\0');
    return header + palette + rle;
}

// A width x height GIF of four colours whose LZW data holds `codes` (3 bits each, so a clear code comes every two
// pixels); `codes` empty: the picture's own pixels, (x + y) % 4.
inline QByteArray gif(int width, int height, QList<int> codes = {})
{
    if (codes.isEmpty()) {
        for (int i = 0; i < width * height; ++i) {
            if (i % 2 == 0)
                codes.append(4);
            codes.append((i % width + i / width) % 4);
        }
        codes.append(5);
    }
    QByteArray data;
    quint32 bits = 0;
    int held = 0;
    for (const int code : codes) {
        bits |= quint32(code) << held;
        for (held += 3; held >= 8; held -= 8, bits >>= 8)
            data.append(char(bits & 0xFF));
    }
    if (held > 0)
        data.append(char(bits & 0xFF));
    QByteArray file("GIF89a", 6);
    const auto word = [&file](int value) { file.append(char(value & 0xFF)).append(char(value >> 8)); };
    word(width);
    word(height);
    file.append(char(0x81)).append('\0').append('\0');
    file.append(QByteArray::fromHex("000000ff0000 00ff00 0000ff").replace(' ', ""));
    file.append(',');
    word(0);
    word(0);
    word(width);
    word(height);
    file.append('\0').append(char(2));
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        file.append(char(block.size())).append(block);
    }
    return file.append('\0').append(';');
}

// An ICNS file of one entry, of `type` (is32, tile, ...) holding `data`.
inline QByteArray icns(const QByteArray& type, const QByteArray& data)
{
    const auto bigEndian = [](qsizetype value) {
        QByteArray bytes(4, '\0');
        qToBigEndian(quint32(value), bytes.data());
        return bytes;
    };
    return "icns" + bigEndian(16 + data.size()) + type + bigEndian(8 + data.size()) + data;
}

// An XBM file whose header claims width x height pixels, holding `bytes` as its data.
inline QByteArray xbm(int width, int height, const QByteArray& bytes)
{
    QByteArray data;
    for (const char byte : bytes)
        data += "0x" + QByteArray::number(uchar(byte), 16).rightJustified(2, '0') + ", ";
    return "#define a_width " + QByteArray::number(width) + "\n#define a_height " + QByteArray::number(height)
        + "\nstatic char a_bits[] = {\n" + data + "};\n";
}

// An XPM file whose header claims width x height pixels of `pixelChars` characters each, in two colours: 'a' red and
// 'b' blue, repeated `pixelChars` times. It holds `rows`.
inline QByteArray xpm(int width, int height, int pixelChars, const QList<QByteArray>& rows)
{
    QByteArray file = "/* XPM */\nstatic char *a[] = {\n\"" + QByteArray::number(width) + ' '
        + QByteArray::number(height) + " 2 " + QByteArray::number(pixelChars) + "\",\n\"" + QByteArray(pixelChars, 'a')
        + " c #ff0000\",\n\"" + QByteArray(pixelChars, 'b') + " c #0000ff\"";
    for (const QByteArray& row : rows)
        file += ",\n\"" + row + '"';
    return file + "};\n";
}

// A PNG file: its header's fields after the size (bit depth, colour type, compression, filter, interlace), and its
// rows, each a filter byte and its pixels, deflated at zlib's `level`.
inline QByteArray pngFile(quint32 width, quint32 height, const QByteArray& fields, const QByteArray& rows, int level)
{
    const auto bigEndian = [](quint32 value) {
        QByteArray bytes(4, '\0');
        qToBigEndian(value, bytes.data());
        return bytes;
    };
    // qCompress gives a zlib stream behind a 4-byte length.
    return "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", bigEndian(width) + bigEndian(height) + fields)
        + pngChunk("IDAT", qCompress(rows, level).mid(4)) + pngChunk("IEND", {});
}

// A valid black-and-white PNG of width x height pixels that compresses to a few kilobytes; Qt decodes it in 1 bit
// per pixel, a 32-bit copy needs 32 times that.
inline QByteArray pngBomb(quint32 width, quint32 height)
{
    // Greyscale, 1 bit per pixel, every row's filter byte and pixels zero.
    const QByteArray rows(qsizetype(height) * (1 + (width + 7) / 8), '\0');
    return pngFile(width, height, QByteArray("\x01\x00\x00\x00\x00", 5), rows, 9);
}

// A true-colour PNG of one colour, which Qt decodes in 32 bits a pixel: a large one is quick to make and small.
inline QByteArray flatPng(quint32 width, quint32 height, QRgb colour)
{
    // 8 bits a channel; the first row's pixels each repeat the one on their left, every later row the one above.
    const qsizetype stride = 1 + qsizetype(width) * 3;
    QByteArray rows(qsizetype(height) * stride, '\0');
    rows[0] = 1;
    rows[1] = char(qRed(colour));
    rows[2] = char(qGreen(colour));
    rows[3] = char(qBlue(colour));
    for (quint32 row = 1; row < height; ++row)
        rows[row * stride] = 2;
    return pngFile(width, height, QByteArray("\x08\x02\x00\x00\x00", 5), rows, 1);
}

// Writes larger than `bytes` fail with EFBIG while the guard lives, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old {};
};

// Whether this thread is in a mount namespace of its own, made on the first call where it may be: what is mounted
// there ends with the process, and the programs it starts see it.
inline bool inOwnMountNamespace()
{
    static const bool own
        = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return own;
}

// Makes a folder refuse writes while the guard lives. Root ignores permission bits, so where it may, the guard
// mounts the folder over itself read-only, in a mount namespace of this thread's own.
// Elsewhere it clears the folder's write permission. refusesWrites() says whether either worked.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& path)
        : m_path(QFile::encodeName(path))
    {
        m_mounted = inOwnMountNamespace() && mount(m_path, m_path, nullptr, MS_BIND, nullptr) == 0;
        if (m_mounted && mount(nullptr, m_path, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            umount2(m_path, MNT_DETACH);
            m_mounted = false;
        }
        if (!m_mounted)
            chmod(m_path, 0555);
    }
    ~ReadOnlyFolder()
    {
        if (m_mounted)
            umount2(m_path, MNT_DETACH);
        else
            chmod(m_path, 0755);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool refusesWrites() const
    {
        const QByteArray probe = m_path + "/.probe";
        const int file = open(probe, O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (file < 0)
            return true;
        close(file);
        unlink(probe);
        return false;
    }

private:
    QByteArray m_path;
    bool m_mounted = false;
};

// Makes a folder a filesystem of `bytes` of its own while the guard lives: an empty tmpfs mounted over it in a mount
// namespace of this thread's own, so that writes past its room fail with ENOSPC, as on a full disk. active() says
// whether it could be mounted here.
class SmallFolder {
public:
    SmallFolder(const QString& path, qint64 bytes)
        : m_path(QFile::encodeName(path))
    {
        const QByteArray size = "size=" + QByteArray::number(bytes);
        m_mounted = inOwnMountNamespace() && mount("tmpfs", m_path, "tmpfs", 0, size.constData()) == 0;
    }
    ~SmallFolder()
    {
        if (m_mounted)
            umount2(m_path, MNT_DETACH);
    }
    SmallFolder(const SmallFolder&) = delete;
    SmallFolder& operator=(const SmallFolder&) = delete;

    bool active() const { return m_mounted; }

private:
    QByteArray m_path;
    bool m_mounted = false;
};

// A fault that a test provokes on writes while the guard lives: a full disk (at once, or once a file has passed a few
// megabytes), or a folder that refuses writes.
enum class WriteFault { None, DiskFull, DiskFullLater, ReadOnlyFolder };

class ProvokedFault {
public:
    ProvokedFault(WriteFault fault, const QString& folder)
    {
        if (fault == WriteFault::DiskFull)
            m_limit.emplace(1000);
        if (fault == WriteFault::DiskFullLater)
            m_limit.emplace(6 << 20);
        if (fault == WriteFault::ReadOnlyFolder)
            m_readOnly.emplace(folder);
    }
    // False when the folder could not be made read-only here.
    bool active() const { return !m_readOnly || m_readOnly->refusesWrites(); }

private:
    std::optional<FileSizeLimit> m_limit;
    std::optional<ReadOnlyFolder> m_readOnly;
};
