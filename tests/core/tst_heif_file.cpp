/*
 * Writes and reads HEIC and AVIF pictures and checks what survives: turn, crop, ten-bit levels,
 * alpha, colour profile and metadata blocks, and how damaged files are refused. Files come from
 * savePicture() and encodePicture() or from heifSample(), whose options set what the container
 * says; the damaged ones are such samples cut short or given another declared size. They are read
 * back by loadPicture(), lookAtHeif() or heifMetadataOf(). As the coding is lossy, colours are
 * compared within a bound, at points away from the edges between them.
 */
#include "core/errors.h"
#include "core/heif_file.h"
#include "core/photo_fields.h"
#include "core/picture_file.h"
#include "tests/support/exif_fixtures.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/heif_samples.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <memory>

namespace {

// The stored picture as EXIF's orientation `turn` shows it.
QImage shown(const QImage& stored, int turn)
{
    // Orientations 5 to 8 swap the sides: a stored 64 x 32 picture is shown as 32 x 64.
    const bool across = turn >= 5;
    QImage image(
        across ? stored.height() : stored.width(), across ? stored.width() : stored.height(), QImage::Format_RGB32);
    // Goes over the shown pixels and fetches the stored one for each, so that nothing of the new
    // image, which starts uninitialised, is left unset.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, stored.pixel(storedPosition(turn, x, y, image.width(), image.height())));
    return image;
}

// The bound is inclusive and holds for each channel by itself. Alpha is not looked at:
// keepsAlpha() checks it separately.
bool near(QRgb a, QRgb b, int bound)
{
    return std::abs(qRed(a) - qRed(b)) <= bound && std::abs(qGreen(a) - qGreen(b)) <= bound
        && std::abs(qBlue(a) - qBlue(b)) <= bound;
}

// The colours at the middles of the quadrants, where lossy coding keeps them.
void compareQuadrants(const QImage& loaded, const QImage& expected)
{
    // Comes first, since the points below are worked out from `expected` and must lie within
    // `loaded`. A failure here returns from this helper alone, not from the test, so the callers
    // make it their last step.
    QCOMPARE(loaded.size(), expected.size());
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column) {
            // A quarter and three quarters of the way along: columns 16 and 48 of 64, rows 8 and
            // 24 of 32. Odd sizes round down, 37 columns giving 9 and 27.
            const QPoint middle(expected.width() * (1 + 2 * column) / 4, expected.height() * (1 + 2 * row) / 4);
            QVERIFY2(near(loaded.pixel(middle), expected.pixel(middle), 24),
                qPrintable(QStringLiteral("at %1, %2: %3 for %4")
                               .arg(middle.x())
                               .arg(middle.y())
                               .arg(loaded.pixel(middle), 0, 16)
                               .arg(expected.pixel(middle), 0, 16)));
        }
}

// The threads of this process now.
int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// A horizontal ramp of every 10-bit red level, from black.
QImage tenBitRamp()
{
    // Neighbouring columns are about 64 apart in 16 bits: column 1 gets 64, column 2 gets 128 and
    // the last 65535.
    QImage image(1024, 16, QImage::Format_RGBX64);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgba64*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgba64(quint16(x * 65535 / 1023), 20000, 40000, 65535);
    }
    return image;
}

// The offset of the n-th (from 0) `ispe` property's width in `file`.
qsizetype ispeWidth(const QByteArray& file, int n)
{
    // Starts at -1 so that the first search begins at 0; a later one begins a byte past the last
    // match. Fewer than n + 1 matches give -1.
    qsizetype at = -1;
    for (int i = 0; i <= n; ++i)
        if ((at = file.indexOf("ispe", at + 1)) < 0)
            return -1;
    // Skips the four letters of the type and the four bytes of version and flags after them; the
    // width comes next, then the height.
    return at + 8;
}

// Changes the declared size alone and leaves the coded picture as it was. The bytes are taken by
// value, so the caller's sample stays good for the next row.
QByteArray declaring(QByteArray file, int n, quint32 width, quint32 height)
{
    const qsizetype at = ispeWidth(file, n);
    if (at < 0)
        qFatal("the sample has no ispe number %d", n);
    qToBigEndian(width, file.data() + at);
    qToBigEndian(height, file.data() + at + 4);
    return file;
}

}

