#include "app/photo_save.h"
#include "bevel/bevel_engine.h"
#include "bevel/recipe.h"
#include "core/picture_file.h"
#include "strips/gain_map.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/frame_layers.h"
#include "tests/support/gain_map_files.h"
#include "tests/support/jpeg_encoding.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// A JPEG's HDR gain map kept through the frame on every route that writes a JPEG, left out of every other output, and
// a damaged index or gain map left out with one warning, the picture framed all the same.
class tst_GainMaps : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void neutralValueOfTheFields_data();
    void neutralValueOfTheFields();
    void keptOnEveryRoute_data();
    void keptOnEveryRoute();
    void damagedIndexLeftOut_data();
    void damagedIndexLeftOut();
    void otherOutputsLeaveItOut_data();
    void otherOutputsLeaveItOut();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    gainmaps::File m_photo;
};

namespace {

// The hdrgm fields of the grey gain map, and the colour one's a channel each: a gain of 1 lies inside their ranges.
const QList<double> Lowest { -1 }, Highest { 3 }, Gamma { 2 };
const QList<double> LowestEach { -1, -0.5, -2 }, HighestEach { 3, 1.5, 2 }, GammaEach { 2, 1, 1 };

// The encoded value that gives log2 gain 0: min + (max - min) * v^(1 / gamma) = 0.
int neutralByte(double lowest, double highest, double gamma)
{
    return int(std::lround(255 * std::pow(-lowest / (highest - lowest), gamma)));
}

// A gain map, brighter where the picture is, `colour` with channels apart.
QImage gainPicture(int width, int height, bool colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Detail of a few pixels, so that a gain map moved by one shows.
            const int v = 60 + 120 * x / width + 40 * y / height + ((x + 2 * y) % 6 < 3 ? 24 : 0);
            image.setPixel(x, y, colour ? qRgb(v, 255 - v, (v + 90) % 256) : qRgb(v, v, v));
        }
    return image;
}

QByteArray gainMapJpeg(const QImage& picture, bool colour)
{
    Encoding encoding;
    encoding.grey = !colour;
    // Chroma sampled as finely as luma, so that a channel's value holds to its 8 x 8 blocks.
    encoding.h = encoding.v = 1;
    return gainmaps::withXmp(encodedJpeg(picture, encoding),
        colour ? gainmaps::gainMapXmp(LowestEach, HighestEach, GammaEach)
               : gainmaps::gainMapXmp(Lowest, Highest, Gamma));
}

// A bevel over the picture's edges and a mat around it.
bevel::Frame bevelAndMat(qint32 bevel, bevel::Style style, double mat, QRgb colour)
{
    return bevel::Frame { { frameLayers::bevelLayer(bevel, style), frameLayers::mat(frameLayers::px(mat), colour) } };
}

struct Run {
    int exitCode = -1;
    QString said;
    QByteArray output;
};

// The batch tool on `input`, with -v, given the file or with `piped` its bytes on standard input; into `output`, or
// standard output for "-".
Run batch(const QString& input, const QStringList& options, const QString& output, bool piped = false)
{
    QProcess tool;
    if (piped)
        tool.setStandardInputFile(input);
    tool.start(QStringLiteral(BORDER3D_CLI),
        QStringList { QStringLiteral("-v") } + options
            + QStringList { piped ? QStringLiteral("-") : input, QStringLiteral("-o"), output });
    if (!tool.waitForFinished(60000))
        qFatal("border3d-cli did not finish");
    Run run { tool.exitCode(), QString::fromUtf8(tool.readAllStandardError()), tool.readAllStandardOutput() };
    if (output != QLatin1String("-"))
        run.output = fileContents(output);
    return run;
}

// Who frames the picture: the batch tool given the file or reading it from standard input, or the window.
enum class By { File, StandardInput, Window };

// The output of `input` framed with `frame` by the batch tool with `options`, or by the window's Save As.
Run framed(const QString& input, const bevel::Frame& frame, const QStringList& options, By by, const QString& output)
{
    if (by != By::Window)
        return batch(input, QStringList { QStringLiteral("--frame"), bevel::recipeText(frame) } + options, output,
            by == By::StandardInput);
    QImage shown = loadPicture(input).convertToFormat(QImage::Format_RGB32);
    bevel::drawFrame(shown, frame, frame.geometry(shown.size()));
    savePhoto(shown, PhotoSource { input, {}, frame }, output, "jpg");
    return { 0, {}, fileContents(output) };
}

