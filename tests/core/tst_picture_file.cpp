/*
 * Checks, through Qt Test, what loading and saving a picture file do with sound, odd and damaged
 * input. Most tests come as a pair: a _data function fills a table, and the test then runs once
 * for each of its rows. A typical row's bytes are encoded by Qt or built by hand, written into a
 * temporary folder by write(), and given to loadPicture(), whose result is compared with a picture
 * known in advance or whose CommandError is matched against an expected text. The saving tests go
 * the other way, examining the file and the folder that savePicture() leaves behind.
 */
#include "core/errors.h"
#include "core/picture_damage.h"
#include "core/picture_file.h"
#include "tests/support/file_fixtures.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The three channels change at different rates (red with x, green with y, blue with both), so
// swapped channels, shifted rows or a flipped picture no longer compare equal. Alpha is 99 only
// for ARGB32: a value neither clear nor opaque shows whether a reader keeps the channel.
QImage sample(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(
                x, y, qRgba(x * 7 % 256, y * 5 % 256, (x + y) % 256, format == QImage::Format_ARGB32 ? 99 : 255));
    return image;
}

// A small BMP whose header claims width x height pixels of 32 bits.
QByteArray bmpClaiming(qint32 width, qint32 height)
{
    // Starts from a real 4 x 4 file so that the signature and the other header fields stay valid,
    // and overwrites only what is claimed: width at byte 18, height at 22 and bits a pixel at 28,
    // little-endian as BMP stores them. The pixel data stays that of 16 pixels.
    QByteArray bytes = encoded(sample(4, 4), "bmp");
    auto* header = reinterpret_cast<uchar*>(bytes.data());
    qToLittleEndian(width, header + 18);
    qToLittleEndian(height, header + 22);
    qToLittleEndian<quint16>(32, header + 28);
    return bytes;
}

// An uncompressed true-colour TGA, rows from the top; Qt reads TGA but does not write it.
QByteArray tga(const QImage& image)
{
    // The header is 18 bytes, and those left zero mean no identification text and no colour map.
    // Type 2 is uncompressed true colour, width and height stand at bytes 12 and 14, and 24 is the
    // bits a pixel. Bit 0x20 of the last byte puts the first row at the top, which is why the loop
    // below can go from y = 0 upwards.
    QByteArray bytes(18, '\0');
    bytes[2] = 2;
    qToLittleEndian(quint16(image.width()), bytes.data() + 12);
    qToLittleEndian(quint16(image.height()), bytes.data() + 14);
    bytes[16] = 24;
    bytes[17] = 0x20;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // TGA stores a pixel as blue, green, red. Alpha is not written, as the header promises
            // three bytes a pixel.
            const QRgb pixel = image.pixel(x, y);
            bytes.append(char(qBlue(pixel))).append(char(qGreen(pixel))).append(char(qRed(pixel)));
        }
    // Qt reads only the TGA 2.0 form, which ends in this footer.
    return bytes + QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 18);
}

// A progressive JPEG, as cameras and the web write them.
QByteArray progressiveJpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix to take it from. The progressive
    // setting must precede write(), which encodes the whole picture at once.
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    return bytes;
}

// The same file with its last scan repeated until it has `scans`: every scan is a pass over the picture.
QByteArray withScans(const QByteArray& jpeg, int scans)
{
    // FF DA starts a scan and FF D9 ends the picture. Inside a scan's compressed data an FF byte
    // is followed by a stuffed zero or a restart marker, so neither search can hit pixel data by
    // chance.
    const qsizetype lastScan = jpeg.lastIndexOf("\xFF\xDA"), end = jpeg.lastIndexOf("\xFF\xD9");
    const QByteArray scan = jpeg.mid(lastScan, end - lastScan);
    // The scans already there count towards the total: with 10 present and 600 wanted, 590 copies
    // go in before the end marker. Asking for fewer than are present adds none.
    const int present = int(jpeg.count("\xFF\xDA"));
    return jpeg.left(end) + scan.repeated(scans - present) + jpeg.mid(end);
}

// An RLE8 bitmap of width x height whose every row is one run of pixels as they are: its data is as large as the
// picture.
QByteArray literalRleBmp(int width, int height)
{
    // A zero byte and a count introduce that many literal pixels. The count must be 3 to 255,
    // since 0, 1 and 2 after a zero are the codes for end of row, end of bitmap and delta. The
    // width must also be even: literal pixels are padded to an even number of bytes, and no
    // padding is added here.
    QByteArray rows;
    for (int y = 0; y < height; ++y) {
        rows.append('\0').append(char(width));
        for (int x = 0; x < width; ++x)
            rows.append(char((x + y) % 256));
        // Two zero bytes end the row; the 0001 appended after the last row ends the bitmap.
        rows.append(QByteArray(2, '\0'));
    }
    return rleBmp(width, height, 8, rows + QByteArray::fromHex("0001"));
}

// Leaves the free memory that a small picture's pixels may be given holding `pattern`, as memory that held other
// pictures does: pixels a reader leaves unwritten then show it.
void dirtyFreeMemory(char pattern)
{
    // The blocks are all held until the function returns. Were each freed at once, the allocator
    // could hand the same one out again and only a single block of a size would carry the pattern.
    // Sizes double from 64 bytes to 4 MB, eight blocks of each, so about 64 MB is filled in all.
    std::vector<std::unique_ptr<char[]>> blocks;
    for (size_t size = 64; size <= 4 << 20; size *= 2)
        for (int i = 0; i < 8; ++i) {
            blocks.emplace_back(new char[size]);
            std::memset(blocks.back().get(), pattern, size);
        }
}

