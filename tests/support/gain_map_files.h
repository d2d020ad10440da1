#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QtEndian>

#include <optional>

// JPEGs with an HDR gain map as phones write them, made from pictures of the tests' own: the picture, its XMP
// (hdrgm:Version and a GContainer directory naming the gain map and its length) and an APP2 MPF index after its
// other segments, then the gain map with its own XMP of hdrgm fields. The index is written little-endian, where
// border3d writes its own big-endian, so that a test reads both.
namespace gainmaps {

inline const QByteArray Namespaces = "xmlns:hdrgm=\"http://ns.adobe.com/hdr-gain-map/1.0/\" "
                                     "xmlns:Container=\"http://ns.google.com/photos/1.0/container/\" "
                                     "xmlns:Item=\"http://ns.google.com/photos/1.0/container/item/\"";

inline QByteArray packet(const QByteArray& attributes, const QByteArray& elements = {})
{
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" "
        + Namespaces + " " + attributes + ">" + elements + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

// The primary picture's XMP, its directory saying the gain map is `length` bytes.
inline QByteArray primaryXmp(qint64 length)
{
    return packet("hdrgm:Version=\"1.0\"",
        "<Container:Directory><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><Container:Item Item:Semantic=\"Primary\" "
        "Item:Mime=\"image/jpeg\"/></rdf:li><rdf:li rdf:parseType=\"Resource\"><Container:Item "
        "Item:Semantic=\"GainMap\" Item:Mime=\"image/jpeg\" Item:Length=\""
            + QByteArray::number(length) + "\"/></rdf:li></rdf:Seq></Container:Directory>");
}

// The gain map's XMP: one value each as attributes, or one a channel as rdf:Seq elements.
inline QByteArray gainMapXmp(const QList<double>& lowest, const QList<double>& highest, const QList<double>& gamma)
{
    const auto value = [](double number) { return QByteArray::number(number, 'g', 10); };
    const QByteArray fixed = "hdrgm:Version=\"1.0\" hdrgm:OffsetSDR=\"0.015625\" hdrgm:OffsetHDR=\"0.015625\" "
                             "hdrgm:HDRCapacityMin=\"0\" hdrgm:HDRCapacityMax=\"3\" hdrgm:BaseRenditionIsHDR=\"False\"";
    if (lowest.size() == 1)
        return packet(fixed + " hdrgm:GainMapMin=\"" + value(lowest[0]) + "\" hdrgm:GainMapMax=\"" + value(highest[0])
            + "\" hdrgm:Gamma=\"" + value(gamma[0]) + "\"");
    const auto seq = [&](const char* name, const QList<double>& values) {
        QByteArray items;
        for (double v : values)
            items += "<rdf:li>" + value(v) + "</rdf:li>";
        return "<hdrgm:" + QByteArray(name) + "><rdf:Seq>" + items + "</rdf:Seq></hdrgm:" + name + ">";
    };
    return packet(fixed, seq("GainMapMin", lowest) + seq("GainMapMax", highest) + seq("Gamma", gamma));
}

inline QByteArray segment(uchar marker, const QByteArray& contents)
{
    QByteArray bytes("\xFF\0\0\0", 4);
    bytes[1] = char(marker);
    qToBigEndian(quint16(contents.size() + 2), bytes.data() + 2);
    return bytes + contents;
}

// Where a JPEG's leading APPn segments end.
inline qsizetype afterApplicationSegments(const QByteArray& jpeg)
{
    qsizetype at = 2;
    while (
        at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF && uchar(jpeg[at + 1]) >= 0xE0 && uchar(jpeg[at + 1]) <= 0xEF)
        at += 2 + qFromBigEndian<quint16>(jpeg.constData() + at + 2);
    return at;
}

inline QByteArray withXmp(const QByteArray& jpeg, const QByteArray& xmp)
{
    const qsizetype at = afterApplicationSegments(jpeg);
    return jpeg.left(at) + segment(0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + xmp) + jpeg.mid(at);
}

// A file with a gain map, and where its index's parts lie, for tests that damage them.
struct File {
    QByteArray bytes;
    // The index's TIFF header, its count of pictures (a LONG's value) and its entries (16 bytes each).
    qsizetype tiffAt = 0, countAt = 0, entriesAt = 0;
};

// `primary` (a JPEG, its XMP added here) with `gainMap` (a JPEG with its XMP) after it.
inline File withGainMap(const QByteArray& primary, const QByteArray& gainMap)
{
    const QByteArray picture = withXmp(primary, primaryXmp(gainMap.size()));
    // "MPF\0", a little-endian TIFF header, a directory of 3 entries (version, count, entries), no next directory.
    QByteArray index("MPF\0II\x2A\0\x08\0\0\0", 12);
    const auto u16 = [&index](quint16 value) { index.append(char(value)).append(char(value >> 8)); };
    const auto u32 = [&index](quint32 value) {
        for (int shift = 0; shift < 32; shift += 8)
            index.append(char(value >> shift));
    };
    u16(3);
    u16(0xB000), u16(7), u32(4), index.append("0100", 4);
    u16(0xB001), u16(4), u32(1), u32(2);
    const quint32 entriesOffset = 8 + 2 + 3 * 12 + 4;
    u16(0xB002), u16(7), u32(32), u32(entriesOffset);
    u32(0);
    u32(0x20030000), u32(0), u32(0), u32(0);
    u32(0), u32(quint32(gainMap.size())), u32(0), u32(0);
    const qsizetype at = afterApplicationSegments(picture);
    File file;
    file.bytes = picture.left(at) + segment(0xE2, index) + picture.mid(at);
    file.tiffAt = at + 4 + 4;
    file.countAt = file.tiffAt + 8 + 2 + 12 + 8;
    file.entriesAt = file.tiffAt + entriesOffset;
    const quint32 primarySize = quint32(file.bytes.size());
    qToLittleEndian(primarySize, file.bytes.data() + file.entriesAt + 4);
    qToLittleEndian(quint32(primarySize - file.tiffAt), file.bytes.data() + file.entriesAt + 16 + 8);
    file.bytes += gainMap;
    return file;
}

// One picture of a file as its MPF index gives it.
struct Picture {
    quint32 attribute = 0;
    QByteArray bytes;
};

// The pictures the index of `file` points to (either byte order); none where it holds no index it can read.
inline std::optional<QList<Picture>> indexedPictures(const QByteArray& file)
{
    qsizetype at = 2;
    for (; at + 8 <= file.size() && uchar(file[at]) == 0xFF && uchar(file[at + 1]) != 0xDA;
         at += 2 + qFromBigEndian<quint16>(file.constData() + at + 2))
        if (uchar(file[at + 1]) == 0xE2 && file.mid(at + 4, 4) == QByteArray("MPF\0", 4))
            break;
    if (at + 8 > file.size() || file.mid(at + 4, 4) != QByteArray("MPF\0", 4))
        return std::nullopt;
    const qsizetype tiff = at + 8;
    const bool little = file.mid(tiff, 2) == "II";
    const auto u16 = [&](qsizetype i) {
        return little ? qFromLittleEndian<quint16>(file.constData() + tiff + i)
                      : qFromBigEndian<quint16>(file.constData() + tiff + i);
    };
    const auto u32 = [&](qsizetype i) {
        return little ? qFromLittleEndian<quint32>(file.constData() + tiff + i)
                      : qFromBigEndian<quint32>(file.constData() + tiff + i);
    };
    const qsizetype directory = u32(4);
    quint32 count = 0, entries = 0;
    for (int t = 0; t < u16(directory); ++t) {
        const qsizetype entry = directory + 2 + 12 * t;
        if (u16(entry) == 0xB001)
            count = u32(entry + 8);
        if (u16(entry) == 0xB002)
            entries = u32(entry + 8);
    }
    QList<Picture> pictures;
    for (quint32 i = 0; i < count; ++i) {
        const quint32 size = u32(entries + 16 * i + 4), offset = u32(entries + 16 * i + 8);
        const qsizetype start = i == 0 ? 0 : tiff + offset;
        if (start + size > file.size() || (i == 0 && offset != 0))
            return std::nullopt;
        pictures.append({ u32(entries + 16 * i), file.mid(start, size) });
    }
    return pictures;
}

}
