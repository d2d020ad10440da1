#include "app/photo_save.h"
#include "bevel/bevel_engine.h"
#include "bevel/fills.h"
#include "bevel/presets.h"
#include "bevel/qt_colours.h"
#include "bevel/recipe.h"
#include "blocks/kept_blocks.h"
#include "core/errors.h"
#include "core/photo_fields.h"
#include "core/picture_file.h"
#include "core/picture_formats.h"
#include "label/inscription.h"
#include "strips/jpeg_fills.h"
#include "strips/strip_bevel.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/frame_reference.h"
#include "tests/support/jpeg_encoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <exiv2/exiv2.hpp>

#include <functional>
#include <map>
#include <optional>

// Every way a picture can go, from a JPEG to its framed file, against the plain layer-by-layer reference: each draws
// every layer of every shipped preset alike, within what JPEG coding changes.
class tst_Routes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyRouteDrawsTheSamePicture_data();
    void everyRouteDrawsTheSamePicture();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

namespace {

// A photo as a camera writes it, smooth with detail and its camera named for the captions; `turned` stores it on its
// side and progressive, as phones do.
QByteArray photo(bool turned)
{
    const QImage upright = pattern(203, 141);
    Encoding encoding;
    encoding.quality = 95;
    encoding.progressive = turned;
    const QByteArray jpeg = encodedJpeg(turned ? storedAsTurned(upright, 6) : upright, encoding);
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(jpeg.constData()), long(jpeg.size()));
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    exif["Exif.Image.Make"] = "Quenmoor Optics";
    exif["Exif.Image.Model"] = "QX-1";
    exif["Exif.Image.Orientation"] = uint16_t(turned ? 6 : 1);
    exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
    exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(200);
    // The sizes as cameras store them: as longs, or signed.
    const QSize stored = turned ? upright.size().transposed() : upright.size();
    if (turned) {
        exif["Exif.Photo.PixelXDimension"] = int32_t(stored.width());
        exif["Exif.Photo.PixelYDimension"] = int32_t(stored.height());
    } else {
        exif["Exif.Photo.PixelXDimension"] = uint32_t(stored.width());
        exif["Exif.Photo.PixelYDimension"] = uint32_t(stored.height());
    }
    // A thumbnail of the photo unframed, which no output may keep.
    const QByteArray thumbnail = encodedJpeg(upright.scaled(40, 28), Encoding {});
    Exiv2::ExifThumb(exif).setJpegThumbnail(
        reinterpret_cast<const Exiv2::byte*>(thumbnail.constData()), long(thumbnail.size()));
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.open();
    const Exiv2::DataBuf bytes = io.read(long(io.size()));
    return QByteArray(reinterpret_cast<const char*>(bytes.pData_), bytes.size_);
}

bevel::Frame recipe(const QString& text)
{
    bevel::RecipeError error;
    const std::optional<bevel::Frame> frame = bevel::readRecipe(text, error, bevel::qtColourByName);
    if (!frame)
        qFatal("%s: %s", qPrintable(text), qPrintable(error.message));
    return *frame;
}

// What a route wrote: its file, in the format it has, the frame it drew (a route that keeps the blocks rounds shares
// so that the picture moves by whole MCUs), and whether it carries the photo's metadata; none where the route does
// not take the picture.
struct Written {
    QString file;
    QByteArray format;
    bevel::Frame frame;
    bool carriesMetadata = false;
};

using Route = std::function<std::optional<Written>(const QString& input, const bevel::Frame& frame)>;

PhotoFields fieldsOf(const QString& input)
{
    QFile file(input);
    return file.open(QIODevice::ReadOnly) ? photoFieldsOf(file, QFileInfo(input).fileName()) : PhotoFields();
}

bevel::Frame inscribed(const bevel::Frame& frame, const QString& input)
{
    return frame.hasText() ? label::inscribed(frame, loadPicture(input).size(), fieldsOf(input)) : frame;
}

std::optional<Written> keptBlocks(
    const QString& input, const bevel::Frame& frame, const QString& output, int threads, bool streamed = false)
{
    // The route never opens the blocks of a picture its frame scales.
    if (frame.fit())
        return std::nullopt;
    QString whyNot;
    const std::unique_ptr<blocks::KeptBlocks> kept = blocks::KeptBlocks::open(input, frame, {}, whyNot);
    if (!kept)
        return std::nullopt;
    const bevel::Frame drawn
        = kept->frame().hasText() ? label::inscribed(kept->frame(), kept->shownSize(), fieldsOf(input)) : kept->frame();
    // Without an EXIF orientation a picture stored turned would show as stored.
    kept->save(output, drawn, { { 0xE1, QByteArray("Exif\0\0", 6) + exifOrientation(quint16(kept->orientation())) } },
        nullptr, threads, {}, streamed);
    return Written { output, "jpg", kept->frame() };
}