class tst_HeifFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void appliesTheContainersTurnOnce_data();
    void appliesTheContainersTurnOnce();
    void cropsToTheCleanAperture();
    void keepsTenBits_data();
    void keepsTenBits();
    void keepsAlpha_data();
    void keepsAlpha();
    void readsItsColourProfile_data();
    void readsItsColourProfile();
    void refusesDamagedFiles_data();
    void refusesDamagedFiles();
    void readsItsMetadataBlocks();
    void leavesNoThreadRunning();

private:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir->filePath(name);
        writeFile(path, bytes);
        return path;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_HeifFile::init() { m_dir = std::make_unique<QTemporaryDir>(); }

void tst_HeifFile::cleanup() { m_dir.reset(); }

void tst_HeifFile::appliesTheContainersTurnOnce_data()
{
    QTest::addColumn<int>("turn");
    QTest::addColumn<bool>("exifTurned");
    const char* names[] = { "upright", "mirrored", "turned half", "flipped", "transposed", "turned right",
        "transversed", "turned left" };
    for (int turn = 1; turn <= 8; ++turn)
        QTest::newRow(names[turn - 1]) << turn << false;
    // The EXIF orientation describes the stored picture before irot and imir: applied on top, it would turn it twice.
    QTest::newRow("turned right, its EXIF saying so too") << 6 << true;
    QTest::newRow("upright, its EXIF saying turned left") << 1 << true;
}

void tst_HeifFile::appliesTheContainersTurnOnce()
{
    QFETCH(int, turn);
    QFETCH(bool, exifTurned);
    const QImage stored = quadrants(64, 32);
    HeifSampleOptions options;
    options.orientation = turn;
    // An upright picture gets an EXIF that contradicts the container: 8 would turn it left. With
    // turn 6 both say the same, and applying both would show the picture turned half.
    if (exifTurned)
        options.exif = exifFixtures::exifBlock({ exifFixtures::shortValue(0x0112, turn == 1 ? 8 : turn) });
    const QString path = write(QStringLiteral("turned.heic"), heifSample(stored, options));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const HeifLook look = lookAtHeif(file);
    QCOMPARE(look.damage, QString());
    // The size is reported as shown, after the turn: 32 x 64 for the orientations from 5 on.
    QCOMPARE(look.size, shown(stored, turn).size());
    compareQuadrants(loadPicture(path), shown(stored, turn));
}

void tst_HeifFile::cropsToTheCleanAperture()
{
    // HEVC codes 4:2:0 pictures in whole pairs of pixels: libheif pads the odd ones and crops them with clap.
    const QImage stored = quadrants(37, 23);
    HeifSampleOptions options;
    options.clap = true;
    const QByteArray file = heifSample(stored, options);
    // Makes sure that the sample carries a crop; without one the comparison would say nothing
    // about cropping. In whole pairs 37 x 23 becomes 38 x 24, which would fail the size check.
    QVERIFY(file.contains("clap"));
    compareQuadrants(loadPicture(write(QStringLiteral("cropped.heic"), file)), stored);
}

void tst_HeifFile::keepsTenBits_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("HEIC") << QByteArray("heic");
    QTest::newRow("AVIF") << QByteArray("avif");
}

void tst_HeifFile::keepsTenBits()
{
    QFETCH(QByteArray, format);
    const QString path = m_dir->filePath(QStringLiteral("ramp.") + format);
    savePicture(tenBitRamp(), path, format, 95);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Looks at the file itself: ten bits must have been written. The loaded image's format below
    // then tells whether the loader keeps them.
    QCOMPARE(lookAtHeif(file).bits, 10);

    const QImage loaded = loadPicture(path);
    QCOMPARE(loaded.format(), QImage::Format_RGBX64);
    const auto* line = reinterpret_cast<const QRgba64*>(loaded.constScanLine(8));
    QSet<quint16> reds;
    for (int x = 0; x < loaded.width(); ++x) {
        reds.insert(line[x].red());
        // The bound is 1310, about 2 % of the range or 20 columns of the ramp. It leaves room for
        // lossy coding, while the count of distinct reds below tells ten bits from eight.
        QVERIFY2(std::abs(int(line[x].red()) - x * 65535 / 1023) < 65535 / 50, qPrintable(QString::number(x)));
    }
    // 8 bits would give at most 256 levels: bands of four columns each.
    QVERIFY2(reds.size() > 512, qPrintable(QString::number(reds.size())));
}

