#include "bevel/bevel_engine.h"
#include "core/errors.h"
#include "core/picture_file.h"
#include "jpeg/internals.h"
#include "strips/jpeg_fills.h"
#include "strips/jpeg_strips.h"
#include "strips/strip_bevel.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/frame_layers.h"
#include "tests/support/jpeg_encoding.h"
#include "tests/support/without_threads.h"

#include <QColorSpace>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace {

// On one thread, or with decoding ahead and three lanes a side, as many as the strips take.
StripThreads threadsOf(bool decodeAhead) { return { decodeAhead, decodeAhead ? 3 : 0 }; }

// How a fixture JPEG is written, and what is done to the file after.
struct JpegKind : Encoding {
    // The profile's APP2 chunks in this order (chunk numbers from 1) instead of libjpeg's one.
    QList<int> profileChunks;
    // An EXIF block with this orientation, in IFD1 (the thumbnail's) with `thumbnailOrientation`; 0: none.
    quint16 orientation = 0;
    bool thumbnailOrientation = false;
    // The end marker left off: every pixel is there, the file just stops.
    bool endless = false;
    // Every stuffed 0xFF of the scan written 0xFF 0xFF 0x00, against the standard, which libjpeg takes for one 0xFF
    // where it reads byte by byte and for a marker where it reads ahead.
    bool doubledStuffing = false;
};

// A picture with detail in every channel, so that decoding differences show.
QImage detailed(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 37 % 256, (y * 23 + x) % 256, (x * y * 7 + 40) % 256));
    return image;
}

QByteArray jpeg(const QImage& image, const JpegKind& kind)
{
    Encoding encoding = kind;
    // Chunks in another order are written below.
    if (!kind.profileChunks.isEmpty())
        encoding.icc.clear();
    const QByteArray file = encodedJpeg(image, encoding);
    QByteArray complete = kind.profileChunks.isEmpty() ? file : withProfileChunks(file, kind.icc, kind.profileChunks);
    if (kind.orientation)
        complete = withSegment(
            complete, 0xE1, QByteArray("Exif\0\0", 6) + exifOrientation(kind.orientation, kind.thumbnailOrientation));
    if (kind.doubledStuffing) {
        const qsizetype scan = complete.indexOf(QByteArray::fromHex("ffda"));
        for (qsizetype at = complete.indexOf(QByteArray::fromHex("ff00"), scan); at >= 0;
             at = complete.indexOf(QByteArray::fromHex("ff00"), at + 3))
            complete.insert(at, '\xff');
    }
    return kind.endless ? complete.chopped(2) : complete;
}

struct Bevel {
    qint32 size;
    qint16 style;
    double light;

    bevel::Frame frame() const
    {
        return bevel::Frame::bevelled({ size, std::nullopt, bevel::styleFromStored(style), light });
    }
};

}

Q_DECLARE_METATYPE(JpegKind)
Q_DECLARE_METATYPE(bevel::Frame)
Q_DECLARE_METATYPE(Bevel)

class tst_StripBevel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void matchesWholePicture_data();
    void matchesWholePicture();
    void wholePictureWhereStripsCannot_data();
    void wholePictureWhereStripsCannot();
    void damagedFileLeavesNothing_data();
    void damagedFileLeavesNothing();
    void decodesAloneWhereNoThreadStarts();
    void framesMatchWholePicture_data();
    void framesMatchWholePicture();
    void fillSourceIsTheEighth_data();
    void fillSourceIsTheEighth();
    void fillSourceOnlyWhereStripsGo();
    void decodedAheadAlike_data();
    void decodedAheadAlike();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_StripBevel::init() { m_dir = std::make_unique<QTemporaryDir>(); }

void tst_StripBevel::cleanup() { m_dir.reset(); }

