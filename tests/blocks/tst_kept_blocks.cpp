#include "bevel/frame.h"
#include "bevel/presets.h"
#include "bevel/recipe.h"
#include "blocks/kept_blocks.h"
#include "jpeg/internals.h"
#include "strips/jpeg_quality.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/jpeg_encoding.h"
#include "tests/support/without_threads.h"

#include <QColorSpace>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <exiv2/exiv2.hpp>
#include <jpeglib.h>

namespace {

// A JPEG file as libjpeg reads it: its header, its markers and every block of every component.
struct Stored {
    bool read = false;
    int width = 0, height = 0;
    bool progressive = false;
    unsigned restart = 0;
    // One colour component. Its coefficients lie block after block, row by row, 64 to a block, and
    // quantization holds the 64 divisors that belong to them.
    struct Component {
        int h = 0, v = 0;
        int blocksAcross = 0, blocksDown = 0;
        std::vector<JCOEF> coefficients;
        std::vector<UINT16> quantization;
        // Finds a block by its place in the component's own grid, so luma and chroma take
        // different x and y for the same pixels. With 26 blocks across, block (3, 2) starts at (2
        // * 26 + 3) * 64 = 3520. Nothing is checked here: x and y must lie below blocksAcross and
        // blocksDown.
        const JCOEF* block(int x, int y) const
        {
            return coefficients.data() + (size_t(y) * size_t(blocksAcross) + size_t(x)) * DCTSIZE2;
        }
    };
    std::vector<Component> components;
    QList<std::pair<int, QByteArray>> markers;

    // Takes the first component's sampling as the largest, as luma's is in 4:2:0, where h = 2
    // gives MCUs 16 pixels wide. It needs a Stored that was read, since a failed one has no
    // components.
    int mcuWidth() const { return 8 * components[0].h; }
    int mcuHeight() const { return 8 * components[0].v; }
    bool hasMarker(int marker) const
    {
        return std::any_of(markers.cbegin(), markers.cend(), [&](const auto& m) { return m.first == marker; });
    }
};

// The state of one read. info must stay the first member: libjpeg hands its error handler a
// pointer to info only, and the handler casts that to the whole Reader to find the jump buffer.
struct Reader {
    jpeg_decompress_struct info {};
    jpeg_error_mgr errors {};
    std::jmp_buf failed {};
};

// Reads the coefficients as they are stored, with no inverse transform and so no rounding. On any
// libjpeg error the result is a default Stored with read false, and the callers check that before
// they use the output's components.
Stored readStored(const QByteArray& bytes)
{
    Stored stored;
    Reader reader;
    reader.info.err = jpeg_std_error(&reader.errors);
    // libjpeg's own error_exit ends the process, which would take the whole test run with it. The
    // handler must not return either, so it jumps back to the setjmp below.
    reader.errors.error_exit = [](j_common_ptr info) { std::longjmp(reinterpret_cast<Reader*>(info)->failed, 1); };
    jpeg_create_decompress(&reader.info);
    // Set before the first call that looks at the data. Empty input, as contents() gives for a
    // file that cannot be opened, already fails in jpeg_mem_src and lands here.
    if (setjmp(reader.failed)) {
        jpeg_destroy_decompress(&reader.info);
        return {};
    }
    jpeg_mem_src(&reader.info, reinterpret_cast<const unsigned char*>(bytes.constData()), (unsigned long)bytes.size());
    // libjpeg drops application markers and comments unless it is told to save them before the
    // header is read. 0xFFFF is more than a marker's data can hold, so none is cut short.
    for (int marker = JPEG_APP0; marker <= JPEG_APP0 + 15; ++marker)
        jpeg_save_markers(&reader.info, marker, 0xFFFF);
    jpeg_save_markers(&reader.info, JPEG_COM, 0xFFFF);
    jpeg_read_header(&reader.info, TRUE);
    // Reads every scan to the end of the file, so a progressive JPEG has its final coefficients
    // here, comparable with those of a sequential one.
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&reader.info);
    stored.width = int(reader.info.image_width);
    stored.height = int(reader.info.image_height);
    stored.progressive = reader.info.progressive_mode;
    stored.restart = reader.info.restart_interval;
    for (int c = 0; c < reader.info.num_components; ++c) {
        const jpeg_component_info& component = reader.info.comp_info[c];
        Stored::Component kept;
        kept.h = component.h_samp_factor;
        kept.v = component.v_samp_factor;
        // Counts the blocks that hold picture, without those that only fill up the last MCU. A
        // 4:2:0 picture 203 pixels wide has 26 luma blocks across and 13 in each chroma component.
        kept.blocksAcross = int(component.width_in_blocks);
        kept.blocksDown = int(component.height_in_blocks);
        for (int row = 0; row < kept.blocksDown; ++row) {
            // One row at a time, for reading only. libjpeg may keep these arrays partly outside
            // memory and reuse the buffer at the next access, so each row is copied before the
            // next is asked for.
            JBLOCKARRAY blocks = reader.info.mem->access_virt_barray(
                reinterpret_cast<j_common_ptr>(&reader.info), arrays[c], JDIMENSION(row), 1, FALSE);
            const JCOEF* first = reinterpret_cast<const JCOEF*>(blocks[0]);
            kept.coefficients.insert(kept.coefficients.end(), first, first + kept.blocksAcross * DCTSIZE2);
        }
        // The table stays with the component from its first scan on, so it is there once the
        // coefficients have been read.
        const JQUANT_TBL* table = component.quant_table;
        kept.quantization.assign(table->quantval, table->quantval + DCTSIZE2);
        stored.components.push_back(std::move(kept));
    }
    // The list belongs to libjpeg and goes when decompression is finished, so the bytes are copied
    // before that call.
    for (jpeg_saved_marker_ptr marker = reader.info.marker_list; marker; marker = marker->next)
        stored.markers.append({ marker->marker,
            QByteArray(reinterpret_cast<const char*>(marker->data), qsizetype(marker->data_length)) });
    jpeg_finish_decompress(&reader.info);
    jpeg_destroy_decompress(&reader.info);
    stored.read = true;
    return stored;
}

// A file that is missing or cannot be read gives an empty array, which readStored() turns into
// read == false. A test thus fails on its check of the output instead of here.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The PSNR of `image` against `reference` over the pixels outside `inside` (canvas pixels), or with `within` over
// those inside it, in dB; infinite where they are the same.
double psnrOutside(const QImage& image, const QImage& reference, const QRect& inside, bool within = false)
{
    double squares = 0;
    qint64 count = 0;
    const QImage a = image.convertToFormat(QImage::Format_RGB32), b = reference.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (inside.contains(x, y) != within)
                continue;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (const int d : { qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q) })
                squares += double(d) * d;
            count += 3;
        }
    if (count == 0 || squares == 0)
        return INFINITY;
    return 10 * std::log10(255.0 * 255.0 / (squares / double(count)));
}

