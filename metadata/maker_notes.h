#pragma once

#include "core/photo_fields.h"

#include <QByteArrayView>

class QIODevice;

// What Exiv2 reads of a photo's maker notes for its captions, beside what core/photo_fields reads of its EXIF itself:
// cameras that store the lens, and some that store the ISO, aperture, exposure or focal length, only in their own
// notes, which Exiv2 decodes (its easy-access functions, <exiv2/easyaccess.hpp>).

// `fields` (photoFields() of the EXIF block `exif`) with each of LensModel, ISOSpeedRatings, FNumber, ExposureTime and
// FocalLength it lacks taken from the maker notes where Exiv2 names it: the lens by its name as Exiv2 prints it (a
// lens it cannot name is left out). The block is decoded only where a field is missing, and only within
// StoredMetadata::Limit of decoded values.
PhotoFields withMakerNotes(PhotoFields fields, QByteArrayView exif);

// photoFieldsOf() of the file, its maker notes read too.
PhotoFields photoFieldsWithMakerNotes(QIODevice& file, const QString& fileName);