void tst_StripBevel::matchesWholePicture_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<JpegKind>("kind");
    QTest::addColumn<Bevel>("bevel");
    QTest::addColumn<QByteArray>("format");
    const JpegKind photo;
    const Bevel usual { 10, 1, 50 };
    QTest::newRow("1 x 1") << QSize(1, 1) << photo << usual << QByteArray("bmp");
    QTest::newRow("2 x 2") << QSize(2, 2) << photo << usual << QByteArray("bmp");
    QTest::newRow("odd sizes, side bands meet") << QSize(7, 33) << photo << Bevel { 5, 1, 120 } << QByteArray("bmp");
    QTest::newRow("top and bottom bands meet") << QSize(61, 9) << photo << Bevel { 6, 0, 200 } << QByteArray("bmp");
    QTest::newRow("huge bevel") << QSize(45, 50) << photo << Bevel { 2000000000, 1, 255 } << QByteArray("bmp");
    QTest::newRow("no bevel") << QSize(20, 21) << photo << Bevel { -1, 1, 50 } << QByteArray("bmp");
    QTest::newRow("in bevel, no light") << QSize(40, 30) << photo << Bevel { 3, 0, 0 } << QByteArray("bmp");
    QTest::newRow("many strips, padded rows") << QSize(101, 300) << photo << Bevel { 40, 1, 90 } << QByteArray("bmp");
    // Rows so wide that a megabyte holds 31 of them: the file is written in bands that do not end where strips do.
    QTest::newRow("several bands") << QSize(10923, 40) << photo << Bevel { 12, 1, 90 } << QByteArray("bmp");
    JpegKind full = photo;
    full.h = full.v = 1;
    QTest::newRow("4:4:4") << QSize(33, 47) << full << usual << QByteArray("bmp");
    JpegKind grey = photo;
    grey.grey = true;
    QTest::newRow("grey") << QSize(33, 47) << grey << usual << QByteArray("bmp");
    for (const auto& [unit, density] : { std::pair { 1, 300 }, std::pair { 2, 118 }, std::pair { 0, 3 } }) {
        JpegKind resolution = photo;
        resolution.densityUnit = unit;
        resolution.density = density;
        QTest::addRow("resolution unit %d", unit) << QSize(16, 16) << resolution << usual << QByteArray("bmp");
    }
    JpegKind srgb = photo;
    srgb.icc = QColorSpace(QColorSpace::SRgb).iccProfile();
    QTest::newRow("sRGB profile") << QSize(30, 20) << srgb << usual << QByteArray("bmp");
    JpegKind upright = photo;
    upright.orientation = 1;
    QTest::newRow("EXIF saying upright") << QSize(30, 20) << upright << usual << QByteArray("bmp");
    JpegKind endless = photo;
    endless.endless = true;
    QTest::newRow("no end marker") << QSize(30, 20) << endless << usual << QByteArray("bmp");
    JpegKind restarts = photo;
    restarts.restart = 5;
    QTest::newRow("restart markers") << QSize(101, 300) << restarts << usual << QByteArray("bmp");
    JpegKind doubled = photo;
    doubled.doubledStuffing = true;
    QTest::newRow("0xFF 0xFF 0x00 in its scan") << QSize(256, 192) << doubled << usual << QByteArray("bmp");

    QTest::newRow("to JPEG") << QSize(64, 48) << photo << usual << QByteArray("jpg");
    QTest::newRow("to JPEG, odd size, many strips")
        << QSize(37, 203) << full << Bevel { 30, 0, 200 } << QByteArray("jpeg");
    QTest::newRow("to JPEG, grey") << QSize(20, 20) << grey << usual << QByteArray("jpg");
    JpegKind adobe = photo;
    adobe.icc = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    QTest::newRow("to JPEG, its profile kept") << QSize(30, 20) << adobe << usual << QByteArray("jpg");

    QTest::newRow("to PNG") << QSize(64, 48) << photo << usual << QByteArray("png");
    QTest::newRow("to PNG, odd size, many strips")
        << QSize(37, 203) << full << Bevel { 30, 0, 200 } << QByteArray("png");
    QTest::newRow("to PNG, grey") << QSize(20, 20) << grey << usual << QByteArray("png");
    QTest::newRow("to PNG, its profile kept") << QSize(30, 20) << adobe << usual << QByteArray("png");
    JpegKind printed = photo;
    printed.densityUnit = 1;
    printed.density = 300;
    QTest::newRow("to PNG, its resolution kept") << QSize(16, 16) << printed << usual << QByteArray("png");
    // The chunks are numbered: they are joined in their order, as the loader joins them.
    JpegKind shuffled = adobe;
    shuffled.profileChunks = { 3, 1, 2 };
    QTest::newRow("to JPEG, its profile's chunks out of order")
        << QSize(30, 20) << shuffled << usual << QByteArray("jpg");
    QTest::newRow("to PNG, its profile's chunks out of order")
        << QSize(30, 20) << shuffled << usual << QByteArray("png");
    // IFD1's orientation is the thumbnail's: the picture is upright as stored, on every path.
    JpegKind thumbnail = photo;
    thumbnail.orientation = 6;
    thumbnail.thumbnailOrientation = true;
    QTest::newRow("the thumbnail's orientation only") << QSize(30, 20) << thumbnail << usual << QByteArray("bmp");
}