// Goes through the library's own parser, so the geometry a test expects comes from the same recipe
// text that it gives the tool. A recipe that does not parse ends the run.
bevel::Frame frameOf(const QString& recipe)
{
    bevel::RecipeError error;
    const std::optional<bevel::Frame> frame = bevel::readRecipe(recipe, error);
    if (!frame)
        qFatal("no recipe: %s", qPrintable(error.message));
    return *frame;
}

// The MCUs of the canvas whose blocks are the picture's as they are: those no layer touches, rounded in to whole
// MCUs.
QRect keptMcus(const bevel::FrameGeometry& geometry, int mcuWidth, int mcuHeight)
{
    // Left and top round up, right and bottom round down, so an MCU touched in a single pixel does
    // not count as kept. On a canvas 203 wide with 10 pixels touched at each side and MCUs of 16,
    // left is 25 / 16 = 1 and right is 193 / 16 = 12: columns 1 to 11.
    const bevel::Sides touched = geometry.touched();
    const qint64 left = (touched.left + mcuWidth - 1) / mcuWidth, top = (touched.top + mcuHeight - 1) / mcuHeight;
    const qint64 right = (geometry.width - touched.right) / mcuWidth,
                 bottom = (geometry.height - touched.bottom) / mcuHeight;
    // With nothing kept, the null QRect has its right and bottom at -1, so loops that run to
    // right() + 1 and bottom() + 1 do not run at all.
    return right > left && bottom > top ? QRect(int(left), int(top), int(right - left), int(bottom - top)) : QRect();
}

// The quantization table libjpeg makes for `quality` (0: luminance, 1: chrominance), in natural order.
std::vector<UINT16> tableAt(int quality, int table)
{
    // Nothing is compressed: the object only lives long enough for libjpeg to fill its tables. At
    // quality 60 it scales its base tables by 80 %, so an entry of 16 becomes (16 * 80 + 50) / 100
    // = 13.
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // Three RGB components make jpeg_set_defaults choose YCbCr and set up both tables. Only 0 and
    // 1 are filled, so `table` must be one of them.
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // Copied out before the compressor is destroyed, since the tables are its memory.
    std::vector<UINT16> values(info.quant_tbl_ptrs[table]->quantval, info.quant_tbl_ptrs[table]->quantval + DCTSIZE2);
    jpeg_destroy_compress(&info);
    return values;
}

Encoding encodingOf(int h, int v, bool grey, bool progressive, int restart)
{
    Encoding encoding;
    encoding.h = h;
    encoding.v = v;
    encoding.grey = grey;
    encoding.progressive = progressive;
    encoding.restart = unsigned(restart);
    return encoding;
}

// The JPEGs whose blocks are kept: samplings, sizes off whole MCUs, progression and restarts.
struct KeptInput {
    const char* name;
    QSize size;
    int h, v;
    bool grey, progressive;
    int restart;
};
const KeptInput keptInputs[] = {
    { "4:2:0, not whole MCUs", { 203, 157 }, 2, 2, false, false, 0 },
    { "4:2:2", { 200, 160 }, 2, 1, false, false, 0 },
    { "4:4:4, not whole MCUs", { 197, 131 }, 1, 1, false, false, 0 },
    { "grey", { 160, 121 }, 1, 1, true, false, 0 },
    { "progressive 4:2:0", { 203, 157 }, 2, 2, false, true, 0 },
    { "restart every 5 MCUs", { 250, 170 }, 2, 2, false, false, 5 },
    { "1 x 1", { 1, 1 }, 2, 2, false, false, 0 },
    // Its scan read in slices on several threads.
    { "4:2:0, large", { 801, 611 }, 2, 2, false, false, 0 },
};

// The box `shown` of a picture shown `width` x `height` under an EXIF orientation, where it lies as stored.
QRect storedRect(int orientation, const QRect& shown, int width, int height)
{
    return QRect(storedPosition(orientation, shown.left(), shown.top(), width, height),
        storedPosition(orientation, shown.right(), shown.bottom(), width, height))
        .normalized();
}

// The share of the blocks in the picture's MCUs that `untouched` (its pixels as stored) holds whole which `out` has
// as `in` has them, the picture wherever on whole MCUs near `near` (its place as stored under the frame as given)
// holds the most of them.
double keptShare(const Stored& in, const Stored& out, const QRect& untouched, const QPoint& near)
{
    const int mcuWidth = in.mcuWidth(), mcuHeight = in.mcuHeight();
    const int left = (untouched.left() + mcuWidth - 1) / mcuWidth, top = (untouched.top() + mcuHeight - 1) / mcuHeight;
    const int right = (untouched.right() + 1) / mcuWidth, bottom = (untouched.bottom() + 1) / mcuHeight;
    if (right <= left || bottom <= top)
        return 1;
    qint64 blocks = 0, most = 0;
    for (const Stored::Component& component : in.components)
        blocks += qint64(right - left) * component.h * (bottom - top) * component.v;
    for (int dy = near.y() / mcuHeight - 2; dy <= near.y() / mcuHeight + 2; ++dy)
        for (int dx = near.x() / mcuWidth - 2; dx <= near.x() / mcuWidth + 2; ++dx) {
            qint64 same = 0;
            for (size_t c = 0; c < in.components.size(); ++c) {
                const Stored::Component &from = in.components[c], &to = out.components[c];
                for (int y = top * from.v; y < bottom * from.v; ++y)
                    for (int x = left * from.h; x < right * from.h; ++x) {
                        const int tx = x + dx * to.h, ty = y + dy * to.v;
                        if (tx >= 0 && ty >= 0 && tx < to.blocksAcross && ty < to.blocksDown)
                            same += std::equal(from.block(x, y), from.block(x, y) + DCTSIZE2, to.block(tx, ty));
                    }
            }
            most = std::max(most, same);
        }
    return double(most) / double(blocks);
}

}

class tst_KeptBlocks : public QObject {
    Q_OBJECT

private slots:
    void init();

    void keepsTheBlocksNoLayerTouches_data();
    void keepsTheBlocksNoLayerTouches();
    void metadataGoesAsTheBatchToolCarriesIt_data();
    void metadataGoesAsTheBatchToolCarriesIt();
    void codesAgainAtItsOwnQuality_data();
    void codesAgainAtItsOwnQuality();
    void alignBlocksWidensMatsToWholeMcus();
    void everyPresetKeepsItsBlocks_data();
    void everyPresetKeepsItsBlocks();
    void turnedPhotosStayTurned_data();
    void turnedPhotosStayTurned();
    void incompleteProgressionShowsAsDecoded_data();
    void incompleteProgressionShowsAsDecoded();
    void damagedJpegsAreRefused_data();
    void damagedJpegsAreRefused();
    void qualityIsEstimatedFromTheTables_data();
    void qualityIsEstimatedFromTheTables();
    void savesAloneWhereNoThreadStarts();
    void bandsGiveTheSameFile_data();
    void bandsGiveTheSameFile();
    void bandsTakeTheMemoryOfAFewRows();
    void frameBlocksAreTheCanvasCoded_data();
    void frameBlocksAreTheCanvasCoded();

private:
    int runCli(const QStringList& arguments, QString* errors = nullptr);
    QString path(const QString& name) const { return m_dir->filePath(name); }

