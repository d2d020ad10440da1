#include "core/picture_formats.h"

#include <QtNumeric>

#include <limits>

// name and names, quality, metadata, without plugin, row writer, flattens alpha, keeps alpha, decodes into a frame,
// through libheif, the quality photos are saved at. HEIC's and AVIF's keep a phone's photo about its own size
// (docs/design.md, "HEIF").
namespace {

constexpr int HeicQuality = 65, AvifQuality = 90;

}

const QList<PictureFormat>& pictureFormats()
{
    static const QList<PictureFormat> table {
        { "bmp", { "bmp" }, false, false, true, true, false, false, true },
        { "jpeg", { "jpeg", "jpg" }, true, true, false, true, true, false, true },
        { "png", { "png" }, false, true, true, true, false, true, true },
        { "webp", { "webp" }, true, true, false, false, false, true, false },
        { "tiff", { "tiff", "tif" }, false, true, false, false, false, true, true },
        { "ppm", { "ppm" }, false, false, true, false, true, false, true },
        { "pbm", { "pbm" }, false, false, true, false, true, false, true },
        { "pgm", { "pgm" }, false, false, true, false, true, false, true },
        { "xbm", { "xbm" }, false, false, true, false, false, false, true },
        { "xpm", { "xpm" }, false, false, true, false, false, false, true },
        { "heic", { "heic", "heif", "hif" }, true, true, true, false, false, true, false, true, HeicQuality },
        { "avif", { "avif" }, true, true, true, false, false, true, false, true, AvifQuality },
    };
    return table;
}

PictureFormat pictureFormat(const QByteArray& format)
{
    for (const PictureFormat& entry : pictureFormats())
        if (entry.is(format))
            return entry;
    // The fields not given here keep their defaults of false, so callers need no separate case for
    // an unknown format.
    return { format, { format } };
}

qint64 leastFileBytes(const QByteArray& format, qint64 width, qint64 height)
{
    const PictureFormat kind = pictureFormat(format);
    // Bytes a row, rows, the share the coding leaves at the least, and the headers'.
    qint64 row = 0, rows = height, divisor = 1, headers = 0;
    if (kind.is("bmp")) {
        row = (width * 3 + 3) / 4 * 4;
        headers = 14 + 40;
    } else if (kind.is("ppm")) {
        row = width * 3;
    } else if (kind.is("pgm")) {
        row = width;
    } else if (kind.is("pbm")) {
        row = (width + 7) / 8;
    } else if (kind.is("png")) {
        // A filter byte and three bytes a pixel, at the least.
        row = 1 + width * 3;
        divisor = 1032;
    } else if (kind.is("jpeg")) {
        row = (width + 7) / 8;
        rows = (height + 7) / 8;
        divisor = 8;
    }
    qint64 bytes = 0;
    if (qMulOverflow(row, rows, &bytes))
        return std::numeric_limits<qint64>::max();
    return row == 0 ? 0 : bytes / divisor + headers;
}