// What loading the whole picture, bevelling it and saving it writes is what the strips must write: byte for byte
// for a BMP or PNG, and for a JPEG the same pixels and profile once decoded.
void tst_StripBevel::matchesWholePicture()
{
    QFETCH(QSize, size);
    QFETCH(JpegKind, kind);
    QFETCH(Bevel, bevel);
    QFETCH(QByteArray, format);
    writeFile(path("in.jpg"), jpeg(detailed(size.width(), size.height()), kind));
    const int quality = format == "jpg" || format == "jpeg" ? 92 : -1;

    QImage whole = loadPicture(path("in.jpg"));
    bevel::Image3D(whole, bevel.size, bevel.style, bevel.light);
    savePicture(whole, path("whole." + format), format, quality);

    for (const bool decodeAhead : { false, true }) {
        const std::unique_ptr<StripBevel> strips = StripBevel::open(path("in.jpg"), format, false);
        QVERIFY(strips);
        QCOMPARE(strips->size(), size);
        strips->save({ path("strips." + format), format, quality, false, {} }, bevel.frame(), threadsOf(decodeAhead));
        if (format == "bmp" || format == "png") {
            QCOMPARE(fileContents(path("strips." + format)), fileContents(path("whole." + format)));
        } else {
            const QImage written(path("strips." + format)), expected(path("whole." + format));
            QCOMPARE(written, expected);
            QCOMPARE(written.colorSpace(), expected.colorSpace());
        }
    }
}

void tst_StripBevel::wholePictureWhereStripsCannot_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("strip");
    const QImage picture = detailed(24, 16);
    JpegKind progressive, adobe, turned, commented;
    progressive.progressive = true;
    adobe.icc = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    turned.orientation = 6;
    commented.comment = "taken at dawn";
    QTest::newRow("progressive") << jpeg(picture, progressive) << QByteArray("bmp") << false;
    QTest::newRow("profile other than sRGB, to bmp") << jpeg(picture, adobe) << QByteArray("bmp") << false;
    QTest::newRow("stored turned") << jpeg(picture, turned) << QByteArray("bmp") << false;
    QTest::newRow("not a jpeg") << encoded(picture, "png") << QByteArray("bmp") << false;
    QTest::newRow("to another format") << jpeg(picture, JpegKind()) << QByteArray("tiff") << false;
    QTest::newRow("with a comment, to png") << jpeg(picture, commented) << QByteArray("png") << false;
    QTest::newRow("stripped of a profile other than sRGB, to jpeg")
        << jpeg(picture, adobe) << QByteArray("jpg") << true;
    // The loader leaves such a profile out and says so.
    JpegKind unreadable;
    unreadable.icc = QByteArray(300, 'x');
    unreadable.profileChunks = { 1, 2 };
    QTest::newRow("a profile that cannot be read") << jpeg(picture, unreadable) << QByteArray("bmp") << false;
}

void tst_StripBevel::wholePictureWhereStripsCannot()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, format);
    QFETCH(bool, strip);
    writeFile(path("in.jpg"), file);
    QVERIFY(!StripBevel::open(path("in.jpg"), format, strip));
}