    // Holds the files of the current row only; path() and runCli() both need init() to have made
    // it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before each test and each of its rows. Replacing the pointer deletes the old
// directory with its files, so an out.jpg left by one row cannot pass for the output of the next,
// and the checks that nothing was written hold.
void tst_KeptBlocks::init() { m_dir = std::make_unique<QTemporaryDir>(); }

// Gives the tool's exit code, or -1 if it crashed, which no test takes for success or for an
// ordinary failure. A tool that does not start or takes over 60 seconds ends the run.
int tst_KeptBlocks::runCli(const QStringList& arguments, QString* errors)
{
    QProcess process;
    // The tests name files without a directory, and the tool's messages repeat those names.
    // Running in the temporary directory keeps the expected texts the same wherever it lies.
    process.setWorkingDirectory(m_dir->path());
    process.start(QStringLiteral(BORDER3D_CLI), arguments);
    if (!process.waitForFinished(60000))
        qFatal("border3d-cli did not finish");
    if (errors)
        *errors = QString::fromLocal8Bit(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void tst_KeptBlocks::keepsTheBlocksNoLayerTouches_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("v");
    QTest::addColumn<bool>("grey");
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<int>("restart");
    QTest::addColumn<QString>("recipe");
    const char* recipes[] = { "bevel 10", "bevel 7% in light 90", "round 20; bevel 6", "mat 16 #404040; bevel 8 in",
        "bevel 15 outside #808080" };
    for (const KeptInput& input : keptInputs)
        for (const char* recipe : recipes)
            QTest::addRow("%s, %s", input.name, recipe) << input.size << input.h << input.v << input.grey
                                                        << input.progressive << input.restart << QString(recipe);
}

// Every block the frame leaves alone has the input's coefficients, and the blocks coded again decode within JPEG's
// error of the exact frame (which the tool writes into a BMP); the file's own tables, sampling, progression and
// restart interval stay.
void tst_KeptBlocks::keepsTheBlocksNoLayerTouches()
{
    QFETCH(QSize, size);
    QFETCH(int, h);
    QFETCH(int, v);
    QFETCH(bool, grey);
    QFETCH(bool, progressive);
    QFETCH(int, restart);
    QFETCH(QString, recipe);
    const Encoding encoding = encodingOf(h, v, grey, progressive, restart);
    const QByteArray jpeg = encodedJpeg(pattern(size.width(), size.height()), encoding);
    writeFile(path("in.jpg"), jpeg);
    QString errors;
    QCOMPARE(runCli({ "-v", "--frame", recipe, "-o", "out.jpg", "in.jpg" }, &errors), 0);
    QVERIFY2(errors.startsWith("border3d-cli: wrote out.jpg, its blocks kept\n"), qPrintable(errors));
    // The exact frame, and the picture coded again whole at its own quality, as the other paths do (in 4:2:0).
    QCOMPARE(runCli({ "-q", "--frame", recipe, "-o", "exact.bmp", "in.jpg" }), 0);
    QCOMPARE(runCli({ "-q", "--quality", QString::number(encoding.quality), "--frame", recipe, "-o", "whole.jpg",
                 "in.jpg" }),
        0);

    const Stored in = readStored(jpeg), out = readStored(contents(path("out.jpg")));
    QVERIFY(out.read);
    QCOMPARE(out.progressive, progressive);
    QCOMPARE(out.restart, unsigned(restart));
    QCOMPARE(out.components.size(), in.components.size());
    for (size_t c = 0; c < in.components.size(); ++c) {
        QCOMPARE(out.components[c].h, in.components[c].h);
        QCOMPARE(out.components[c].v, in.components[c].v);
        QCOMPARE(out.components[c].quantization, in.components[c].quantization);
    }
    const bevel::FrameGeometry geometry = frameOf(recipe).geometry(size);
    QCOMPARE(QSize(out.width, out.height), QSize(int(geometry.width), int(geometry.height)));
    const QRect kept = keptMcus(geometry, in.mcuWidth(), in.mcuHeight());
    const int mcuLeft = int(geometry.picture.left) / in.mcuWidth(), mcuTop = int(geometry.picture.top) / in.mcuHeight();
    qint64 compared = 0;
    for (size_t c = 0; c < in.components.size(); ++c) {
        const Stored::Component &from = in.components[c], &to = out.components[c];
        for (int y = kept.top() * to.v; y < (kept.bottom() + 1) * to.v; ++y)
            for (int x = kept.left() * to.h; x < (kept.right() + 1) * to.h; ++x) {
                const JCOEF* original = from.block(x - mcuLeft * to.h, y - mcuTop * to.v);
                if (!std::equal(original, original + DCTSIZE2, to.block(x, y)))
                    QFAIL(qPrintable(QStringLiteral("component %1, block %2, %3 differs").arg(c).arg(x).arg(y)));
                ++compared;
            }
    }
    // Where the picture is large enough, much of it is kept.
    if (size.width() > 100)
        QVERIFY(compared * 3 > qint64(in.components[0].coefficients.size() / DCTSIZE2));
    const QRect keptPixels = kept.isEmpty() ? QRect()
                                            : QRect(kept.left() * in.mcuWidth(), kept.top() * in.mcuHeight(),
                                                kept.width() * in.mcuWidth(), kept.height() * in.mcuHeight());
    // Within JPEG's error: 40 dB, or no worse than the whole picture coded again.
    const QImage exact(path("exact.bmp"));
    const double psnr = psnrOutside(QImage(path("out.jpg")), exact, keptPixels),
                 whole = psnrOutside(QImage(path("whole.jpg")), exact, keptPixels);
    QVERIFY2(psnr >= std::min(40.0, whole - 1), qPrintable(QStringLiteral("%1 dB, whole %2 dB").arg(psnr).arg(whole)));
}

void tst_KeptBlocks::metadataGoesAsTheBatchToolCarriesIt_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("exif");
    QTest::addColumn<bool>("location");
    QTest::addColumn<bool>("rest");
    QTest::newRow("kept") << QStringList() << true << true << true;
    QTest::newRow("--strip-gps") << QStringList { "--strip-gps" } << true << false << true;
    QTest::newRow("--strip") << QStringList { "--strip" } << false << false << false;
}

// EXIF (its pixel dimensions the canvas's), XMP, the colour profile and comments go along, where location only is
// left out and where nothing is.
void tst_KeptBlocks::metadataGoesAsTheBatchToolCarriesIt()
{
    QFETCH(QStringList, options);
    QFETCH(bool, exif);
    QFETCH(bool, location);
    QFETCH(bool, rest);
    Encoding encoding;
    // Gives the file an APP2 marker, where JPEG holds its colour profile; the check on JPEG_APP0 +
    // 2 below looks for it.
    encoding.icc = QColorSpace(QColorSpace::SRgb).iccProfile();
    writeFile(path("in.jpg"), encodedJpeg(pattern(96, 64), encoding));
    {
        // The inner scope closes Exiv2's hold on the file before the tool opens it.
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path("in.jpg")).toStdString());
        image->readMetadata();
        image->exifData()["Exif.Image.Make"] = "Border3d Camera";
        image->exifData()["Exif.Photo.PixelXDimension"] = uint32_t(96);
        image->exifData()["Exif.GPSInfo.GPSLatitude"] = "52/1 30/1 0/1";
        image->xmpData()["Xmp.dc.title"] = "A title";
        image->setComment("a comment");
        image->writeMetadata();
    }
    QString errors;
    QCOMPARE(
        runCli(options + QStringList { "-v", "--frame", "mat 16 white; bevel 4", "-o", "out.jpg", "in.jpg" }, &errors),
        0);
    QVERIFY2(errors.startsWith("border3d-cli: wrote out.jpg, its blocks kept\n"), qPrintable(errors));
    const Stored out = readStored(contents(path("out.jpg")));
    QCOMPARE(out.hasMarker(JPEG_APP0 + 2), rest);
    QCOMPARE(out.hasMarker(JPEG_COM), rest);
    // readStored() saves APP0 to APP15 and comments, so this loop sees every one of those in the
    // output and lets only APP0 pass.
    if (!rest)
        for (const auto& [marker, bytes] : out.markers)
            QCOMPARE(marker, int(JPEG_APP0));
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path("out.jpg")).toStdString());
    image->readMetadata();
    // Looked up with findKey() because operator[] adds a key that is missing, and the checks for
    // absence would then not hold.
    const Exiv2::ExifData& data = image->exifData();
    QCOMPARE(data.findKey(Exiv2::ExifKey("Exif.Image.Make")) != data.end(), exif);
    QCOMPARE(data.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude")) != data.end(), location);
    // Only where EXIF is expected, since the iterator of a missing key must not be dereferenced.
    // 128 is the canvas width, 96 plus a mat of 16 on either side, in place of the 96 written
    // above.
    if (exif)
        QCOMPARE(data.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension"))->toLong(), 128L);
    QCOMPARE(image->xmpData().findKey(Exiv2::XmpKey("Xmp.dc.title")) != image->xmpData().end(), rest);
    if (rest)
        QCOMPARE(QString::fromStdString(image->comment()), QStringLiteral("a comment"));
}

void tst_KeptBlocks::codesAgainAtItsOwnQuality_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("quality");
    QTest::addColumn<QString>("message");
    const QImage picture = pattern(160, 120);
    Encoding plain;
    plain.quality = 60;
    Encoding arithmetic = plain;
    arithmetic.arithmetic = true;
    Encoding odd = plain;
    odd.oddSampling = true;
    const QString at60 = QStringLiteral("border3d-cli: wrote out.jpg, coded again at the quality of in.jpg (60): ");
    const QStringList bevel { "-s", "4" };
    QTest::newRow("arithmetic-coded") << encodedJpeg(picture, arithmetic) << bevel << 60
                                      << at60 + "it is arithmetic-coded; in strips";
    QTest::newRow("chroma finer than luma")
        << encodedJpeg(picture, odd) << bevel << 60 << at60 + "its colours are sampled in an unusual way; in strips";
    // The last coefficient of the first table made 0, which libjpeg decodes and would divide by when coding.
    QByteArray zeroInTable = encodedJpeg(picture, plain);
    zeroInTable[zeroInTable.indexOf("\xFF\xDB") + 4 + 1 + 63] = 0;
    QTest::newRow("a zero in its quantization tables")
        << zeroInTable << bevel << 60 << at60 + "its quantization tables hold a zero; in strips";
    QTest::newRow("a frame that moves it by part of a block")
        << encodedJpeg(picture, plain) << QStringList { "--frame", "mat 10" } << 60
        << at60 + "the frame moves it by 10 x 10 pixels, not whole blocks of 16 x 16 (--align-blocks); in strips";
    QTest::newRow("a share kept exact") << encodedJpeg(picture, plain)
                                        << QStringList { "--exact-widths", "--frame", "mat 5%" } << 60
                                        << at60
            + "the frame moves it by 6 x 6 pixels, not whole blocks of 16 x 16 (--exact-widths); in strips";
    // Read and coded a band at a time where the internals code the scan, else whole.
    QTest::newRow("over --memory") << encodedJpeg(pattern(1600, 1200), plain) << bevel + QStringList { "--memory", "4" }
                                   << 60
                                   << at60
            + QStringLiteral("its blocks need %1 MB, more than the 4 MB the batch may take (--memory); in strips")
                  .arg(jpegInternals() ? 8 : 10);
    QTest::newRow("--quality given") << encodedJpeg(picture, plain) << bevel + QStringList { "--quality", "75" } << 75
                                     << "border3d-cli: wrote out.jpg, coded again at --quality 75; in strips";
}

