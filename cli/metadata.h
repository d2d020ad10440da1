#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <memory>
#include <utility>

namespace Exiv2 {
class Image;
}

// The EXIF, XMP and IPTC of a picture file, carried over to the pictures made from it. Read and written with Exiv2.
class Metadata {
public:
    // What `file` holds; empty when it holds none, or none that Exiv2 reads.
    static Metadata readFrom(const QByteArray& file);
    static Metadata readFromFile(const QString& path);

    bool isEmpty() const { return !m_data; }

    // `encoded`, a picture file of `size` pixels, with this metadata added where its format carries each kind. The
    // pixels are upright, so the orientation says so; a thumbnail of the old pixels is dropped, and the pixel
    // dimensions are those of `size`. Throws CommandError naming `name`.
    QByteArray addedTo(const QByteArray& encoded, const QSize& size, const QString& name) const;

    // The same as a JPEG's marker segments (EXIF and XMP in APP1, IPTC in APP13), for a JPEG written row by row.
    QList<std::pair<int, QByteArray>> jpegSegments(const QSize& size, const QString& name) const;

    // Exiv2 keeps its message level and XMP parser globally: once, before any thread reads.
    static void setUp();

private:
    struct Data;
    static Metadata readFrom(Exiv2::Image& image);

    std::shared_ptr<const Data> m_data;
};
