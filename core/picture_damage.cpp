#include "core/picture_damage.h"

#include "core/forward_reader.h"
#include "core/jpeg_layout.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QList>
#include <QtEndian>
#include <QtNumeric>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

QString damaged(const QString& reason)
{
    return QCoreApplication::translate("Pictures", "the file is damaged: %1").arg(reason);
}

// Where the first `wanted` at or after `from` is; -1 when the file has none.
qint64 find(ForwardReader& file, char wanted, qint64 from)
{
    for (QByteArrayView bytes; !(bytes = file.span(from, 1)).isEmpty(); from += bytes.size())
        if (const auto* hit = static_cast<const char*>(std::memchr(bytes.data(), wanted, size_t(bytes.size()))))
            return from + (hit - bytes.data());
    return -1;
}

// A progressive JPEG is decoded one scan after another, and nothing in the format limits how many scans there are:
// a small file repeating scans takes minutes. Encoders write about ten; libjpeg-turbo's TurboJPEG API refuses more
// than 500 when asked to limit them (TJFLAG_LIMITSCANS), and so does this loader, before decoding.
constexpr int JpegScanLimit = 500;

// The bytes an uncompressed BMP needs for its pixels; 0 when the header does not say (compressed or unknown), and
// Uncountable when it claims more than 64 bits can count.
constexpr qint64 Uncountable = std::numeric_limits<qint64>::max();

qint64 bmpRequiredSize(QByteArrayView header)
{
    if (header.size() < 26 || !header.startsWith("BM"))
        return 0;
    const auto* bytes = reinterpret_cast<const uchar*>(header.data());
    const qint64 pixelOffset = qFromLittleEndian<quint32>(bytes + 10);
    const quint32 infoSize = qFromLittleEndian<quint32>(bytes + 14);
    qint64 width, height, bitCount;
    quint32 compression = 0;
    if (infoSize == 12) {
        width = qFromLittleEndian<quint16>(bytes + 18);
        height = qFromLittleEndian<quint16>(bytes + 20);
        bitCount = qFromLittleEndian<quint16>(bytes + 24);
    } else if (infoSize >= 40 && header.size() >= 34) {
        width = qFromLittleEndian<qint32>(bytes + 18);
        height = qAbs(qint64(qFromLittleEndian<qint32>(bytes + 22)));
        bitCount = qFromLittleEndian<quint16>(bytes + 28);
        compression = qFromLittleEndian<quint32>(bytes + 30);
    } else {
        return 0;
    }
    const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
    if (!uncompressed || width <= 0 || bitCount <= 0)
        return 0;
    const qint64 stride = (width * bitCount + 31) / 32 * 4;
    qint64 pixels, required;
    if (qMulOverflow(stride, height, &pixels) || qAddOverflow(pixelOffset, pixels, &required))
        return Uncountable;
    return required;
}

// An RLE8 or RLE4 BMP: data that ends before the picture does, runs and deltas past its edge.
QString rleBmpDamage(ForwardReader& file)
{
    const QByteArrayView header = file.span(0, 54);
    if (header.size() < 54)
        return {};
    const auto* bytes = reinterpret_cast<const uchar*>(header.data());
    if (qFromLittleEndian<quint32>(bytes + 14) < 40)
        return {};
    const quint32 compression = qFromLittleEndian<quint32>(bytes + 30);
    const quint16 bitCount = qFromLittleEndian<quint16>(bytes + 28);
    const bool rle8 = compression == 1 && bitCount == 8, rle4 = compression == 2 && bitCount == 4;
    if (!rle8 && !rle4)
        return {};
    const qint64 width = qFromLittleEndian<qint32>(bytes + 18), height = qFromLittleEndian<qint32>(bytes + 22);
    const qint64 start = qFromLittleEndian<quint32>(bytes + 10);
    if (width <= 0 || height <= 0 || (start > 0 && file.byte(start - 1) < 0))
        return damaged(QCoreApplication::translate("Pictures", "its header does not fit its compression."));

    qint64 x = 0, row = 0;
    for (qint64 at = start;;) {
        const QByteArrayView pair = file.span(at, 2);
        if (pair.size() < 2)
            break;
        const uchar count = uchar(pair[0]), code = uchar(pair[1]);
        at += 2;
        if (count > 0) {
            x += count;
        } else if (code == 0) {
            x = 0;
            ++row;
        } else if (code == 1) {
            return {};
        } else if (code == 2) {
            const QByteArrayView delta = file.span(at, 2);
            if (delta.size() < 2)
                break;
            x += uchar(delta[0]);
            row += uchar(delta[1]);
            at += 2;
        } else {
            // Pixels as they are, padded to a 16-bit boundary.
            const qint64 pixelBytes = rle8 ? code : (code + 1) / 2;
            at += (pixelBytes + 1) / 2 * 2;
            if (file.byte(at - 1) < 0)
                break;
            x += code;
        }
        if (x > width || row > height || (row == height && x > 0))
            return damaged(QCoreApplication::translate("Pictures", "its compressed pixels pass the picture's edge."));
    }
    // Data that stops where the picture does, without its end-of-bitmap code, lacks nothing.
    if (row >= height || (row == height - 1 && x == width))
        return {};
    return damaged(
        QCoreApplication::translate("Pictures", "its pixel data ends after %1 of %2 rows.").arg(row).arg(height));
}

