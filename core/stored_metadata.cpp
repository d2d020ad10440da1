/*
 * Pulls the stored metadata out of a JPEG, PNG or WebP by stepping from one length-prefixed piece
 * to the next, without touching the pixels. readStoredMetadata() peeks at the signature and hands
 * the device to one reader, which moves it forward only. The JPEG path has two stages:
 * walkJpegSegments() finds the segments and readJpeg() collects the wanted ones, then
 * storedInJpeg() sorts them into fields, so segments gathered elsewhere can go through the same
 * sorting. Size limits are checked against the stated lengths before a piece is read. Damage ends
 * the reading early, and what was gathered by then is still returned.
 */
#include "core/stored_metadata.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <map>

namespace {

constexpr int App0 = 0xE0, App1 = 0xE1, App2 = 0xE2, App13 = 0xED, Comment = 0xFE, StartOfScan = 0xDA,
              EndOfImage = 0xD9;
// The lengths are given because the signatures contain NUL bytes, at which a plain C string would
// end; startsWith() then compares the NULs too.
const QByteArray JfifSignature("JFIF\0", 5);
const QByteArray ExifSignature("Exif\0\0", 6);
const QByteArray XmpSignature("http://ns.adobe.com/xap/1.0/\0", 29);
const QByteArray ExtendedXmpSignature("http://ns.adobe.com/xmp/extension/\0", 35);
const QByteArray PhotoshopSignature("Photoshop 3.0\0", 14);
const QByteArray IccSignature("ICC_PROFILE\0", 12);

// Adds `more` to `piece` where the whole stays within the limit; else names it as left out, once.
void append(QByteArray& piece, const QByteArray& more, const QString& kind, StoredMetadata& stored, bool& tooLarge)
{
    // Once a piece has gone over the limit it stays empty: a later, smaller part must not be
    // stored as though it were the whole.
    if (tooLarge)
        return;
    if (piece.size() + more.size() > StoredMetadata::Limit) {
        tooLarge = true;
        piece.clear();
        stored.leftOut.append(QStringLiteral("%1 (more than %2)").arg(kind, sizeText(StoredMetadata::Limit)));
        return;
    }
    piece.append(more);
}

// The profile's APP2 chunks, each numbered n of m, in their numbers' order; in file order, as Qt takes them, where
// the numbers do not count 1 to m once each.
QByteArray iccInOrder(const QList<QByteArray>& chunks)
{
    // Twelve bytes of signature, then the chunk's number and the count of chunks, a byte each.
    // Callers must pass chunks of at least 14 bytes, which storedInJpeg() checks.
    constexpr int HeaderLength = 14;
    std::map<int, QByteArray> numbered;
    int count = 0;
    bool counted = !chunks.isEmpty();
    for (const QByteArray& chunk : chunks) {
        const int number = uchar(chunk.at(12)), of = uchar(chunk.at(13));
        // A chunk that states another count, a number outside 1 to the count, or a number already
        // seen turns the numbering off for good. Chunks 2 of 2 and 1 of 2 are joined as 1, 2; two
        // chunks both numbered 1 of 2 stay in file order.
        counted = counted && of >= 1 && (count == 0 || of == count) && number >= 1 && number <= of
            && numbered.emplace(number, chunk.mid(HeaderLength)).second;
        count = of;
    }
    QByteArray profile;
    // Catches gaps: 1 of 3 and 3 of 3 pass each check above, but two entries are not three, so
    // file order is used.
    if (counted && int(numbered.size()) == count) {
        for (const auto& [number, part] : numbered)
            profile.append(part);
    } else {
        for (const QByteArray& chunk : chunks)
            profile.append(chunk.mid(HeaderLength));
    }
    return profile;
}

// Gives exactly `length` bytes or none, so a truncated piece is never mistaken for a whole one. A
// length of 0 also gives an empty result, which is why callers that allow it compare sizes
// instead.
QByteArray take(QIODevice& file, qint64 length)
{
    QByteArray bytes = file.read(length);
    return bytes.size() == length ? bytes : QByteArray();
}

bool skip(QIODevice& file, qint64 length) { return file.skip(length) == length; }

// The segments up to the first scan that may hold metadata, each within the limit; of comments only that they are.
StoredMetadata readJpeg(QIODevice& file)
{
    QList<JpegSegment> segments;
    StoredMetadata stored;
    qint64 kept = 0;
    walkJpegSegments(file, [&](int marker, qint64 contents) -> qint64 {
        const bool wanted = marker == App0 || marker == App1 || marker == App2 || marker == App13;
        if (marker == Comment) {
            stored.hasText = true;
            stored.textBytes += contents;
        }
        // Returning 0 makes the walk skip the contents. The segments held in memory together stay
        // within 64 MB, four times the limit of one piece.
        if (!wanted || kept + contents > 4 * StoredMetadata::Limit)
            return 0;
        const QByteArray bytes = take(file, contents);
        if (bytes.size() != contents)
            return -1;
        segments.append({ marker, bytes });
        kept += contents;
        return contents;
    });
    StoredMetadata read = storedInJpeg(segments);
    // Comments are counted during the walk but not put in `segments`, so storedInJpeg() cannot see
    // them and their totals are carried over here.
    read.hasText = read.hasText || stored.hasText;
    read.textBytes = stored.textBytes;
    return read;
}

// Text chunks whose keywords name metadata that Exiv2 and ImageMagick read from them.
bool holdsMetadata(const QByteArray& keyword)
{
    return keyword == "XML:com.adobe.xmp" || keyword.startsWith("Raw profile type ");
}

}