// Where the blocks cannot be kept, or --quality asks for a quality, the picture is coded again: at the input's own
// quality unless told, never at a fixed one, and -v says why.
void tst_KeptBlocks::codesAgainAtItsOwnQuality()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(QStringList, options);
    QFETCH(int, quality);
    QFETCH(QString, message);
    writeFile(path("in.jpg"), jpeg);
    QString errors;
    QCOMPARE(runCli(options + QStringList { "-v", "-o", "out.jpg", "in.jpg" }, &errors), 0);
    // The reason stands on the first line, which is compared whole; lines after it are not looked
    // at.
    QCOMPARE(errors.section('\n', 0, 0), message);
    const Stored out = readStored(contents(path("out.jpg")));
    QVERIFY(out.read);
    // The tables in the file show which quality was really used, whatever the message says. Both
    // are compared, since chroma has a table of its own.
    QCOMPARE(out.components[0].quantization, tableAt(quality, 0));
    QCOMPARE(out.components[1].quantization, tableAt(quality, 1));
}

// --align-blocks widens a mat's left and top given in pixels to whole MCUs, says so, and the blocks are kept.
void tst_KeptBlocks::alignBlocksWidensMatsToWholeMcus()
{
    const QByteArray jpeg = encodedJpeg(pattern(160, 120), {});
    writeFile(path("in.jpg"), jpeg);
    QString errors;
    QCOMPARE(runCli({ "-v", "--align-blocks", "--frame", "mat 10 grey50", "-o", "out.jpg", "in.jpg" }, &errors), 0);
    QCOMPARE(errors.section('\n', 0, 0),
        QStringLiteral("border3d-cli: wrote out.jpg, its blocks kept: the mat's left widened by 6 px, the mat's top "
                       "widened by 6 px"));
    const Stored in = readStored(jpeg), out = readStored(contents(path("out.jpg")));
    QCOMPARE(QSize(out.width, out.height), QSize(16 + 160 + 10, 16 + 120 + 10));
    // The picture's blocks one MCU in from its edges, which the mat does not touch, are the input's.
    for (int y = 2; y < 8 * 2; ++y)
        for (int x = 2; x < 10 * 2; ++x)
            QVERIFY(std::equal(in.components[0].block(x - 2, y - 2), in.components[0].block(x - 2, y - 2) + DCTSIZE2,
                out.components[0].block(x, y)));
}

