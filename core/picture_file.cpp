#include "core/picture_file.h"

#include "core/errors.h"
#include "core/exif_block.h"
#include "core/heif_file.h"
#include "core/jpeg_layout.h"
#include "core/library_messages.h"
#include "core/picture_damage.h"
#include "core/stored_metadata.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QStringList>
#include <QTransform>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void refuse(const QString& path, const QString& reason)
{
    throw CommandError(QCoreApplication::translate("Pictures", "Cannot load %1: %2").arg(path, reason));
}

// The picture a reader of `fileFormat` decodes into instead of allocating its own, filled first: what the reader
// leaves unwritten (an RLE bitmap's pixels that its end code or deltas skip) is then black, or transparent, every
// time instead of memory as it was. Null where the reader allocates its own.
QImage filledFrame(const QSize& size, QImage::Format format, const QByteArray& fileFormat)
{
    if (!size.isValid() || format == QImage::Format_Invalid || !pictureFormat(fileFormat).decodesIntoFrame)
        return {};
    QImage frame = hugePageFrame(size, format);
    if (frame.isNull())
        frame = QImage(size, format);
    frame.fill(0);
    return frame;
}

QString pixelSize(const QSize& size)
{
    return QCoreApplication::translate("Pictures", "%1 x %2 pixels").arg(size.width()).arg(size.height());
}

// A photo the file says is turned (an EXIF orientation) as every viewer shows it: mirrored first, then turned a
// quarter clockwise where the file says so.
QImage upright(const QImage& stored, QImageIOHandler::Transformations turn)
{
    if (turn == QImageIOHandler::TransformationNone)
        return stored;
    QImage image
        = stored.mirrored(turn & QImageIOHandler::TransformationMirror, turn & QImageIOHandler::TransformationFlip);
    if (turn & QImageIOHandler::TransformationRotate90)
        image = image.transformed(QTransform().rotate(90));
    image.setColorSpace(stored.colorSpace());
    return image;
}

// The turn an EXIF orientation (1 to 8) stands for.
QImageIOHandler::Transformations turnOf(int orientation)
{
    switch (orientation) {
    case 2:
        return QImageIOHandler::TransformationMirror;
    case 3:
        return QImageIOHandler::TransformationRotate180;
    case 4:
        return QImageIOHandler::TransformationFlip;
    case 5:
        return QImageIOHandler::TransformationFlipAndRotate90;
    case 6:
        return QImageIOHandler::TransformationRotate90;
    case 7:
        return QImageIOHandler::TransformationMirrorAndRotate90;
    case 8:
        return QImageIOHandler::TransformationRotate270;
    }
    return QImageIOHandler::TransformationNone;
}

// What the loader takes from the file's metadata, through the reader the strips and the batch tool's metadata use
// too: the turn its EXIF block's IFD0 gives (a JPEG, PNG or WebP; a TIFF's own orientation is Qt's), and a JPEG's
// colour profile with its chunks in their numbered order, where Qt joins them in file order.
struct Described {
    std::optional<QImageIOHandler::Transformations> turn;
    QByteArray icc;
    // Its resolution, stated or not; unset for the formats whose resolution Qt's readers alone read.
    std::optional<QSize> dotsPerMetre;
};

Described describedBy(const QByteArray& format, QIODevice& raw)
{
    if ((format != "jpeg" && format != "png" && format != "webp") || !raw.open(QIODevice::ReadOnly))
        return {};
    const StoredMetadata stored = readStoredMetadata(raw);
    raw.close();
    return { turnOf(exif::orientation(stored.exif)), format == "jpeg" ? stored.icc : QByteArray(),
        stored.dotsPerMetre.value_or(QSize(UnstatedDotsPerMetre, UnstatedDotsPerMetre)) };
}