// The most memory this process has held so far.
qint64 peakMemoryMB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes, hence the division. The figure is a high-water mark that
    // never falls, so the difference between two readings is how far the peak itself rose between
    // them.
    return usage.ru_maxrss / 1024;
}

}

// Qt Test finds the private slots by name: it calls a test's _data function first, then init(),
// the test and cleanup() for each row. The _data functions therefore run while there is no
// temporary folder, and must build their bytes in memory without calling write().
class tst_PictureFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadsFormats_data();
    void loadsFormats();
    void loadsTurnedPhotosUpright_data();
    void loadsTurnedPhotosUpright();
    void decodesJpegsSmaller_data();
    void decodesJpegsSmaller();
    void readsColourProfileInItsChunksOrder_data();
    void readsColourProfileInItsChunksOrder();
    void refusesDamagedPictures_data();
    void refusesDamagedPictures();
    void loadsTheSamePixelsWhateverMemoryHeld_data();
    void loadsTheSamePixelsWhateverMemoryHeld();
    void reportsFileCutWhileRead_data();
    void reportsFileCutWhileRead();
    void refusesWhatIsNotARegularFile_data();
    void refusesWhatIsNotARegularFile();
    void savesUncompressed24BitBmp_data();
    void savesUncompressed24BitBmp();
    void savesEveryFormatAsQtDoes_data();
    void savesEveryFormatAsQtDoes();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();

private:
    QString write(const QString& name, const QByteArray& bytes);
    // Holds a folder only between init() and cleanup(), and is null otherwise.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// A new folder for each row keeps files of one row from showing up in another, which the tests
// that compare the folder's whole list of entries depend on.
void tst_PictureFile::init() { m_dir = std::make_unique<QTemporaryDir>(); }

// Destroying the QTemporaryDir deletes the folder with its contents. This also runs after a row
// that failed or was skipped.
void tst_PictureFile::cleanup() { m_dir.reset(); }

QString tst_PictureFile::write(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir->filePath(name);
    writeFile(path, bytes);
    return path;
}

void tst_PictureFile::loadsFormats_data()
{
    // A row with a null picture is one whose file and expected pixels are made by hand in the
    // test. It is found there by the row's name, so renaming such a row means renaming its entry
    // in byHand as well.
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QImage::Format>("expectedFormat");
    QTest::newRow("png keeps alpha") << QByteArray("png") << sample(40, 30, QImage::Format_ARGB32)
                                     << QImage::Format_ARGB32;
    QTest::newRow("png without alpha") << QByteArray("png") << sample(40, 30) << QImage::Format_RGB32;
    // The odd width makes row padding matter, as BMP rows are filled up to a multiple of four
    // bytes: 41 pixels of 24 bits are 123 bytes, stored as 124, and 41 palette indices are stored
    // as 44.
    QTest::newRow("bmp") << QByteArray("bmp") << sample(41, 30) << QImage::Format_RGB32;
    QTest::newRow("indexed bmp") << QByteArray("bmp") << sample(41, 30).convertToFormat(QImage::Format_Indexed8)
                                 << QImage::Format_RGB32;
    QTest::newRow("jpeg") << QByteArray("jpg") << sample(40, 30) << QImage::Format_RGB32;
    // Over 2 MB of pixels: decoded into a frame laid out for huge pages instead of the reader's own.
    QTest::newRow("large jpeg") << QByteArray("jpg") << sample(1024, 600) << QImage::Format_RGB32;
    QTest::newRow("large png keeps alpha")
        << QByteArray("png") << sample(1024, 600, QImage::Format_ARGB32) << QImage::Format_ARGB32;
    // At four bytes a pixel, 1023 x 600 is 2,455,200 bytes, still over 2 MB (2,097,152), while
    // 1023 x 3 = 3069 bytes a row needs padding to 3072.
    QTest::newRow("large bmp") << QByteArray("bmp") << sample(1023, 600) << QImage::Format_RGB32;
    // The test tells this row from the plain jpeg by the start of its name, and encodes it with
    // progressiveJpeg().
    QTest::newRow("progressive jpeg") << QByteArray("jpg") << sample(40, 30) << QImage::Format_RGB32;
    QTest::newRow("gif") << QByteArray("gif") << QImage() << QImage::Format_RGB32;
    QTest::newRow("gif without its trailer") << QByteArray("gif") << QImage() << QImage::Format_RGB32;
    QTest::newRow("rle8 bmp") << QByteArray("bmp") << QImage() << QImage::Format_RGB32;
    QTest::newRow("rle8 bmp ending early with its end code") << QByteArray("bmp") << QImage() << QImage::Format_RGB32;
    QTest::newRow("rle4 bmp") << QByteArray("bmp") << QImage() << QImage::Format_RGB32;
    QTest::newRow("icns of run-length data") << QByteArray("icns") << QImage() << QImage::Format_RGB32;
    QTest::newRow("xbm") << QByteArray("xbm") << QImage() << QImage::Format_RGB32;
    QTest::newRow("xpm of two characters a pixel") << QByteArray("xpm") << QImage() << QImage::Format_RGB32;
    QTest::newRow("xpm") << QByteArray("xpm") << sample(40, 30) << QImage::Format_RGB32;
    QTest::newRow("webp") << QByteArray("webp") << sample(40, 30) << QImage::Format_RGB32;
    QTest::newRow("webp keeps alpha") << QByteArray("webp") << sample(40, 30, QImage::Format_ARGB32)
                                      << QImage::Format_ARGB32;
    QTest::newRow("tiff") << QByteArray("tiff") << sample(40, 30) << QImage::Format_RGB32;
    // Qt's TGA reader gives even a 24-bit picture an alpha channel.
    QTest::newRow("tga") << QByteArray("tga") << sample(40, 30) << QImage::Format_ARGB32;
}

