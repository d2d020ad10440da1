#include "core/picture_file.h"

#include "core/errors.h"
#include "core/exif_block.h"
#include "core/picture_damage.h"
#include "core/stored_metadata.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QStringList>
#include <QTransform>
#include <QtEndian>
#include <QtNumeric>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Readers report damage on the thread that decodes: Qt's JPEG reader as a warning, libpng by writing its reason to
// stderr before it gives up. While a collector lives on a thread, both are collected for that thread's message.
thread_local QStringList* t_warnings = nullptr;
thread_local QByteArray t_partLine;
QtMessageHandler g_previousHandler = nullptr;

void collectingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (t_warnings && type == QtWarningMsg) {
        t_warnings->append(message);
        return;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Writes to stderr: collected line by line on a collecting thread, passed on to the terminal from any other.
ssize_t writeStandardError(void*, const char* data, size_t size)
{
    if (!t_warnings)
        return ::write(STDERR_FILENO, data, size);
    t_partLine.append(data, qsizetype(size));
    for (qsizetype end; (end = t_partLine.indexOf('\n')) >= 0; t_partLine.remove(0, end + 1))
        t_warnings->append(QString::fromLocal8Bit(t_partLine.left(end)));
    return ssize_t(size);
}

void collectStandardError()
{
    cookie_io_functions_t functions {};
    functions.write = writeStandardError;
    if (FILE* stream = fopencookie(nullptr, "w", functions)) {
        // Unbuffered, so that every line is written by the thread that prints it.
        std::setvbuf(stream, nullptr, _IONBF, 0);
        stderr = stream;
    }
}

class WarningCollector {
public:
    WarningCollector()
    {
        static std::once_flag installed;
        std::call_once(installed, [] {
            g_previousHandler = qInstallMessageHandler(collectingHandler);
            collectStandardError();
        });
        t_warnings = &m_warnings;
    }
    ~WarningCollector()
    {
        t_partLine.clear();
        t_warnings = nullptr;
    }
    const QStringList& warnings() const { return m_warnings; }

private:
    QStringList m_warnings;
};

[[noreturn]] void refuse(const QString& path, const QString& reason)
{
    throw CommandError(QStringLiteral("Cannot load %1: %2").arg(path, reason));
}

// A progressive JPEG is decoded one scan after another, and nothing in the format limits how many scans there are:
// a small file repeating scans takes minutes. Encoders write about ten; libjpeg-turbo's TurboJPEG API refuses more
// than 500 when asked to limit them (TJFLAG_LIMITSCANS), and so does this loader, before decoding.
constexpr int JpegScanLimit = 500;

// The scans of a progressive JPEG (start-of-scan markers); 0 for any other JPEG.
int progressiveScans(const uchar* data, qint64 size)
{
    qint64 at = 2;
    bool progressive = false;
    // The segments up to the first scan, which say what kind of JPEG this is.
    while (at + 4 <= size && data[at] == 0xFF) {
        const uchar marker = data[at + 1];
        if (marker == 0xDA)
            break;
        if (marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE)
            progressive = true;
        at += 2 + ((data[at + 2] << 8) | data[at + 3]);
    }
    if (!progressive)
        return 0;
    // In the entropy-coded data a 0xFF byte is followed by 0 (a stuffed byte), a restart marker or the next marker.
    int scans = 0;
    for (const uchar* byte = data + at; byte + 1 < data + size;) {
        byte = static_cast<const uchar*>(std::memchr(byte, 0xFF, size_t(data + size - byte - 1)));
        if (!byte)
            break;
        if (byte[1] == 0xDA)
            ++scans;
        byte += 2;
    }
    return scans;
}

// The bytes an uncompressed BMP needs for its pixels; 0 when the header does not say (compressed or unknown), and
// Uncountable when it claims more than 64 bits can count.
constexpr qint64 Uncountable = std::numeric_limits<qint64>::max();

qint64 bmpRequiredSize(const QByteArray& header)
{
    if (header.size() < 26 || !header.startsWith("BM"))
        return 0;
    const auto* bytes = reinterpret_cast<const uchar*>(header.constData());
    const qint64 pixelOffset = qFromLittleEndian<quint32>(bytes + 10);
    const quint32 infoSize = qFromLittleEndian<quint32>(bytes + 14);
    qint64 width, height, bitCount;
    quint32 compression = 0;
    if (infoSize == 12) {
        width = qFromLittleEndian<quint16>(bytes + 18);
        height = qFromLittleEndian<quint16>(bytes + 20);
        bitCount = qFromLittleEndian<quint16>(bytes + 24);
    } else if (infoSize >= 40 && header.size() >= 34) {
        width = qFromLittleEndian<qint32>(bytes + 18);
        height = qAbs(qint64(qFromLittleEndian<qint32>(bytes + 22)));
        bitCount = qFromLittleEndian<quint16>(bytes + 28);
        compression = qFromLittleEndian<quint32>(bytes + 30);
    } else {
        return 0;
    }
    const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
    if (!uncompressed || width <= 0 || bitCount <= 0)
        return 0;
    const qint64 stride = (width * bitCount + 31) / 32 * 4;
    qint64 pixels, required;
    if (qMulOverflow(stride, height, &pixels) || qAddOverflow(pixelOffset, pixels, &required))
        return Uncountable;
    return required;
}

FileFiller pictureFiller(const QImage& image, const QByteArray& format, int quality)
{
    return [&image, format, quality](QIODevice& device, QString& reason) {
        QImageWriter writer(&device, format);
        writer.setQuality(quality);
        if (writer.write(image))
            return true;
        reason = writer.errorString();
        return false;
    };
}

// Each fresh 4 KB page costs a fault: for a 6000 x 4000 JPEG the faults took a quarter of the processor time of a
// load and save, and more when several pictures load at once. The pixels of a large true-colour picture are therefore
// laid out for 2 MB pages, 512 times fewer faults where the kernel offers them. Null when that is not worth it or not
// possible: the reader then allocates as usual.
QImage hugePageFrame(const QSize& size, QImage::Format format)
{
    constexpr qsizetype HugePage = 2 * 1024 * 1024;
    if (!size.isValid() || (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32))
        return {};
    const qsizetype bytes = qsizetype(size.width()) * 4 * size.height();
    if (bytes < HugePage)
        return {};
    const size_t rounded = size_t((bytes + HugePage - 1) / HugePage * HugePage);
    void* memory = std::aligned_alloc(HugePage, rounded);
    if (!memory)
        return {};
    madvise(memory, rounded, MADV_HUGEPAGE);
    return QImage(
        static_cast<uchar*>(memory), size.width(), size.height(), size.width() * 4, format,
        [](void* memory) { std::free(memory); }, memory);
}

QString pixelSize(const QSize& size) { return QStringLiteral("%1 x %2 pixels").arg(size.width()).arg(size.height()); }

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
};