QString bmpDamage(ForwardReader& file, qint64 length)
{
    const qint64 required = bmpRequiredSize(file.span(0, 64));
    if (required == Uncountable)
        return damaged(QCoreApplication::translate("Pictures", "its header claims an impossible size."));
    if (required > length)
        return damaged(QCoreApplication::translate("Pictures", "it holds %1 bytes, its header needs %2.")
                           .arg(length)
                           .arg(required));
    // Qt's reader leaves the rows a file lacks as the memory was: the last byte they need is read here, so that a
    // file cut since it was opened is found.
    if (required > 0)
        file.byte(required - 1);
    return rleBmpDamage(file);
}

// Reads a GIF's LZW codes from its data sub-blocks, least significant bit first.
class CodeReader {
public:
    CodeReader(ForwardReader& file, qint64 at)
        : m_file(file)
        , m_at(at)
    {
    }

    // False at the end of the sub-blocks (their terminator) or of the file.
    bool read(int bits, int& code)
    {
        while (m_held < bits) {
            if (m_left == 0) {
                const int length = m_file.byte(m_at);
                if (length <= 0)
                    return false;
                m_left = length;
                ++m_at;
            }
            const int byte = m_file.byte(m_at);
            if (byte < 0)
                return false;
            m_bits |= quint32(byte) << m_held;
            ++m_at;
            m_held += 8;
            --m_left;
        }
        code = int(m_bits & ((1u << bits) - 1));
        m_bits >>= bits;
        m_held -= bits;
        return true;
    }

    // Past the rest of the sub-blocks; false when the file ends first.
    bool skipRest(qint64& at)
    {
        at = m_at + m_left;
        int length;
        while ((length = m_file.byte(at)) > 0)
            at += 1 + length;
        if (length < 0)
            return false;
        ++at;
        return true;
    }

private:
    ForwardReader& m_file;
    qint64 m_at;
    int m_left = 0;
    quint32 m_bits = 0;
    int m_held = 0;
};

// Decodes one image's LZW codes far enough to count its pixels; the reason it is damaged, or empty.
QString lzwDamage(CodeReader& codes, int minimum, qint64 pixels)
{
    if (minimum < 1 || minimum > 11)
        return damaged(QCoreApplication::translate("Pictures", "its LZW code size is %1.").arg(minimum));
    const int clear = 1 << minimum, end = clear + 1;
    std::array<qint64, 4096> length {};
    int bits = minimum + 1, next = clear + 2, previous = -1, code = 0;
    qint64 decoded = 0;
    while (decoded < pixels) {
        if (!codes.read(bits, code))
            return damaged(QCoreApplication::translate("Pictures", "its image data ends after %1 of %2 pixels.")
                               .arg(decoded)
                               .arg(pixels));
        if (code == clear) {
            bits = minimum + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end)
            return damaged(QCoreApplication::translate("Pictures", "its image data ends after %1 of %2 pixels.")
                               .arg(decoded)
                               .arg(pixels));
        const auto lengthOf = [&](int entry) { return entry < clear ? 1 : length[size_t(entry)]; };
        qint64 run;
        if (previous < 0)
            run = code < clear ? 1 : 0;
        else if (code < next)
            run = lengthOf(code);
        else if (code == next)
            run = lengthOf(previous) + 1;
        else
            run = 0;
        if (run == 0)
            return damaged(
                QCoreApplication::translate("Pictures", "its image data holds an LZW code no encoder writes."));
        if (previous >= 0 && next < 4096) {
            length[size_t(next++)] = lengthOf(previous) + 1;
            if (next == (1 << bits) && bits < 12)
                ++bits;
        }
        decoded += run;
        previous = code;
    }
    return {};
}