void tst_PictureFile::loadsFormats()
{
    QFETCH(QByteArray, format);
    QFETCH(QImage, picture);
    QFETCH(QImage::Format, expectedFormat);
    const QString row = QTest::currentDataTag();
    // Made by hand, as Qt writes neither GIF nor RLE, each with the picture it holds: rows from the top, palette
    // indices. An RLE bitmap's pixels that its data skips or never reaches are the palette's first colour.
    const auto grey = [](int bits) {
        QList<QRgb> palette;
        for (int i = 0; i < 1 << bits; ++i)
            palette.append(qRgb(i * 85 % 256, i * 255 / ((1 << bits) - 1), i * 255 / ((1 << bits) - 1)));
        return palette;
    };
    // Rows are given from the top and must all be as long as the first, which sets the picture's
    // width.
    const auto drawn = [](const QList<QList<int>>& rows, const QList<QRgb>& palette) {
        QImage image(int(rows.first().size()), int(rows.size()), QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, palette.at(rows.at(y).at(x)));
        return image;
    };
    // The pattern expected of gif(12, 10): index (x + y) % 4, so neighbouring rows are shifted by
    // one pixel and a row put in the wrong place usually shows.
    QList<QList<int>> diagonal;
    for (int y = 0; y < 10; ++y) {
        diagonal.append(QList<int>());
        for (int x = 0; x < 12; ++x)
            diagonal.last().append((x + y) % 4);
    }
    const QList<QRgb> gifColours { qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255) };
    // RLE data runs from the bottom row up, so the last row drawn is the first one encoded. In the
    // first rle8 entry 0401 is four pixels of index 1, 0000 ends the row, 0002 0100 skips one
    // pixel, 0203 sets two of index 3 and leaves the fourth untouched: 0, 3, 3, 0. In rle4, 0512
    // alternates 1 and 2 over five pixels, and 0003 1230 holds three literal pixels. In the icns,
    // a byte from 0x80 up is a run of that value less 125: ff gives 130 and fb 126, together 256
    // pixels.
    const QMap<QString, QPair<QByteArray, QImage>> byHand {
        { "gif", { gif(12, 10), drawn(diagonal, gifColours) } },
        { "gif without its trailer", { gif(12, 10).chopped(1), drawn(diagonal, gifColours) } },
        { "rle8 bmp",
            { rleBmp(4, 3, 8, QByteArray::fromHex("0401 0000 0002 0100 0203 0000 0403 0001")),
                drawn({ { 3, 3, 3, 3 }, { 0, 3, 3, 0 }, { 1, 1, 1, 1 } }, grey(8)) } },
        { "rle8 bmp ending early with its end code",
            { rleBmp(4, 3, 8, QByteArray::fromHex("0401 0001")),
                drawn({ { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 1, 1, 1, 1 } }, grey(8)) } },
        { "rle4 bmp",
            { rleBmp(5, 2, 4, QByteArray::fromHex("0512 0000 0003 1230 0000 0001")),
                drawn({ { 1, 2, 3, 0, 0 }, { 1, 2, 1, 2, 1 } }, grey(4)) } },
        // 16 x 16: for red, green and blue in turn, a run of 130 and one of 126 of one value.
        { "icns of run-length data",
            { icns("is32", QByteArray::fromHex("ffc8 fbc8 ff64 fb64 ff32 fb32")),
                drawn(QList<QList<int>>(16, QList<int>(16, 0)), { qRgb(200, 100, 50) }) } },
        // The first pixel of a byte is its lowest bit; a set bit is black.
        { "xbm",
            { xbm(10, 2, QByteArray::fromHex("0102 8003")),
                drawn({ { 1, 0, 0, 0, 0, 0, 0, 0, 0, 1 }, { 0, 0, 0, 0, 0, 0, 0, 1, 1, 1 } },
                    { qRgb(255, 255, 255), qRgb(0, 0, 0) }) } },
        { "xpm of two characters a pixel",
            { xpm(3, 2, 2, { "aabbaa", "bbaabb" }),
                drawn({ { 0, 1, 0 }, { 1, 0, 1 } }, { qRgb(255, 0, 0), qRgb(0, 0, 255) }) } },
    };
    // These files are judged only by the known pixels, without asking Qt's own reader, as the rows
    // below do. QCOMPARE of two images covers their size as well.
    if (byHand.contains(row)) {
        const QString path = write("byhand." + format, byHand.value(row).first);
        QCOMPARE(loadPicture(path), byHand.value(row).second);
        return;
    }
    const QByteArray bytes = format == "tga" ? tga(picture)
        : row.startsWith("progressive")      ? progressiveJpeg(picture)
                                             : encoded(picture, format);
    const QString path = write("picture." + format, bytes);
    const QImage loaded = loadPicture(path);
    QCOMPARE(loaded.size(), picture.size());
    QCOMPARE(loaded.format(), expectedFormat);
    // What Qt reads from the same file is the reference here, which also works for jpg and webp,
    // whose pixels do not survive encoding exactly. Lossless formats must match the source picture
    // too.
    QCOMPARE(loaded, QImage(path).convertToFormat(expectedFormat));
    const bool lossy = format == "jpg" || format == "webp";
    if (!lossy)
        QCOMPARE(loaded, picture.convertToFormat(expectedFormat));
}