void walkJpegSegments(QIODevice& file, const std::function<qint64(int marker, qint64 contents)>& each)
{
    for (;;) {
        char byte = 0;
        if (!file.getChar(&byte) || uchar(byte) != 0xFF)
            return;
        // A marker may be preceded by any number of 0xFF fill bytes. If the file ends here,
        // reading the length below fails and ends the walk.
        while (file.getChar(&byte) && uchar(byte) == 0xFF) { }
        const int marker = uchar(byte);
        // These markers stand alone, with no length after them. The start marker 0xD8 is among
        // them, so the walk can begin at the file's first byte.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue;
        const QByteArray length = take(file, 2);
        if (marker == StartOfScan || marker == EndOfImage || length.isEmpty())
            return;
        // The stored length counts its own two bytes: 16 means 14 bytes of contents, and 0 or 1
        // cannot be valid.
        const qint64 contents = qint64(qFromBigEndian<quint16>(length.constData())) - 2;
        if (contents < 0)
            return;
        const qint64 read = each(marker, contents);
        if (read < 0 || !skip(file, contents - read))
            return;
    }
}

QString kindOf(const QByteArray& keyword)
{
    if (keyword.isEmpty())
        return QStringLiteral("EXIF");
    if (keyword == "XML:com.adobe.xmp")
        return QStringLiteral("XMP");
    // 17 is the length of "Raw profile type ", so "Raw profile type iptc" gives "IPTC raw
    // profile". Other keywords must not get this far; holdsMetadata() sees to that.
    return QStringLiteral("%1 raw profile").arg(QString::fromLatin1(keyword.mid(17).toUpper()));
}

