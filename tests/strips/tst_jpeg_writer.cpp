/*
 * Checks that JpegWriter joins bands of rows, written in any order or from several threads, into
 * one JPEG scan, and that a failing device ends them all. A generated picture is written once as a
 * single band and once in several, and both files are decoded by libjpeg itself, so that pixels
 * and warnings can be compared. The failure test uses a device that refuses every byte and two
 * threads that write to one writer.
 */
#include "strips/jpeg_writer.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <csetjmp>
#include <cstdio>
#include <thread>

#include <jpeglib.h>

namespace {

// A picture with detail in every block, so that every band codes long runs of bytes, 0xFF among them.
QImage detailed(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * x + y * 5) % 256, (x * y * 3 + 77) % 256));
    return image;
}

// The file's pixels as libjpeg decodes them, and how many warnings it gave (a restart marker out of its place is
// one); a null picture where it cannot decode it.
struct Decoded {
    QImage pixels;
    long warnings = 0;
};

struct Failure {
    // Must stay the first member: libjpeg hands back only a pointer to this, which jumpOut casts
    // to the whole Failure to reach the jump buffer.
    jpeg_error_mgr errors {};
    std::jmp_buf jump {};
};

// libjpeg does not expect error_exit to return, so control leaves its calls by a jump back to the
// setjmp in decoded.
[[noreturn]] void jumpOut(j_common_ptr info) { std::longjmp(reinterpret_cast<Failure*>(info->err)->jump, 1); }

Decoded decoded(const QByteArray& file)
{
    jpeg_decompress_struct info {};
    Failure failure;
    info.err = jpeg_std_error(&failure.errors);
    failure.errors.error_exit = jumpOut;
    // Silences the printing only: libjpeg still counts each warning in num_warnings, which is read
    // at the end.
    failure.errors.output_message = [](j_common_ptr) {};
    jpeg_create_decompress(&info);
    Decoded result;
    // A fatal error in the calls below comes back here with 1, and the empty result has the null
    // picture that stands for a failed decoding.
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_mem_src(
        &info, reinterpret_cast<const unsigned char*>(file.constData()), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    QImage pixels(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    result.pixels = pixels;
    // Read after jpeg_finish_decompress, so that warnings about the end of the file are counted as
    // well.
    result.warnings = failure.errors.num_warnings;
    jpeg_destroy_decompress(&info);
    return result;
}

// Writes the image in the bands that `tops` divides it into, started in the given order, and
// returns the file, or an empty array where finish fails. Each number in `order` is an index into
// `starts`.
QByteArray written(const QImage& image, const QList<qint64>& tops, const QList<int>& order, bool threads)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    JpegWriter writer(buffer, image.size(), 90, 2835, 2835, tops);
    QList<qint64> starts { 0 };
    for (const qint64 top : tops)
        if (top > starts.last() && top < image.height())
            starts.append(top);
    starts.append(image.height());
    const auto band = [&](int index) {
        for (qint64 top = starts.at(index); top < starts.at(index + 1); top += 16) {
            // A band's last group may be shorter: in a height of 150, the band from 96 ends with
            // the 6 rows from 144. The rows of a 32-bit image follow one another without padding,
            // so one pointer serves for the whole group.
            const int rows = int(std::min<qint64>(16, starts.at(index + 1) - top));
            if (!writer.writeRowsAt(top, reinterpret_cast<const QRgb*>(image.constScanLine(int(top))), rows))
                return;
        }
    };
    std::vector<std::thread> running;
    for (const int index : order) {
        if (threads)
            running.emplace_back(band, index);
        else
            band(index);
    }
    // The threads use the writer and `starts` by reference, and finish may only follow their last
    // rows.
    for (std::thread& thread : running)
        thread.join();
    return writer.finish() ? buffer.data() : QByteArray();
}

// A device whose every write fails, as a full disk's.
class FullDevice : public QIODevice {
public:
    FullDevice()
    {
        open(QIODevice::WriteOnly);
        setErrorString("No space left on device");
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // QIODevice::write hands this -1 on to its caller as a failed write.
    qint64 writeData(const char*, qint64) override { return -1; }
};

}

class tst_JpegWriter : public QObject {
    Q_OBJECT

private slots:
    void bandsJoinIntoOneScan_data();
    void bandsJoinIntoOneScan();
    void aFailedWriteEndsEveryBand();
};

void tst_JpegWriter::bandsJoinIntoOneScan_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<qint64>>("tops");
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<bool>("threads");
    QTest::newRow("two bands, top down") << QSize(40, 64) << QList<qint64> { 32 } << QList<int> { 0, 1 } << false;
    QTest::newRow("the band below first") << QSize(40, 64) << QList<qint64> { 32 } << QList<int> { 1, 0 } << false;
    QTest::newRow("three bands, the middle first, a height not of whole blocks")
        << QSize(33, 150) << QList<qint64> { 48, 96 } << QList<int> { 1, 0, 2 } << false;
    // Restart markers are numbered 0 to 7 and then start over; the band at 160 has ten rows of 16
    // pixels above it, so its numbering has already wrapped.
    QTest::newRow("more than eight rows of blocks above a band, bottom up")
        << QSize(20, 300) << QList<qint64> { 160, 256 } << QList<int> { 2, 1, 0 } << false;
    QTest::newRow("a band's first row beyond the picture")
        << QSize(20, 40) << QList<qint64> { 32, 48 } << QList<int> { 0, 1 } << false;
    QTest::newRow("a pixel wide, a band per row of blocks, on threads")
        << QSize(1, 100) << QList<qint64> { 16, 32, 48, 64, 80, 96 } << QList<int> { 6, 5, 4, 3, 2, 1, 0 } << true;
    QTest::newRow("bands from threads at once")
        << QSize(300, 500) << QList<qint64> { 64, 128, 320 } << QList<int> { 0, 1, 2, 3 } << true;
}