void tst_PictureFile::loadsTurnedPhotosUpright_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("thumbnailOnly");
    // EXIF counts orientations from 1 to 8, so a name is looked up at orientation - 1.
    const char* const names[] = { "upright", "mirrored", "upside down", "upside down and mirrored",
        "lying on its side, mirrored", "needs a quarter turn clockwise", "lying on its side, turned and mirrored",
        "needs a quarter turn anticlockwise" };
    for (int orientation = 1; orientation <= 8; ++orientation)
        QTest::addRow("%d %s", orientation, names[orientation - 1]) << orientation << QByteArray("jpg") << false;
    // Browsers turn a PNG or WebP by its EXIF too; the metadata written with it then says upright.
    QTest::newRow("png, eXIf chunk") << 6 << QByteArray("png") << false;
    QTest::newRow("webp, EXIF chunk") << 8 << QByteArray("webp") << false;
    // IFD1 describes the thumbnail: the picture is as stored.
    QTest::newRow("jpeg, the thumbnail's orientation only") << 6 << QByteArray("jpg") << true;
}

void tst_PictureFile::loadsTurnedPhotosUpright()
{
    QFETCH(int, orientation);
    QFETCH(QByteArray, format);
    QFETCH(bool, thumbnailOnly);
    // Orientations 5 to 8 swap the sides, so this 64 x 32 picture is then stored as 32 x 64 and a
    // loader that forgets to turn it already fails on size. The other orientations are told apart
    // by where the quadrants' colours end up.
    const QImage upright = quadrants(64, 32);
    const QImage stored = thumbnailOnly ? upright : storedAsTurned(upright, orientation);
    const QByteArray exif = exifOrientation(quint16(orientation), thumbnailOnly);
    // Each container carries the same EXIF block its own way: an eXIf chunk in PNG, an EXIF chunk
    // in WebP, and in JPEG an APP1 segment (0xE1) that begins with Exif and two zero bytes. The
    // length 6 is spelled out because a C string would end at the first zero.
    const QByteArray file = format == "png" ? withPngChunks(encoded(stored, "png"), pngChunk("eXIf", exif))
        : format == "webp"                  ? withWebpExif(encoded(stored, "webp"), stored.size(), exif)
                           : withSegment(encoded(stored, "jpg"), 0xE1, QByteArray("Exif\0\0", 6) + exif);
    const QImage loaded = loadPicture(write("turned." + format, file));
    QCOMPARE(loaded.size(), upright.size());
    // The points are the middles of the four 32 x 16 quadrants, as far as possible from the edges,
    // where lossy compression blends neighbouring colours. The allowance of 24 a channel covers
    // what JPEG and WebP change within a quadrant.
    for (const QPoint centre : { QPoint(16, 8), QPoint(48, 8), QPoint(16, 24), QPoint(48, 24) }) {
        const QColor expected = upright.pixelColor(centre), actual = loaded.pixelColor(centre);
        const int difference = qMax(qAbs(expected.red() - actual.red()),
            qMax(qAbs(expected.green() - actual.green()), qAbs(expected.blue() - actual.blue())));
        QVERIFY2(difference < 24,
            qPrintable(QStringLiteral("at %1, %2: %3 instead of %4")
                           .arg(centre.x())
                           .arg(centre.y())
                           .arg(actual.name(), expected.name())));
    }
}

void tst_PictureFile::decodesJpegsSmaller_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QByteArray>("format");
    // The scale is a number of eighths, and the expected size is that of the upright picture: 64 x
    // 32 at 4 eighths is 32 x 16. In the turned row the file holds 32 x 64, which 3 eighths make
    // 12 x 24, and turning gives 24 x 12. A PNG has no DCT to shorten, so the request leaves its
    // size alone.
    QTest::addColumn<int>("eighths");
    QTest::addColumn<QSize>("size");
    QTest::newRow("a half") << 1 << QByteArray("jpg") << 4 << QSize(32, 16);
    QTest::newRow("three eighths of a photo stored turned, upright") << 6 << QByteArray("jpg") << 3 << QSize(24, 12);
    QTest::newRow("an eighth, a pixel for each started block") << 1 << QByteArray("jpg") << 1 << QSize(8, 4);
    QTest::newRow("whole") << 1 << QByteArray("jpg") << 8 << QSize(64, 32);
    QTest::newRow("a PNG, whole") << 1 << QByteArray("png") << 4 << QSize(64, 32);
}

// A JPEG fitted much smaller is decoded smaller by its DCT: its quadrants where they were, upright.
void tst_PictureFile::decodesJpegsSmaller()
{
    QFETCH(int, orientation);
    QFETCH(QByteArray, format);
    QFETCH(int, eighths);
    QFETCH(QSize, size);
    const QImage upright = quadrants(64, 32);
    const QImage stored = storedAsTurned(upright, orientation);
    const QByteArray file = format == "png"
        ? encoded(stored, "png")
        : withSegment(encoded(stored, "jpg"), 0xE1, QByteArray("Exif\0\0", 6) + exifOrientation(quint16(orientation)));
    const QImage loaded = loadPicture(write("small." + format, file), eighths);
    QCOMPARE(loaded.size(), size);
    // The quadrant middles are scaled along with the picture: (48, 24) becomes (18, 9) in a 24 x
    // 12 result and (6, 3) in an 8 x 4 one. The allowance is wider than for whole pictures, as
    // each pixel now stands for a larger area.
    for (const QPoint centre : { QPoint(16, 8), QPoint(48, 8), QPoint(16, 24), QPoint(48, 24) }) {
        const QColor expected = upright.pixelColor(centre),
                     actual = loaded.pixelColor(centre.x() * size.width() / 64, centre.y() * size.height() / 32);
        QVERIFY2(qMax(qAbs(expected.red() - actual.red()), qAbs(expected.blue() - actual.blue())) < 32,
            qPrintable(actual.name() + QStringLiteral(" instead of ") + expected.name()));
    }
}