// Qt's warning about a colour profile it cannot read names no file, and a JPEG's would pass for damage: the loader
// says so itself.
void silenceProfileWarnings()
{
    static std::once_flag silenced;
    std::call_once(silenced, [] { QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.icc.warning=false")); });
}

// What the loader warns of, once the picture is loaded: a colour profile that cannot be read, and was left out; a JPEG
// without its end marker, which Qt's reader takes for its end as libjpeg does.
struct Remarks {
    bool unreadableProfile = false;
    bool noEndMarker = false;
};

// `raw` is the file once more, unopened, for the checks that read it.
QImage decode(QImageReader& reader, const QString& name, QIODevice& raw, Remarks& remarks, int eighths,
    const SmallerJpeg& smaller)
{
    QImageReader::setAllocationLimit(PictureAllocationLimitMB);
    silenceProfileWarnings();
    // From the first look at the header, where libpng may already give its reason.
    const LibraryMessageCollector collector;
    // Turned upright below, keeping the colour profile that Qt's own turning drops.
    reader.setAutoTransform(false);
    const QByteArray format = reader.format();
    if (format.isEmpty())
        refuse(name, reader.errorString());
    // Before Qt's reader looks further into a PNG, where libpng allocates what each chunk claims.
    if (format == "png" && raw.open(QIODevice::ReadOnly)) {
        const QString damage = pngChunkDamage(raw);
        raw.close();
        if (!damage.isEmpty())
            refuse(name, damage);
    }

    const QSize size = reader.size();
    const qint64 bytes = qint64(size.width()) * size.height() * 4;
    if (size.isValid() && bytes > qint64(PictureAllocationLimitMB) * 1024 * 1024)
        refuse(name,
            QCoreApplication::translate("Pictures", "the picture is %1, more than the %2 MB one picture may take.")
                .arg(pixelSize(size))
                .arg(PictureAllocationLimitMB));

    const Described described = describedBy(format, raw);
    // The size of the file the reader reads, before it reads it: a file cut meanwhile is found by it.
    QIODevice& source = *reader.device();
    const qint64 length = source.size();
    if (raw.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        const QString damage = fileDamage(raw, length, format, size);
        raw.close();
        if (!damage.isEmpty())
            refuse(name, damage);
    }

    // A JPEG decoded smaller by its DCT, which Qt's reader does for a smaller size.
    const QSize decodedSize = format == "jpeg" && eighths < 8 && size.isValid()
        ? QSize((size.width() * eighths + 7) / 8, (size.height() * eighths + 7) / 8)
        : size;
    QImage image = decodedSize != size && smaller ? smaller(name, eighths) : QImage();
    const bool given = !image.isNull();
    if (decodedSize != size && !given)
        reader.setScaledSize(decodedSize);
    if (given)
        for (const QString& key : reader.textKeys())
            image.setText(key, reader.text(key));
    else
        image = filledFrame(decodedSize, reader.imageFormat(), format);
    const bool read = given || reader.read(&image);
    // Qt's readers take a file cut while they read it for a short one, and not all of them say so.
    const QString cut = shrinkage(length, source.size());
    if (!cut.isEmpty())
        refuse(name, cut);
    if (!read)
        refuse(name,
            collector.messages().isEmpty() ? reader.errorString()
                                           : QCoreApplication::translate("Pictures", "%1 (%2)")
                                                 .arg(reader.errorString(), collector.messages().last().trimmed()));
    // Some readers (MNG) report success for a file whose picture they could not make.
    if (image.isNull())
        refuse(name,
            QCoreApplication::translate("Pictures", "the file is damaged: it holds no picture that can be read."));
    if (format == "jpeg" && !collector.messages().isEmpty())
        refuse(name,
            QCoreApplication::translate("Pictures", "the file is damaged (%1).")
                .arg(collector.messages().first().trimmed()));
    if (format == "jpeg" && raw.open(QIODevice::ReadOnly)) {
        remarks.noEndMarker = lacksEndMarker(raw);
        raw.close();
    }
    if (!described.icc.isEmpty()) {
        const QColorSpace space = colourSpaceOf(described.icc);
        remarks.unreadableProfile = !space.isValid();
        image.setColorSpace(remarks.unreadableProfile ? QColorSpace() : space);
    }
    // Where the file states none, Qt's readers take the screen's, which differs between processes.
    if (described.dotsPerMetre) {
        image.setDotsPerMeterX(described.dotsPerMetre->width());
        image.setDotsPerMeterY(described.dotsPerMetre->height());
    }
    image = upright(image, described.turn.value_or(reader.transformation()));
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    return image;
}

QImage decoded(
    QImageReader& reader, const QString& name, QIODevice& raw, int eighths = 8, const SmallerJpeg& smaller = {})
{
    // Qt reads no HEIF: libheif does, with the same limit.
    if (raw.open(QIODevice::ReadOnly)) {
        const bool heif = !heifFormatOf(raw.peek(64)).isEmpty();
        QImage image = heif ? readHeif(raw, name, qint64(PictureAllocationLimitMB) << 20) : QImage();
        raw.close();
        if (heif)
            return image;
    }
    Remarks remarks;
    QImage image = decode(reader, name, raw, remarks, eighths, smaller);
    if (remarks.noEndMarker)
        qWarning("%s", qUtf8Printable(missingEndMarker(name)));
    if (remarks.unreadableProfile)
        qWarning("%s",
            qUtf8Printable(QCoreApplication::translate(
                "Pictures", "%1: its colour profile cannot be read; its colours are taken as sRGB.")
                               .arg(name)));
    return image;
}

// A FIFO or a device would block the reader, perhaps for ever, and a folder would pass for a missing file: only a
// regular file that can be opened is read, and anything else is refused with the system's own reason.
void checkRegularFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status { };
    if (::stat(name.constData(), &status) != 0)
        refuse(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISDIR(status.st_mode))
        refuse(path, QString::fromLocal8Bit(std::strerror(EISDIR)));
    if (!S_ISREG(status.st_mode))
        refuse(path,
            QCoreApplication::translate("Pictures", "it is not a regular file (%1).")
                .arg(S_ISFIFO(status.st_mode)      ? QCoreApplication::translate("Pictures", "a FIFO")
                        : S_ISSOCK(status.st_mode) ? QCoreApplication::translate("Pictures", "a socket")
                                                   : QCoreApplication::translate("Pictures", "a device")));
    const int handle = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        refuse(path, QString::fromLocal8Bit(std::strerror(errno)));
    ::close(handle);
}

}

