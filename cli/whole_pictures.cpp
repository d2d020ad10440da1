#include "bevel/bevel_engine.h"
#include "cli/metadata.h"
#include "cli/picture_jobs.h"
#include "core/errors.h"
#include "core/picture_damage.h"
#include "core/picture_file.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The formats that carry a photo's metadata, and whose files Qt gives the picture's colour profile; the others show
// their pixels as sRGB.
bool carriesMetadata(const QByteArray& format)
{
    static const QSet<QByteArray> formats { "jpeg", "jpg", "png", "webp", "tif", "tiff" };
    return formats.contains(format);
}

// --outside: the picture inside a margin of size + 1 pixels of `fill`, the bevel drawn over the margin only. The
// bevel's bands are size + 1 pixels wide, so they cover the margin exactly and never the picture.
QImage framed(const QImage& picture, qint32 size, const BatchOptions& options, const QString& input)
{
    const qint64 margin = size < 0 ? 0 : qint64(size) + 1;
    const qint64 width = picture.width() + 2 * margin, height = picture.height() + 2 * margin;
    if (width > INT32_MAX || height > INT32_MAX || width * height * 4 > qint64(PictureAllocationLimitMB) * 1024 * 1024)
        throw CommandError(QStringLiteral("Cannot bevel %1: framed it would be %2 x %3 pixels, more than the %4 MB one "
                                          "picture may take.")
                               .arg(input)
                               .arg(width)
                               .arg(height)
                               .arg(PictureAllocationLimitMB));
    QImage canvas(int(width), int(height), picture.format());
    canvas.fill(QColor(options.fill));
    bevel::Image3D(canvas, size, options.style, options.light);
    QPainter painter(&canvas);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(int(margin), int(margin), picture);
    painter.end();
    canvas.setColorSpace(picture.colorSpace());
    return canvas;
}

// A format without a colour profile shows its pixels as sRGB: they are converted first. --strip drops the profile
// too, so the pixels become sRGB for every format.
void prepareColours(QImage& image, const QByteArray& format, bool strip)
{
    const QColorSpace space = image.colorSpace();
    if ((strip || !carriesMetadata(format)) && space.isValid() && space != QColorSpace::SRgb)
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

void writeStandardOutput(const QByteArray& bytes)
{
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()) || std::fflush(stdout))
        throw CommandError(
            QStringLiteral("Cannot save standard output: %1").arg(QString::fromLocal8Bit(strerror(errno))));
}

class WholePictures : public PictureJobs {
public:
    WholePictures() { Metadata::setUp(); }

    bool writesFormat(const QByteArray& format) const override { return ::writesFormat(format); }
    std::optional<QRgb> readColour(const QString& text) const override
    {
        if (!QColor::isValidColorName(text))
            return std::nullopt;
        return QColor::fromString(text).rgb();
    }
    ColourProfile readProfile(const QByteArray& icc) const override { return readColourProfile(icc); }

    bool holdsMetadata(const QString& path) const override { return !Metadata::readFromFile(path, false).isEmpty(); }
    QList<std::pair<int, QByteArray>> jpegMetadata(
        const QString& input, QSize size, const QString& output, bool withoutLocation) const override
    {
        return Metadata::readFromFile(input, withoutLocation).jpegSegments(size, output);
    }

    // What a picture takes while it is processed: its frame, and a second one for turning or converting, or the framed
    // canvas. A picture whose size its header does not give may take up to the loader's limit.
    qint64 share(const Job& job, const BatchOptions& options, const QByteArray& standardInput) const override
    {
        // The loader refuses what is not a regular file; opening a FIFO here would block.
        if (job.input != StandardStream && !QFileInfo(job.input).isFile())
            return 0;
        QBuffer bytes;
        bytes.setData(standardInput);
        QFile file(job.input);
        QIODevice& input = job.input == StandardStream ? static_cast<QIODevice&>(bytes) : file;
        // The loader refuses such a PNG, whose header Qt's reader would take long to read.
        if (!input.open(QIODevice::ReadOnly) || !pngChunkDamage(input).isEmpty())
            return 0;
        input.close();
        QImageReader reader(&input);
        const QSize size = reader.size();
        if (!size.isValid())
            return qint64(PictureAllocationLimitMB) << 20;
        const qint64 frame = qint64(size.width()) * size.height() * 4;
        const bool carried = !options.strip && carriesMetadata(job.format);
        qint64 metadata = job.input == StandardStream ? Metadata::costOf(standardInput, carried)
                                                      : Metadata::costOfFile(job.input, carried);
        // Exiv2 writes a TIFF's metadata into a copy of the whole file.
        if (carried && metadata > 0 && (job.format == "tif" || job.format == "tiff"))
            metadata += 2 * frame;
        if (!options.outside)
            return 2 * frame + metadata;
        // Turning a picture keeps its shorter side, so the size is known before it is loaded.
        const qint64 margin = 2 * (qint64(std::max(sizeFor(options, size, nameOf(job.input)), 0)) + 1);
        return frame + (size.width() + margin) * (size.height() + margin) * 4 + metadata;
    }

    void process(const Job& job, const BatchOptions& options, const QByteArray& standardInput,
        ReplacementBatch& replacements) const override
    {
        try {
            bevel(job, options, standardInput, replacements);
        } catch (const std::bad_alloc&) {
            throw CommandError(
                QStringLiteral("Cannot bevel %1: there is not enough memory (--memory, -j).").arg(nameOf(job.input)));
        }
    }

private:
    void bevel(const Job& job, const BatchOptions& options, const QByteArray& standardInput,
        ReplacementBatch& replacements) const
    {
        const bool fromStandardInput = job.input == StandardStream;
        const QString name = nameOf(job.input);
        QImage image = fromStandardInput ? loadPicture(standardInput, name) : loadPicture(job.input);
        const qint32 size = sizeFor(options, image.size(), name);
        if (options.outside)
            image = framed(image, size, options, name);
        else
            bevel::Image3D(image, size, options.style, options.light);
        prepareColours(image, job.format, options.strip);

        const int quality = hasQuality(job.format) ? options.quality : -1;
        Metadata metadata;
        if (!options.strip && carriesMetadata(job.format))
            metadata = fromStandardInput ? Metadata::readFrom(standardInput, name, options.stripLocation)
                                         : Metadata::readFromFile(job.input, options.stripLocation);
        const QImage written = withText(image, options.strip);
        const QString to = job.output == StandardStream ? QStringLiteral("standard output") : job.output;
        const auto encoded = [&] {
            return metadata.addedTo(encodePicture(written, job.format, quality, to), job.format, image.size(), to);
        };
        if (job.output == StandardStream)
            writeStandardOutput(encoded());
        else if (!metadata.isEmpty())
            saveFile(encoded(), job.output, &replacements);
        else
            savePicture(written, job.output, job.format, quality, &replacements);
    }
};

}

extern "C" Q_DECL_EXPORT const PictureJobs* border3d_picture_jobs()
{
    static const WholePictures jobs;
    return &jobs;
}