QString gifDamage(ForwardReader& file)
{
    const QString cut = damaged(QCoreApplication::translate("Pictures", "it ends in the middle of a block."));
    const int screenFlags = file.byte(10);
    if (file.byte(12) < 0)
        return cut;
    const auto tableSize = [](int flags) { return flags & 0x80 ? 3 * (2 << (flags & 7)) : 0; };
    qint64 at = 13 + tableSize(screenFlags);
    int images = 0;
    for (int block; (block = file.byte(at)) >= 0;) {
        ++at;
        if (block == 0x3B)
            return {};
        if (block == 0x21) {
            // The label, then sub-blocks up to their terminator.
            if (file.byte(at++) < 0)
                return cut;
            int length;
            while ((length = file.byte(at)) > 0)
                at += 1 + length;
            if (length < 0)
                return cut;
            ++at;
        } else if (block == 0x2C) {
            const QByteArrayView descriptor = file.span(at, 10);
            if (descriptor.size() < 10)
                return cut;
            const auto* bytes = reinterpret_cast<const uchar*>(descriptor.data());
            const qint64 width = qFromLittleEndian<quint16>(bytes + 4), height = qFromLittleEndian<quint16>(bytes + 6);
            at += 9 + tableSize(bytes[8]);
            const int minimum = file.byte(at++);
            if (minimum < 0)
                return cut;
            CodeReader codes(file, at);
            const QString reason = lzwDamage(codes, minimum, width * height);
            if (!reason.isEmpty())
                return reason;
            ++images;
            // Every pixel is there: a file that stops now lacks only its end.
            if (!codes.skipRest(at))
                return {};
        } else {
            return damaged(QCoreApplication::translate("Pictures", "it holds a block of unknown kind 0x%1.")
                               .arg(block, 2, 16, QChar('0')));
        }
    }
    // Only the trailer byte is missing.
    return images > 0 ? QString() : cut;
}

// Qt's ICNS reader takes an entry named like is32, il32, ih32 or it32 whose length is no uncompressed size as a
// 32-bit icon in run-length data: runs of every pixel's red, then green, then blue. It decodes them until they are
// done or the file (not the entry) ends, and leaves the pixels it did not reach as the memory was.

// Whether Qt takes `length` bytes of 32-bit pixels as an uncompressed square icon, with or without its mask: of a
// side that divides by 16, or is a power of two from 16.
bool uncompressedIconLength(qint64 length)
{
    for (const qint64 pixelBytes : { 4, 8 }) {
        const qint64 square = length / pixelBytes, side = std::llround(std::sqrt(double(square)));
        if (length % pixelBytes == 0 && side * side == square
            && (side % 16 == 0 || (side >= 16 && (side & (side - 1)) == 0)))
            return true;
    }
    return false;
}

// The side of the icon Qt decodes from the run-length data of an entry of `type`, `length` bytes long, whose data
// starts with `start`; 0 when it decodes none.
int runLengthIconSide(QByteArrayView type, qint64 length, QByteArrayView start)
{
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '|'; };
    if (!letter(type[0]) || !letter(type[1]) || !type.endsWith("32") || uncompressedIconLength(length))
        return 0;
    // Qt's tests for PNG and JPEG 2000 data, which other readers decode.
    if (start.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n\0\0\0\r", 12))
        || start.startsWith(QByteArrayView("\0\0\0\x0cjP  \r\n\x87\n", 12)))
        return 0;
    switch (type[1]) {
    case 's':
        return 16;
    case 'l':
        return 32;
    case 'h':
        return 48;
    case 't':
        return 128;
    }
    return 0;
}

