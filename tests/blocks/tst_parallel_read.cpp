#include "blocks/parallel_read.h"
#include "blocks/scan_layout.h"
#include "jpeg/internals.h"
#include "jpeg/jpeg_objects.h"
#include "tests/support/jpeg_encoding.h"
#include "tests/support/without_threads.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <initializer_list>
#include <memory>
#include <vector>

namespace {

// What reading a JPEG's coefficients gives: every block of every component (the arrays' padding too), or the
// failure libjpeg reported.
struct Outcome {
    bool read = false;
    QString message;
    bool damaged = false;
    int slices = 0;
    // The file ended before its end marker, which libjpeg's reader then gave.
    bool endMarkerMissing = false;
    std::vector<std::vector<JCOEF>> components;
};

Outcome readFile(const QString& path, int threads, bool inSlices)
{
    Outcome outcome;
    JpegDecompressor input(path);
    if (!input.openFile(path))
        qFatal("cannot open the fixture %s", qPrintable(path));
    try {
        jpeg_read_header(&input.info, TRUE);
        blocks::Coefficients coefficients;
        if (inSlices)
            coefficients = blocks::readCoefficients(input, threads);
        else
            coefficients.arrays = jpeg_read_coefficients(&input.info);
        outcome.slices = coefficients.slices;
        outcome.endMarkerMissing = inSlices ? coefficients.endMarkerMissing : input.endedWithoutMarker();
        for (int c = 0; c < input.info.num_components; ++c) {
            const jpeg_component_info& component = input.info.comp_info[c];
            const JDIMENSION across = (component.width_in_blocks + JDIMENSION(component.h_samp_factor) - 1)
                / JDIMENSION(component.h_samp_factor) * JDIMENSION(component.h_samp_factor);
            const JDIMENSION down = (component.height_in_blocks + JDIMENSION(component.v_samp_factor) - 1)
                / JDIMENSION(component.v_samp_factor) * JDIMENSION(component.v_samp_factor);
            std::vector<JCOEF>& blocks = outcome.components.emplace_back();
            for (JDIMENSION row = 0; row < down; ++row) {
                const JCOEF* first = blocks::blockRow(
                    reinterpret_cast<j_common_ptr>(&input.info), coefficients.arrays[c], row, false)[0];
                blocks.insert(blocks.end(), first, first + size_t(across) * DCTSIZE2);
            }
        }
        outcome.read = true;
    } catch (const JpegError& error) {
        outcome.message = error.message();
        outcome.damaged = error.damaged();
    }
    return outcome;
}

// Compares the two readings block by block, naming the first block that differs.
void compareOutcomes(const Outcome& inSlices, const Outcome& alone)
{
    QCOMPARE(inSlices.read, alone.read);
    QCOMPARE(inSlices.message, alone.message);
    QCOMPARE(inSlices.damaged, alone.damaged);
    QCOMPARE(inSlices.endMarkerMissing, alone.endMarkerMissing);
    QCOMPARE(inSlices.components.size(), alone.components.size());
    for (size_t c = 0; c < alone.components.size(); ++c) {
        const std::vector<JCOEF>&ours = inSlices.components[c], &theirs = alone.components[c];
        QCOMPARE(ours.size(), theirs.size());
        const auto differs = std::mismatch(ours.cbegin(), ours.cend(), theirs.cbegin());
        if (differs.first != ours.cend())
            QFAIL(qPrintable(QStringLiteral("component %1, block %2, coefficient %3: %4, libjpeg %5")
                                 .arg(c)
                                 .arg((differs.first - ours.cbegin()) / DCTSIZE2)
                                 .arg((differs.first - ours.cbegin()) % DCTSIZE2)
                                 .arg(*differs.first)
                                 .arg(*differs.second)));
    }
}

QByteArray jpegOf(int width, int height, Encoding encoding) { return encodedJpeg(pattern(width, height), encoding); }

// Noise over the whole range at quality 100: long codes and large coefficients, whose bits hold many bytes of 0xFF.
QByteArray noiseJpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random.generate() | 0xFF000000u);
    Encoding encoding;
    encoding.quality = 100;
    return encodedJpeg(image, encoding);
}

QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int value : values)
        bytes.append(char(value));
    return bytes;
}

