#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// A JPEG's Multi-Picture Format index (an APP2 segment "MPF"): the pictures the file holds one after another, the
// first the one every reader shows. Its offsets count from the TIFF header inside the segment.
namespace multipicture {

struct Entry {
    // The picture's type and flags, as stored (0x20030000: the primary picture, shown).
    quint32 attribute = 0;
    quint32 size = 0;
    // From the index's TIFF header; the first picture's is 0.
    quint32 offset = 0;
};

// What an APP2 segment starts with when it holds the index; the TIFF header follows.
inline const QByteArray Signature("MPF\0", 4);

// The entries of the index in `tiff` (the segment's contents after the signature). None, with the reason in `problem`,
// where it cannot be read: a directory or entries outside the segment, a count of pictures other than its entries
// say, a first picture that does not start at the file's start.
std::optional<QList<Entry>> readIndex(QByteArrayView tiff, QString& problem);

// The segment's contents (signature and TIFF header, big-endian) for `entries`.
QByteArray segment(const QList<Entry>& entries);

// Where the TIFF header lies in segment()'s bytes, which the offsets count from.
constexpr qsizetype TiffAt = 4;

}
