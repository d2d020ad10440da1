#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>

// An XMP packet for the upright picture of `size` pixels made from the one it describes: tiff:Orientation 1 (or
// `orientation`, for a picture stored as turned as before) and
// exif:PixelXDimension and exif:PixelYDimension those of `size` where it has them and, with `withoutLocation`, no
// exif:GPS properties. The packet passes through an XML stream, in memory that grows with it only; one that holds none
// of these properties is kept byte for byte. None, with the reason in `problem`, where it must change and cannot be
// read.
std::optional<QByteArray> editedXmp(
    const QByteArray& packet, QSize size, bool withoutLocation, QString& problem, int orientation = 1);
