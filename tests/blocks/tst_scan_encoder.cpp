#include "blocks/coefficients.h"
#include "blocks/huffman_tables.h"
#include "blocks/scan_encoder.h"
#include "jpeg/coded_scan.h"
#include "jpeg/internals.h"
#include "jpeg/jpeg_objects.h"

#include <QByteArray>
#include <QTest>

#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

namespace {

using namespace blocks;

// How a fixture is made: its picture coded by libjpeg, and then what of its blocks is changed.
struct Fixture {
    int width = 64, height = 48;
    int h = 2, v = 2;
    bool grey = false;
    unsigned restartMcus = 0;
    int restartRows = 0;
    enum class Blocks { AsCoded, Largest, ZeroRuns, AllOnes } blocks = Blocks::AsCoded;
};

// Noise over gradients, so that every block has AC of many sizes.
QByteArray picture(const Fixture& fixture)
{
    JpegCompressor coder;
    coder.writeToMemory();
    coder.info.image_width = JDIMENSION(fixture.width);
    coder.info.image_height = JDIMENSION(fixture.height);
    coder.info.input_components = 3;
    coder.info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&coder.info);
    jpeg_set_colorspace(&coder.info, fixture.grey ? JCS_GRAYSCALE : JCS_YCbCr);
    jpeg_set_quality(&coder.info, 95, TRUE);
    if (!fixture.grey) {
        coder.info.comp_info[0].h_samp_factor = fixture.h;
        coder.info.comp_info[0].v_samp_factor = fixture.v;
    }
    jpeg_start_compress(&coder.info, TRUE);
    std::vector<JSAMPLE> row(size_t(fixture.width) * 3);
    std::uint32_t seed = 7;
    while (coder.info.next_scanline < coder.info.image_height) {
        const int y = int(coder.info.next_scanline);
        for (int x = 0; x < fixture.width; ++x)
            for (int c = 0; c < 3; ++c) {
                seed = seed * 1103515245u + 12345u;
                row[size_t(x * 3 + c)] = JSAMPLE((x * (c + 1) + y * (3 - c) + int(seed >> 26)) & 0xFF);
            }
        JSAMPROW rows = row.data();
        jpeg_write_scanlines(&coder.info, &rows, 1);
    }
    jpeg_finish_compress(&coder.info);
    return coder.bytes();
}

// Blocks that reach what a sequential scan codes at its edges: DC differences and AC at their largest sizes (11 and
// 10 bits), runs of zeros of 15, 16, 32 and 62 before a coefficient, or every coefficient's extra bits all ones, so
// that the coded bytes are 0xFF often, wherever a segment starts or ends.
void change(JBLOCKROW row, JDIMENSION count, JDIMENSION rowNumber, Fixture::Blocks how)
{
    for (JDIMENSION b = 0; b < count; ++b) {
        JCOEF* block = row[b];
        const bool odd = (b + rowNumber) % 2 == 1;
        switch (how) {
        case Fixture::Blocks::AsCoded:
            break;
        case Fixture::Blocks::Largest:
            block[0] = JCOEF(odd ? 1023 : -1024);
            block[1] = JCOEF(odd ? -1023 : 1023);
            block[63] = JCOEF(odd ? 512 : -512);
            break;
        case Fixture::Blocks::ZeroRuns: {
            std::fill(block + 1, block + DCTSIZE2, JCOEF(0));
            static constexpr int Last[] = { 16, 17, 33, 63 };
            block[Zigzag[Last[(b + rowNumber) % 4]]] = JCOEF(odd ? -3 : 5);
            break;
        }
        case Fixture::Blocks::AllOnes:
            block[0] = JCOEF(odd ? 255 : 0);
            for (int k = 1; k < DCTSIZE2; ++k)
                block[k] = JCOEF(k % 5 == 0 ? 0 : (1 << (1 + (k + int(b)) % 10)) - 1);
            break;
        }
    }
}