void tst_HeifFile::keepsAlpha_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("AVIF") << QByteArray("avif");
    QTest::newRow("HEIC") << QByteArray("heic");
}

void tst_HeifFile::keepsAlpha()
{
    QFETCH(QByteArray, format);
    QImage picture(64, 32, QImage::Format_ARGB32);
    // The left half is transparent and the right opaque, so the edge at column 32 stays well away
    // from columns 8 and 56, read below. Alpha must come back exactly; the colour may be off by 8
    // and is compared in the opaque half alone.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgba(200, 100, 50, x < 32 ? 0 : 255));
    const QString path = m_dir->filePath(QStringLiteral("alpha.") + format);
    savePicture(picture, path, format, 90);
    const QImage loaded = loadPicture(path);
    QCOMPARE(loaded.format(), QImage::Format_ARGB32);
    QCOMPARE(qAlpha(loaded.pixel(8, 16)), 0);
    QCOMPARE(qAlpha(loaded.pixel(56, 16)), 255);
    QVERIFY(near(loaded.pixel(56, 16), picture.pixel(56, 16), 8));
}

void tst_HeifFile::readsItsColourProfile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QColorSpace>("space");
    QImage adobe = quadrants(64, 32);
    adobe.setColorSpace(QColorSpace::AdobeRgb);
    QTest::newRow("ICC, as the writer keeps it")
        << encodePicture(adobe, "heic", 90, QStringLiteral("icc")) << QColorSpace(QColorSpace::AdobeRgb);
    // Here the colour space is named by a code in the container, not described by an embedded
    // profile.
    HeifSampleOptions p3;
    p3.primaries = heif_color_primaries_SMPTE_EG_432_1;
    QTest::newRow("nclx of Display P3, as phones write it")
        << heifSample(quadrants(64, 32), p3) << QColorSpace(QColorSpace::DisplayP3);
    HeifSampleOptions srgb;
    srgb.primaries = heif_color_primaries_ITU_R_BT_709_5;
    QTest::newRow("nclx of sRGB") << heifSample(quadrants(64, 32), srgb) << QColorSpace(QColorSpace::SRgb);
    // Qt has no BT.2020 primaries: the pixels are taken as sRGB, as the loader takes any profile it cannot read.
    HeifSampleOptions wide;
    wide.primaries = heif_color_primaries_ITU_R_BT_2020_2_and_2100_0;
    QTest::newRow("nclx of BT.2020") << heifSample(quadrants(64, 32), wide) << QColorSpace();
}

void tst_HeifFile::readsItsColourProfile()
{
    QFETCH(QByteArray, file);
    QFETCH(QColorSpace, space);
    // The last row's default QColorSpace is an invalid one, which is what a picture without a
    // profile has.
    QCOMPARE(loadPicture(write(QStringLiteral("profiled.heic"), file)).colorSpace(), space);
}

