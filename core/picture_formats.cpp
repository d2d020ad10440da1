#include "core/picture_formats.h"

// name and names, quality, metadata, without plugin, row writer, flattens alpha, decodes into a frame.
const QList<PictureFormat>& pictureFormats()
{
    static const QList<PictureFormat> table {
        { "bmp", { "bmp" }, false, false, true, true, false, true },
        { "jpeg", { "jpeg", "jpg" }, true, true, false, true, true, true },
        { "png", { "png" }, false, true, true, true, false, true },
        { "webp", { "webp" }, true, true, false, false, false, false },
        { "tiff", { "tiff", "tif" }, false, true, false, false, false, true },
        { "ppm", { "ppm" }, false, false, true, false, true, true },
        { "pbm", { "pbm" }, false, false, true, false, true, true },
        { "pgm", { "pgm" }, false, false, true, false, true, true },
        { "xbm", { "xbm" }, false, false, true, false, false, true },
        { "xpm", { "xpm" }, false, false, true, false, false, true },
    };
    return table;
}

PictureFormat pictureFormat(const QByteArray& format)
{
    for (const PictureFormat& entry : pictureFormats())
        if (entry.is(format))
            return entry;
    return { format, { format } };
}
