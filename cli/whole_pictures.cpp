#include "bevel/bevel_engine.h"
#include "bevel/caption_text.h"
#include "bevel/fills.h"
#include "bevel/qt_colours.h"
#include "bevel/resample.h"
#include "cli/picture_jobs.h"
#include "core/errors.h"
#include "core/executor.h"
#include "core/heif_file.h"
#include "core/library_messages.h"
#include "core/photo_fields.h"
#include "core/picture_damage.h"
#include "core/picture_file.h"
#include "label/inscription.h"
#include "metadata/maker_notes.h"
#include "metadata/metadata.h"
#include "strips/jpeg_fills.h"
#include "strips/jpeg_strips.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageReader>
#include <QLibraryInfo>
#include <QPainter>

#include <algorithm>
#include <new>

namespace {

// A format without a colour profile shows its pixels as sRGB: they are converted first. --strip drops the profile
// too, so the pixels become sRGB for every format.
void prepareColours(QImage& image, const QByteArray& format, bool strip)
{
    const QColorSpace space = image.colorSpace();
    if ((strip || !pictureFormat(format).carriesMetadata) && space.isValid() && space != QColorSpace::SRgb)
        image.convertToColorSpace(QColorSpace::SRgb);
    if (strip)
        image.setColorSpace(QColorSpace());
}

// Text that Qt's readers give a picture but that is metadata of another kind, carried as such: a PNG's XMP and
// ImageMagick's raw profiles.
bool isMetadata(const QString& key)
{
    return key == QLatin1String("XML:com.adobe.xmp") || key.startsWith(QLatin1String("Raw profile type "));
}

// The picture as Qt's writers are to see it: its text, which they write (a PNG's text chunks, a JPEG's comments),
// without what is metadata and, with --strip, without any. The pixels are shared, not copied.
QImage withText(const QImage& image, bool strip)
{
    const QStringList keys = image.textKeys();
    if (std::none_of(keys.cbegin(), keys.cend(), [strip](const QString& key) { return strip || isMetadata(key); }))
        return image;
    QImage shared(image.constBits(), image.width(), image.height(), image.bytesPerLine(), image.format());
    shared.setDotsPerMeterX(image.dotsPerMeterX());
    shared.setDotsPerMeterY(image.dotsPerMeterY());
    shared.setOffset(image.offset());
    shared.setColorSpace(image.colorSpace());
    for (const QString& key : keys)
        if (!strip && !isMetadata(key))
            shared.setText(key, image.text(key));
    return shared;
}

// A format without alpha would show the pixels that alpha hides: the picture is laid on `fill` instead, as the window
// shows it on its background.
void flattenAlpha(QImage& image, const QByteArray& format, QRgb fill)
{
    if (!image.hasAlphaChannel() || !pictureFormat(format).flattensAlpha)
        return;
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(QColor(fill));
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    flat.setColorSpace(image.colorSpace());
    flat.setDotsPerMeterX(image.dotsPerMeterX());
    flat.setDotsPerMeterY(image.dotsPerMeterY());
    image = flat;
}

// The bytes of a file made whole, as a filler.
FileFiller bytesFiller(const QByteArray& bytes)
{
    return [bytes](QIODevice& device, QString& reason) {
        if (device.write(bytes) == bytes.size())
            return true;
        reason = device.errorString();
        return false;
    };
}

// The fields of the photo at `input`, or of standard input's bytes, for its captions.
PhotoFields fieldsOf(const QString& input, const QByteArray& standardInput)
{
    if (input == StandardStream) {
        QBuffer bytes;
        bytes.setData(standardInput);
        return bytes.open(QIODevice::ReadOnly) ? photoFieldsWithMakerNotes(bytes, {}) : PhotoFields();
    }
    QFile file(input);
    return file.open(QIODevice::ReadOnly) ? photoFieldsWithMakerNotes(file, QFileInfo(input).fileName())
                                          : PhotoFields();
}

// Why Qt's text engine could not start, once it did not.
QString& textFailure()
{
    static QString failure = QStringLiteral("it has not started.");
    return failure;
}

// Refuses the picture at `input` for its captions while Qt's text engine is not there.
void needText(const QString& input)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw CommandError(QStringLiteral("Cannot bevel %1: its caption needs Qt's text engine: %2")
                               .arg(nameOf(input), textFailure()));
}