// The fixture's blocks written again with tables counted from them, by libjpeg alone or with the scan coded in
// `segments` segments.
QByteArray written(const Fixture& fixture, int segments)
{
    JpegDecompressor input("fixture");
    input.readBytes(picture(fixture));
    jpeg_read_header(&input.info, TRUE);
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&input.info);
    JpegCompressor output;
    output.writeToMemory();
    jpeg_copy_critical_parameters(&input.info, &output.info);
    output.info.restart_interval = fixture.restartMcus;
    output.info.restart_in_rows = fixture.restartRows;
    output.info.optimize_coding = FALSE;
    jpeg_write_coefficients(&output.info, arrays);
    const JDIMENSION mcuHeight = JDIMENSION(input.info.max_v_samp_factor * DCTSIZE);
    const JDIMENSION mcuRows = input.info.num_components == 1 ? input.info.comp_info[0].height_in_blocks
                                                              : (input.info.image_height + mcuHeight - 1) / mcuHeight;
    const BlockRows rows = rowsOf(
        reinterpret_cast<j_common_ptr>(&input.info), arrays, input.info.comp_info, input.info.num_components, mcuRows);
    for (int c = 0; c < input.info.num_components; ++c)
        for (JDIMENSION row = 0; row < rows[size_t(c)].size(); ++row)
            change(rows[size_t(c)][row], input.info.comp_info[c].width_in_blocks, row, fixture.blocks);
    // Counted as saving counts: in parts of columns and rows at once, each row's first DC added after.
    SymbolCount symbols(output.info, rows, std::max(segments, 1));
    const JDIMENSION across = symbols.mcusAcross(), down = symbols.mcuRows(), middle = across / 2;
    symbols.add(0, 0, middle, down, true, 3);
    symbols.add(middle, 0, across, down, true, 2);
    symbols.addFirstDc(0, 0, down);
    if (middle > 0)
        symbols.addFirstDc(middle, 0, down);
    symbols.setTables(&output.info);
    ScanEncoder encoder(&output.info, rows);
    std::unique_ptr<CodedScan> coded;
    if (segments > 0) {
        coded = CodedScan::install(&output.info, [&](j_compress_ptr info) { encoder.write(info); });
        encoder.encode(symbols);
    }
    jpeg_finish_compress(&output.info);
    return output.bytes();
}

}

Q_DECLARE_METATYPE(Fixture)

class TestScanEncoder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sameBytesAsLibjpeg_data();
    void sameBytesAsLibjpeg();
    void coefficientNoCodeHoldsFails_data();
    void coefficientNoCodeHoldsFails();
};

// The scan is coded in segments only where it may take libjpeg's place.
void TestScanEncoder::initTestCase()
{
    if (!jpegInternals())
        QSKIP("libjpeg's internals are not reached: libjpeg codes every scan");
}

void TestScanEncoder::sameBytesAsLibjpeg_data()
{
    QTest::addColumn<Fixture>("fixture");
    using B = Fixture::Blocks;
    QTest::newRow("4:2:0") << Fixture {};
    QTest::newRow("4:2:2") << Fixture { 64, 48, 2, 1 };
    QTest::newRow("4:4:4") << Fixture { 64, 48, 1, 1 };
    QTest::newRow("grey") << Fixture { 64, 48, 1, 1, true };
    QTest::newRow("restart every 5 MCUs") << Fixture { 64, 48, 2, 2, false, 5 };
    QTest::newRow("restart every MCU") << Fixture { 40, 24, 2, 2, false, 1 };
    QTest::newRow("restart every 2 MCU rows") << Fixture { 64, 48, 2, 2, false, 0, 2 };
    QTest::newRow("restart every row of grey") << Fixture { 40, 40, 1, 1, true, 0, 1 };
    QTest::newRow("restart beyond the scan") << Fixture { 32, 32, 2, 2, false, 1000 };
    QTest::newRow("4:2:0, not whole MCUs") << Fixture { 61, 37 };
    QTest::newRow("4:2:2, not whole MCUs") << Fixture { 45, 21, 2, 1 };
    QTest::newRow("grey, not whole blocks") << Fixture { 29, 19, 1, 1, true };
    QTest::newRow("not whole MCUs, restart every 3") << Fixture { 61, 37, 2, 2, false, 3 };
    QTest::newRow("1 x 1") << Fixture { 1, 1 };
    QTest::newRow("1 x 1 grey") << Fixture { 1, 1, 1, 1, true };
    QTest::newRow("one MCU row") << Fixture { 200, 16 };
    QTest::newRow("largest DC and AC") << Fixture { 64, 48, 2, 2, false, 0, 0, B::Largest };
    QTest::newRow("largest, not whole MCUs") << Fixture { 61, 37, 2, 2, false, 0, 0, B::Largest };
    QTest::newRow("largest, grey") << Fixture { 40, 40, 1, 1, true, 0, 0, B::Largest };
    QTest::newRow("long zero runs") << Fixture { 64, 48, 2, 2, false, 0, 0, B::ZeroRuns };
    QTest::newRow("0xFF everywhere") << Fixture { 64, 48, 2, 2, false, 0, 0, B::AllOnes };
    QTest::newRow("0xFF everywhere, 4:4:4") << Fixture { 48, 40, 1, 1, false, 0, 0, B::AllOnes };
    QTest::newRow("0xFF everywhere, restart every 2") << Fixture { 64, 48, 2, 2, false, 2, 0, B::AllOnes };
}