void tst_StripBevel::damagedFileLeavesNothing_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<qint64>("cutWhenOpen");
    QTest::addColumn<QString>("message");
    const QByteArray sound = jpeg(detailed(64, 64), JpegKind());
    QTest::newRow("cut in its pixels") << sound.left(sound.size() * 2 / 3) << qint64(-1) << "the file is damaged (";
    QByteArray scrambled = sound;
    for (qsizetype at = scrambled.size() / 2; at < scrambled.size() / 2 + 40; ++at)
        scrambled[at] = char(0xFF);
    QTest::newRow("scrambled pixels") << scrambled << qint64(-1) << "Cannot load ";
    // Past the first block the strips read, which holds the header.
    const QByteArray large = jpeg(detailed(800, 800), JpegKind());
    QTest::newRow("cut after it was opened") << large << qint64(large.size() / 2) << "the file is damaged (";
}

// Damage found half way is found after rows were written: none of them may reach a file.
void tst_StripBevel::damagedFileLeavesNothing()
{
    QFETCH(QByteArray, file);
    QFETCH(qint64, cutWhenOpen);
    QFETCH(QString, message);
    using namespace frameLayers;
    // A plain bevel, and padding far above and below blurred from the picture: lanes on threads of their own, edge
    // strips that wait for the decoder, a fill made beside it from the same damaged file.
    const bevel::Frame padded { { bevelLayer(3), mat(px(3), qRgb(255, 255, 255)),
        filled(pad(1, 40, qRgb(255, 255, 255)), bevel::Fill::Kind::Blur) } };
    for (const bevel::Frame& frame : { bevel::Frame::bevelled({}), padded }) {
        for (const QByteArray format : { "bmp", "jpg" }) {
            for (const bool decodeAhead : { false, true }) {
                writeFile(path("in.jpg"), file);
                const std::unique_ptr<StripBevel> strips = StripBevel::open(path("in.jpg"), format, false);
                QVERIFY(strips);
                if (cutWhenOpen >= 0)
                    QVERIFY(QFile::resize(path("in.jpg"), cutWhenOpen));
                try {
                    strips->save({ path("out." + format), format, -1, false, {} }, frame, threadsOf(decodeAhead));
                    QFAIL("saved");
                } catch (const CommandError& error) {
                    QVERIFY2(error.message().contains(message), qPrintable(error.message()));
                }
                QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList { "in.jpg" });
            }
        }
    }
}

// A second thread that cannot start (the memory or thread limit) leaves the decoding to the writing thread: the same
// file, and no abort.
void tst_StripBevel::decodesAloneWhereNoThreadStarts()
{
#ifdef BORDER3D_SANITIZED
    QSKIP("the sanitizers' allocators need more address space than the limit leaves");
#endif
    writeFile(path("in.jpg"), jpeg(detailed(64, 48), JpegKind()));
    QImage whole = loadPicture(path("in.jpg"));
    bevel::Image3D(whole, 10, 1, 50);
    savePicture(whole, path("whole.bmp"));
    // Padding far above and below, blurred from the picture: lanes, edge strips and a fill made beside the strips,
    // where no thread starts, all on the writing thread.
    using namespace frameLayers;
    const bevel::Frame padded { { bevelLayer(3), mat(px(3), qRgb(255, 255, 255)),
        filled(pad(1, 40, qRgb(255, 255, 255)), bevel::Fill::Kind::Blur) } };
    QImage framed = loadPicture(path("in.jpg"));
    const std::optional<bevel::FillSource> fills = jpegFillSource(path("in.jpg"));
    QVERIFY(fills);
    bevel::drawFrame(framed, padded, padded.geometry(framed.size()), false, &*fills);
    savePicture(framed, path("whole-padded.bmp"));
    const std::unique_ptr<StripBevel> strips = StripBevel::open(path("in.jpg"), "bmp", false),
                                      paddedStrips = StripBevel::open(path("in.jpg"), "bmp", false);
    QVERIFY(strips && paddedStrips);

    const Alone ended = runWhereNoThreadStarts([&] {
        strips->save({ path("strips.bmp"), "bmp", -1, false, {} }, bevel::Frame::bevelled({}), threadsOf(true));
        paddedStrips->save({ path("strips-padded.bmp"), "bmp", -1, false, {} }, padded, threadsOf(true));
        return true;
    });
    if (ended == Alone::ThreadsStillStart)
        QSKIP("a thread still starts within the limit here");
    QCOMPARE(ended, Alone::Done);
    QCOMPARE(fileContents(path("strips.bmp")), fileContents(path("whole.bmp")));
    QCOMPARE(fileContents(path("strips-padded.bmp")), fileContents(path("whole-padded.bmp")));
}