Described describedBy(const QByteArray& format, QIODevice& raw)
{
    if ((format != "jpeg" && format != "png" && format != "webp") || !raw.open(QIODevice::ReadOnly))
        return {};
    const StoredMetadata stored = readStoredMetadata(raw);
    raw.close();
    return { turnOf(exif::orientation(stored.exif)), format == "jpeg" ? stored.icc : QByteArray() };
}

// Refuses the damage that Qt's readers pass without a word, from the file's bytes.
void checkFile(const QString& name, const QByteArray& format, const uchar* bytes, qint64 length)
{
    if (format == "jpeg") {
        const int scans = progressiveScans(bytes, length);
        if (scans > JpegScanLimit)
            refuse(name,
                QStringLiteral("the file has %1 scans, more than the %2 any encoder writes; decoding it would take "
                               "very long.")
                    .arg(scans)
                    .arg(JpegScanLimit));
    }
    const QString damage = format == "gif" ? gifDamage(bytes, length)
        : format == "bmp"                  ? rleBmpDamage(bytes, length)
                                           : QString();
    if (!damage.isEmpty())
        refuse(name, damage);
    if (format == "bmp") {
        const qint64 required
            = bmpRequiredSize(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qMin<qint64>(length, 64)));
        if (required == Uncountable)
            refuse(name, QStringLiteral("the file is damaged: its header claims an impossible size."));
        if (required > length)
            refuse(name,
                QStringLiteral("the file is damaged: it holds %1 bytes, its header needs %2.")
                    .arg(length)
                    .arg(required));
    }
}