namespace {

StoredMetadata readPng(QIODevice& file)
{
    StoredMetadata stored;
    bool exifTooLarge = false;
    qint64 kept = 0;
    if (!skip(file, 8))
        return stored;
    for (;;) {
        // Four bytes of length, then four of type. The length leaves out this header and the
        // four-byte checksum after the contents, hence each + 4 or skip of 4 below.
        const QByteArray header = take(file, 8);
        if (header.isEmpty())
            break;
        const qint64 length = qFromBigEndian<quint32>(header.constData());
        const QByteArray type = header.mid(4);
        if (type == "IEND" || length > 0x7FFFFFFF)
            break;
        const bool text = type == "tEXt" || type == "zTXt" || type == "iTXt";
        if (type == "pHYs" && length == 9) {
            const QByteArray physical = take(file, 9);
            if (physical.size() != 9 || !skip(file, 4))
                break;
            // Unit 1 is the metre; 0 states only the pixels' aspect.
            if (physical.at(8) == 1 && !stored.dotsPerMetre)
                stored.dotsPerMetre
                    = QSize(int(std::min<quint32>(qFromBigEndian<quint32>(physical.constData()), 0x7FFFFFFF)),
                        int(std::min<quint32>(qFromBigEndian<quint32>(physical.constData() + 4), 0x7FFFFFFF)));
            continue;
        }
        if (type == "eXIf" || text) {
            // A keyword is at most 79 bytes: what the chunk holds is known from its start.
            const QByteArray start = take(file, std::min<qint64>(length, 80));
            const qsizetype nul = start.indexOf('\0');
            // Without a NUL after at least one byte the keyword stays empty, and the chunk counts
            // as ordinary text. A text chunk treated as metadata therefore has a valid `nul` to
            // cut its contents at.
            const QByteArray keyword = text && nul > 0 ? start.left(nul) : QByteArray();
            const bool metadata = type == "eXIf" || holdsMetadata(keyword);
            stored.hasText = stored.hasText || (text && !metadata);
            stored.textBytes += text ? length : 0;
            if (metadata && (length > StoredMetadata::Limit || kept + length > 4 * StoredMetadata::Limit)) {
                stored.leftOut.append(QStringLiteral("%1 (%2)").arg(kindOf(keyword), sizeText(length)));
            } else if (metadata) {
                const QByteArray rest = take(file, length - start.size());
                if (rest.size() != length - start.size())
                    break;
                const QByteArray contents = start + rest;
                kept += length;
                // Some writers put the JPEG signature before the block; it is removed so that
                // `exif` starts with the block itself, whichever kind of file it came from.
                if (type == "eXIf")
                    append(stored.exif, contents.startsWith(ExifSignature) ? contents.mid(6) : contents,
                        QStringLiteral("EXIF"), stored, exifTooLarge);
                else
                    stored.pngText.append({ type, keyword, contents.mid(nul + 1) });
                if (!skip(file, 4))
                    break;
                continue;
            }
            if (!skip(file, length - start.size() + 4))
                break;
            continue;
        }
        if (!skip(file, length + 4))
            break;
    }
    return stored;
}

StoredMetadata readWebp(QIODevice& file)
{
    StoredMetadata stored;
    if (!skip(file, 12))
        return stored;
    for (;;) {
        const QByteArray header = take(file, 8);
        if (header.isEmpty())
            break;
        const QByteArray type = header.left(4);
        // Chunks are padded to an even length, and the padding is not counted: a length of 5 takes
        // up 6 bytes.
        const qint64 length = qFromLittleEndian<quint32>(header.constData() + 4), padded = length + (length & 1);
        QByteArray* piece = type == "EXIF" ? &stored.exif
            : type == "XMP "               ? &stored.xmp
            : type == "ICCP"               ? &stored.icc
                                           : nullptr;
        // The first non-empty chunk of a kind is kept; repeats, unknown kinds and oversized chunks
        // are stepped over.
        if (!piece || !piece->isEmpty() || length > StoredMetadata::Limit) {
            if (piece && length > StoredMetadata::Limit)
                stored.leftOut.append(
                    QStringLiteral("%1 (%2)").arg(QString::fromLatin1(type.trimmed()), sizeText(length)));
            if (!skip(file, padded))
                break;
            continue;
        }
        *piece = take(file, length);
        if (piece->size() != length || !skip(file, padded - length)) {
            piece->clear();
            break;
        }
        if (type == "EXIF" && piece->startsWith(ExifSignature))
            piece->remove(0, ExifSignature.size());
    }
    return stored;
}

}

