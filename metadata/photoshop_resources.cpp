/*
 * Walks a block of Photoshop image resources with one shared parser and hands them in turn to a
 * callback, which either collects those worth keeping or picks out the IPTC data. The callbacks
 * get views into the caller's bytes, so they copy what they keep. The reverse path wraps bare IPTC
 * records in a resource that the parser can read back.
 */
#include "metadata/photoshop_resources.h"

#include <QtEndian>

#include <functional>

namespace {

constexpr quint16 IptcResource = 0x0404, OldThumbnail = 0x0409, Thumbnail = 0x040C, ExifCopy = 0x0422,
                  MoreExif = 0x0423, XmpCopy = 0x0424;

// Calls `each` with every resource's number and its bytes, header included, in order.
void forEach(const QByteArray& resources, const std::function<void(quint16, QByteArrayView, QByteArrayView)>& each)
{
    const qsizetype size = resources.size();
    // The smallest resource takes 12 bytes: 4 of signature, 2 of number, 2 of empty name and 4 of
    // length.
    for (qsizetype at = 0; at + 12 <= size;) {
        const QByteArrayView signature = QByteArrayView(resources).sliced(at, 4);
        if (signature != "8BIM" && signature != "PHUT" && signature != "AgHg" && signature != "DCSR")
            return;
        const quint16 number = qFromBigEndian<quint16>(resources.constData() + at + 4);
        // The name: a length byte and its characters, padded to an even length.
        const qsizetype name = 1 + uchar(resources.at(at + 6));
        const qsizetype lengthAt = at + 6 + name + (name & 1);
        if (lengthAt + 4 > size)
            return;
        const qint64 length = qFromBigEndian<quint32>(resources.constData() + lengthAt);
        const qint64 end = lengthAt + 4 + length + (length & 1);
        // The padding byte is not required: a last resource of odd length may lack it, and `end`
        // is then one past the size, which ends the loop.
        if (lengthAt + 4 + length > size)
            return;
        const QByteArrayView whole = QByteArrayView(resources).sliced(at, std::min<qint64>(end, size) - at);
        each(number, whole, QByteArrayView(resources).sliced(lengthAt + 4, length));
        at = end;
    }
}

}

namespace photoshop {

QByteArray withoutCopies(const QByteArray& resources)
{
    QByteArray kept;
    forEach(resources, [&kept](quint16 number, QByteArrayView whole, QByteArrayView) {
        if (number != OldThumbnail && number != Thumbnail && number != ExifCopy && number != MoreExif
            && number != XmpCopy)
            kept.append(whole);
    });
    return kept;
}

QByteArray iptc(const QByteArray& resources)
{
    QByteArray records;
    forEach(resources, [&records](quint16 number, QByteArrayView, QByteArrayView data) {
        if (number == IptcResource && records.isEmpty())
            records = data.toByteArray();
    });
    return records;
}

QByteArray fromIptc(const QByteArray& iptc)
{
    // The length is given because the literal holds NUL bytes: an empty name at offset 6 and, at
    // offset 8, the size filled in below.
    QByteArray resource("8BIM\x04\x04\0\0\0\0\0\0", 12);
    qToBigEndian(quint32(iptc.size()), resource.data() + 8);
    resource.append(iptc);
    if (iptc.size() & 1)
        resource.append('\0');
    return resource;
}

}
