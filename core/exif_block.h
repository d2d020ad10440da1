#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QSize>

#include <optional>
#include <utility>

// An EXIF block: the TIFF structure that a JPEG's APP1 segment, a PNG's eXIf chunk and a WebP's EXIF chunk hold. A
// header, IFD0 describing the picture with its Exif, GPS and interoperability directories, then IFD1 describing the
// thumbnail; every offset counts from the header. The block is read and edited where its values are, never taken
// apart and put together again: entries that share their values, harmless here, would be copied once each.
namespace exif {

// The picture's orientation, IFD0's tag 0x0112: 1 (stored upright) to 8; 0 where the block holds none that can be
// read. IFD1's orientation is the thumbnail's.
int orientation(QByteArrayView block);

// The block for the upright picture of `size` pixels made from the one it describes: orientation 1 (or `orientation`,
// for a picture stored as turned as before), pixel dimensions those of `size` (where it has them), no thumbnail (IFD1)
// and, with `withoutLocation`, no GPS directory. The bytes that only what is dropped used are cleared, and cut off
// where they end the block. Empty when the block is no TIFF structure.
QByteArray edited(QByteArray block, QSize size, bool withoutLocation, int orientation = 1);

// The values of IFD0's `tag` (a TIFF file's XMP or IPTC), taken out of `block`: the entry stays, counting none. Empty
// where IFD0 holds no such values.
QByteArray takeValues(QByteArray& block, quint16 tag);

// What a reader that copies each entry's values out, as Exiv2 does, takes for the block: the values of every
// directory it reads, counted once per entry that points at them, and a little for each entry.
qint64 expandedSize(QByteArrayView block);

// One value of IFD0 or of its Exif directory as the block stores it: an ASCII entry's bytes up to its first NUL, or
// the first number of a SHORT, LONG or RATIONAL one (a whole number over 1).
struct Value {
    QByteArray text;
    std::optional<std::pair<quint32, quint32>> number;
};

// The values of IFD0 and its Exif directory by tag, those of IFD0 first where both hold a tag. Empty when the block is
// no TIFF structure.
QHash<quint16, Value> photoValues(QByteArrayView block);

}