void tst_StripBevel::framesMatchWholePicture_data()
{
    using namespace frameLayers;
    QTest::addColumn<bevel::Frame>("frame");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("decodeAhead");
    const QRgb white = qRgb(255, 255, 255), cream = qRgb(246, 244, 239);
    const QList<std::pair<const char*, bevel::Frame>> recipes {
        { "outside bevel", bevel::Frame::framedOutside({ 4, std::nullopt, bevel::Style::Out, 50 }, qRgb(9, 99, 199)) },
        { "instant",
            bevel::Frame { { bevelLayer(1),
                band(bevel::Layer::Kind::Mat, percent(4), percent(4), percent(18), percent(4), cream) } } },
        { "gallery",
            bevel::Frame {
                { line(px(2), qRgb(48, 48, 48)), mat(percent(8), white), bevelLayer(2, bevel::Style::In, 60) } } },
        { "square", bevel::Frame { { pad(1, 1, white) } } },
        { "padded far above and below", bevel::Frame { { pad(1, 3, white), mat(px(1), cream) } } },
        { "portrait 4:5 below a mat", bevel::Frame { { mat(px(3), qRgb(20, 20, 20)), pad(4, 5, white) } } },
        { "round corners laid on a mat", bevel::Frame { { round(px(9)), mat(px(5), white) } } },
        { "a see-through line", bevel::Frame { { line(px(3), qRgba(255, 0, 0, 100)), mat(px(2), white) } } },
        { "round corners, nothing around", bevel::Frame { { round(percent(10)) } } },
        { "blurred 4:5", bevel::Frame { { filled(pad(4, 5, white), bevel::Fill::Kind::Blur) } } },
        // Rows above and below enough for several lanes a side, and strips where they meet the picture's rows.
        { "blurred far above and below, a bevel",
            bevel::Frame { { bevelLayer(2), filled(pad(1, 40, white), bevel::Fill::Kind::Blur) } } },
        { "blurred 16:9 to the east, round corners",
            bevel::Frame {
                { round(px(5)), filled(pad(16, 9, white, bevel::Gravity::East), bevel::Fill::Kind::Blur, px(4)) } } },
        { "a mat of the mean", bevel::Frame { { filled(mat(px(4), white), bevel::Fill::Kind::Average) } } },
        { "a mat of each edge's mean",
            bevel::Frame { { filled(mat(percent(5), white), bevel::Fill::Kind::AverageEdge) } } },
        { "an edge stretched to the north-west, a mat inside",
            bevel::Frame {
                { mat(px(2), cream), filled(pad(1, 1, white, bevel::Gravity::NorthWest), bevel::Fill::Kind::Edge) } } },
        { "an edge stretched from the picture",
            bevel::Frame { { bevelLayer(1), filled(mat(px(6), white), bevel::Fill::Kind::Edge) } } },
        { "a smooth bevel lit from 60 degrees, sunken, over a mat",
            bevel::Frame { { mat(percent(5), cream), litBevel(6, bevel::Profile::Smooth, 60, bevel::Style::In) } } },
        { "a shadow of round corners on a mat",
            bevel::Frame {
                { round(percent(6)), shadow(percent(2), percent(3), percent(4)), mat(percent(9), cream) } } },
        { "a shadow beyond the mat on padding",
            bevel::Frame { { shadow(px(-6), px(9), px(5), 80), mat(px(3), white), pad(4, 5, qRgb(20, 20, 20)) } } },
        { "a caption under the picture, one beside it",
            bevel::Frame { { caption(bevel::Gravity::South, 30, 7, qRgb(0x33, 0x33, 0x33)),
                caption(bevel::Gravity::East, 5, 40, qRgba(200, 0, 0, 120)),
                band(bevel::Layer::Kind::Mat, percent(4), px(6), percent(20), percent(4), white) } } },
        { "a logo beside a caption, one drawn small above",
            bevel::Frame { { caption(bevel::Gravity::SouthWest, 30, 7, qRgb(0x33, 0x33, 0x33)),
                logo(bevel::Gravity::SouthEast, 20, 9), logo(bevel::Gravity::North, 16, 3, 5, 2),
                band(bevel::Layer::Kind::Mat, percent(4), px(6), percent(20), percent(4), white) } } },
        // Far below, in a lane of its own: drawn beside the picture's rows, its text waited for there.
        { "a caption far below, its text still being drawn",
            bevel::Frame {
                { captionLater(bevel::Gravity::South, 30, 7, qRgb(0x33, 0x33, 0x33)), pad(1, 40, white) } } },
        { "a caption in a pad inside an outside bevel",
            bevel::Frame { { caption(bevel::Gravity::NorthWest, 12, 5, qRgb(9, 9, 9)), pad(1, 1, cream),
                outsideBevel(3, qRgb(192, 192, 192)) } } },
    };
    for (const auto& [name, frame] : recipes)
        for (const QSize size : { QSize(1, 1), QSize(37, 203), QSize(64, 48) })
            for (const QByteArray format : { "bmp", "png", "jpg" })
                for (const bool decodeAhead : { true, false })
                    QTest::addRow("%s, %dx%d, %s, %s", name, size.width(), size.height(), format.constData(),
                        decodeAhead ? "decoded ahead" : "decoded when asked")
                        << frame << size << format << decodeAhead;
}