void tst_HeifFile::refusesDamagedFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reason");
    // libheif wraps the coded picture in a grid of one tile, as macOS reads it: the tile's ispe comes first, the
    // grid's (the picture's) second.
    const QByteArray good = heifSample(quadrants(64, 32));
    // The rows below pick the tile's and the grid's size by their order, so in a sample laid out
    // differently they would change the wrong one.
    if (!good.contains("grid") || ispeWidth(good, 1) < 0)
        qFatal("libheif wrote no grid around the sample");
    // The reason is compared as a beginning, so it can stop at the bracket, before the details.
    QTest::newRow("cut in half") << good.left(good.size() / 2) << QStringLiteral("the file is damaged (");
    QTest::newRow("its picture's data cut") << good.left(good.size() - 40) << QStringLiteral("the file is damaged (");
    // Refused before anything is decoded.
    QTest::newRow("declaring 30000 x 30000 pixels") << declaring(good, 1, 30000,
        30000) << QStringLiteral("the picture is 30000 x 30000 pixels, more than the 1024 MB one picture may take.");
    // A tile is decoded whole, whatever the grid it is cut to declares.
    QTest::newRow("its tile declaring 30000 x 30000 pixels")
        << declaring(good, 0, 30000, 30000)
        << QStringLiteral("the file is damaged (one of its pictures declares 900000000 pixels, more than the 1024 MB "
                          "one picture may take).");
    // 40000 is past the 32768 a side that libheif itself takes, so its own refusal is quoted. The
    // 30000 above is within that, and the limit on memory refuses it: 900 million pixels are 3.6
    // GB at four bytes each.
    QTest::newRow("declaring more than libheif reads")
        << declaring(good, 1, 40000, 40000)
        << QStringLiteral("it declares more than libheif reads (Memory allocation error: Security limit exceeded: "
                          "Image size 40000x40000 "
                          "exceeds the maximum image size 32768x32768).");
    QTest::newRow("declaring no pixels") << declaring(good, 1, 0, 0) << QStringLiteral("the file is damaged");
}

void tst_HeifFile::refusesDamagedFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);
    const QString path = write(QStringLiteral("damaged.heic"), file);
    try {
        loadPicture(path);
        QFAIL("the damaged file loaded");
    } catch (const CommandError& error) {
        const QString prefix = QStringLiteral("Cannot load %1: ").arg(path);
        QVERIFY2(error.message().startsWith(prefix + reason), qPrintable(error.message()));
    }
    // The same from memory, as standard input gives it.
    QVERIFY_THROWS_EXCEPTION(CommandError, loadPicture(file, QStringLiteral("standard input")));
}

void tst_HeifFile::readsItsMetadataBlocks()
{
    const QByteArray exif = exifFixtures::cameraExif();
    const QByteArray xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/></x:xmpmeta>";
    HeifSampleOptions options;
    options.exif = exif;
    options.xmp = xmp;
    QBuffer file;
    file.setData(heifSample(quadrants(64, 32), options));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const HeifMetadata blocks = heifMetadataOf(file);
    // From the TIFF header on, as a JPEG's APP1 holds it after its signature.
    QCOMPARE(blocks.exif, exif);
    QCOMPARE(blocks.xmp, xmp);

    // Captions read the same EXIF.
    file.seek(0);
    QCOMPARE(photoFieldsOf(file, {}).value(QStringLiteral("Make")), QStringLiteral("Canon"));

    // A picture without such blocks is no error: both come back empty.
    QBuffer bare;
    bare.setData(heifSample(quadrants(64, 32)));
    QVERIFY(bare.open(QIODevice::ReadOnly));
    QVERIFY(heifMetadataOf(bare).exif.isEmpty());
    QVERIFY(heifMetadataOf(bare).xmp.isEmpty());
}

void tst_HeifFile::leavesNoThreadRunning()
{
    const QByteArray good = heifSample(quadrants(64, 32));
    // Cut by the same 40 bytes as a row of refusesDamagedFiles(), so that its load ends in an
    // exception: that way out must leave no thread behind either.
    const QString path = write(QStringLiteral("good.heic"), good),
                  cut = write(QStringLiteral("cut.heic"), good.left(good.size() - 40));
    // libheif's tables made once, before the count.
    loadPicture(path);
    // Counted after a first load, so that a thread which that load leaves for good is already in
    // the number.
    const int before = threadCount();
    loadPicture(path);
    QVERIFY_THROWS_EXCEPTION(CommandError, loadPicture(cut));
    savePicture(quadrants(64, 32), m_dir->filePath(QStringLiteral("saved.heic")), "heic", 50);
    savePicture(quadrants(64, 32), m_dir->filePath(QStringLiteral("saved.avif")), "avif", 50);
    // Compared at once, without waiting: threads started for a load or a save must have ended by
    // the time the call returns.
    QCOMPARE(threadCount(), before);
}

QTEST_GUILESS_MAIN(tst_HeifFile)
#include "tst_heif_file.moc"
