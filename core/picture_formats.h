#pragma once

#include <QByteArray>
#include <QList>

// The quality photo tools save JPEG and WebP at.
constexpr int PhotoQuality = 92;

// What this program knows of each kind of picture file it writes, in one table: every question about a format is
// answered from it. A format missing from the table (ico, tga, ...) has none of these qualities and is written, where
// at all, by one of Qt's image plugins.
struct PictureFormat {
    // Qt's name for it, as its reader reports it; the writer also takes each of `names`.
    QByteArray name;
    // Every name it goes by, as a format or as a file's extension, `name` first.
    QList<QByteArray> names;
    // Its writer takes a quality (0 to 100), and photos are saved at `photoQuality` unless told otherwise.
    bool hasQuality = false;
    // Its files carry a photo's metadata (EXIF, XMP, IPTC) and a colour profile; the pixels of every other format are
    // shown as sRGB.
    bool carriesMetadata = false;
    // Written by Qt itself: asking Qt about any other format loads every image plugin, which takes longer than
    // bevelling a small picture.
    bool withoutPlugin = false;
    // A picture bevelled in strips is written row by row into it, never whole in memory.
    bool rowWriter = false;
    // It has no alpha, and its writer would show a picture's hidden pixels: a picture with alpha is laid on a colour
    // first. (A BMP keeps the colours of every pixel, as it always has.)
    bool flattensAlpha = false;
    // Its writer keeps a picture's alpha, so what a frame leaves see-through (round corners) stays so.
    bool keepsAlpha = false;
    // Qt's reader decodes into the picture it is given, where its size and format are the ones it reports; the
    // readers of every other format allocate their own.
    bool decodesIntoFrame = false;
    // Read and written through libheif (core/heif_file.h), never through Qt.
    bool heif = false;
    // The quality a photo is saved at without --quality, where the format has one.
    int photoQuality = PhotoQuality;

    bool is(const QByteArray& format) const { return names.contains(format); }
};

// The entry for `format` (any of its names, in lower case); for a format outside the table, one named `format` with
// none of the qualities.
PictureFormat pictureFormat(const QByteArray& format);

// Every entry of the table, as it is written.
const QList<PictureFormat>& pictureFormats();

// The fewest bytes a file of `format` holding a `width` x `height` picture takes, known before it is written, so that
// nothing is refused that would fit: a BMP's and a raw netpbm's pixels exactly; a PNG's rows at deflate's densest, 1032
// to 1 (a match of 258 bytes in two bits); a JPEG's one bit a block of 8 x 8 (the shortest code of a DC); 0 where no
// such bound holds (TIFF, WebP, and formats of Qt's plugins). Past 64 bits, the largest qint64.
qint64 leastFileBytes(const QByteArray& format, qint64 width, qint64 height);
