#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QString>

class QIODevice;

// What a caption reads of a photo, by the names its template gives them ({Make}), each written as people write it:
// FNumber 2.8, ExposureTime 1/250, FocalLength 50 mm, ISOSpeedRatings 100, the dates as 2024-05-01 12:30:00, text as
// the photo stores it (UTF-8, or else Latin-1) with its control characters and doubled blanks gone. A field the photo
// lacks, or holds empty, unreadable or longer than MostFieldCharacters, is absent.
using PhotoFields = QHash<QString, QString>;

constexpr qsizetype MostFieldCharacters = 1024;

// The fields of an EXIF block (core/exif_block.h), and `fileName` as FileName unless it is empty.
PhotoFields photoFields(QByteArrayView exif, const QString& fileName);

// The same for a picture file, its EXIF found as readStoredMetadata() finds it, or a HEIF's as libheif gives it.
PhotoFields photoFieldsOf(QIODevice& file, const QString& fileName);

// A number field's value as photoFields() writes it (FNumber 2.8, ExposureTime 1/250, FocalLength 50 mm, the whole
// ones cut to whole numbers); empty for a field of text or a date, and for a value that is no positive number.
QString photoNumberText(const QString& field, double value);