std::optional<Written> inStrips(const QString& input, const bevel::Frame& frame, const QString& output,
    const QByteArray& format, const StripThreads& threads)
{
    const std::unique_ptr<StripBevel> strips = StripBevel::open(input, format, false);
    if (!strips)
        return std::nullopt;
    // A picture fitted much smaller is decoded smaller, as the batch decodes it.
    const bevel::Frame shrunk = strips->shrunkFor(frame);
    strips->save({ output, format, 95, false, {} },
        shrunk.hasText() ? label::inscribed(shrunk, strips->size(), fieldsOf(input)) : shrunk, threads);
    return Written { output, format, frame };
}

// The batch tool itself; `way` what -v must say of how it went, where it must say something.
std::optional<Written> batch(const QString& input, const bevel::Frame& frame, const QString& output,
    const QStringList& options, const QString& way = {})
{
    QProcess tool;
    tool.start(QStringLiteral(BORDER3D_CLI),
        QStringList { QStringLiteral("-v"), QStringLiteral("--frame"), bevel::recipeText(frame) } + options
            + QStringList { input, QStringLiteral("-o"), output });
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        qFatal("border3d-cli failed: %s", tool.readAllStandardError().constData());
    const QString said = QString::fromUtf8(tool.readAllStandardError());
    if (!way.isEmpty() && !said.contains(way))
        return std::nullopt;
    const QByteArray format = QFileInfo(output).suffix().toLatin1();
    return Written { output, format, frame, pictureFormat(format).carriesMetadata };
}

// The frame as the blocks kept draw it, its shares rounded so that the picture moves by whole MCUs.
bevel::Frame asKept(const QString& input, const bevel::Frame& frame)
{
    QString whyNot;
    const std::unique_ptr<blocks::KeptBlocks> kept = blocks::KeptBlocks::open(input, frame, {}, whyNot);
    return kept ? kept->frame() : frame;
}

// The window: the picture framed as Frame draws it, then Save As.
std::optional<Written> windowSaveAs(const QString& input, const bevel::Frame& frame, const QString& output)
{
    QImage shown = loadPicture(input).convertToFormat(QImage::Format_RGB32);
    const bevel::Frame keeping = frameKeepingBlocks(input, frame);
    const bevel::Frame drawn = inscribed(keeping, input);
    const std::optional<bevel::FillSource> fills = loadedJpegFills(input, shown, drawn);
    bevel::drawFrame(shown, drawn, drawn.geometry(shown.size()), true, fills ? &*fills : nullptr);
    PhotoSource source { input, {}, drawn };
    savePhoto(shown, source, output, "jpg");
    return Written { output, "jpg", keeping, true };
}

// The most any 8 x 8 cell's mean differs in a channel, alpha among them, the colours as they show (premultiplied):
// JPEG coding keeps a cell's mean within a few levels (up to 8 at a picture's edge kept beside a dark band, whose
// colours its upsampled chroma takes in), a layer drawn otherwise or left out moves it by tens.
int cellDifference(const QImage& shownA, const QImage& shownB)
{
    const QImage a = shownA.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 b = shownB.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int most = 0;
    for (int top = 0; top < a.height(); top += 8)
        for (int left = 0; left < a.width(); left += 8) {
            int sums[4] {};
            const int bottom = std::min(a.height(), top + 8), right = std::min(a.width(), left + 8);
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x) {
                    const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                    sums[0] += qRed(p) - qRed(q);
                    sums[1] += qGreen(p) - qGreen(q);
                    sums[2] += qBlue(p) - qBlue(q);
                    sums[3] += qAlpha(p) - qAlpha(q);
                }
            const int count = (bottom - top) * (right - left);
            for (const int sum : sums)
                most = std::max(most, std::abs(sum) / count);
        }
    return most;
}