// The picture as shown: a JPEG stored turned by `orientation`.
QImage shown(const QByteArray& jpeg, int orientation)
{
    QImage image = QImage::fromData(jpeg, "jpg").convertToFormat(QImage::Format_RGB32);
    return orientation == 6 ? image.transformed(QTransform().rotate(90)) : image;
}

int channelDifference(QRgb a, QRgb b)
{
    return std::max({ std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)) });
}

}

void tst_GainMaps::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QByteArray picture = encodedJpeg(pattern(256, 192), {});
    const QByteArray gainMap = gainMapJpeg(gainPicture(64, 48, false), false);
    m_photo = gainmaps::withGainMap(picture, gainMap);
    writeFile(path("photo.jpg"), m_photo.bytes);
    // The same photo without its gain map: its XMP as it was, no index, nothing after its end.
    writeFile(path("plain-photo.jpg"), gainmaps::withXmp(picture, gainmaps::primaryXmp(gainMap.size())));
    writeFile(path("colour.jpg"), gainmaps::withGainMap(picture, gainMapJpeg(gainPicture(64, 48, true), true)).bytes);
    writeFile(path("plain-colour.jpg"), fileContents(path("plain-photo.jpg")));
    writeFile(
        path("full-scale.jpg"), gainmaps::withGainMap(picture, gainMapJpeg(gainPicture(256, 192, false), false)).bytes);
    // Stored turned as phones store it: shown 192 x 256, its gain map stored turned alike.
    const QByteArray turned = withExifOrientation(encodedJpeg(storedAsTurned(pattern(192, 256), 6), {}), 6);
    const QByteArray turnedGainMap = gainMapJpeg(storedAsTurned(gainPicture(48, 64, false), 6), false);
    writeFile(path("turned.jpg"), gainmaps::withGainMap(turned, turnedGainMap).bytes);
    writeFile(path("plain-turned.jpg"), gainmaps::withXmp(turned, gainmaps::primaryXmp(turnedGainMap.size())));
}

void tst_GainMaps::neutralValueOfTheFields_data()
{
    QTest::addColumn<QByteArray>("xmp");
    // None where the fields are refused, or name no gain map.
    QTest::addColumn<QList<double>>("neutral");
    QTest::addColumn<QString>("problem");

    QTest::newRow("one value, gamma 2") << gainmaps::gainMapXmp(Lowest, Highest, Gamma) << QList<double> { 0.0625 }
                                        << QString();
    QTest::newRow("a value a channel") << gainmaps::gainMapXmp(LowestEach, HighestEach, GammaEach)
                                       << QList<double> { 0.0625, 0.25, 0.5 } << QString();
    QTest::newRow("only brightening: the least")
        << gainmaps::gainMapXmp({ 0 }, { 2 }, { 1 }) << QList<double> { 0 } << QString();
    QTest::newRow("only darkening: the most, clamped")
        << gainmaps::gainMapXmp({ -3 }, { -1 }, { 1 }) << QList<double> { 1 } << QString();
    QTest::newRow("the namespace's defaults")
        << gainmaps::packet("hdrgm:Version=\"1.0\"") << QList<double> { 0 } << QString();
    QTest::newRow("no version: no gain map")
        << gainmaps::packet("hdrgm:GainMapMax=\"2\"") << QList<double>() << QString();
    QTest::newRow("gamma 0") << gainmaps::gainMapXmp({ -1 }, { 3 }, { 0 }) << QList<double>()
                             << "hdrgm:Gamma is not above 0";
    QTest::newRow("two values") << gainmaps::gainMapXmp({ -1, 0 }, { 3, 2 }, { 1, 1 }) << QList<double>()
                                << "hdrgm fields cannot be read";
    QTest::newRow("cut short") << gainmaps::gainMapXmp(Lowest, Highest, Gamma).chopped(30) << QList<double>()
                               << "XMP cannot be read";
}