// Every recipe streamed in strips writes the file the whole picture framed writes: byte for byte for BMP and PNG,
// the same pixels once decoded for JPEG; and the same file on any number of threads.
void tst_StripBevel::framesMatchWholePicture()
{
    QFETCH(bevel::Frame, frame);
    QFETCH(QSize, size);
    QFETCH(QByteArray, format);
    QFETCH(bool, decodeAhead);
    writeFile(path("in.jpg"), jpeg(detailed(size.width(), size.height()), JpegKind()));
    const int quality = format == "jpg" ? 92 : -1;
    QImage whole = loadPicture(path("in.jpg"));
    // Fills come from the JPEG's eighth as its DCT decodes it, on both paths.
    const std::optional<bevel::FillSource> fills = jpegFillSource(path("in.jpg"));
    QVERIFY(fills);
    bevel::drawFrame(whole, frame, frame.geometry(whole.size()), pictureFormat(format).keepsAlpha, &*fills);
    savePicture(whole, path("whole." + format), format, quality);

    const std::unique_ptr<StripBevel> strips = StripBevel::open(path("in.jpg"), format, false);
    QVERIFY(strips);
    strips->save({ path("strips." + format), format, quality, false, {} }, frame, threadsOf(decodeAhead));
    // The same bytes on one thread as with lanes: their bands, and a JPEG's restart markers, are the frame's.
    if (decodeAhead) {
        const std::unique_ptr<StripBevel> alone = StripBevel::open(path("in.jpg"), format, false);
        alone->save({ path("alone." + format), format, quality, false, {} }, frame, threadsOf(false));
        QCOMPARE(fileContents(path("alone." + format)), fileContents(path("strips." + format)));
    }
    if (format == "jpg")
        QCOMPARE(QImage(path("strips." + format)), QImage(path("whole." + format)));
    else
        QCOMPARE(fileContents(path("strips." + format)), fileContents(path("whole." + format)));
}