void tst_PictureFile::readsColourProfileInItsChunksOrder_data()
{
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<bool>("readable");
    QTest::newRow("one chunk") << QList<int> { 1 } << true;
    QTest::newRow("three chunks in order") << QList<int> { 1, 2, 3 } << true;
    QTest::newRow("three chunks out of order") << QList<int> { 2, 3, 1 } << true;
    QTest::newRow("a profile that cannot be read") << QList<int> { 1, 2 } << false;
}

// A JPEG's profile chunks are numbered: the loader joins them in their order, and leaves out a profile it cannot read
// (saying so) instead of refusing the picture.
void tst_PictureFile::readsColourProfileInItsChunksOrder()
{
    QFETCH(QList<int>, order);
    QFETCH(bool, readable);
    // 300 times the letter x is no ICC profile, whatever way its chunks are joined, so this row
    // reaches the branch where the profile is dropped.
    const QByteArray icc = readable ? QColorSpace(QColorSpace::AdobeRgb).iccProfile() : QByteArray(300, 'x');
    const QString path = write("profile.jpg", withProfileChunks(encoded(sample(24, 16), "jpg"), icc, order));
    if (!readable)
        QTest::ignoreMessage(QtWarningMsg,
            qPrintable(path
                + ": its colour profile cannot be read; its colours are "
                  "taken as sRGB."));
    // The expected warning is announced before this call because Qt Test matches messages as they
    // arrive. It also fails the test if an announced message never comes, so the warning is
    // required and not merely tolerated.
    const QImage loaded = loadPicture(path);
    QCOMPARE(loaded.size(), QSize(24, 16));
    // A dropped profile must leave the picture without any colour space, which a default
    // QColorSpace stands for.
    QCOMPARE(loaded.colorSpace(), readable ? QColorSpace(QColorSpace::AdobeRgb) : QColorSpace());
}