// Whether two pictures show the same, premultiplied: opaque pixels alike, translucent ones within the level that
// a reader's unpremultiplying loses.
bool sameShown(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int allowed = qAlpha(p) == 255 && qAlpha(q) == 255 ? 0 : 1;
            if (std::abs(qRed(p) - qRed(q)) > allowed || std::abs(qGreen(p) - qGreen(q)) > allowed
                || std::abs(qBlue(p) - qBlue(q)) > allowed || std::abs(qAlpha(p) - qAlpha(q)) > allowed)
                return false;
        }
    return true;
}

// The most a cell's mean may move in `format`'s coding: JPEG's at quality 95 keeps it within 10; HEVC's and AV1's
// 4:2:0 at quality 95 move one on a sharp saturated edge (a logo's) by 13, whatever the quality.
int cellBound(const QByteArray& format) { return pictureFormat(format).heif ? 16 : 10; }

// What a file states of itself beside its pixels, where it differs from what it shows: the size its EXIF gives, as
// stored (turned where it says it is), its resolution in dots per inch, and no thumbnail of the unframed photo.
QStringList statedFaults(const Written& written, const QImage& shown, int dotsPerInch)
{
    QStringList faults;
    if (qRound(shown.dotsPerMeterX() * 0.0254) != dotsPerInch || qRound(shown.dotsPerMeterY() * 0.0254) != dotsPerInch)
        faults.append(
            QStringLiteral("it states %1 x %2 dots per metre").arg(shown.dotsPerMeterX()).arg(shown.dotsPerMeterY()));
    if (!written.carriesMetadata)
        return faults;
    auto image = Exiv2::ImageFactory::open(written.file.toStdString());
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    const bool turned = orientation != exif.end() && orientation->toLong() >= 5;
    const QSize stored = turned ? shown.size().transposed() : shown.size();
    const auto width = exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension")),
               height = exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelYDimension"));
    if (width == exif.end() || height == exif.end() || width->toLong() != stored.width()
        || height->toLong() != stored.height())
        faults.append(QStringLiteral("its EXIF does not say %1 x %2").arg(stored.width()).arg(stored.height()));
    if (Exiv2::ExifThumbC(exif).copy().size_ != 0)
        faults.append(QStringLiteral("it keeps the photo's thumbnail"));
    return faults;
}

}

void tst_Routes::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Exiv2 reads a HEIF's metadata only when asked to.
    Exiv2::enableBMFF(true);
    // For a look at what differs: the outputs, and the reference beside those that differ from it.
    m_dir.setAutoRemove(!qEnvironmentVariableIsSet("ROUTES_KEEP"));
    writeFile(path("upright.jpg"), photo(false));
    writeFile(path("turned.jpg"), photo(true));
    // Logos of our own: a see-through SVG and a PNG with soft edges.
    writeFile(path("mark.svg"),
        "<svg xmlns='http://www.w3.org/2000/svg' width='30' height='20' viewBox='0 0 30 20'>"
        "<circle cx='10' cy='10' r='9' fill='#c02020'/><rect x='18' y='3' width='11' height='14' fill='#2040c0' "
        "fill-opacity='0.6'/></svg>");
    QImage mark(24, 12, QImage::Format_ARGB32);
    for (int y = 0; y < mark.height(); ++y)
        for (int x = 0; x < mark.width(); ++x)
            mark.setPixel(x, y, qRgba(x * 10, 200 - y * 15, 90, std::min(255, (x + y) * 12)));
    QVERIFY(mark.save(path("mark.png")));
}

