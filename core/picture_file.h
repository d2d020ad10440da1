#pragma once

#include "core/file_save.h"

#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QString>

// The most memory one decoded picture may take. Qt's own default refuses ordinary 50-megapixel photos.
constexpr int PictureAllocationLimitMB = 1024;

// Reads a picture with the checks that Qt leaves out: a truncated BMP (Qt returns uninitialised pixels), a damaged
// JPEG (Qt fills with grey and only logs a warning), a picture over the allocation limit (refused before decoding).
// A picture the file says is turned (an EXIF orientation) is turned upright; a colour profile that cannot be read is
// left out, with a warning naming the file.
// The result is Format_ARGB32 when the file has alpha, else Format_RGB32. Throws CommandError; safe to call from
// several threads at once.
QImage loadPicture(const QString& path);
// The same for a file's bytes already in memory (standard input); `name` stands for the file in messages.
QImage loadPicture(const QByteArray& bytes, const QString& name);

// Writes the image in `format` (24-bit uncompressed for "bmp") and gives it the name `path` only when every byte is
// written, so a failed save leaves an existing file as it was and no partial file behind. A replacement waits until
// its data is on the disk before it takes the old file's place; a new file does not wait. `quality` is 0 to 100 for
// the formats that have one (JPEG, WebP), -1 the writer's own default. Throws CommandError.
// With `batch`, a replacement waits for the disk with the batch's others and takes its file's place when the batch
// commits.
void savePicture(const QImage& image, const QString& path, const QByteArray& format = "bmp", int quality = -1,
    ReplacementBatch* batch = nullptr);

// Whether Qt writes pictures of `format` here ("png", "jpg", "tiff", ...).
bool writesFormat(const QByteArray& format);

// Qt's own writers, which need no plugin: asking Qt about any other format loads every image plugin, which takes
// longer than bevelling a small picture.
inline bool writtenWithoutPlugin(const QByteArray& format)
{
    return format == "bmp" || format == "png" || format == "ppm" || format == "pbm" || format == "pgm"
        || format == "xbm" || format == "xpm";
}

// The two names JPEG goes by.
inline bool isJpeg(const QByteArray& format) { return format == "jpeg" || format == "jpg"; }

// The formats whose quality can be chosen (JPEG, WebP), and the quality photo tools save them at.
inline bool hasQuality(const QByteArray& format) { return isJpeg(format) || format == "webp"; }
constexpr int PhotoQuality = 92;

// A colour profile as the loader reads it; invalid where Qt cannot read it. Qt's own warnings about it are left out:
// the callers say it in their own words, naming the file.
QColorSpace colourSpaceOf(const QByteArray& icc);

// The bytes savePicture would write, for a caller that adds to them (metadata) or sends them elsewhere. Throws
// CommandError naming `name`.
QByteArray encodePicture(const QImage& image, const QByteArray& format, int quality, const QString& name);
