#pragma once

#include "tests/support/file_fixtures.h"

#include <QByteArray>
#include <QColorSpace>
#include <QImage>

#include <exiv2/exiv2.hpp>

// A phone's photo: stored turned (orientation 6) unless asked otherwise, in Adobe RGB, with camera tags, GPS, a
// thumbnail, XMP and IPTC. Upright it is 64 x 48, four flat quadrants.
// A photo with EXIF (which says it is turned by `orientation`), XMP and IPTC, in Adobe RGB; with `iptcAlone` it holds
// no EXIF and no XMP, and is stored upright.
inline QByteArray cameraPhoto(quint16 orientation = 6, bool iptcAlone = false)
{
    QImage stored = storedAsTurned(quadrants(64, 48), orientation);
    stored.setColorSpace(QColorSpace::AdobeRgb);
    const QByteArray jpeg = encoded(stored, "jpg");
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(jpeg.constData()), long(jpeg.size()));
    image->readMetadata();
    image->iptcData()["Iptc.Application2.Caption"] = "Boats in the harbour";
    if (!iptcAlone) {
        Exiv2::ExifData& exif = image->exifData();
        exif["Exif.Image.Make"] = "Quenmoor Optics";
        exif["Exif.Image.Model"] = "QX-1";
        exif["Exif.Image.Orientation"] = uint16_t(orientation);
        exif["Exif.Photo.DateTimeOriginal"] = "2026:12:18 09:30:00";
        exif["Exif.Photo.PixelXDimension"] = uint32_t(48);
        exif["Exif.Photo.PixelYDimension"] = uint32_t(64);
        exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
        exif["Exif.GPSInfo.GPSLatitude"] = "52/1 31/1 0/1";
        const QByteArray thumbnail = encoded(quadrants(16, 12), "jpg");
        Exiv2::ExifThumb(exif).setJpegThumbnail(
            reinterpret_cast<const Exiv2::byte*>(thumbnail.constData()), long(thumbnail.size()));
        image->xmpData()["Xmp.dc.title"] = "Harbour at dawn";
    }
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.open();
    const Exiv2::DataBuf bytes = io.read(long(io.size()));
    return QByteArray(reinterpret_cast<const char*>(bytes.pData_), bytes.size_);
}