QByteArray segment(int marker, const QByteArray& contents)
{
    const int length = int(contents.size()) + 2;
    return bytesOf({ 0xFF, marker, length >> 8, length & 0xFF }) + contents;
}

// A flat 4:2:0 picture of `across` x `down` MCUs whose Huffman tables hold one code each, 8 bits of 0, for a DC of no
// difference and for the end of a block: every block is two bytes of 0. A walk that starts on a byte that is not an
// MCU's first reads blocks as long, but counts its MCUs from another block, and never meets the true walk.
QByteArray uniformJpeg(int across, int down)
{
    const int width = 16 * across, height = 16 * down;
    const QByteArray frame = bytesOf({ 8, height >> 8, height & 0xFF, width >> 8, width & 0xFF, 3 })
        + QByteArray::fromHex("012200021100031100");
    // Counts of codes of each length from 1 to 16, then the one symbol: 0.
    QByteArray oneCode(16 + 1, '\0');
    oneCode[8 - 1] = 1;
    QByteArray jpeg = QByteArray::fromHex("FFD8");
    jpeg += segment(0xDB, QByteArray(1, '\0') + QByteArray(64, char(1)));
    jpeg += segment(0xC0, frame);
    jpeg += segment(0xC4, QByteArray(1, char(0x00)) + oneCode);
    jpeg += segment(0xC4, QByteArray(1, char(0x10)) + oneCode);
    jpeg += segment(0xDA, QByteArray::fromHex("03010002000300003F00"));
    jpeg += QByteArray(12 * across * down, '\0');
    jpeg += QByteArray::fromHex("FFD9");
    return jpeg;
}

qsizetype scanStart(const QByteArray& jpeg) { return jpeg.indexOf("\xFF\xDA") + 14; }

}