// Whatever order and threads write the bands in, the file decodes without a warning to the pixels that one encoder
// of the whole picture gives.
void tst_JpegWriter::bandsJoinIntoOneScan()
{
    QFETCH(QSize, size);
    QFETCH(QList<qint64>, tops);
    QFETCH(QList<int>, order);
    QFETCH(bool, threads);
    const QImage image = detailed(size);
    const QByteArray whole = written(image, {}, { 0 }, false), banded = written(image, tops, order, threads);
    QVERIFY(!banded.isEmpty());
    // A restart interval, of a row of blocks.
    QVERIFY(banded.contains("\xFF\xDD"));
    const Decoded expected = decoded(whole), got = decoded(banded);
    // Without this, two files that both failed to decode would compare as equal null pictures.
    QVERIFY(!got.pixels.isNull());
    QCOMPARE(got.warnings, 0);
    QCOMPARE(got.pixels, expected.pixels);
}

// A band whose bytes the device refuses ends the others' writing too: none waits for it, and the device's reason is
// the writer's.
void tst_JpegWriter::aFailedWriteEndsEveryBand()
{
    const QImage image = detailed(QSize(64, 96));
    FullDevice device;
    JpegWriter writer(device, image.size(), 90, 2835, 2835, { 32, 64 });
    // This thread writes both lower bands, 32 to 63 and 64 to 95, while the test's own thread
    // writes the first. Were a band to wait for one that failed, the join below would never
    // return.
    std::thread below([&] {
        for (qint64 top = 32; top < 96; top += 16)
            writer.writeRowsAt(top, reinterpret_cast<const QRgb*>(image.constScanLine(int(top))), 16);
    });
    bool written = true;
    for (qint64 top = 0; top < 32; top += 16)
        written = writer.writeRowsAt(top, reinterpret_cast<const QRgb*>(image.constScanLine(int(top))), 16) && written;
    below.join();
    QVERIFY(!written);
    QVERIFY(!writer.finish());
    QCOMPARE(writer.errorString(), QString("No space left on device"));
}

QTEST_GUILESS_MAIN(tst_JpegWriter)
#include "tst_jpeg_writer.moc"