QImage hugePageFrame(const QSize& size, QImage::Format format)
{
    constexpr qsizetype HugePage = 2 * 1024 * 1024;
    const bool wide = format == QImage::Format_RGBX64 || format == QImage::Format_RGBA64;
    if (!size.isValid() || (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 && !wide))
        return {};
    const int pixelBytes = wide ? 8 : 4;
    const qsizetype bytes = qsizetype(size.width()) * pixelBytes * size.height();
    if (bytes < HugePage)
        return {};
    const size_t rounded = size_t((bytes + HugePage - 1) / HugePage * HugePage);
    void* memory = std::aligned_alloc(HugePage, rounded);
    if (!memory)
        return {};
    madvise(memory, rounded, MADV_HUGEPAGE);
    return QImage(
        static_cast<uchar*>(memory), size.width(), size.height(), qsizetype(size.width()) * pixelBytes, format,
        [](void* memory) { std::free(memory); }, memory);
}

void checkFramedSize(qint64 width, qint64 height, const QString& name)
{
    if (width > INT32_MAX || height > INT32_MAX || width * height > qint64(PictureAllocationLimitMB) * 1024 * 1024 / 4)
        throw CommandError(QCoreApplication::translate("Pictures",
            "Cannot bevel %1: framed it would be %2 x %3 pixels, more than the %4 MB one "
            "picture may take.")
                               .arg(name)
                               .arg(width)
                               .arg(height)
                               .arg(PictureAllocationLimitMB));
}

QImage loadPicture(const QString& path, int eighths, const SmallerJpeg& smaller)
{
    checkRegularFile(path);
    QImageReader reader(path);
    QFile raw(path);
    return decoded(reader, path, raw, eighths, smaller);
}

QImage loadPicture(const QByteArray& bytes, const QString& name)
{
    QBuffer source, raw;
    source.setData(bytes);
    raw.setData(bytes);
    QImageReader reader(&source);
    return decoded(reader, name, raw);
}

bool writesFormat(const QByteArray& format)
{
    return pictureFormat(format).withoutPlugin || QImageWriter::supportedImageFormats().contains(format);
}

namespace {

// HEIF's types as the shared MIME database names them, its aliases among them, with the table's format.
const QList<std::pair<QByteArray, QByteArray>> HeifMimeTypes {
    { "image/heif", "heic" },
    { "image/heic", "heic" },
    { "image/avif", "avif" },
};

}

QList<QByteArray> readableMimeTypes()
{
    QList<QByteArray> types = QImageReader::supportedMimeTypes();
    for (const auto& [type, format] : HeifMimeTypes)
        types.append(type);
    return types;
}

QList<std::pair<QByteArray, QByteArray>> writableMimeTypes()
{
    QList<std::pair<QByteArray, QByteArray>> types;
    for (const QByteArray& type : QImageWriter::supportedMimeTypes())
        if (const QList<QByteArray> formats = QImageWriter::imageFormatsForMimeType(type); !formats.isEmpty())
            types.append({ type, formats.first() });
    return types + HeifMimeTypes;
}

FileFiller pictureFiller(const QImage& image, const QByteArray& format, int quality, const HeifMetadata& heifMetadata)
{
    if (pictureFormat(format).heif)
        return [image, format, quality, heifMetadata](QIODevice& device, QString& reason) {
            return encodeHeif(image, format, quality, heifMetadata, device, reason);
        };
    return [image, format, quality](QIODevice& device, QString& reason) {
        QImageWriter writer(&device, format);
        writer.setQuality(quality);
        if (writer.write(image))
            return true;
        reason = writer.errorString();
        return false;
    };
}

QColorSpace colourSpaceOf(const QByteArray& icc)
{
    silenceProfileWarnings();
    return QColorSpace::fromIccProfile(icc);
}

QByteArray encodePicture(
    const QImage& image, const QByteArray& format, int quality, const QString& name, const HeifMetadata& heifMetadata)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QString reason;
    if (!pictureFiller(image, format, quality, heifMetadata)(buffer, reason))
        throw CommandError(QCoreApplication::translate("Pictures", "Cannot save %1: %2").arg(name, reason));
    return bytes;
}
