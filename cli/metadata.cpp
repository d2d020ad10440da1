/*
 * Carries EXIF, XMP and IPTC from one picture file to another through Exiv2. Reading gathers the
 * three kinds into one shared, constant block, and a null block stands for no metadata. Writing
 * works on a copy of that block, corrected for the new picture, which Exiv2 puts into an encoded
 * file in memory. The segments for a JPEG written by rows come from the same path, run on a tiny
 * JPEG and then cut out. Failed reads give empty metadata, while failed writes throw.
 */
#include "cli/metadata.h"

#include "core/errors.h"
#include "core/picture_file.h"

#include <QFile>
#include <QImage>
#include <QString>
#include <QtEndian>

#include <exiv2/exiv2.hpp>

#include <mutex>

struct Metadata::Data {
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    Exiv2::IptcData iptc;
};

namespace {

const Exiv2::byte* bytesOf(const QByteArray& bytes) { return reinterpret_cast<const Exiv2::byte*>(bytes.constData()); }

// Sets `key` to `value` where the metadata already holds it.
template <typename Data, typename Key, typename Value> void replace(Data& data, const Key& key, const Value& value)
{
    const auto found = data.findKey(key);
    if (found != data.end())
        *found = value;
}

}

void Metadata::setUp()
{
    // Its reasons reach the user through the exceptions, in the tool's own messages.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    // The XMP toolkit is shared by every thread that reads or writes XMP.
    static std::mutex xmp;
    // The lambda captures nothing, so that it can pass as a plain function pointer; the mutex
    // reaches it through the `void*`. The mutex is static because the parser keeps its address
    // after this returns.
    Exiv2::XmpParser::initialize(
        [](void* mutex, bool lock) {
            if (lock)
                static_cast<std::mutex*>(mutex)->lock();
            else
                static_cast<std::mutex*>(mutex)->unlock();
        },
        &xmp);
}

Metadata Metadata::readFrom(Exiv2::Image& image)
{
    Metadata metadata;
    image.readMetadata();
    // One kind is enough to make the block; with none, `m_data` stays null, which isEmpty() and
    // the writers test.
    if (!image.exifData().empty() || !image.xmpData().empty() || !image.iptcData().empty())
        metadata.m_data = std::make_shared<Data>(Data { image.exifData(), image.xmpData(), image.iptcData() });
    return metadata;
}

// A kind of file Exiv2 does not know, or metadata it cannot read: the picture goes on without.
Metadata Metadata::readFrom(const QByteArray& file)
{
    try {
        return readFrom(*Exiv2::ImageFactory::open(bytesOf(file), long(file.size())));
    } catch (const Exiv2::AnyError&) {
        return {};
    }
}

Metadata Metadata::readFromFile(const QString& path)
{
    try {
        return readFrom(*Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString()));
    } catch (const Exiv2::AnyError&) {
        return {};
    }
}

QByteArray Metadata::addedTo(const QByteArray& encoded, const QSize& size, const QString& name) const
{
    if (!m_data)
        return encoded;
    // Copies of a Metadata share the block, so the changes below are made to a copy of it.
    Data data = *m_data;
    Exiv2::ExifThumb(data.exif).erase();
    replace(data.exif, Exiv2::ExifKey("Exif.Image.Orientation"), uint16_t(1));
    replace(data.exif, Exiv2::ExifKey("Exif.Photo.PixelXDimension"), uint32_t(size.width()));
    replace(data.exif, Exiv2::ExifKey("Exif.Photo.PixelYDimension"), uint32_t(size.height()));
    replace(data.xmp, Exiv2::XmpKey("Xmp.tiff.Orientation"), std::string("1"));
    replace(data.xmp, Exiv2::XmpKey("Xmp.exif.PixelXDimension"), std::to_string(size.width()));
    replace(data.xmp, Exiv2::XmpKey("Xmp.exif.PixelYDimension"), std::to_string(size.height()));
    try {
        auto image = Exiv2::ImageFactory::open(bytesOf(encoded), long(encoded.size()));
        // Read first, so that a kind not set below is written back as the file had it.
        image->readMetadata();
        // A kind the format cannot take is left out without an error.
        if (image->checkMode(Exiv2::mdExif) & Exiv2::amWrite)
            image->setExifData(data.exif);
        if (image->checkMode(Exiv2::mdXmp) & Exiv2::amWrite)
            image->setXmpData(data.xmp);
        if (image->checkMode(Exiv2::mdIptc) & Exiv2::amWrite)
            image->setIptcData(data.iptc);
        image->writeMetadata();
        // The image was opened from memory, so the rewritten file is in its own io, not in
        // `encoded`.
        Exiv2::BasicIo& io = image->io();
        io.open();
        const Exiv2::DataBuf written = io.read(long(io.size()));
        io.close();
        return QByteArray(reinterpret_cast<const char*>(written.pData_), written.size_);
    } catch (const Exiv2::AnyError& error) {
        throw CommandError(QStringLiteral("Cannot save %1: its metadata cannot be written (%2).")
                               .arg(name, QString::fromStdString(error.what())));
    }
}

// Exiv2 writes the segments into a whole file: into the smallest JPEG, from which they are taken again.
QList<std::pair<int, QByteArray>> Metadata::jpegSegments(const QSize& size, const QString& name) const
{
    if (!m_data)
        return {};
    QImage dot(1, 1, QImage::Format_RGB32);
    dot.fill(Qt::white);
    // `size` is the real picture's, not the dot's, so the pixel dimensions in the segments are
    // right.
    const QByteArray file = addedTo(encodePicture(dot, "jpeg", -1, name), size, name);
    constexpr uchar App1 = 0xE1, App13 = 0xED, StartOfScan = 0xDA;
    QList<std::pair<int, QByteArray>> segments;
    // Starts after the two-byte start marker; four more bytes must remain for a segment's marker
    // and length.
    for (qsizetype at = 2; at + 4 <= file.size() && uchar(file.at(at)) == 0xFF;) {
        const uchar marker = uchar(file.at(at + 1));
        const qsizetype length = qFromBigEndian<quint16>(file.constData() + at + 2);
        // The length counts its own two bytes. Below 2, `length - 2` would be negative, which
        // mid() takes as everything to the end.
        if (marker == StartOfScan || length < 2)
            break;
        if (marker == App1 || marker == App13)
            segments.append({ marker, file.mid(at + 4, length - 2) });
        // With a segment at 2 of length 16, the payload is the 14 bytes from 6, and the next
        // segment starts at 20.
        at += 2 + length;
    }
    return segments;
}
