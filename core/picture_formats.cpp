/*
 * Answers questions about picture formats from one static table, which a lookup searches row by
 * row for the given name.
 */
#include "core/picture_formats.h"

// name and names, quality, metadata, without plugin, row writer, flattens alpha, keeps alpha, decodes into a frame.
const QList<PictureFormat>& pictureFormats()
{
    // Built on the first call and shared afterwards. The values go by position, so a new field in
    // PictureFormat must keep the order of these columns.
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