// Refuses the picture at `input` where Qt's image and text code would wait for ever for threads of its own.
void needQtThreads(const QString& input)
{
    if (!Executor::shared().qtThreads())
        throw CommandError(QStringLiteral("Cannot bevel %1: no thread can start for Qt's image code (the system's "
                                          "limit on threads or memory).")
                               .arg(nameOf(input)));
}

// What draws a frame's captions and logos for the picture at `input`, its faults in the picture's name.
template <typename Draw> bevel::Frame drawnFor(const QString& input, Draw draw)
{
    try {
        return draw();
    } catch (const CommandError& error) {
        throw CommandError(QStringLiteral("Cannot bevel %1: %2").arg(nameOf(input), error.message()));
    }
}

// `frame` with its captions drawn, once Qt's text engine is there.
bevel::Frame inscribedFrame(
    const bevel::Frame& frame, const QString& input, const QByteArray& standardInput, const QSize& size)
{
    if (!frame.hasText())
        return frame;
    needText(input);
    return drawnFor(input, [&] { return label::inscribed(frame, size, fieldsOf(input, standardInput)); });
}

// The JPEG at `path` decoded whole at `eighths` of its size by its DCT, as the strips decode it (loadPicture's
// SmallerJpeg); null where they do not take it.
QImage decodedSmaller(const QString& path, int eighths)
{
    const std::unique_ptr<JpegStrips> strips = JpegStrips::open(path, 1, nullptr, eighths);
    if (!strips)
        return {};
    QImage image(strips->size(), QImage::Format_RGB32);
    if (image.isNull())
        return {};
    for (int y = 0; y < image.height();) {
        const int got = strips->read(reinterpret_cast<QRgb*>(image.scanLine(y)), image.height() - y,
            image.bytesPerLine() / qsizetype(sizeof(QRgb)));
        if (got == 0)
            return {};
        y += got;
    }
    return image;
}

// The eighths of its size a JPEG at `input` may be decoded at for `frame`, its header read, for the picture as it is
// shown: as the strips decode it. Another picture's header is not even read (a PNG's may hold megabytes of text).
int decodedEighths(const QString& input, const bevel::Frame& frame)
{
    if (!frame.fit())
        return 8;
    QImageReader reader(input);
    const QSize size = reader.format() == "jpeg" ? reader.size() : QSize();
    if (!size.isValid())
        return 8;
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    return bevel::decodedEighths(frame.geometry(turned ? size.transposed() : size));
}

// The size of the picture at `input` upright at its full size, `loaded` decoded smaller: its stored size, turned
// where the loader turned it (the shape nearer the loaded one's).
QSize uprightSize(const QString& input, const QSize& loaded)
{
    const QSize stored = QImageReader(input).size();
    if (!stored.isValid())
        return loaded;
    const auto off = [&](const QSize& size) {
        return std::abs(double(size.width()) * loaded.height() - double(size.height()) * loaded.width());
    };
    return off(stored.transposed()) < off(stored) ? stored.transposed() : stored;
}

class WholePictures : public PictureJobs {
public:
    // The tool's messages say what failed: what libraries print beside them goes nowhere.
    WholePictures()
    {
        silenceLibraries();
        // Every look at a picture (its size for the budget, then the load) within the loader's limit: under Qt's
        // smaller default the first looks warned of pictures that then loaded.
        QImageReader::setAllocationLimit(PictureAllocationLimitMB);
        Metadata::setUp();
    }

    bool writesFormat(const QByteArray& format) const override { return ::writesFormat(format); }
    void shareExecutor(Executor& tool) const override { Executor::share(tool); }
    std::optional<QRgb> readColour(const QString& text) const override { return bevel::qtColourByName(text); }
    ColourProfile readProfile(const QByteArray& icc) const override { return readColourProfile(icc); }

    bool holdsMetadata(const QString& path) const override { return !Metadata::readFromFile(path, false).isEmpty(); }
    QList<std::pair<int, QByteArray>> jpegMetadata(
        const QString& input, QSize size, const QString& output, bool withoutLocation, int orientation) const override
    {
        return Metadata::readFromFile(input, withoutLocation).jpegSegments(size, output, orientation);
    }