void tst_StripBevel::fillSourceIsTheEighth_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<JpegKind>("kind");
    JpegKind full, grey;
    full.h = full.v = 1;
    grey.grey = true;
    for (const QSize size : { QSize(1, 1), QSize(37, 203), QSize(64, 48) }) {
        QTest::addRow("4:2:0, %dx%d", size.width(), size.height()) << size << JpegKind();
        QTest::addRow("4:4:4, %dx%d", size.width(), size.height()) << size << full;
        QTest::addRow("grey, %dx%d", size.width(), size.height()) << size << grey;
    }
}

// The JPEG's eighth is a pixel for each started block of 8 x 8, near the mean of each whole block as decoded whole
// (a block the picture's edge cuts is the encoder's, padded), and its first row is the decoded picture's. The edge
// fills of framesMatchWholePicture take the first row alone in strips, and the whole source whole.
void tst_StripBevel::fillSourceIsTheEighth()
{
    QFETCH(QSize, size);
    QFETCH(JpegKind, kind);
    writeFile(path("in.jpg"), jpeg(detailed(size.width(), size.height()), kind));
    const QImage whole = loadPicture(path("in.jpg")).convertToFormat(QImage::Format_RGB32);
    const std::optional<bevel::FillSource> source = jpegFillSource(path("in.jpg"));
    QVERIFY(source);
    QCOMPARE(source->scale, qint64(8));
    QCOMPARE(source->width, qint64((size.width() + 7) / 8));
    QCOMPARE(source->height, qint64((size.height() + 7) / 8));
    QCOMPARE(qint64(source->pixels.size()), source->width * source->height);
    const auto* first = reinterpret_cast<const QRgb*>(whole.constScanLine(0));
    QCOMPARE(source->firstRow, std::vector<QRgb>(first, first + size.width()));
    // An edge fill takes the first row alone.
    const std::optional<bevel::FillSource> row = jpegFillSource(path("in.jpg"), false);
    QVERIFY(row && row->pixels.empty());
    QCOMPARE(row->firstRow, source->firstRow);
    const bevel::FillSource boxed = bevel::boxedFillSource(size.width(), size.height(),
        [&](qint64 y) { return reinterpret_cast<const QRgb*>(whole.constScanLine(int(y))); });
    int most = 0;
    for (qint64 y = 0; y < size.height() / 8; ++y)
        for (qint64 x = 0; x < size.width() / 8; ++x)
            for (const int shift : { 0, 8, 16 }) {
                const size_t at = size_t(y * boxed.width + x);
                const int got = int((source->pixels[at] >> shift) & 0xFF),
                          mean = int((boxed.pixels[at] >> shift) & 0xFF);
                most = std::max(most, std::abs(got - mean));
            }
    QVERIFY2(most <= 12, qPrintable(QStringLiteral("%1 levels from the mean").arg(most)));
}

// A JPEG that would not pass in strips gives no source: the whole picture's own is taken.
void tst_StripBevel::fillSourceOnlyWhereStripsGo()
{
    JpegKind progressive, turned;
    progressive.progressive = true;
    turned.orientation = 6;
    writeFile(path("progressive.jpg"), jpeg(detailed(20, 20), progressive));
    writeFile(path("turned.jpg"), jpeg(detailed(20, 20), turned));
    writeFile(path("text.jpg"), "not a picture");
    QVERIFY(!jpegFillSource(path("progressive.jpg")));
    QVERIFY(!jpegFillSource(path("turned.jpg")));
    QVERIFY(!jpegFillSource(path("text.jpg")));
    QVERIFY(!jpegFillSource(path("missing.jpg")));
}

namespace {

// Every row a reader gives (the rest black), and its refusal where it gives one.
struct Read {
    QImage rows;
    QString failure;
};

Read readAll(const QString& path, bool entropyAhead)
{
    const std::unique_ptr<JpegStrips> strips = JpegStrips::open(path);
    if (!strips)
        return { {}, "not opened" };
    Read read { QImage(strips->size(), QImage::Format_RGB32), {} };
    read.rows.fill(Qt::black);
    if (entropyAhead)
        strips->decodeEntropyAhead();
    try {
        for (int y = 0, got = 1; y < read.rows.height() && got > 0; y += got)
            got = strips->read(reinterpret_cast<QRgb*>(read.rows.scanLine(y)), 16, read.rows.bytesPerLine() / 4);
    } catch (const CommandError& error) {
        read.failure = error.message();
    }
    return read;
}

// The file with the bytes at `at` changed to `bytes`.
QByteArray changed(QByteArray file, qsizetype at, const QByteArray& bytes)
{
    return file.replace(at, bytes.size(), bytes);
}

}