void tst_Routes::everyRouteDrawsTheSamePicture_data()
{
    QTest::addColumn<QString>("recipe");

    // Every layer kind, its widths in pixels on whole MCUs so that the blocks are kept even of the turned photo.
    QTest::newRow("bevel out") << "bevel 12 out light 60";
    QTest::newRow("bevel in, smooth") << "bevel 9 in smooth angle 60";
    QTest::newRow("outside bevel") << "bevel 15 outside #405060";
    QTest::newRow("mat") << "mat 32 #336699";
    QTest::newRow("line in a mat") << "line 16 #202020; mat 16";
    QTest::newRow("pad") << "pad 1:1 #fafafa";
    QTest::newRow("round on a mat") << "round 20; mat 32 #eeeeee";
    QTest::newRow("round alone") << "round 20";
    QTest::newRow("average fill") << "mat 32 average";
    QTest::newRow("average edge fill") << "mat 32 average edge";
    QTest::newRow("blur fill") << "mat 32 blur 12";
    QTest::newRow("edge fill") << "mat 32 edge";
    QTest::newRow("edge fill around a bevel") << "bevel 6; mat 16 edge; mat 16 #101010";
    QTest::newRow("blur fill of a pad") << "pad 4:5 blur";
    QTest::newRow("shadow") << "round 8; shadow 6 8 6 60%; mat 32 #f4f2ee";
    QTest::newRow("caption") << "caption \"{Make} {Model} · f/{FNumber}\" south 9; mat 16 16 48 16";
    QTest::newRow("caption of the file's name") << "caption \"{FileName}\" north 10 #802020; mat 32 blur";
    QTest::newRow("caption of two lines")
        << "caption \"{Make} {Model}\\nf/{FNumber} · ISO {ISOSpeedRatings}\" southwest 9; mat 16 16 48 16";
    QTest::newRow("an SVG logo beside a caption")
        << QStringLiteral("caption \"{Model}\" southwest 9; logo \"%1\" southeast 60%; mat 16 16 48 16")
               .arg(path("mark.svg"));
    QTest::newRow("a PNG logo above round corners on a mat")
        << QStringLiteral("round 10; logo \"%1\" north 80%; mat 32 #fafafa").arg(path("mark.png"));
    QTest::newRow("fit, shrunk: decoded smaller") << "bevel 8; mat 8 #336699; fit 60x60";
    QTest::newRow("fit, enlarged") << "round 12; mat 16 #eeeeee; fit long 300";
    QTest::newRow("fit of a caption, padded to the box's shape")
        << "caption \"{Model}\" south 9; mat 8 8 24 8; pad 4:5 #fafafa; fit 96x120";
    QTest::newRow("fit of the shorter side, of a fill") << "mat 16 blur; fit short 90";

    // Every shipped preset.
    const QDir presets(QStringLiteral(BORDER3D_PRESETS));
    for (const QString& name : presets.entryList({ QStringLiteral("*.frame") }, QDir::Files, QDir::Name)) {
        const bevel::Frame frame = readPreset(presets.filePath(name), bevel::qtColourByName);
        QTest::newRow(qPrintable(QStringLiteral("preset ") + QFileInfo(name).completeBaseName()))
            << bevel::recipeText(frame);
    }
}