void tst_KeptBlocks::everyPresetKeepsItsBlocks_data()
{
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("v");
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<int>("orientation");
    struct Input {
        const char* name;
        // As shown.
        QSize size;
        int h, v;
        bool progressive;
        int orientation;
    };
    const Input inputs[] = {
        { "4:2:0, odd sizes", { 403, 297 }, 2, 2, false, 1 },
        { "4:4:4, tall", { 331, 517 }, 1, 1, false, 1 },
        { "4:2:2", { 250, 333 }, 2, 1, false, 1 },
        { "4:2:0, turned by 6, progressive", { 297, 403 }, 2, 2, true, 6 },
        { "4:2:2, turned by 8", { 403, 297 }, 2, 1, false, 8 },
        { "4:2:0, turned by 8, near square", { 301, 299 }, 2, 2, false, 8 },
    };
    const QDir presets(QStringLiteral(BORDER3D_PRESETS));
    for (const QString& file : presets.entryList({ QStringLiteral("*.frame") }, QDir::Files, QDir::Name)) {
        // A preset of a size scales every block: coded again (tst_route).
        if (readPreset(presets.filePath(file), {}).fit())
            continue;
        for (const Input& input : inputs)
            QTest::addRow("%s, %s", qPrintable(QFileInfo(file).completeBaseName()), input.name)
                << QFileInfo(file).completeBaseName() << input.size << input.h << input.v << input.progressive
                << input.orientation;
    }
}

// Every shipped preset keeps the blocks of the MCUs it does not touch, whatever the picture's size, sampling and
// orientation: its shares and pads are rounded by less than an MCU, a pad's canvas keeping its size.
void tst_KeptBlocks::everyPresetKeepsItsBlocks()
{
    QFETCH(QString, preset);
    QFETCH(QSize, size);
    QFETCH(int, h);
    QFETCH(int, v);
    QFETCH(bool, progressive);
    QFETCH(int, orientation);
    Encoding encoding;
    encoding.h = h;
    encoding.v = v;
    encoding.progressive = progressive;
    // Fine tables, which coding the decoded pixels again seldom meets block for block.
    encoding.quality = 98;
    const QByteArray jpeg = encodedJpeg(storedAsTurned(pattern(size.width(), size.height()), orientation), encoding);
    writeFile(path("in.jpg"), orientation > 1 ? withExifOrientation(jpeg, quint16(orientation)) : jpeg);
    QString errors;
    QCOMPARE(runCli({ "-v", "--preset", preset, "-o", "out.jpg", "in.jpg" }, &errors), 0);
    QVERIFY2(errors.startsWith("border3d-cli: wrote out.jpg, its blocks kept"), qPrintable(errors));

    const bevel::Frame frame = readPreset(QStringLiteral(BORDER3D_PRESETS "/") + preset + ".frame", {});
    const bevel::FrameGeometry given = frame.geometry(size);
    const Stored in = readStored(jpeg), out = readStored(contents(path("out.jpg")));
    QVERIFY(out.read);
    const QSize canvas = orientation >= 5 ? QSize(out.height, out.width) : QSize(out.width, out.height);
    const bool padded = std::any_of(frame.layers.cbegin(), frame.layers.cend(),
        [](const bevel::Layer& layer) { return layer.kind == bevel::Layer::Kind::Pad; });
    const int mcu = std::max(in.mcuWidth(), in.mcuHeight());
    if (padded)
        QCOMPARE(canvas, QSize(int(given.width), int(given.height)));
    else
        QVERIFY2(std::abs(canvas.width() - given.width) < mcu && std::abs(canvas.height() - given.height) < mcu,
            qPrintable(QStringLiteral("%1 x %2").arg(canvas.width()).arg(canvas.height())));

    // What the frame as given leaves of the picture, as shown and then as stored.
    const bevel::Sides touched = given.touched();
    const QRect untouched = QRect(int(touched.left), int(touched.top), int(given.width - touched.left - touched.right),
        int(given.height - touched.top - touched.bottom))
                                .intersected(QRect(int(given.picture.left), int(given.picture.top),
                                    int(given.picture.width), int(given.picture.height)))
                                .translated(-int(given.picture.left), -int(given.picture.top));
    const QRect storedUntouched = storedRect(orientation, untouched, size.width(), size.height());
    const QRect place
        = storedRect(orientation, QRect(int(given.picture.left), int(given.picture.top), size.width(), size.height()),
            int(given.width), int(given.height));
    const double share = keptShare(in, out, storedUntouched, place.topLeft());
    QVERIFY2(share >= 0.999, qPrintable(QStringLiteral("%1 % kept").arg(share * 100)));
}

void tst_KeptBlocks::turnedPhotosStayTurned_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QString>("recipe");
    // All eight values of the EXIF tag, each with a frame that stays inside the picture and one
    // that adds a different margin on each side, so that swapped sides show up.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        QTest::addRow("orientation %d, in place", orientation)
            << orientation << QStringLiteral("round 12; bevel 10 in");
        QTest::addRow("orientation %d, the canvas grown", orientation)
            << orientation << QStringLiteral("mat 16 32 48 0 #606060; bevel 15 outside #808080");
    }
}