class tst_ParallelRead : public QObject {
    Q_OBJECT

private slots:
    // The slices are decoded into windows onto the picture's arrays.
    void initTestCase()
    {
        if (!jpegInternals())
            QSKIP("libjpeg's internals are not reached: libjpeg reads every scan");
    }
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void givesLibjpegsCoefficients_data();
    void givesLibjpegsCoefficients();
    void damageReadsAsLibjpegReadsIt_data();
    void damageReadsAsLibjpegReadsIt();
    void readsAloneWhereNoThreadStarts();

private:
    QString write(const QByteArray& jpeg)
    {
        const QString path = m_dir->filePath(QStringLiteral("in.jpg"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size())
            qFatal("cannot write the fixture");
        return path;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_ParallelRead::givesLibjpegsCoefficients_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("inSlices");
    Encoding yuv420, yuv422, yuv444, grey, restarts;
    yuv422.v = 1;
    yuv444.h = yuv444.v = 1;
    grey.grey = true;
    restarts.restart = 3;
    struct Input {
        const char* name;
        QByteArray jpeg;
        bool inSlices;
    };
    const Input inputs[] = {
        { "4:2:0, not whole MCUs", jpegOf(521, 389, yuv420), true },
        { "4:2:2", jpegOf(512, 384, yuv422), true },
        { "4:4:4, not whole MCUs", jpegOf(333, 271, yuv444), true },
        { "grey, not whole blocks", jpegOf(611, 403, grey), true },
        { "one MCU across", jpegOf(16, 3000, yuv420), true },
        { "many bytes of 0xFF", noiseJpeg(512, 384), true },
        { "restart markers", jpegOf(521, 389, restarts), false },
    };
    for (const Input& input : inputs)
        for (const int threads : { 2, 3, 7, 16 })
            QTest::addRow("%s, %d threads", input.name, threads) << input.jpeg << threads << input.inSlices;
}

// The same coefficients as libjpeg's own read, every block, where the scan is read in slices and where it is not.
void tst_ParallelRead::givesLibjpegsCoefficients()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(int, threads);
    QFETCH(bool, inSlices);
    const QString path = write(jpeg);
    const Outcome ours = readFile(path, threads, true), theirs = readFile(path, threads, false);
    QVERIFY(theirs.read);
    compareOutcomes(ours, theirs);
    if (inSlices)
        QVERIFY2(ours.slices > 1, qPrintable(QString::number(ours.slices)));
    else
        QCOMPARE(ours.slices, 1);
    if (QByteArrayView(QTest::currentDataTag()).startsWith("many bytes of 0xFF"))
        QVERIFY(jpeg.count(QByteArrayView("\xFF\0", 2)) > jpeg.size() / 200);
}

void tst_ParallelRead::damageReadsAsLibjpegReadsIt_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<bool>("inSlices");
    const QByteArray jpeg = jpegOf(640, 480, {});
    const qsizetype scan = scanStart(jpeg), end = jpeg.size() - 2;
    QTest::newRow("cut in its scan") << jpeg.left(scan + (end - scan) * 2 / 3) << false;
    // Every block there, and libjpeg's reader gives the end marker the file lacks.
    QTest::newRow("no end marker") << jpeg.left(end) << true;
    QTest::newRow("no end marker, fill bytes at its end") << jpeg.left(end) + "\xFF\xFF" << true;
    QByteArray badCode = jpeg;
    // 48 bits of 1 after the stuffing: no code is all ones, so one starts among them that no table holds.
    qsizetype at = scan + (end - scan) / 2;
    while (badCode[at - 1] == char(0xFF))
        ++at;
    badCode.replace(at, 12, QByteArray::fromHex("FF00FF00FF00FF00FF00FF00"));
    QTest::newRow("a bad Huffman code") << badCode << false;
    QByteArray marker = jpeg;
    marker.replace(at, 2, "\xFF\xD3");
    QTest::newRow("a marker inside the scan") << marker << false;
    QTest::newRow("garbage after the scan") << jpeg.left(end) + "garbage" + jpeg.mid(end) << false;
    QTest::newRow("a comment after the scan") << jpeg.left(end) + segment(0xFE, "a comment") + jpeg.mid(end) << false;
    QTest::newRow("bytes after the end") << jpeg + "trailing" << true;
    // Against the standard, and read by libjpeg as one 0xFF or as a marker, depending on what its buffer holds.
    QByteArray doubled = noiseJpeg(512, 384);
    for (qsizetype ff = doubled.indexOf(QByteArrayView("\xFF\0", 2), scanStart(doubled)); ff >= 0;
         ff = doubled.indexOf(QByteArrayView("\xFF\0", 2), ff + 3))
        doubled.insert(ff, '\xFF');
    QTest::newRow("0xFF 0xFF 0x00 in the scan") << doubled << false;
    // Two chunks, and three: the walk before goes on in the next one's place, the last one's too.
    QTest::newRow("walks that never meet") << uniformJpeg(35, 25) << true;
    QTest::newRow("walks that never meet, in turn") << uniformJpeg(37, 29) << true;
}

// Damage, and what follows the scan, read exactly as libjpeg reads the file alone: the same failure and message, or
// the same coefficients.
void tst_ParallelRead::damageReadsAsLibjpegReadsIt()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(bool, inSlices);
    const QString path = write(jpeg);
    const Outcome ours = readFile(path, 7, true), theirs = readFile(path, 7, false);
    compareOutcomes(ours, theirs);
    // What is read in slices must read.
    QVERIFY(theirs.read || !inSlices);
    if (theirs.read)
        QCOMPARE(theirs.endMarkerMissing, !jpeg.contains(QByteArrayView("\xFF\xD9", 2)));
    if (ours.read)
        QCOMPARE(ours.slices > 1, inSlices);
}

// Where no thread can start (the memory or thread limit), libjpeg reads the file itself: the same coefficients.
void tst_ParallelRead::readsAloneWhereNoThreadStarts()
{
#ifdef BORDER3D_SANITIZED
    QSKIP("the sanitizers' allocators need more address space than the limit leaves");
#endif
    const QString path = write(jpegOf(640, 480, {}));
    const Outcome alone = readFile(path, 7, false);
    QVERIFY(readFile(path, 7, true).slices > 1);
    const Alone ended = runWhereNoThreadStarts([&] {
        const Outcome ours = readFile(path, 7, true);
        return ours.slices == 1 && ours.read && ours.components == alone.components;
    });
    if (ended == Alone::ThreadsStillStart)
        QSKIP("a thread still starts within the limit here");
    QCOMPARE(ended, Alone::Done);
}

QTEST_GUILESS_MAIN(tst_ParallelRead)
#include "tst_parallel_read.moc"