void tst_PictureFile::refusesDamagedPictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // The reason is only a part of the message, checked with contains(), so a row may quote just
    // the words that identify its check.
    QTest::addColumn<QString>("reason");

    const QByteArray bmp = encoded(sample(64, 64), "bmp");
    const QByteArray jpeg = encoded(sample(64, 64), "jpg");
    QTest::newRow("truncated bmp") << "cut.bmp" << bmp.left(bmp.size() / 2) << "the file is damaged";
    QTest::newRow("truncated jpeg") << "cut.jpg" << jpeg.left(jpeg.size() / 2) << "the file is damaged";
    QTest::newRow("not a picture") << "words.png" << QByteArray("just some words") << "";
    QTest::newRow("empty file") << "empty.jpg" << QByteArray() << "";
    // 20000 x 20000 pixels of four bytes are about 1526 MB. The size alone is reason enough to
    // refuse this, before any pixel is decoded.
    QTest::newRow("png bomb") << "bomb.png" << pngBomb(20000, 20000)
                              << "the picture is 20000 x 20000 pixels, more than the 1024 MB";
    // The data is one run of four pixels and an end of row, then nothing, without the end code
    // 0001. The same data closed by that code counts as a complete picture in loadsFormats().
    QTest::newRow("rle8 bmp cut short") << "cut.bmp" << rleBmp(4, 4, 8, QByteArray::fromHex("0401 0000"))
                                        << "the file is damaged: its pixel data ends after 1 of 4 rows.";
    // Even at four bytes a pixel this is about 977 MB, below the 1024 MB limit, so only comparing
    // the claim with the data can refuse it. The eight bytes are four runs of one pixel, far from
    // finishing the first row.
    QTest::newRow("rle8 bmp claiming 16000 x 16000 in a kilobyte")
        << "claims.bmp" << rleBmp(16000, 16000, 8, QByteArray(8, '\x01'))
        << "its pixel data ends after 0 of 16000 rows.";
    // A run of eight pixels in a picture four wide.
    QTest::newRow("rle8 run past the edge") << "run.bmp" << rleBmp(4, 2, 8, QByteArray::fromHex("0801 0001"))
                                            << "its compressed pixels pass the picture's edge.";
    // The delta moves five pixels to the right in a picture four wide, and only then comes the end
    // code: the move itself is refused, with no pixel drawn there.
    QTest::newRow("rle8 delta past the edge") << "delta.bmp" << rleBmp(4, 2, 8, QByteArray::fromHex("0002 0500 0001"))
                                              << "its compressed pixels pass the picture's edge.";
    QTest::newRow("rle4 bmp cut short") << "cut4.bmp" << rleBmp(5, 3, 4, QByteArray::fromHex("0512 0000"))
                                        << "its pixel data ends after 1 of 3 rows.";
    const QByteArray sound = gif(12, 10);
    QTest::newRow("gif cut in its image data")
        << "cut.gif" << sound.left(sound.size() / 2) << "the file is damaged: its image data ends after";
    // With four colours, code 4 clears the table, 5 ends the data and 6 is the first free entry.
    // After the clear and pixel 1, the highest code an encoder can write is 6, so the 7 refers to
    // an entry that cannot exist yet.
    QTest::newRow("gif with a broken lzw code")
        << "broken.gif" << gif(4, 1, { 4, 1, 7, 4, 1, 2, 5 }) << "its image data holds an LZW code no encoder writes.";
    // The codes are well formed, with a clear in the middle and a proper end, but yield only the
    // pixels 1, 2 and 3 where 4 x 2 needs eight.
    QTest::newRow("gif ending with its image")
        << "early.gif" << gif(4, 2, { 4, 1, 2, 4, 3, 5 }) << "its image data ends after 3 of 8 pixels.";
    // Found by fuzzing: Qt's MNG reader says it read this, and gives no picture.
    QTest::newRow("mng that holds no picture")
        << "empty.mng"
        << QByteArray::fromHex(
               "8a4d4e470d0a1a0a0000001111550000000000000011115500fb040000000300000001000000000300010041"
               "0055")
        << "it holds no picture that can be read.";
    QTest::newRow("progressive jpeg of endless scans")
        << "scans.jpg" << withScans(progressiveJpeg(sample(64, 64)), 600)
        << "the file has 600 scans, more than the 500 any encoder writes";
    // A first byte below 0x80 is followed by one literal value more than it says: 02 brings 01, 02
    // and 03. Then 85 is a run of 0x85 - 125 = 8 values, making 11. The icon needs 16 x 16 x 3 =
    // 768.
    QTest::newRow("icns whose icon data ends early")
        << "short.icns" << icns("is32", QByteArray::fromHex("0201 0203 8509"))
        << "the file is damaged: its 16 x 16 icon ends after 11 of its 768 colour values.";
    // mid(8) drops the inner file's own header, its four-letter name and four-byte length, leaving
    // a bare icon entry inside the variant. The run 85ff gives 8 values, so the check has to
    // follow nested entries as well.
    QTest::newRow("icns whose variant's icon data ends early")
        << "variant.icns" << icns("tile", icns("is32", QByteArray::fromHex("85ff")).mid(8))
        << "its 16 x 16 icon ends after 8 of its 768 colour values.";
    // Qt's reader tells an XBM by decoding it, one bit a pixel: the claim stays small enough for that.
    QTest::newRow("xbm claiming 10000 x 10000 in two bytes")
        << "claims.xbm" << xbm(10000, 10000, QByteArray::fromHex("0102"))
        << "the file is damaged: its data holds 2 of the 12500000 bytes its 10000 x 10000 pixels need.";
    // Rows start on a whole byte: 10 pixels take two bytes, and two rows take four.
    QTest::newRow("xbm a byte short") << "short.xbm" << xbm(10, 2, QByteArray::fromHex("010280"))
                                      << "its data holds 3 of the 4 bytes";
    QTest::newRow("xpm claiming 16000 x 16000 in one row")
        << "claims.xpm" << xpm(16000, 16000, 1, { "ab" })
        << "the file is damaged: its row 1 holds 2 of its 16000 pixels.";
    QTest::newRow("xpm with a short row")
        << "row.xpm" << xpm(4, 3, 1, { "abab", "aba", "abab" }) << "its row 2 holds 3 of its 4 pixels.";
    // Three characters at two a pixel hold one whole pixel; the odd one left over does not count.
    QTest::newRow("xpm of two characters a pixel with a short row")
        << "pairs.xpm" << xpm(2, 2, 2, { "aabb", "aab" }) << "its row 2 holds 1 of its 2 pixels.";
    QTest::newRow("xpm ending before its last row")
        << "rows.xpm" << xpm(4, 4, 1, { "abab", "abab" }) << "its pixel data ends after 2 of 4 rows.";
    // Found by fuzzing: libpng allocates and clears what a chunk claims before it finds the file cut, 14 s here.
    QByteArray claiming("\x32\x00\x00\x00iTXtXML", 11);
    // The chunk is a big-endian length of 0x32000000 = 838860800, the type iTXt and just three
    // bytes of text.
    QTest::newRow("png whose text claims 838 MB in a few bytes")
        << "claims.png" << withPngChunks(encoded(sample(8, 8), "png"), claiming)
        << "the file is damaged: its iTXt chunk claims 838860800 bytes, more than the";
    // (2^31 - 1) squared pixels of 32 bits come to about 2^67 bits. Multiplying that out in 64
    // bits would wrap round to a smaller number that might pass a size check.
    QTest::newRow("bmp header beyond 64 bits")
        << "claim.bmp" << bmpClaiming(INT32_MAX, INT32_MAX) << "its header claims an impossible size";
    QTest::newRow("over the allocation limit")
        << "huge.jpg" << jpegClaiming(encoded(sample(16, 16), "jpg"), 65500, 65500)
        << "the picture is 65500 x 65500 pixels, more than the 1024 MB";
}

void tst_PictureFile::refusesDamagedPictures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString path = write(name, bytes);
    // Read after the file is written, so that only what loading takes is measured.
    const qint64 peakBefore = peakMemoryMB();
    try {
        loadPicture(path);
        // QFAIL records the failure and returns. An exception other than CommandError is not
        // caught here, so the loader has to report damage as that type.
        QFAIL("the damaged picture was loaded");
    } catch (const CommandError& error) {
        QVERIFY2(error.message().startsWith("Cannot load " + path + ": "), qPrintable(error.message()));
        QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
    }
    // Refused before anything of the claimed size is allocated.
    QVERIFY2(peakMemoryMB() - peakBefore < 64, qPrintable(QString::number(peakMemoryMB() - peakBefore)));
}

void tst_PictureFile::reportsFileCutWhileRead_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("progressive jpeg, whose scans are counted")
        << QByteArray("jpeg") << progressiveJpeg(sample(1024, 600));
    QTest::newRow("gif, whose image data is decoded") << QByteArray("gif") << gif(400, 300);
    // This makes 400 rows of 254 bytes, over 100,000 in all. Cut to a quarter, the file ends many
    // memory pages before its old end, so a reader relying on the old length would really touch
    // missing pages.
    QTest::newRow("rle8 bmp, whose runs are followed") << QByteArray("bmp") << literalRleBmp(250, 400);
    QTest::newRow("bmp, whose size is checked") << QByteArray("bmp") << encoded(sample(400, 300), "bmp");
}