// A photo stored turned keeps its blocks and its EXIF orientation: the frame goes on the picture as it is shown, and
// the output, shown as its tag says, is the frame the other paths give upright.
void tst_KeptBlocks::turnedPhotosStayTurned()
{
    QFETCH(int, orientation);
    QFETCH(QString, recipe);
    // What each orientation's stored picture is turned by to show: its inverse stores the upright one.
    const QImage shown = pattern(100, 70);
    const QTransform toShown[] = { QTransform(), QTransform(-1, 0, 0, 1, 0, 0), QTransform(-1, 0, 0, -1, 0, 0),
        QTransform(1, 0, 0, -1, 0, 0), QTransform(0, 1, 1, 0, 0, 0), QTransform(0, 1, -1, 0, 0, 0),
        QTransform(0, -1, -1, 0, 0, 0), QTransform(0, -1, 1, 0, 0, 0) };
    // transformed() shifts its result back to the origin, so the matrices need no translation. For
    // orientation 6 a stored point (x, y) shows at (-y, x), a quarter turn clockwise, and the 100
    // x 70 picture is stored as 70 x 100.
    const QImage storedPicture = shown.transformed(toShown[orientation - 1].inverted());
    const QByteArray jpeg = encodedJpeg(storedPicture, {});
    writeFile(path("in.jpg"), jpeg);
    {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path("in.jpg")).toStdString());
        image->readMetadata();
        image->exifData()["Exif.Image.Orientation"] = uint16_t(orientation);
        image->writeMetadata();
    }
    // Checks the fixture before the tool: with orientations 5 to 8, a tag that was missing or
    // ignored would give 70 x 100 here.
    QImageReader turned(path("in.jpg"));
    turned.setAutoTransform(true);
    QCOMPARE(turned.read().size(), shown.size());

    QString errors;
    QCOMPARE(runCli({ "-v", "--frame", recipe, "-o", "out.jpg", "in.jpg" }, &errors), 0);
    QVERIFY2(errors.startsWith("border3d-cli: wrote out.jpg, its blocks kept\n"), qPrintable(errors));
    QCOMPARE(runCli({ "-q", "--frame", recipe, "-o", "exact.bmp", "in.jpg" }), 0);
    QCOMPARE(runCli({ "-q", "--quality", "90", "--frame", recipe, "-o", "whole.jpg", "in.jpg" }), 0);

    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path("out.jpg")).toStdString());
    image->readMetadata();
    QCOMPARE(image->exifData()["Exif.Image.Orientation"].toLong(), long(orientation));
    QImageReader reader(path("out.jpg"));
    reader.setAutoTransform(true);
    const QImage exact(path("exact.bmp")), output = reader.read();
    QCOMPARE(output.size(), exact.size());
    // An empty rectangle contains no pixel, so the whole picture is measured, kept blocks
    // included.
    const double psnr = psnrOutside(output, exact, {}), whole = psnrOutside(QImage(path("whole.jpg")), exact, {});
    QVERIFY2(psnr >= std::min(40.0, whole - 1), qPrintable(QStringLiteral("%1 dB, whole %2 dB").arg(psnr).arg(whole)));

    // The stored picture's blocks away from its edges are the input's, where the margins of the sides shown at the
    // stored left and top put them.
    const Stored in = readStored(jpeg), out = readStored(contents(path("out.jpg")));
    // Orientations 5 to 8 swap the axes, so the stored canvas is the shown one with width and
    // height exchanged.
    QCOMPARE(QSize(out.width, out.height), orientation >= 5 ? exact.size().transposed() : exact.size());
    const bevel::FrameGeometry geometry = frameOf(recipe).geometry(shown.size());
    const qint64 left = geometry.picture.left, top = geometry.picture.top,
                 right = geometry.width - geometry.picture.right(),
                 bottom = geometry.height - geometry.picture.bottom();
    // Which shown margin lies at the stored left, by orientation; storedTop is the same for the
    // top. With orientation 6 the stored x runs down the shown picture and the stored y runs from
    // right to left, so the left margin is the shown top and the top margin the shown right.
    const qint64 storedLeft[] = { left, right, right, left, top, top, bottom, bottom };
    const qint64 storedTop[] = { top, top, bottom, bottom, left, right, right, left };
    // Luma blocks are 8 pixels wide whatever the sampling, so a margin of 16 pixels is 2 blocks.
    const int x0 = int(storedLeft[orientation - 1]) / 8, y0 = int(storedTop[orientation - 1]) / 8;
    int same = 0;
    const Stored::Component &from = in.components[0], &to = out.components[0];
    for (int y = 0; y < from.blocksDown; ++y)
        for (int x = 0; x < from.blocksAcross; ++x)
            same += std::equal(from.block(x, y), from.block(x, y) + DCTSIZE2, to.block(x + x0, y + y0));
    // The frame changes the blocks at the edges, so not all can match. The picture has 13 x 9 or 9
    // x 13 = 117 luma blocks, and at least 40 must be equal, which a wrong offset would hardly
    // reach on a patterned picture.
    QVERIFY2(same * 3 > from.blocksAcross * from.blocksDown, qPrintable(QString::number(same)));
}

void tst_KeptBlocks::incompleteProgressionShowsAsDecoded_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<QString>("way");
    Encoding progressive;
    progressive.progressive = true;
    const QByteArray whole = encodedJpeg(pattern(320, 240), progressive);
    std::vector<qsizetype> scans;
    for (qsizetype at = whole.indexOf("\xFF\xDA"); at >= 0; at = whole.indexOf("\xFF\xDA", at + 2))
        scans.push_back(at);
    QCOMPARE(scans.size(), size_t(10));
    const QString kept = QStringLiteral("border3d-cli: wrote out.jpg, its blocks kept"),
                  again = QStringLiteral("border3d-cli: wrote out.jpg, coded again at the quality of in.jpg (90): its "
                                         "progression lacks its last scans, which a decoder smooths over; loaded "
                                         "whole: it is progressive");
    const QByteArray end("\xFF\xD9", 2);
    QTest::newRow("every scan") << whole << kept;
    QTest::newRow("its first scan alone") << whole.left(scans[1]) + end << again;
    QTest::newRow("half its scans") << whole.left(scans[5]) + end << again;
    // Every coefficient there but the last bit of the luma's.
    QTest::newRow("all but its last scan") << whole.left(scans[9]) + end << again;
    QTest::newRow("all but its last scan, no end marker") << whole.left(scans[9]) << again;
}

// libjpeg smooths the blocks of a progressive JPEG whose last scans are missing: such a picture is coded again from
// what libjpeg shows, never kept and written as a complete progression, so that what the frame leaves shows as it did.
void tst_KeptBlocks::incompleteProgressionShowsAsDecoded()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(QString, way);
    writeFile(path("in.jpg"), jpeg);
    QString errors;
    QCOMPARE(runCli({ "-v", "-s", "8", "-o", "out.jpg", "in.jpg" }, &errors), 0);
    // Away from the bevel by two MCUs, where upsampling sees only blocks the frame leaves.
    const QRect untouched(40, 40, 320 - 80, 240 - 80);
    const double psnr = psnrOutside(QImage(path("out.jpg")), QImage(path("in.jpg")), untouched, true);
    if (way.endsWith("kept"))
        QCOMPARE(psnr, double(INFINITY));
    else
        QVERIFY2(psnr > 50, qPrintable(QString::number(psnr)));
    QVERIFY2(errors.contains(way + '\n'), qPrintable(errors));
}

void tst_KeptBlocks::damagedJpegsAreRefused_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    // Whole, and where its budget leaves too little for its blocks whole, a band at a time.
    Encoding plain;
    plain.quality = 60;
    const std::pair<const char*, std::pair<QByteArray, QStringList>> ways[] = {
        { "whole", { encodedJpeg(pattern(160, 120), {}), {} } },
        { "in bands", { encodedJpeg(pattern(1600, 1200), plain), { "--memory", "9" } } },
    };
    for (const auto& [way, input] : ways) {
        const auto& [jpeg, options] = input;
        const qsizetype scan = jpeg.indexOf("\xFF\xDA");
        QTest::addRow("cut in its blocks, %s", way)
            << jpeg.left(jpeg.size() / 2) << options << "border3d-cli: Cannot load in.jpg: the file is damaged (";
        QByteArray garbled = jpeg;
        for (qsizetype at = scan + 40; at < scan + 400; at += 7)
            garbled[at] = char(0xFF);
        QTest::addRow("garbled blocks, %s", way) << garbled << options << "border3d-cli: Cannot load in.jpg: ";
        QByteArray bogus = jpeg;
        bogus[scan + 30] = char(0xFF);
        bogus[scan + 31] = char(0xC8);
        QTest::addRow("a marker inside the blocks, %s", way)
            << bogus << options << "border3d-cli: Cannot load in.jpg: ";
        // The file's last rows and its end marker missing, the rest whole.
        QTest::addRow("cut near its end, %s", way)
            << jpeg.left(jpeg.size() - 40) << options << "border3d-cli: Cannot load in.jpg: the file is damaged (";
    }
}