void tst_StripBevel::decodedAheadAlike_data()
{
    if (!jpegInternals())
        QSKIP("libjpeg's internals are not reached: the codes are decoded in turn");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("damaged");
    JpegKind full, grey, restarts, endless, arithmetic;
    full.h = full.v = 1;
    arithmetic.arithmetic = true;
    arithmetic.restart = 7;
    grey.grey = true;
    restarts.h = restarts.v = 1;
    restarts.restart = 1;
    endless.endless = true;
    // 2000 x 300 in 4:2:0 is 2375 MCUs, which pass through the ring of blocks more than once.
    const QByteArray wide = jpeg(detailed(2000, 300), JpegKind());
    QTest::newRow("4:2:0, many MCUs") << wide << false;
    QTest::newRow("4:4:4") << jpeg(detailed(333, 77), full) << false;
    QTest::newRow("grey") << jpeg(detailed(333, 77), grey) << false;
    QTest::newRow("1 x 1") << jpeg(detailed(1, 1), JpegKind()) << false;
    QTest::newRow("no end marker") << jpeg(detailed(90, 70), endless) << false;
    // Where the scan's decoder found the end marker, the rest of the file is never read.
    QTest::newRow("bytes after its end") << wide + QByteArray(100, '\x01') << false;
    const QByteArray restarted = jpeg(detailed(600, 100), restarts);
    QTest::newRow("a restart marker after every MCU") << restarted << false;
    const QByteArray coded = jpeg(detailed(600, 100), arithmetic);
    QTest::newRow("arithmetic coding, restart markers") << coded << false;

    QTest::newRow("cut in its scan") << wide.left(wide.size() * 2 / 3) << true;
    // Sixteen 1 bits: no Huffman code is all ones.
    QTest::newRow("a code no table holds")
        << changed(wide, wide.size() / 2, QByteArray::fromHex("ff00ff00ff00ff00")) << true;
    QTest::newRow("a marker inside the scan") << changed(wide, wide.size() / 2, QByteArray::fromHex("ffc4")) << true;
    const qsizetype marker = restarted.indexOf(QByteArray::fromHex("ffd3"), restarted.size() / 2);
    QTest::newRow("a restart marker out of its place") << changed(restarted, marker + 1, "\xd5") << true;
    QTest::newRow("arithmetic coding, cut in its scan") << coded.left(coded.size() / 2) << true;
    QTest::newRow("bytes between the scan and its end")
        << wide.chopped(2) + QByteArray(100, '\x01') + QByteArray::fromHex("ffd9") << true;
}

// Rows whose Huffman codes a thread of their own decodes are the rows decoded in turn, up to the damage, which is
// refused in the same words; and a reader dropped half way stops that thread.
void tst_StripBevel::decodedAheadAlike()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, damaged);
    writeFile(path("in.jpg"), file);
    const Read inTurn = readAll(path("in.jpg"), false), ahead = readAll(path("in.jpg"), true);
    QCOMPARE(inTurn.failure.isEmpty(), !damaged);
    QCOMPARE(ahead.failure, inTurn.failure);
    QCOMPARE(ahead.rows, inTurn.rows);

    const std::unique_ptr<JpegStrips> dropped = JpegStrips::open(path("in.jpg"));
    QVERIFY(dropped);
    dropped->decodeEntropyAhead();
    std::vector<QRgb> row(size_t(dropped->size().width()));
    dropped->read(row.data(), 1, 0);
}

QTEST_MAIN(tst_StripBevel)
#include "tst_strip_bevel.moc"