// Each route that takes the photo draws what the reference draws of it, and the blocks are kept where they can be.
void tst_Routes::everyRouteDrawsTheSamePicture()
{
    QFETCH(QString, recipe);
    const bevel::Frame frame = ::recipe(recipe);

    QStringList faults;
    for (const QString& photo : { QStringLiteral("upright"), QStringLiteral("turned") }) {
        const QString input = path(photo + ".jpg");
        const QString out = path(photo + "-out.");
        const QList<std::pair<const char*, Route>> routes {
            { "blocks kept, one thread",
                [&](const QString& in, const bevel::Frame& f) { return keptBlocks(in, f, out + "kept1.jpg", 1); } },
            { "blocks kept, threads",
                [&](const QString& in, const bevel::Frame& f) { return keptBlocks(in, f, out + "kept8.jpg", 8); } },
            // Whole where it cannot: a progressive picture, an edge fill.
            { "blocks kept, in bands",
                [&](const QString& in, const bevel::Frame& f) {
                    return keptBlocks(in, f, out + "bands.jpg", 8, true);
                } },
            { "blocks kept, the batch",
                [&](const QString& in, const bevel::Frame& f) {
                    std::optional<Written> written
                        = batch(in, f, out + "batch.jpg", {}, QStringLiteral("its blocks kept"));
                    if (written)
                        written->frame = asKept(in, f);
                    return written;
                } },
            { "exact widths, the batch",
                [&](const QString& in, const bevel::Frame& f) {
                    return batch(in, f, out + "exact.jpg", { QStringLiteral("--exact-widths") });
                } },
            { "strips, one thread",
                [&](const QString& in, const bevel::Frame& f) {
                    return inStrips(in, f, out + "strips1.jpg", "jpg", {});
                } },
            { "strips, lanes",
                [&](const QString& in, const bevel::Frame& f) {
                    return inStrips(in, f, out + "lanes.jpg", "jpg", { true, 3 });
                } },
            { "strips into PNG, threads",
                [&](const QString& in, const bevel::Frame& f) {
                    return inStrips(in, f, out + "strips.png", "png", { true, 0 });
                } },
            { "strips, the batch",
                [&](const QString& in, const bevel::Frame& f) {
                    return batch(in, f, out + "coded.jpg", { QStringLiteral("--quality"), QStringLiteral("95") });
                } },
            { "strips into BMP, the batch",
                [&](const QString& in, const bevel::Frame& f) { return batch(in, f, out + "batch.bmp", {}); } },
            { "whole picture, the batch",
                [&](const QString& in, const bevel::Frame& f) { return batch(in, f, out + "whole.tiff", {}); } },
            // Through libheif, lossy as a JPEG is: within the same bound.
            { "whole picture into HEIC, the batch",
                [&](const QString& in, const bevel::Frame& f) {
                    return batch(in, f, out + "whole.heic", { QStringLiteral("--quality"), QStringLiteral("95") });
                } },
            { "whole picture into AVIF, the batch",
                [&](const QString& in, const bevel::Frame& f) {
                    return batch(in, f, out + "whole.avif", { QStringLiteral("--quality"), QStringLiteral("95") });
                } },
            { "Save As of the window",
                [&](const QString& in, const bevel::Frame& f) { return windowSaveAs(in, f, out + "window.jpg"); } },
        };

        const QImage loaded = loadPicture(input);
        const int dotsPerInch = qRound(loaded.dotsPerMeterX() * 0.0254);
        const QImage picture = loaded.convertToFormat(QImage::Format_RGB32);
        // The lossless outputs: the same pixels as they show, the fills' among them, whatever the route; one for
        // the formats that keep alpha, one for those that lay the picture on a colour.
        std::map<bool, std::pair<QString, QImage>> lossless;
        std::optional<bevel::FillSource> fills = jpegEighth(input);
        QVERIFY(fills);
        const auto* first = reinterpret_cast<const QRgb*>(picture.constScanLine(0));
        fills->firstRow.assign(first, first + picture.width());
        QHash<QString, QImage> references;
        for (const auto& [name, route] : routes) {
            const std::optional<Written> written = route(input, frame);
            const QString where = QStringLiteral("%1, %2").arg(photo, QLatin1String(name));
            if (!written) {
                // Its widths in pixels lie on whole MCUs, and its shares and pads are rounded to them; a fit scales
                // every block.
                if (QByteArray(name).startsWith("blocks kept") && !frame.fit())
                    faults.append(where + QStringLiteral(": its blocks are not kept"));
                continue;
            }
            const bevel::Frame drawn = inscribed(written->frame, input);
            const bool keepsAlpha = pictureFormat(written->format).keepsAlpha;
            // The reference, slow where a fit scales it, drawn once for the routes that draw the same frame: the same
            // recipe, placing the picture alike (a pad rounded to keep the blocks places it otherwise).
            const bevel::Box placed = written->frame.geometry(picture.size()).picture;
            const QString key = QStringLiteral("%1; at %2 %3%4")
                                    .arg(bevel::recipeText(written->frame))
                                    .arg(placed.left)
                                    .arg(placed.top)
                                    .arg(keepsAlpha ? "; alpha" : "");
            if (!references.contains(key))
                references.insert(key, frameReference::drawn(picture, drawn, keepsAlpha, &*fills));
            const QImage expected = references.value(key);
            const QImage got = loadPicture(written->file);
            for (const QString& fault : statedFaults(*written, got, dotsPerInch))
                faults.append(where + QStringLiteral(": ") + fault);
            if (const PictureFormat kind = pictureFormat(written->format); !kind.hasQuality) {
                const QImage pixels = got.convertToFormat(QImage::Format_ARGB32_Premultiplied);
                const auto [first, added] = lossless.try_emplace(kind.keepsAlpha, QLatin1String(name), pixels);
                if (!added && !sameShown(pixels, first->second.second))
                    faults.append(where + QStringLiteral(": other pixels than %1").arg(first->second.first));
            }
            if (got.size() != expected.size()) {
                faults.append(where
                    + QStringLiteral(": %1 x %2, not %3 x %4")
                          .arg(got.width())
                          .arg(got.height())
                          .arg(expected.width())
                          .arg(expected.height()));
                continue;
            }
            const int difference = cellDifference(got, expected);
            if (difference > cellBound(written->format)) {
                faults.append(where + QStringLiteral(": a cell %1 levels from the reference").arg(difference));
                if (qEnvironmentVariableIsSet("ROUTES_KEEP"))
                    expected.save(written->file + ".expected.png");
            }
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

QTEST_MAIN(tst_Routes)
#include "tst_routes.moc"