// How many of an icon's colour values its run-length data at `at` gives before the file ends.
qint64 runLengthValues(ForwardReader& file, qint64 at, qint64 pixels)
{
    // Each run takes a byte and gives at least one value, which may take a byte of its own; four bytes of padding
    // may come first.
    const QByteArrayView data = file.span(at, 4 + 6 * pixels);
    const auto* bytes = reinterpret_cast<const uchar*>(data.data());
    const qint64 end = data.size();
    // Qt's reader skips the padding where the first byte is zero.
    qint64 next = end > 0 && bytes[0] == 0 ? 4 : 0;
    for (qint64 colour = 0; colour < 3; ++colour)
        for (qint64 pixel = 0; pixel < pixels;) {
            if (next >= end)
                return colour * pixels + pixel;
            const uchar run = bytes[next++];
            const bool repeated = run & 0x80;
            const qint64 values = qMin<qint64>(repeated ? run - 125 : run + 1, pixels - pixel);
            // A value read past the file's end is a zero, which Qt's reader writes: only a run that does not
            // start is missing.
            next += repeated ? 1 : values;
            pixel += values;
        }
    return 3 * pixels;
}

// The entries from `at` to `end`; inside an icon variant's block (tile, over, open, drop, odrp) with `inVariant`.
QString icnsEntriesDamage(ForwardReader& file, qint64 at, qint64 end, bool inVariant)
{
    static const QList<QByteArray> variants { "tile", "over", "open", "drop", "odrp" };
    while (at < end) {
        const QByteArrayView header = file.span(at, 8);
        if (header.size() < 8)
            return {};
        const QByteArray type = header.first(4).toByteArray();
        const qint64 length = qFromBigEndian<quint32>(header.data() + 4);
        // A length that cannot be makes Qt's reader give up.
        if (length < 8)
            return {};
        const qint64 data = at + 8, dataLength = length - 8;
        if (!inVariant && variants.contains(type)) {
            const QString damage = icnsEntriesDamage(file, data, data + dataLength, true);
            if (!damage.isEmpty())
                return damage;
        } else if (const int side = runLengthIconSide(type, dataLength, file.span(data, 12))) {
            const qint64 pixels = qint64(side) * side, values = runLengthValues(file, data, pixels);
            if (values < 3 * pixels)
                return damaged(
                    QCoreApplication::translate("Pictures", "its %1 x %1 icon ends after %2 of its %3 colour values.")
                        .arg(side)
                        .arg(values)
                        .arg(3 * pixels));
        }
        at = data + dataLength;
    }
    return {};
}

// After the file's own header, the entries and icon variants' blocks.
QString icnsDamage(ForwardReader& file)
{
    return icnsEntriesDamage(file, 8, std::numeric_limits<qint64>::max(), false);
}

// Qt's XBM reader takes the bytes written "0x.." after the first line that starts with '#' (the width) and the next
// one (the height), and leaves white what they do not reach.
QString xbmDamage(ForwardReader& file, const QSize& size)
{
    if (size.isEmpty())
        return {};
    qint64 at = 0;
    while (file.byte(at) != '#')
        if ((at = find(file, '\n', at)) < 0 || file.byte(++at) < 0)
            return {};
    for (int line = 0; line < 2; ++line) {
        if ((at = find(file, '\n', at)) < 0)
            return {};
        ++at;
    }
    const qint64 needed = qint64((size.width() + 7) / 8) * size.height();
    qint64 found = 0;
    for (QByteArrayView bytes; found < needed && (bytes = file.span(at, 2)).size() >= 2;) {
        const qsizetype hit = bytes.indexOf("0x");
        if (hit < 0) {
            at += bytes.size() - 1;
            continue;
        }
        ++found;
        at += hit + 2;
    }
    if (found < needed)
        return damaged(
            QCoreApplication::translate("Pictures", "its data holds %1 of the %2 bytes its %3 x %4 pixels need.")
                .arg(found)
                .arg(needed)
                .arg(size.width())
                .arg(size.height()));
    return {};
}