void tst_GainMaps::neutralValueOfTheFields()
{
    QFETCH(QByteArray, xmp);
    QFETCH(QList<double>, neutral);
    QFETCH(QString, problem);
    QString found;
    const std::optional<QList<double>> values = GainMap::neutralValues(xmp, found);
    QVERIFY2(found.startsWith(problem) && found.isEmpty() == problem.isEmpty(), qPrintable(found));
    QCOMPARE(values.has_value(), !neutral.isEmpty());
    for (int c = 0; values && c < neutral.size(); ++c)
        QVERIFY2(std::abs(values->at(c) - neutral.at(c)) < 1e-9, qPrintable(QString::number(values->at(c))));
    if (values)
        QCOMPARE(values->size(), neutral.size());
}

void tst_GainMaps::keptOnEveryRoute_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bevel::Frame>("frame");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<By>("by");
    QTest::addColumn<QString>("way");
    // The output's orientation, which the blocks kept keep; the input's is its name's ("turned": 6).
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("colour");

    // On whole MCUs, so that the blocks are kept; a mat of 40 is not.
    const bevel::Frame onBlocks = bevelAndMat(6, bevel::Style::In, 32, qRgb(255, 255, 255));
    const bevel::Frame offBlocks = bevelAndMat(5, bevel::Style::Out, 40, qRgb(0x20, 0x30, 0x40));
    QTest::newRow("blocks kept") << "photo" << onBlocks << QStringList() << By::File << "its blocks kept" << 1 << false;
    QTest::newRow("blocks kept, stored turned")
        << "turned" << onBlocks << QStringList() << By::File << "its blocks kept" << 6 << false;
    QTest::newRow("blocks kept, a value a channel")
        << "colour" << onBlocks << QStringList() << By::File << "its blocks kept" << 1 << true;
    QTest::newRow("strips") << "photo" << onBlocks << QStringList { "--quality", "90" } << By::File << "in strips" << 1
                            << false;
    QTest::newRow("strips, a mat off the blocks")
        << "photo" << offBlocks << QStringList() << By::File << "in strips" << 1 << false;
    QTest::newRow("whole, stored turned")
        << "turned" << onBlocks << QStringList { "--quality", "90" } << By::File << "loaded whole" << 1 << false;
    QTest::newRow("whole, to standard output")
        << "photo" << onBlocks << QStringList { "--format", "jpg" } << By::File << "loaded whole" << 1 << false;
    QTest::newRow("whole, from standard input")
        << "photo" << onBlocks << QStringList() << By::StandardInput << "loaded whole" << 1 << false;
    QTest::newRow("window, blocks kept") << "photo" << onBlocks << QStringList() << By::Window << "" << 1 << false;
    QTest::newRow("window, whole") << "photo" << offBlocks << QStringList() << By::Window << "" << 1 << false;
}