    // What a picture takes while it is processed: its frame, and a second one for turning or converting, or the framed
    // canvas, its fills and its captions' text. A picture whose size its header does not give may take up to the
    // loader's limit.
    qint64 share(const Job& job, const WholeJob& options, const QByteArray& standardInput) const override
    {
        // The loader refuses what is not a regular file; opening a FIFO here would block.
        if (job.input != StandardStream && !QFileInfo(job.input).isFile())
            return 0;
        QBuffer bytes;
        bytes.setData(standardInput);
        QFile file(job.input);
        QIODevice& input = job.input == StandardStream ? static_cast<QIODevice&>(bytes) : file;
        // The loader refuses such a PNG, whose header Qt's reader would take long to read.
        if (!input.open(QIODevice::ReadOnly) || !pngChunkDamage(input).isEmpty() || !input.seek(0))
            return 0;
        const std::optional<HeifLook> heif
            = heifFormatOf(input.peek(64)).isEmpty() ? std::nullopt : std::optional(lookAtHeif(input));
        input.close();
        // The loader refuses it before it decodes.
        if (heif && !heif->damage.isEmpty())
            return 0;
        const QSize size = heif ? heif->size : QImageReader(&input).size();
        if (!size.isValid())
            return qint64(PictureAllocationLimitMB) << 20;
        // A picture of more than 8 bits a sample is held at 16, and framed beside its 8-bit copy.
        const bool deep = heif && heif->bits > 8;
        const qint64 frame = qint64(size.width()) * size.height() * (deep ? 12 : 4);
        const qint64 decoding = heif ? heifDecodingBytes(*heif) : 0;
        const bool carried = !options.strip && pictureFormat(job.format).carriesMetadata;
        qint64 metadata = job.input == StandardStream ? Metadata::costOf(standardInput, carried)
                                                      : Metadata::costOfFile(job.input, carried);
        // Exiv2 writes a TIFF's metadata into a copy of the whole file.
        if (carried && metadata > 0 && pictureFormat(job.format).is("tiff"))
            metadata += 2 * frame;
        // The picture may be turned upright yet: the larger of its two canvases.
        const bevel::FrameGeometry canvas = options.frame.geometry(size, nameOf(job.input)),
                                   turned = options.frame.geometry(size.transposed(), nameOf(job.input));
        // Fills taken from the picture: a few megabytes; and the captions' text.
        const qint64 fills = bevel::fillMemory(options.frame, canvas);
        const qint64 text = std::max(bevel::captionMemory(options.frame, canvas, size),
            bevel::captionMemory(options.frame, turned, size.transposed()));
        const qint64 canvasPixels = std::max(canvas.width * canvas.height, turned.width * turned.height);
        const qint64 encoding = pictureFormat(job.format).heif ? heifEncodingBytes(canvasPixels) : 0;
        const qint64 framing
            = canvas.inPlace() && turned.inPlace() ? 2 * frame : frame + canvasPixels * (deep ? 12 : 4);
        // A fit's output beside its canvas.
        const qint64 scaled = qint64(canvas.outputSize().width()) * canvas.outputSize().height() * 4 * canvas.resized();
        return std::max(framing, decoding) + encoding + metadata + fills + text + scaled;
    }

    FileFiller process(const Job& job, const WholeJob& options, const QByteArray& standardInput) const override
    {
        try {
            return framed(job, options, standardInput);
        } catch (const std::bad_alloc&) {
            throw CommandError(
                QStringLiteral("Cannot bevel %1: there is not enough memory (--memory, -j).").arg(nameOf(job.input)));
        }
    }

    // The offscreen platform draws text without a display, from Qt's own plugin folder whatever the environment says;
    // what it says while it starts (a missing runtime folder) is none of the batch's business. The tool's arguments,
    // read already, stay out of Qt's reach.
    QCoreApplication* textApplication(char* program) const override
    {
        const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
        if (!QFileInfo::exists(plugins + QStringLiteral("/platforms/libqoffscreen.so"))) {
            textFailure() = QStringLiteral("Qt's offscreen platform is missing from %1/platforms.").arg(plugins);
            throw CommandError(textFailure());
        }
        static char platform[] = "-platform", offscreen[] = "offscreen";
        static char* arguments[] = { program, platform, offscreen, nullptr };
        static int count = 3;
        qunsetenv("QT_QPA_PLATFORM_PLUGIN_PATH");
        const LibraryMessageCollector quiet;
        auto* application = new QGuiApplication(count, arguments);
        // The fonts read as the run starts, while it takes little, beside it: fontconfig short of memory as it reads
        // its configuration crashes.
        m_fontsRead = Executor::shared().post([] { QFontDatabase::families(); });
        return application;
    }

