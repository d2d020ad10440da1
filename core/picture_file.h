#pragma once

#include "core/file_save.h"
#include "core/heif_file.h"
#include "core/picture_formats.h"

#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <utility>

// The most memory one decoded picture may take. Qt's own default refuses ordinary 50-megapixel photos.
constexpr int PictureAllocationLimitMB = 1024;

// Refuses a picture `name` framed on a canvas of `width` x `height` that would take more than one picture may take.
// Throws CommandError.
void checkFramedSize(qint64 width, qint64 height, const QString& name);

// Reads a picture with the checks that Qt leaves out: a truncated BMP (Qt returns uninitialised pixels), a damaged
// JPEG (Qt fills with grey and only logs a warning), a picture over the allocation limit (refused before decoding),
// a file that shrinks while it is read, and the damage fileDamage() names. Pixels that a reader leaves unwritten in
// the picture it is given are black or transparent, not memory as it was.
// A picture the file says is turned (an EXIF orientation) is turned upright; a colour profile that cannot be read is
// left out, with a warning naming the file.
// The result is Format_ARGB32 when the file has alpha, else Format_RGB32. Throws CommandError; safe to call from
// several threads at once.
// With `eighths` below 8, a JPEG is decoded at that many eighths of its size by its DCT, for a picture scaled down
// after: by `smaller` where it gives a picture, as the strips decode it (Qt's reader takes the eighth it picks and
// scales the rest itself), else by Qt's reader.
using SmallerJpeg = std::function<QImage(const QString& path, int eighths)>;
QImage loadPicture(const QString& path, int eighths = 8, const SmallerJpeg& smaller = {});
// The same for a file's bytes already in memory (standard input); `name` stands for the file in messages.
QImage loadPicture(const QByteArray& bytes, const QString& name);

// What savePicture writes, as a filler for saveFilled(); it holds the image (Qt's images share their pixels). A HEIF
// is written with `heifMetadata`, which libheif writes as it encodes the picture; no other format takes it.
FileFiller pictureFiller(
    const QImage& image, const QByteArray& format, int quality, const HeifMetadata& heifMetadata = {});

// Writes the image in `format` (24-bit uncompressed for "bmp") and gives it the name `path` only when every byte is
// written, so a failed save leaves an existing file as it was and no partial file behind. A replacement waits until
// its data is on the disk before it takes the old file's place; a new file does not wait. `quality` is 0 to 100 for
// the formats that have one (JPEG, WebP), -1 the writer's own default. Throws CommandError.
// With `batch`, a replacement waits for the disk with the batch's others and takes its file's place when the batch
// commits.
// Inline, so that code which only encodes (the batch tool's module) links none of the saving.
inline void savePicture(const QImage& image, const QString& path, const QByteArray& format = "bmp", int quality = -1,
    ReplacementBatch* batch = nullptr)
{
    saveFilled(path, pictureFiller(image, format, quality), batch);
}

// Each fresh 4 KB page costs a fault: for a 6000 x 4000 JPEG the faults took a quarter of the processor time of a
// load and save, and more when several pictures load at once. The pixels of a large true-colour picture (32 or 64
// bits a pixel) are therefore laid out for 2 MB pages, 512 times fewer faults where the kernel offers them. Null when
// that is not worth it or not possible: the reader then allocates as usual.
QImage hugePageFrame(const QSize& size, QImage::Format format);

// Whether Qt writes pictures of `format` here ("png", "jpg", "tiff", ...).
bool writesFormat(const QByteArray& format);

// The MIME types of the pictures the loader reads: Qt's readers' and libheif's.
QList<QByteArray> readableMimeTypes();
// The MIME types of the pictures savePicture writes, each with its format, Qt's writers' first.
QList<std::pair<QByteArray, QByteArray>> writableMimeTypes();

// A colour profile as the loader reads it; invalid where Qt cannot read it. Qt's own warnings about it are left out:
// the callers say it in their own words, naming the file.
QColorSpace colourSpaceOf(const QByteArray& icc);

// The bytes savePicture would write, for a caller that adds to them (metadata) or sends them elsewhere. Throws
// CommandError naming `name`.
QByteArray encodePicture(const QImage& image, const QByteArray& format, int quality, const QString& name,
    const HeifMetadata& heifMetadata = {});