// Any number of segments, more than the scan has MCU rows or MCUs included, gives libjpeg's own bytes.
void TestScanEncoder::sameBytesAsLibjpeg()
{
    QFETCH(Fixture, fixture);
    const QByteArray reference = written(fixture, 0);
    // Every count up to 24 segments, so that joins fall on many bits of many bytes.
    std::vector<int> counts(24);
    std::iota(counts.begin(), counts.end(), 1);
    counts.push_back(1000);
    for (int segments : counts) {
        const QByteArray ours = written(fixture, segments);
        qsizetype at = 0;
        while (at < std::min(ours.size(), reference.size()) && ours[at] == reference[at])
            ++at;
        if (at < ours.size() || ours.size() != reference.size())
            QFAIL(qPrintable(QStringLiteral("In %1 segments: byte %2 differs (%3 bytes, libjpeg's %4).")
                                 .arg(segments)
                                 .arg(at)
                                 .arg(ours.size())
                                 .arg(reference.size())));
    }
}

void TestScanEncoder::coefficientNoCodeHoldsFails_data()
{
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("coefficient");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("largestDcBefore");
    // 16 bits, which no AC symbol holds: libjpeg would code another symbol.
    QTest::newRow("AC of -32768") << 1 << 5 << -32768 << false;
    // A difference of 16 bits from the DC before, 32767: no DC table may hold that symbol.
    QTest::newRow("DC 65535 from the one before") << 1 << 0 << -32768 << true;
}

// Refused, and nothing of it written.
void TestScanEncoder::coefficientNoCodeHoldsFails()
{
    QFETCH(int, block);
    QFETCH(int, coefficient);
    QFETCH(int, value);
    QFETCH(bool, largestDcBefore);
    JpegDecompressor input("fixture");
    input.readBytes(picture(Fixture { 16, 16, 1, 1, true }));
    jpeg_read_header(&input.info, TRUE);
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&input.info);
    JpegCompressor output;
    output.writeToMemory();
    jpeg_copy_critical_parameters(&input.info, &output.info);
    jpeg_write_coefficients(&output.info, arrays);
    const BlockRows rows
        = rowsOf(reinterpret_cast<j_common_ptr>(&input.info), arrays, input.info.comp_info, 1, JDIMENSION(2));
    if (largestDcBefore)
        rows[0][1][block - 1][0] = 32767;
    rows[0][1][block][coefficient] = JCOEF(value);
    SymbolCount symbols(output.info, rows, 2);
    symbols.add(0, 0, symbols.mcusAcross(), symbols.mcuRows(), false, 1);
    symbols.setTables(&output.info);
    ScanEncoder encoder(&output.info, rows);
    const std::unique_ptr<CodedScan> coded
        = CodedScan::install(&output.info, [&](j_compress_ptr info) { encoder.write(info); });
    QVERIFY(coded);
    QVERIFY_THROWS_EXCEPTION(JpegError, [&] {
        encoder.encode(symbols);
        jpeg_finish_compress(&output.info);
    }());
}

QTEST_GUILESS_MAIN(TestScanEncoder)
#include "tst_scan_encoder.moc"