// The loader learns a file's size, then reads it: a file cut in between ends early for the checks, and is reported,
// where reading a mapping of the size it had faults on the pages past its new end.
void tst_PictureFile::reportsFileCutWhileRead()
{
    QFETCH(QByteArray, format);
    QFETCH(QByteArray, bytes);
    const QString path = write("cut", bytes);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The old length is kept from before the cut and handed to fileDamage(), with the file still
    // open. That reproduces, without a race, a file that shrinks between being measured and being
    // read.
    const qint64 length = file.size(), left = length / 4;
    QVERIFY(QFile::resize(path, left));
    QCOMPARE(fileDamage(file, length, format, QSize()),
        QStringLiteral("the file shrank from %1 to %2 bytes while it was read.").arg(length).arg(left));
}

void tst_PictureFile::loadsTheSamePixelsWhateverMemoryHeld_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("icns whose icon data ends early")
        << "short.icns" << icns("is32", QByteArray::fromHex("0201 0203 8509"));
    // The delta goes 32 pixels right and 8 rows up, then four pixels are set and the bitmap ends.
    // The other 1020 of its 1024 pixels are mentioned by no data.
    QTest::newRow("rle8 bmp whose delta skips pixels")
        << "delta.bmp" << rleBmp(64, 16, 8, QByteArray::fromHex("0002 2008 0401 0001"));
    // Only four of 2.4 million pixels are written, in a picture past the size from which a frame
    // of the loader's own is used.
    QTest::newRow("rle8 bmp past 2 MB ending early with its end code")
        << "early.bmp" << rleBmp(2000, 1200, 8, QByteArray::fromHex("0401 0001"));
}

// Whatever pixels a reader leaves unwritten must not show what the memory held before: a file is refused every time
// or loads as the same picture every time.
void tst_PictureFile::loadsTheSamePixelsWhateverMemoryHeld()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString path = write(name, bytes);
    QList<QImage> loaded;
    QStringList refusals;
    // The memory is dirtied again before each load, as the load before it has used and freed
    // blocks of its own. Three different patterns make leftover bytes show as a difference between
    // the results.
    for (const char pattern : { '\x00', '\xff', '\x5a' }) {
        dirtyFreeMemory(pattern);
        try {
            loaded.append(loadPicture(path));
        } catch (const CommandError& error) {
            refusals.append(error.message());
        }
    }
    // One of the lists must stay empty: a file loaded once and refused another time would mean
    // that the verdict itself depends on old memory.
    QVERIFY2(loaded.isEmpty() || refusals.isEmpty(), qPrintable(refusals.join('\n')));
    for (const QImage& picture : loaded)
        QCOMPARE(picture, loaded.first());
}

void tst_PictureFile::refusesWhatIsNotARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    // This text is compared as the whole remainder of the message, not as a part of it.
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder") << "folder"
                            << "Is a directory";
    QTest::newRow("FIFO, which would block") << "fifo"
                                             << "it is not a regular file (a FIFO).";
    QTest::newRow("device") << "device"
                            << "it is not a regular file (a device).";
    QTest::newRow("symbolic-link loop") << "loop"
                                        << "Too many levels of symbolic links";
    QTest::newRow("missing") << "missing"
                             << "No such file or directory";
    QTest::newRow("unreadable") << "unreadable"
                                << "Permission denied";
}

void tst_PictureFile::refusesWhatIsNotARegularFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QByteArray path = QFile::encodeName(m_dir->filePath(kind));
    if (kind == "folder")
        QVERIFY(QDir(m_dir->path()).mkdir(kind));
    // Nothing ever opens the FIFO for writing, so a plain blocking open for reading would hang the
    // test instead of failing it.
    if (kind == "fifo")
        QCOMPARE(mkfifo(path.constData(), 0600), 0);
    // The link points to itself, so following it never ends and the system gives up with an error.
    if (kind == "loop")
        QCOMPARE(symlink(path.constData(), path.constData()), 0);
    if (kind == "unreadable") {
        write(kind, encoded(sample(4, 4), "png"));
        QCOMPARE(chmod(path.constData(), 0), 0);
        // Root passes permission checks, so the file would simply load. Skipping leaves the
        // function before the load is tried.
        if (geteuid() == 0)
            QSKIP("root reads every file");
    }
    // The device is the one kind not made in the temporary folder, since creating one takes
    // privileges. /dev/zero never ends, so trying to read all of it would not return either. For
    // missing, nothing is created at all.
    const QString name = kind == "device" ? QStringLiteral("/dev/zero") : QString::fromLocal8Bit(path);
    try {
        loadPicture(name);
        QFAIL("loaded");
    } catch (const CommandError& error) {
        QCOMPARE(error.message(), QStringLiteral("Cannot load %1: %2").arg(name, reason));
    }
}

void tst_PictureFile::savesUncompressed24BitBmp_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QSize>("size");
    const QByteArray old("the old file, longer than nothing");
    // 33 pixels are 99 bytes, padded to 100, so a row written without its padding would shift the
    // picture.
    QTest::newRow("new file") << QByteArray() << QSize(33, 21);
    QTest::newRow("over an old file") << old << QSize(33, 21);
    // Past 2 MB a replacement is synced while it is written.
    QTest::newRow("over an old file, synced while written") << old << QSize(1200, 800);
}