StoredMetadata storedInJpeg(const QList<JpegSegment>& segments)
{
    StoredMetadata stored;
    QList<QByteArray> iccChunks;
    bool photoshopTooLarge = false, extendedTooLarge = false, iccTooLarge = false;
    qint64 extended = 0, icc = 0;
    for (const auto& [marker, contents] : segments) {
        if (marker == Comment)
            stored.hasText = true;
        // Twelve bytes reach just past the second density: signature 0 to 4, version 5 and 6, unit
        // 7, densities at 8 and 10. A segment that states only an aspect ratio leaves the field
        // unset for a later one.
        if (marker == App0 && contents.size() >= 12 && contents.startsWith(JfifSignature) && !stored.dotsPerMetre) {
            const int unit = uchar(contents.at(7));
            const std::optional<int> x = jfifDotsPerMetre(unit, qFromBigEndian<quint16>(contents.constData() + 8)),
                                     y = jfifDotsPerMetre(unit, qFromBigEndian<quint16>(contents.constData() + 10));
            if (x && y)
                stored.dotsPerMetre = QSize(*x, *y);
        }
        if (marker == App1 && contents.startsWith(ExifSignature) && stored.exif.isEmpty())
            stored.exif = contents.mid(ExifSignature.size());
        else if (marker == App1 && contents.startsWith(XmpSignature) && stored.xmp.isEmpty())
            stored.xmp = contents.mid(XmpSignature.size());
        else if (marker == App1 && contents.startsWith(ExtendedXmpSignature) && !extendedTooLarge) {
            extended += contents.size();
            if (extended > StoredMetadata::Limit) {
                extendedTooLarge = true;
                stored.extendedXmp.clear();
                stored.leftOut.append(
                    QStringLiteral("extended XMP (more than %1)").arg(sizeText(StoredMetadata::Limit)));
            } else {
                stored.extendedXmp.append(contents.mid(ExtendedXmpSignature.size()));
            }
        } else if (marker == App13 && contents.startsWith(PhotoshopSignature))
            append(stored.photoshop, contents.mid(PhotoshopSignature.size()), QStringLiteral("Photoshop resources"),
                stored, photoshopTooLarge);
        else if (marker == App2 && contents.size() > 14 && contents.startsWith(IccSignature) && !iccTooLarge) {
            // The sum includes each chunk's 14-byte header. Once it passes the limit the profile
            // is dropped whole, since part of a profile is of no use.
            icc += contents.size();
            iccTooLarge = icc > StoredMetadata::Limit;
            if (iccTooLarge)
                stored.leftOut.append(
                    QStringLiteral("colour profile (more than %1)").arg(sizeText(StoredMetadata::Limit)));
            iccChunks.append(contents);
        }
    }
    if (!iccTooLarge)
        stored.icc = iccInOrder(iccChunks);
    return stored;
}

std::optional<int> jfifDotsPerMetre(int unit, int density)
{
    // The result is cut to a whole number: 300 dots per inch is 11811.02, given as 11811.
    if (unit == 1)
        return int(100. * density / 2.54);
    if (unit == 2)
        return 100 * density;
    return std::nullopt;
}

QString sizeText(qint64 bytes)
{
    // Megabytes are rounded to the nearest, kilobytes up: 1.5 MB reads "2 MB", and a single byte
    // "1 KB" rather than "0 KB".
    return bytes >= 1 << 20 ? QStringLiteral("%1 MB").arg((bytes + (1 << 19)) >> 20)
                            : QStringLiteral("%1 KB").arg((bytes + 1023) >> 10);
}

StoredMetadata readStoredMetadata(QIODevice& file)
{
    // Peeking leaves the position at the start, which the readers rely on: each steps over the
    // signature itself.
    const QByteArray start = file.peek(12);
    if (start.startsWith("\xFF\xD8\xFF"))
        return readJpeg(file);
    if (start.startsWith("\x89PNG\r\n\x1A\n"))
        return readPng(file);
    if (start.startsWith("RIFF") && start.mid(8) == "WEBP")
        return readWebp(file);
    return {};
}
