#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QString>
#include <QtEndian>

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

// A JPEG file with an EXIF block whose orientation tag (1 to 8) says how its stored pixels are to be turned for
// showing, as a camera writes it.
inline QByteArray withExifOrientation(const QByteArray& jpeg, quint16 orientation)
{
    // A little-endian TIFF header and one directory of one entry: tag 0x0112, a SHORT, count 1.
    QByteArray tiff("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\0\0\0\0\0\0\0\0", 26);
    qToLittleEndian(orientation, tiff.data() + 18);
    const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1\0\0", 4);
    qToBigEndian(quint16(exif.size() + 2), segment.data() + 2);
    // After the JFIF segment, where cameras put it.
    const qsizetype afterJfif = 4 + qFromBigEndian<quint16>(jpeg.constData() + 4);
    return jpeg.left(afterJfif) + segment + exif + jpeg.mid(afterJfif);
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
    const auto crc32 = [](const QByteArray& bytes) {
        quint32 crc = 0xFFFFFFFF;
        for (const char byte : bytes) {
            crc ^= uchar(byte);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
        }
        return ~crc;
    };
    const auto bigEndian = [](quint32 value) {
        QByteArray bytes(4, '\0');
        qToBigEndian(value, bytes.data());
        return bytes;
    };
    const auto chunk = [&](const QByteArray& type, const QByteArray& data) {
        return bigEndian(quint32(data.size())) + type + data + bigEndian(crc32(type + data));
    };
    // qCompress gives a zlib stream behind a 4-byte length.
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", bigEndian(width) + bigEndian(height) + fields)
        + chunk("IDAT", qCompress(rows, level).mid(4)) + chunk("IEND", {});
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

// Makes a folder refuse writes while the guard lives. Root ignores permission bits, so where it may, the guard
// mounts the folder over itself read-only, in a mount namespace of this thread's own that ends with the process.
// Elsewhere it clears the folder's write permission. refusesWrites() says whether either worked.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& path)
        : m_path(QFile::encodeName(path))
    {
        static const bool ownNamespace
            = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        m_mounted = ownNamespace && mount(m_path, m_path, nullptr, MS_BIND, nullptr) == 0;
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
