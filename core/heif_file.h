#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

// HEIF files, HEIC (HEVC) and AVIF (AV1), through libheif: the one file that includes it. Every picture is the file's
// primary one, with the file's own turn, mirror and crop (irot, imir, clap) applied by libheif, once; an EXIF
// orientation a HEIF stores describes the stored picture before those and is never applied on top.

// The table's name for the kind of HEIF file `start` (its first 12 bytes or more) begins: "heic" or "avif"; empty
// for any other file.
QByteArray heifFormatOf(const QByteArray& start);

// What a HEIF file says of its primary picture before any of it is decoded.
struct HeifLook {
    // Upright, as it is decoded.
    QSize size;
    bool alpha = false;
    // Of its luma: 8, 10 or 12.
    int bits = 8;
    // The most pixels one of its coded pictures (a tile, the alpha plane, a thumbnail) declares.
    qint64 largestItem = 0;
    // Why it cannot be read; empty when it can.
    QString damage;
};
HeifLook lookAtHeif(QIODevice& file);

// The memory decoding a HEIF file of `look` takes at its peak: libheif's planes, its colours converted, the picture.
qint64 heifDecodingBytes(const HeifLook& look);
// The memory encoding a picture of `pixels` takes beside the picture: libheif's copy, its planes, the encoder's frames.
qint64 heifEncodingBytes(qint64 pixels);

// The primary picture of the HEIF file, Format_ARGB32 or Format_RGB32, or Format_RGBA64 or Format_RGBX64 where it
// has more than 8 bits, with its colour profile (ICC, or the nclx one where Qt has its primaries and curve). Refuses,
// with the loader's CommandError naming `name`, a damaged file, a picture larger than `byteLimit` decoded, or one of
// whose coded pictures larger than it. No thread of libheif's or its decoders' outlives the call.
QImage readHeif(QIODevice& file, const QString& name, qint64 byteLimit);

// The metadata blocks a HEIF file's primary picture carries: its EXIF from the TIFF header on, and its XMP.
struct HeifMetadata {
    QByteArray exif;
    QByteArray xmp;
};
HeifMetadata heifMetadataOf(QIODevice& file);

// Writes `image` into `device` as a HEIF file of `format` ("heic", "avif") at `quality` (0 to 100, -1 the table's),
// at 10 bits where the picture has more than 8, with its alpha, its colour profile where it has one, and `metadata`.
// False, with libheif's or the device's reason, where it cannot.
bool encodeHeif(const QImage& image, const QByteArray& format, int quality, const HeifMetadata& metadata,
    QIODevice& device, QString& reason);