// A JPEG whose header reads but whose blocks are damaged fails with its reason, the batch going on, nothing written.
void tst_KeptBlocks::damagedJpegsAreRefused()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    writeFile(path("in.jpg"), jpeg);
    QString errors;
    QCOMPARE(runCli(options + QStringList { "-o", "out.jpg", "in.jpg" }, &errors), 1);
    QVERIFY2(errors.startsWith(message), qPrintable(errors));
    QVERIFY(!QFile::exists(path("out.jpg")));
}

void tst_KeptBlocks::qualityIsEstimatedFromTheTables_data()
{
    QTest::addColumn<int>("quality");
    QTest::addColumn<bool>("grey");
    // The ends are the hard cases. libjpeg caps baseline entries at 255, which flattens the coarse
    // tables of quality 10, and at 100 every entry becomes 1. Grey files have a single table to
    // judge by.
    for (const int quality : { 10, 50, 75, 92, 100 }) {
        QTest::addRow("colour at %d", quality) << quality << false;
        QTest::addRow("grey at %d", quality) << quality << true;
    }
}

void tst_KeptBlocks::qualityIsEstimatedFromTheTables()
{
    QFETCH(int, quality);
    QFETCH(bool, grey);
    Encoding encoding;
    encoding.quality = quality;
    encoding.grey = grey;
    writeFile(path("in.jpg"), encodedJpeg(pattern(32, 32), encoding));
    // The estimate must be exact, not merely near, since the picture is coded again at this
    // number; a file that is no JPEG gives no value at all.
    QCOMPARE(jpegQuality(path("in.jpg")), std::optional<int>(quality));
    writeFile(path("none.jpg"), "not a picture");
    QCOMPARE(jpegQuality(path("none.jpg")), std::nullopt);
}

// Threads that cannot start (the memory or thread limit) leave the bands and the count to the saving thread: the same
// file, and no failure.
void tst_KeptBlocks::savesAloneWhereNoThreadStarts()
{
#ifdef BORDER3D_SANITIZED
    QSKIP("the sanitizers' allocators need more address space than the limit leaves");
#endif
    writeFile(path("in.jpg"), encodedJpeg(pattern(96, 64), {}));
    const bevel::Frame frame = frameOf("bevel 6");
    QString whyNot;
    const std::unique_ptr<blocks::KeptBlocks> threaded = blocks::KeptBlocks::open(path("in.jpg"), frame, {}, whyNot),
                                              alone = blocks::KeptBlocks::open(path("in.jpg"), frame, {}, whyNot);
    QVERIFY2(threaded && alone, qPrintable(whyNot));
    threaded->save(path("threaded.jpg"), threaded->frame(), {});

    const Alone ended = runWhereNoThreadStarts([&] {
        alone->save(path("alone.jpg"), alone->frame(), {});
        return true;
    });
    if (ended == Alone::ThreadsStillStart)
        QSKIP("a thread still starts within the limit here");
    QCOMPARE(ended, Alone::Done);
    QCOMPARE(contents(path("alone.jpg")), contents(path("threaded.jpg")));
}

void tst_KeptBlocks::bandsGiveTheSameFile_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("v");
    QTest::addColumn<bool>("grey");
    QTest::addColumn<int>("restart");
    QTest::addColumn<QString>("recipe");
    QTest::addColumn<int>("orientation");
    std::vector<KeptInput> inputs;
    std::copy_if(std::begin(keptInputs), std::end(keptInputs), std::back_inserter(inputs),
        [](const KeptInput& input) { return !input.progressive; });
    // Bands of a few MCU rows, restarts within and across them.
    inputs.push_back({ "wide, many bands", { 9000, 300 }, 2, 2, false, false, 0 });
    inputs.push_back({ "wide, restart every 700 MCUs", { 9000, 300 }, 2, 2, false, false, 700 });
    const char* recipes[]
        = { "bevel 10", "mat 16 #404040; bevel 8 in", "bevel 15 outside #808080", "mat 16 32 48 16 #ffffff",
              "round 20; mat 32 #eeeeee", "round 8; shadow 6 8 6 60%; mat 32 #f2f2f2", "mat 32 blur 12" };
    for (const KeptInput& input : inputs)
        for (const char* recipe : recipes)
            QTest::addRow("%s, %s", input.name, recipe)
                << input.size << input.h << input.v << input.grey << input.restart << QString(recipe) << 1;
    // Stored turned: the bands are the stored picture's, the frame drawn on it as shown.
    for (const int orientation : { 3, 6, 8 })
        for (const char* recipe :
            { "bevel 10", "mat 16 #404040; bevel 8 in", "round 8; shadow 6 8 6 60%; mat 32 #f2f2f2" })
            QTest::addRow("4:2:0 stored turned %d, %s", orientation, recipe)
                << QSize(203, 157) << 2 << 2 << false << 0 << QString(recipe) << orientation;
}

// A sequential JPEG read and coded a band of MCU rows at a time gives the file saving it whole gives, byte for byte,
// on one thread and on several: its kept blocks, its tables counted, restarts and markers.
void tst_KeptBlocks::bandsGiveTheSameFile()
{
    QFETCH(QSize, size);
    QFETCH(int, h);
    QFETCH(int, v);
    QFETCH(bool, grey);
    QFETCH(int, restart);
    QFETCH(QString, recipe);
    QFETCH(int, orientation);
    Encoding encoding = encodingOf(h, v, grey, false, restart);
    encoding.comment = "a comment";
    const QByteArray jpeg = encodedJpeg(pattern(size.width(), size.height()), encoding);
    writeFile(path("in.jpg"), orientation > 1 ? withExifOrientation(jpeg, quint16(orientation)) : jpeg);
    const bevel::Frame frame = frameOf(recipe);
    const auto saved = [&](const QString& name, int threads, bool streamed) {
        QString whyNot;
        const std::unique_ptr<blocks::KeptBlocks> kept = blocks::KeptBlocks::open(path("in.jpg"), frame, {}, whyNot);
        if (!kept)
            qFatal("not kept: %s", qPrintable(whyNot));
        if (streamed && !kept->streams())
            return QByteArray();
        kept->save(path(name), kept->frame(), { { JPEG_APP0 + 1, QByteArray("Exif\0\0", 6) } }, nullptr, threads, {},
            streamed);
        return contents(path(name));
    };
    const QByteArray whole = saved("whole.jpg", 8, false);
    QVERIFY(readStored(whole).read);
    const QByteArray bands = saved("bands.jpg", 1, true);
    if (bands.isEmpty())
        QSKIP("built without libjpeg's internals, the blocks are saved whole");
    QCOMPARE(bands.size(), whole.size());
    QVERIFY(bands == whole);
    QVERIFY(saved("bands8.jpg", 8, true) == whole);
}

