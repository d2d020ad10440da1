#include "core/picture_formats.h"

namespace {

// name and names, quality, metadata, without plugin, row writer.
const QList<PictureFormat>& formats()
{
    static const QList<PictureFormat> table {
        { "bmp", { "bmp" }, false, false, true, true },
        { "jpeg", { "jpeg", "jpg" }, true, true, false, true },
        { "png", { "png" }, false, true, true, true },
        { "webp", { "webp" }, true, true, false, false },
        { "tiff", { "tiff", "tif" }, false, true, false, false },
        { "ppm", { "ppm" }, false, false, true, false },
        { "pbm", { "pbm" }, false, false, true, false },
        { "pgm", { "pgm" }, false, false, true, false },
        { "xbm", { "xbm" }, false, false, true, false },
        { "xpm", { "xpm" }, false, false, true, false },
    };
    return table;
}

}

PictureFormat pictureFormat(const QByteArray& format)
{
    for (const PictureFormat& entry : formats())
        if (entry.is(format))
            return entry;
    return { format, { format } };
}