void tst_GainMaps::keptOnEveryRoute()
{
    QFETCH(QString, input);
    QFETCH(bevel::Frame, frame);
    QFETCH(QStringList, options);
    QFETCH(By, by);
    QFETCH(QString, way);
    QFETCH(int, orientation);
    QFETCH(bool, colour);
    const int turned = input == QLatin1String("turned") ? 6 : 1;
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-').remove(',');
    const bool toStandardOutput = tag.endsWith(QLatin1String("standard-output"));
    const QString output = toStandardOutput ? QStringLiteral("-") : path(tag + ".jpg");
    const Run run = framed(path(input + ".jpg"), frame, options, by, output);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(by == By::Window || (run.said.contains(way) && run.said.contains(", its HDR gain map kept\n")),
        qPrintable(run.said));

    const std::optional<QList<gainmaps::Picture>> pictures = gainmaps::indexedPictures(run.output);
    QVERIFY2(pictures && pictures->size() == 2, "the output's MPF index points at its two pictures");
    QCOMPARE(pictures->at(0).bytes.size() + pictures->at(1).bytes.size(), run.output.size());
    QCOMPARE(pictures->at(1).attribute, 0u);
    QVERIFY2(pictures->at(1).bytes.contains("hdrgm:GainMapMax"), "the gain map keeps its XMP");
    // The picture is framed as without a gain map, its XMP saying the gain map's length.
    const Run plain = framed(
        path("plain-" + input + ".jpg"), frame, options, by, toStandardOutput ? output : path(tag + "-plain.jpg"));
    QCOMPARE(shown(pictures->at(0).bytes, orientation), shown(plain.output, orientation));
    QVERIFY(pictures->at(0).bytes.contains("Item:Length=\"" + QByteArray::number(pictures->at(1).bytes.size()) + '"'));

    // A quarter of the canvas, the picture's part the input's gain map as it was, the frame's the neutral value.
    const QImage canvas = shown(plain.output, orientation);
    const QImage gain = shown(pictures->at(1).bytes, orientation);
    QVERIFY2(
        std::abs(gain.width() - canvas.width() / 4.0) <= 0.5 && std::abs(gain.height() - canvas.height() / 4.0) <= 0.5,
        qPrintable(QStringLiteral("%1 x %2").arg(gain.width()).arg(gain.height())));
    const QImage before = shown(gainmaps::indexedPictures(fileContents(path(input + ".jpg")))->at(1).bytes, turned);
    const QSize picture = shown(fileContents(path(input + ".jpg")), turned).size();
    const bevel::FrameGeometry geometry = frame.geometry(picture);
    const bevel::Sides touched = geometry.touched();
    // Where the picture's gain map lies, and the part of it that no layer covers, in the gain map's pixels.
    const QRect place(int(std::lround(geometry.picture.left / 4.0)), int(std::lround(geometry.picture.top / 4.0)),
        before.width(), before.height());
    const QRect untouched(QPoint(int(std::ceil(touched.left / 4.0)), int(std::ceil(touched.top / 4.0))),
        QPoint(int((geometry.width - touched.right) / 4) - 1, int((geometry.height - touched.bottom) / 4) - 1));
    const int grey = neutralByte(Lowest[0], Highest[0], Gamma[0]);
    const QRgb neutral = colour ? qRgb(neutralByte(LowestEach[0], HighestEach[0], GammaEach[0]),
                             neutralByte(LowestEach[1], HighestEach[1], GammaEach[1]),
                             neutralByte(LowestEach[2], HighestEach[2], GammaEach[2]))
                                : qRgb(grey, grey, grey);
    int framePixels = 0, picturePixels = 0, frameMost = 0, pictureMost = 0;
    for (int y = 0; y < gain.height(); ++y)
        for (int x = 0; x < gain.width(); ++x) {
            // JPEG coding keeps a block's pixels within a few levels where the block is all of one part.
            const QRect block(x & ~7, y & ~7, 8, 8);
            if (!block.intersects(untouched)) {
                ++framePixels;
                frameMost = std::max(frameMost, channelDifference(gain.pixel(x, y), neutral));
            } else if (untouched.contains(block)) {
                ++picturePixels;
                pictureMost = std::max(
                    pictureMost, channelDifference(gain.pixel(x, y), before.pixel(x - place.left(), y - place.top())));
            }
        }
    QVERIFY(framePixels > 0 && picturePixels > 0);
    QVERIFY2(frameMost <= 3, qPrintable(QString::number(frameMost)));
    // Coded again with its own tables: within a few levels on its own blocks, within 12 where the frame moved it off
    // them (a mat of 40 puts it 10 pixels in).
    QVERIFY2(pictureMost <= 12, qPrintable(QString::number(pictureMost)));
}