void tst_PictureFile::savesUncompressed24BitBmp()
{
    QFETCH(QByteArray, old);
    QFETCH(QSize, size);
    const QImage picture = sample(size.width(), size.height());
    const QString path = m_dir->filePath("out.bmp");
    if (!old.isEmpty())
        write("out.bmp", old);
    savePicture(picture, path);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The BMP file header of 14 bytes and the information header of 40. Byte 28 holds the bits a
    // pixel and byte 30 the compression, where 0 means none.
    const QByteArray header = file.read(54);
    const auto* bytes = reinterpret_cast<const uchar*>(header.constData());
    QCOMPARE(qFromLittleEndian<quint16>(bytes + 28), quint16(24));
    QCOMPARE(qFromLittleEndian<quint32>(bytes + 30), quint32(0));
    QCOMPARE(QImage(path).convertToFormat(QImage::Format_RGB32), picture);
    // The output must be alone, with no temporary file left beside it. This has to be checked
    // before the next file is written into the same folder.
    QCOMPARE(folderEntries(m_dir->path()), QStringList { "out.bmp" });
    // Readable as widely as any file the user makes, not only by its owner as a temporary file is.
    const QFileInfo ordinary(write("ordinary", "made by hand"));
    QCOMPARE(QFileInfo(path).permissions(), ordinary.permissions());
}

void tst_PictureFile::savesEveryFormatAsQtDoes_data()
{
    QTest::addColumn<QByteArray>("format");
    // The rows are whatever this Qt installation can write, so their number depends on its image
    // plugins.
    for (const QByteArray& format : QImageWriter::supportedImageFormats())
        QTest::newRow(format.constData()) << format;
}

// Pictures leave in blocks; a file must hold what Qt's writer would have written straight to it.
void tst_PictureFile::savesEveryFormatAsQtDoes()
{
    QFETCH(QByteArray, format);
    const QImage picture = sample(800, 600);
    const QString path = m_dir->filePath("out." + format);
    savePicture(picture, path, format);
    // Compared byte for byte and not as decoded pixels, so a wrongly patched header field or a
    // lost block shows even where a reader would overlook it.
    QCOMPARE(fileContents(path), encoded(picture, format));
}

void tst_PictureFile::failedSaveKeepsOldFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<WriteFault>("fault");
    QTest::addColumn<QString>("reason");
    const QSize size(300, 225);
    QTest::newRow("missing folder") << "missing/out.bmp" << size << WriteFault::None << "No such file or directory";
    QTest::newRow("name is a folder") << "folder" << size << WriteFault::None << "directory";
    // The name is 304 characters long, above the 255 bytes that common file systems allow.
    QTest::newRow("name too long") << QString(300, 'n') + ".bmp" << size << WriteFault::None << "File name too long";
    // This is the system's text for EFBIG, which a write past a file size limit gives; a disk that
    // is really full answers with ENOSPC and another text.
    QTest::newRow("disk full") << "out.bmp" << size << WriteFault::DiskFull << "File too large";
    // The whole file fits in the write buffer: the disk refuses it only when the buffer is pushed out.
    QTest::newRow("disk full, buffered picture")
        << "out.bmp" << QSize(40, 30) << WriteFault::DiskFull << "File too large";
    // A replacement this large is already being synced while it is written when the disk fills.
    QTest::newRow("disk full half way through a large picture")
        << "out.bmp" << QSize(2000, 1500) << WriteFault::DiskFullLater << "File too large";
    QTest::newRow("read-only folder") << "out.bmp" << size << WriteFault::ReadOnlyFolder << "";
    // With a name that does not exist yet there is nothing to keep, and the test instead shows
    // that no partial new.bmp stays behind.
    QTest::newRow("disk full, new file") << "new.bmp" << size << WriteFault::DiskFull << "File too large";
    QTest::newRow("disk full, new buffered picture")
        << "new.bmp" << QSize(40, 30) << WriteFault::DiskFull << "File too large";
    QTest::newRow("read-only folder, new file") << "new.bmp" << size << WriteFault::ReadOnlyFolder << "";
}

void tst_PictureFile::failedSaveKeepsOldFile()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(WriteFault, fault);
    QFETCH(QString, reason);
    // The folder and the old file exist in every row, not only where the name refers to them, so
    // the checks at the end are the same for all. The list of entries is taken after both are
    // made.
    QVERIFY(QDir(m_dir->path()).mkdir("folder"));
    const QByteArray old = "the old file, byte for byte";
    write("out.bmp", old);
    const QStringList before = folderEntries(m_dir->path());

    const QString path = m_dir->filePath(name);
    try {
        // The fault lives inside the try block: leaving it, by exception or by return, destroys
        // the object before the handler and the checks below run, so they do not work under the
        // fault.
        const ProvokedFault provoked(fault, m_dir->path());
        if (!provoked.active())
            QSKIP("no way to make a folder read-only here");
        savePicture(sample(size.width(), size.height()), path);
        QFAIL("the save did not fail");
    } catch (const CommandError& error) {
        QVERIFY2(error.message().startsWith("Cannot save " + path + ": "), qPrintable(error.message()));
        QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
    }
    // The old content must be untouched and the entries the same as before, which rules out both a
    // half-written target and a forgotten temporary file.
    QCOMPARE(fileContents(m_dir->filePath("out.bmp")), old);
    QCOMPARE(folderEntries(m_dir->path()), before);
}

// Runs the tests with a QCoreApplication, so no display is needed; QImage works without one. The
// moc file is included below because the Q_OBJECT class is declared in this source file and not in
// a header.
QTEST_GUILESS_MAIN(tst_PictureFile)
#include "tst_picture_file.moc"