namespace {

// A sequential 4:2:0 JPEG of `width` x `height` written a row at a time: gradients with a fine weave, as
// bench/make_huge_jpeg writes them.
void writeLargeJpeg(const QString& path, int width, int height)
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    QVERIFY(file);
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            row[size_t(3 * x)] = JSAMPLE((x / 7 + y / 11) & 255);
            row[size_t(3 * x + 1)] = JSAMPLE(((x ^ y) & 31) + (y * 200 / height));
            row[size_t(3 * x + 2)] = JSAMPLE((x * 255 / width + ((x * y) >> 9)) & 255);
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QCOMPARE(std::fclose(file), 0);
}

}

// A large sequential JPEG is framed a band at a time: what the plan says it takes does not grow with its height,
// and the tool's peak stays within it and what a process of it takes anyway.
void tst_KeptBlocks::bandsTakeTheMemoryOfAFewRows()
{
    writeLargeJpeg(path("tall.jpg"), 8192, 8224);
    writeLargeJpeg(path("short.jpg"), 8192, 1024);
    for (const char* recipe : { "bevel 100", "pad 1:1 #ffffff", "mat 48 32 96 32 #f6f4ef" }) {
        const bevel::Frame frame = frameOf(recipe);
        QString whyNot;
        const std::unique_ptr<blocks::KeptBlocks> tall = blocks::KeptBlocks::open(path("tall.jpg"), frame, {}, whyNot),
                                                  low = blocks::KeptBlocks::open(path("short.jpg"), frame, {}, whyNot);
        QVERIFY2(tall && low, qPrintable(whyNot));
        if (!tall->streams())
            QSKIP("built without libjpeg's internals, the blocks are saved whole");
        // Whole, its coefficients alone take 200 MB.
        QVERIFY2(tall->memory() > qint64(200) << 20, recipe);
        QVERIFY2(tall->memory(true) < qint64(32) << 20, recipe);
        QVERIFY2(tall->memory(true) <= low->memory(true) + (qint64(1) << 20), recipe);
    }
#ifdef BORDER3D_SANITIZED
    QSKIP("the sanitizers' allocators take memory of their own");
#endif
    // Its budget too small for its blocks whole, the tool reads them in bands; its own peak as time(1) is told it.
    // Through time, which this process's fork leaves small: a child forked from it counts what it held at the fork.
    QProcess timed;
    timed.start(QStringLiteral("/usr/bin/time"),
        { "-f", "%M", QStringLiteral(BORDER3D_CLI), "-q", "--memory", "128", "-s", "100", "-o", path("out.jpg"),
            path("tall.jpg") });
    QVERIFY(timed.waitForFinished(120000));
    QCOMPARE(timed.exitCode(), 0);
    QVERIFY(readStored(contents(path("out.jpg"))).read);
    const QList<QByteArray> said = timed.readAllStandardError().trimmed().split('\n');
    const qint64 peakKB = said.last().toLongLong();
    QVERIFY2(peakKB > 0 && peakKB < 64 * 1024, said.join('\n').constData());
}

void tst_KeptBlocks::frameBlocksAreTheCanvasCoded_data()
{
    QTest::addColumn<int>("h");
    QTest::addColumn<QString>("recipe");
    for (const int h : { 1, 2 })
        for (const char* recipe : { "mat 32 #336699", "line 16 #202020; mat 16 48 32 16 #f6f4ef", "pad 2:1 #fafafa",
                 "round 8; shadow 6 8 6 60%; mat 32 #f4f2ee", "bevel 6; mat 48 #101010" })
            QTest::addRow("%s, %s", h == 1 ? "4:4:4" : "4:2:0", recipe) << h << QString(recipe);
}

// The blocks of the frame beside the picture, those of one colour each coded once and the rest in rectangles around
// what is not, are the blocks of the exact framed canvas coded whole with the file's tables.
void tst_KeptBlocks::frameBlocksAreTheCanvasCoded()
{
    QFETCH(int, h);
    QFETCH(QString, recipe);
    Encoding encoding = encodingOf(h, h, false, false, 0);
    const QSize size(160, 96);
    writeFile(path("in.jpg"), encodedJpeg(pattern(size.width(), size.height()), encoding));
    QString errors;
    QCOMPARE(runCli({ "-v", "--frame", recipe, "-o", "out.jpg", "in.jpg" }, &errors), 0);
    QVERIFY2(errors.startsWith("border3d-cli: wrote out.jpg, its blocks kept\n"), qPrintable(errors));
    QCOMPARE(runCli({ "-q", "--frame", recipe, "-o", "exact.bmp", "in.jpg" }), 0);
    const Stored out = readStored(contents(path("out.jpg"))),
                 whole = readStored(encodedJpeg(QImage(path("exact.bmp")), encoding));
    QVERIFY(out.read && whole.read);
    QCOMPARE(QSize(out.width, out.height), QSize(whole.width, whole.height));
    const bevel::FrameGeometry geometry = frameOf(recipe).geometry(size);
    const QRect picture(int(geometry.picture.left), int(geometry.picture.top), int(geometry.picture.width),
        int(geometry.picture.height));
    const int mcuWidth = out.mcuWidth(), mcuHeight = out.mcuHeight();
    qint64 compared = 0;
    for (int mcuY = 0; mcuY * mcuHeight < out.height; ++mcuY)
        for (int mcuX = 0; mcuX * mcuWidth < out.width; ++mcuX) {
            if (QRect(mcuX * mcuWidth, mcuY * mcuHeight, mcuWidth, mcuHeight).intersects(picture))
                continue;
            for (size_t c = 0; c < out.components.size(); ++c) {
                const Stored::Component &got = out.components[c], &expected = whole.components[c];
                for (int y = mcuY * got.v; y < (mcuY + 1) * got.v && y < got.blocksDown; ++y)
                    for (int x = mcuX * got.h; x < (mcuX + 1) * got.h && x < got.blocksAcross; ++x) {
                        if (!std::equal(got.block(x, y), got.block(x, y) + DCTSIZE2, expected.block(x, y)))
                            QFAIL(
                                qPrintable(QStringLiteral("component %1, block %2, %3 differs").arg(c).arg(x).arg(y)));
                        ++compared;
                    }
            }
        }
    QVERIFY(compared > 0);
}

// A main without a GUI application, so the test runs where there is no display. The class is
// declared in a source file, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(tst_KeptBlocks)
#include "tst_kept_blocks.moc"