void tst_GainMaps::damagedIndexLeftOut_data()
{
    QTest::addColumn<qsizetype>("at");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("why");
    // Bytes added after the gain map, which the damage may count in.
    QTest::addColumn<qint64>("padding");

    const auto u32 = [](quint32 value) {
        QByteArray bytes(4, '\0');
        qToLittleEndian(value, bytes.data());
        return bytes;
    };
    const gainmaps::File& file = m_photo;
    const qsizetype second = file.entriesAt + 16;
    QTest::newRow("gain map past the end of the file")
        << second + 8 << u32(0x7FFFFF00) << "picture 2 lies past the end of the file" << qint64(0);
    const quint32 gainMapSize = quint32(gainmaps::indexedPictures(file.bytes)->at(1).bytes.size());
    QTest::newRow("gain map of more than 64 MB")
        << second + 4 << u32(gainMapSize + (65 << 20)) << "its gain map holds 65 MB, more than the 64 MB one may"
        << qint64(65 << 20);
    QTest::newRow("gain map longer than the file")
        << second + 4 << u32(quint32(file.bytes.size())) << "picture 2 lies past the end of the file" << qint64(0);
    QTest::newRow("a count of pictures its entries do not hold")
        << file.countAt << u32(3) << "it counts 3 pictures but holds entries for 32 bytes" << qint64(0);
    QTest::newRow("gain map pointing back at the index: a loop")
        << second + 8 << u32(0) << "picture 2 lies within the first" << qint64(0);
    QTest::newRow("first picture not at the start")
        << file.entriesAt + 8 << u32(16) << "its first picture does not start the file" << qint64(0);
    QTest::newRow("entries outside the segment")
        << file.tiffAt + 8 + 2 + 24 + 8 << u32(0xFFF0) << "its entries lie outside it" << qint64(0);
    QTest::newRow("directory outside the segment")
        << file.tiffAt + 4 << u32(0x7FFF) << "its directory lies outside it" << qint64(0);
    QTest::newRow("no TIFF header") << file.tiffAt << QByteArray("XX") << "it holds no TIFF header" << qint64(0);
    const qsizetype gainMap = file.bytes.size() - gainmaps::indexedPictures(file.bytes)->at(1).bytes.size();
    QTest::newRow("gain map no JPEG") << gainMap << QByteArray("GM") << "picture 2 is no JPEG" << qint64(0);
    QTest::newRow("gain map's fields unreadable")
        << qsizetype(file.bytes.indexOf("hdrgm:Gamma=\"2\"", gainMap) + 13) << QByteArray("x")
        << "its gain map's hdrgm fields cannot be read" << qint64(0);
    QTest::newRow("gain map's scan damaged")
        << file.bytes.size() - 60 << QByteArray("\xFF\xC0\x00\x02", 4) << "it cannot be decoded" << qint64(0);
}

void tst_GainMaps::damagedIndexLeftOut()
{
    QFETCH(qsizetype, at);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, why);
    QFETCH(qint64, padding);
    QByteArray damaged = m_photo.bytes + QByteArray(padding, '\0');
    damaged.replace(at, bytes.size(), bytes);
    const QString input = path(QStringLiteral("damaged.jpg"));
    writeFile(input, damaged);
    const Run run = batch(input, { "--frame", "bevel 6 in; mat 32 white" }, path("damaged-framed.jpg"));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.said.count(QStringLiteral("HDR gain map is left out")), 1);
    QVERIFY2(run.said.contains(why), qPrintable(run.said));
    QVERIFY2(run.said.contains(QStringLiteral("its HDR gain map left out: it is damaged")), qPrintable(run.said));
    QVERIFY(!gainmaps::indexedPictures(run.output));
    QCOMPARE(QImage::fromData(run.output, "jpg").size(), QSize(320, 256));
    QVERIFY(!run.output.mid(2).contains("\xFF\xD8\xFF"));
}

void tst_GainMaps::otherOutputsLeaveItOut_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("said");

    const QStringList bevel { "-s", "6" };
    QTest::newRow("PNG") << "photo"
                         << "out.png" << bevel << "; its HDR gain map left out: a PNG holds none";
    QTest::newRow("BMP in strips") << "photo"
                                   << "out.bmp" << bevel << "; its HDR gain map left out: a BMP holds none";
    QTest::newRow("WebP") << "photo"
                          << "out.webp" << bevel << "; its HDR gain map left out: a WEBP holds none";
    QTest::newRow("JPEG stripped") << "photo"
                                   << "out.jpg" << bevel + QStringList { "--strip" }
                                   << "; its HDR gain map left out with the metadata (--strip)";
    // The picture in strips takes about 48 MB, its gain map at full scale framed about 100 MB more.
    QTest::newRow("JPEG beyond --memory") << "full-scale"
                                          << "out.jpg" << QStringList { "--frame", "mat 2000 white", "--memory", "100" }
                                          << " MB, more than the picture may take (--memory)";
}

void tst_GainMaps::otherOutputsLeaveItOut()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QStringList, options);
    QFETCH(QString, said);
    const Run run = batch(path(input + ".jpg"), options, path(output));
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.said.contains(said), qPrintable(run.said));
    QVERIFY(!run.said.contains(QStringLiteral("HDR gain map is left out")));
    QVERIFY(!run.output.isEmpty());
    QVERIFY(!run.output.mid(2).contains("\xFF\xD8\xFF"));
}

QTEST_MAIN(tst_GainMaps)
#include "tst_gain_maps.moc"
