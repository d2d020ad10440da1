#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QIODevice;

// A JPEG's segment before its first scan: its marker (0xE0 + n for APPn, 0xFE for a comment) and its contents, after
// the length.
using JpegSegment = std::pair<int, QByteArray>;

// A PNG text chunk (tEXt, zTXt or iTXt) that holds metadata of another kind, as ImageMagick and Adobe store it: XMP,
// or a "Raw profile type ..." of EXIF, IPTC or XMP. Its contents follow the keyword as stored, perhaps compressed.
struct PngTextChunk {
    QByteArray type;
    QByteArray keyword;
    QByteArray contents;
};

// The metadata a picture file stores, as it stores it, found without decoding the picture: in a JPEG's segments, a
// PNG's chunks, a WebP's chunks. Each piece is at most StoredMetadata::Limit bytes; a larger one is left out and named
// in `leftOut`.
struct StoredMetadata {
    static constexpr qint64 Limit = 16 << 20;

    // The EXIF block (exif_block.h) and the XMP packet that the picture's readers go by: a JPEG's first of each.
    QByteArray exif;
    QByteArray xmp;
    // A JPEG's extended XMP segments, each after its signature, in file order.
    QList<QByteArray> extendedXmp;
    // A JPEG's Photoshop image resources (APP13), IPTC among them.
    QByteArray photoshop;
    // The colour profile: a JPEG's APP2 chunks in their numbered order, or a WebP's ICCP chunk.
    QByteArray icc;
    QList<PngTextChunk> pngText;
    // Comments, a JPEG's or a PNG's text chunks of its own: what Qt's readers give a picture as its text, and how
    // many bytes all of it and the text chunks that hold metadata take as stored.
    bool hasText = false;
    qint64 textBytes = 0;
    // What was left out for its size: "XMP (25 MB)".
    QStringList leftOut;
    // The resolution it states, in dots per metre: a JPEG's JFIF density, a PNG's pHYs chunk; none where it states
    // none, or only an aspect ratio.
    std::optional<QSize> dotsPerMetre;

    bool isEmpty() const { return exif.isEmpty() && xmp.isEmpty() && photoshop.isEmpty() && pngText.isEmpty(); }
};

// The resolution a picture is written with that states none, on every way it goes: 96 dots per inch.
constexpr int UnstatedDotsPerMetre = 3780;

// A JFIF density in dots per metre: `unit` 1 counts per inch, 2 per centimetre; 0 (an aspect ratio) states none.
std::optional<int> jfifDotsPerMetre(int unit, int density);

// A size as messages give it: "200 KB", "25 MB".
QString sizeText(qint64 bytes);

// What a PNG chunk holds, as messages name it: an eXIf chunk's (no keyword) EXIF, or the kind a text chunk's keyword
// names ("XMP", "IPTC raw profile").
QString kindOf(const QByteArray& keyword);

// What `file` stores, read from its start: a JPEG up to its first scan, a PNG up to its end (text may follow the
// pixels), a WebP's chunks. Nothing for other files.
StoredMetadata readStoredMetadata(QIODevice& file);

// What a JPEG's segments store.
StoredMetadata storedInJpeg(const QList<JpegSegment>& segments);

// Walks the segments of the JPEG in `file`, from its start marker, up to its first scan: `each` is told each segment's
// marker and the length of its contents, with the file at their start, and reads what it wants of them; it gives how
// many bytes it read, the rest then skipped, or -1 to stop.
void walkJpegSegments(QIODevice& file, const std::function<qint64(int marker, qint64 contents)>& each);
