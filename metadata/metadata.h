#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <memory>
#include <utility>

class QIODevice;
struct HeifMetadata;

// The EXIF, XMP and IPTC of a picture file, carried over to the pictures made from it. They are kept as the file
// stores them and written as bytes; only what describes the old pixels changes, in place: the orientation (the pixels
// are upright), the pixel dimensions, the thumbnail (dropped) and, when asked, the location. Exiv2 is needed only for
// TIFF files, and decodes only blocks whose decoded size is counted first. Each piece is at most 16 MB; what is left
// out is named in a warning on stderr when the output is written.
class Metadata {
public:
    // What the file holds, or the bytes of one (`name` stands for it in messages); empty when it holds none that is
    // carried. With `withoutLocation` the location is left out when written. Throws CommandError when memory runs out.
    static Metadata readFrom(const QByteArray& file, const QString& name, bool withoutLocation);
    static Metadata readFromFile(const QString& path, bool withoutLocation);
    // The memory a file's metadata takes, counted from what it stores: its text, which Qt's readers give the picture,
    // and where it is `carried`, reading the metadata and writing it.
    static qint64 costOf(const QByteArray& file, bool carried);
    static qint64 costOfFile(const QString& path, bool carried);

    bool isEmpty() const { return !m_data; }

    // `encoded`, a picture file of `format` and `size` pixels, with this metadata added where its format carries each
    // kind (JPEG, PNG, WebP, TIFF). Throws CommandError naming `output`.
    QByteArray addedTo(
        const QByteArray& encoded, const QByteArray& format, const QSize& size, const QString& output) const;

    // The same as a JPEG's marker segments (EXIF and XMP in APP1, IPTC in APP13), for a JPEG written row by row, or
    // with `orientation` for one stored as turned as the input.
    QList<std::pair<int, QByteArray>> jpegSegments(const QSize& size, const QString& output, int orientation = 1) const;

    // The same as a HEIF's blocks, for a HEIF file encoded with them (which libheif does; none is added after).
    HeifMetadata heifBlocks(const QSize& size, const QString& output) const;

    // Exiv2 keeps its message level and XMP parser globally: once, before any thread reads.
    static void setUp();

    // The pieces as read, and as edited for one output.
    struct Data;
    struct Written;

private:
    static Metadata readFrom(QIODevice& file, const QString& name, bool withoutLocation);
    Written written(const QSize& size, const QByteArray& format, const QString& output, int orientation = 1) const;

    std::shared_ptr<const Data> m_data;
};