    bevel::Frame inscribed(const bevel::Frame& frame, const QString& input, QSize size) const override
    {
        if (!frame.hasText())
            return frame;
        needText(input);
        needQtThreads(input);
        return drawnFor(
            input, [&] { return label::inscribedLater(frame, size, [input] { return fieldsOf(input, {}); }); });
    }

    QStringList fontWarnings(const bevel::Frame& frame) const override
    {
        return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? label::fontWarnings(frame)
                                                                            : QStringList();
    }

    QStringList captionTexts(
        const bevel::Frame& frame, const QString& input, const QByteArray& standardInput) const override
    {
        const PhotoFields fields = fieldsOf(input, standardInput);
        QStringList texts;
        for (const bevel::Layer& layer : frame.layers)
            if (layer.kind == bevel::Layer::Kind::Caption)
                texts.append(bevel::captionText(layer.caption.text, fields));
        return texts;
    }

private:
    FileFiller framed(const Job& job, const WholeJob& options, const QByteArray& standardInput) const
    {
        const bool fromStandardInput = job.input == StandardStream;
        const QString name = nameOf(job.input);
        needQtThreads(job.input);
        const int eighths = fromStandardInput ? 8 : decodedEighths(job.input, options.frame);
        QImage image
            = fromStandardInput ? loadPicture(standardInput, name) : loadPicture(job.input, eighths, decodedSmaller);
        // A JPEG fitted much smaller was decoded smaller: the frame is drawn on it alike, to the output's size.
        const QSize full = eighths < 8 ? uprightSize(job.input, image.size()) : image.size();
        const bevel::FrameGeometry geometry = options.frame.geometry(full, name);
        if (!geometry.inPlace())
            checkFramedSize(geometry.width, geometry.height, name);
        checkOutput(job, options.maxMegapixels, geometry.outputSize().width(), geometry.outputSize().height());
        const bevel::Frame scaled
            = full == image.size() ? options.frame : options.frame.scaled(full, double(eighths) / 8);
        const bevel::Frame frame = inscribedFrame(scaled, job.input, standardInput, image.size());
        bevel::FrameGeometry drawn = frame.geometry(image.size(), name);
        if (geometry.resized()) {
            drawn.outputWidth = geometry.outputWidth;
            drawn.outputHeight = geometry.outputHeight;
        }
        const std::optional<bevel::FillSource> fills
            = fromStandardInput ? std::nullopt : loadedJpegFills(job.input, image, frame, eighths);
        bevel::drawFrame(image, frame, drawn, pictureFormat(job.format).keepsAlpha, fills ? &*fills : nullptr);
        prepareColours(image, job.format, options.strip);
        flattenAlpha(image, job.format, options.frame.fill);

        const PictureFormat kind = pictureFormat(job.format);
        const int quality = !kind.hasQuality ? -1 : options.quality > 0 ? options.quality : kind.photoQuality;
        Metadata metadata;
        if (!options.strip && kind.carriesMetadata)
            metadata = fromStandardInput ? Metadata::readFrom(standardInput, name, options.stripLocation)
                                         : Metadata::readFromFile(job.input, options.stripLocation);
        const QString to = job.output == StandardStream ? QStringLiteral("standard output") : job.output;
        // libheif writes a HEIF's metadata as it encodes the picture.
        if (kind.heif)
            return bytesFiller(encodePicture(image, job.format, quality, to, metadata.heifBlocks(image.size(), to)));
        if (metadata.isEmpty() && job.output != StandardStream) {
            // The picture whose text is written shares the frame's pixels: the filler holds the frame with it.
            return [image, strip = options.strip, format = job.format, quality](QIODevice& device, QString& reason) {
                return pictureFiller(withText(image, strip), format, quality)(device, reason);
            };
        }
        const QImage written = withText(image, options.strip);
        return bytesFiller(
            metadata.addedTo(encodePicture(written, job.format, quality, to), job.format, image.size(), to));
    }

    mutable Executor::Task m_fontsRead;
};

}

extern "C" Q_DECL_EXPORT int border3d_picture_jobs_interface() { return PictureJobsInterface; }

extern "C" Q_DECL_EXPORT const PictureJobs* border3d_picture_jobs()
{
    static const WholePictures jobs;
    return &jobs;
}