// Qt's warning about a colour profile it cannot read names no file, and a JPEG's would pass for damage: the loader
// says so itself.
void silenceProfileWarnings()
{
    static std::once_flag silenced;
    std::call_once(silenced, [] { QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.icc.warning=false")); });
}

// `raw` is the file's bytes once more, unopened, for the checks that read them. `unreadableProfile` says whether the
// file holds a colour profile that cannot be read, and was left out.
QImage decode(QImageReader& reader, const QString& name, QIODevice& raw, bool& unreadableProfile)
{
    QImageReader::setAllocationLimit(PictureAllocationLimitMB);
    silenceProfileWarnings();
    // From the first look at the header, where libpng may already give its reason.
    const WarningCollector collector;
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
            QStringLiteral("the picture is %1, more than the %2 MB one picture may take.")
                .arg(pixelSize(size))
                .arg(PictureAllocationLimitMB));

    const Described described = describedBy(format, raw);
    if ((format == "jpeg" || format == "gif" || format == "bmp") && raw.open(QIODevice::ReadOnly)) {
        // The file's bytes where they are: mapped, or the buffer's own.
        auto* file = qobject_cast<QFile*>(&raw);
        const qint64 length = raw.size();
        const uchar* bytes = file ? file->map(0, length)
                                  : reinterpret_cast<const uchar*>(qobject_cast<QBuffer*>(&raw)->data().constData());
        if (bytes)
            checkFile(name, format, bytes, length);
        raw.close();
    }

    // The reader decodes into a frame of the right size and format instead of allocating its own.
    QImage image = hugePageFrame(size, reader.imageFormat());
    // An RLE bitmap may end early with its end code; Qt then leaves the pixels it does not reach as the memory was.
    if (image.isNull() && format == "bmp" && size.isValid()) {
        image = QImage(size, reader.imageFormat());
        image.fill(0);
    }
    if (!reader.read(&image))
        refuse(name,
            collector.warnings().isEmpty()
                ? reader.errorString()
                : QStringLiteral("%1 (%2)").arg(reader.errorString(), collector.warnings().last().trimmed()));
    // Some readers (MNG) report success for a file whose picture they could not make.
    if (image.isNull())
        refuse(name, QStringLiteral("the file is damaged: it holds no picture that can be read."));
    if (format == "jpeg" && !collector.warnings().isEmpty())
        refuse(name, QStringLiteral("the file is damaged (%1).").arg(collector.warnings().first().trimmed()));
    if (!described.icc.isEmpty()) {
        const QColorSpace space = colourSpaceOf(described.icc);
        unreadableProfile = !space.isValid();
        image.setColorSpace(unreadableProfile ? QColorSpace() : space);
    }
    image = upright(image, described.turn.value_or(reader.transformation()));
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    return image;
}

QImage decoded(QImageReader& reader, const QString& name, QIODevice& raw)
{
    bool unreadableProfile = false;
    QImage image = decode(reader, name, raw, unreadableProfile);
    if (unreadableProfile)
        qWarning("%s",
            qUtf8Printable(QStringLiteral("%1: its colour profile cannot be read; its colours are taken as sRGB.").arg(name)));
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
            QStringLiteral("it is not a regular file (%1).")
                .arg(S_ISFIFO(status.st_mode)      ? QStringLiteral("a FIFO")
                        : S_ISSOCK(status.st_mode) ? QStringLiteral("a socket")
                                                   : QStringLiteral("a device")));
    const int handle = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        refuse(path, QString::fromLocal8Bit(std::strerror(errno)));
    ::close(handle);
}

}

QImage loadPicture(const QString& path)
{
    checkRegularFile(path);
    QImageReader reader(path);
    QFile raw(path);
    return decoded(reader, path, raw);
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
    return writtenWithoutPlugin(format) || QImageWriter::supportedImageFormats().contains(format);
}

void savePicture(
    const QImage& image, const QString& path, const QByteArray& format, int quality, ReplacementBatch* batch)
{
    saveFilled(path, pictureFiller(image, format, quality), batch);
}

QColorSpace colourSpaceOf(const QByteArray& icc)
{
    silenceProfileWarnings();
    return QColorSpace::fromIccProfile(icc);
}

QByteArray encodePicture(const QImage& image, const QByteArray& format, int quality, const QString& name)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QString reason;
    if (!pictureFiller(image, format, quality)(buffer, reason))
        throw CommandError(QStringLiteral("Cannot save %1: %2").arg(name, reason));
    return bytes;
}