// Qt's XPM reader takes the text between each two quotes as a string: a header (width, height, colours, characters
// a pixel), one string for each colour, then one for each row. A row it lacks fails the picture, but only after
// the whole picture was allocated; a row it finds short it makes up with the first colour.
QString xpmDamage(ForwardReader& file)
{
    qint64 at = 0;
    // The length of the next string, -1 when the file holds no more; its first bytes in `text`.
    const auto nextString = [&file, &at](QByteArray* text = nullptr) -> qint64 {
        const qint64 open = find(file, '"', at);
        const qint64 close = open < 0 ? -1 : find(file, '"', open + 1);
        if (close < 0)
            return -1;
        if (text) {
            const QByteArrayView start = file.span(open + 1, 1);
            *text = start.first(qMin<qint64>(start.size(), qMin<qint64>(close - open - 1, 80))).toByteArray();
        }
        at = close + 1;
        return close - open - 1;
    };
    QByteArray header;
    if (nextString(&header) < 0)
        return {};
    const QList<QByteArray> numbers = header.simplified().split(' ');
    bool sound = numbers.size() >= 4;
    qint64 values[4] {};
    for (int i = 0; sound && i < 4; ++i)
        values[i] = numbers.at(i).toLongLong(&sound);
    const qint64 width = values[0], height = values[1], colours = values[2], pixelChars = values[3];
    // Qt refuses such a header itself.
    if (!sound || width <= 0 || height <= 0 || colours <= 0 || pixelChars <= 0)
        return {};
    for (qint64 colour = 0; colour < colours; ++colour)
        if (nextString() < 0)
            return {};
    for (qint64 row = 0; row < height; ++row) {
        const qint64 length = nextString();
        if (length < 0)
            return damaged(QCoreApplication::translate("Pictures", "its pixel data ends after %1 of %2 rows.")
                               .arg(row)
                               .arg(height));
        if (length / pixelChars < width)
            return damaged(QCoreApplication::translate("Pictures", "its row %1 holds %2 of its %3 pixels.")
                               .arg(row + 1)
                               .arg(length / pixelChars)
                               .arg(width));
    }
    return {};
}

QString formatDamage(ForwardReader& file, qint64 length, const QByteArray& format, const QSize& size)
{
    if (format == "jpeg") {
        const JpegLayout layout = jpegLayout(file);
        const int scans = layout.progressive ? layout.scans : 0;
        if (scans > JpegScanLimit)
            return QCoreApplication::translate("Pictures",
                "the file has %1 scans, more than the %2 any encoder writes; decoding it would take "
                "very long.")
                .arg(scans)
                .arg(JpegScanLimit);
        return {};
    }
    if (format == "bmp")
        return bmpDamage(file, length);
    if (format == "gif")
        return gifDamage(file);
    if (format == "icns")
        return icnsDamage(file);
    if (format == "xbm")
        return xbmDamage(file, size);
    if (format == "xpm")
        return xpmDamage(file);
    return {};
}

}

QString fileDamage(QIODevice& file, qint64 length, const QByteArray& format, const QSize& size)
{
    ForwardReader reader(file);
    const QString damage = formatDamage(reader, length, format, size);
    // A file cut while it was read ends early, which looks like damage: the cut is the reason.
    if (reader.endsBefore(length)) {
        const QString cut = shrinkage(length, file.size());
        if (!cut.isEmpty())
            return cut;
    }
    return damage;
}

QString shrinkage(qint64 length, qint64 now)
{
    if (now >= length)
        return {};
    return QCoreApplication::translate("Pictures", "the file shrank from %1 to %2 bytes while it was read.")
        .arg(length)
        .arg(now);
}
QString pngChunkDamage(QIODevice& file)
{
    const qint64 size = file.size();
    if (!file.seek(0) || file.read(8) != QByteArray("\x89PNG\r\n\x1A\n", 8))
        return {};
    for (qint64 at = 8; at + 8 <= size;) {
        if (!file.seek(at))
            break;
        const QByteArray header = file.read(8);
        if (header.size() != 8)
            break;
        const qint64 length = qFromBigEndian<quint32>(header.constData()), left = std::max<qint64>(0, size - at - 12);
        const QByteArray type = header.mid(4);
        if (type != "IDAT" && length > left)
            return damaged(
                QCoreApplication::translate("Pictures", "its %1 chunk claims %2 bytes, more than the %3 left in it.")
                    .arg(QString::fromLatin1(type))
                    .arg(length)
                    .arg(left));
        if (type == "IEND")
            break;
        at += 12 + length;
    }
    return {};
}
