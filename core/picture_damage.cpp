#include "core/picture_damage.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <array>

namespace {

QString damaged(const QString& reason) { return QStringLiteral("the file is damaged: %1").arg(reason); }

}

QString rleBmpDamage(const uchar* file, qint64 size)
{
    if (size < 54 || qFromLittleEndian<quint32>(file + 14) < 40)
        return {};
    const quint32 compression = qFromLittleEndian<quint32>(file + 30);
    const quint16 bitCount = qFromLittleEndian<quint16>(file + 28);
    const bool rle8 = compression == 1 && bitCount == 8, rle4 = compression == 2 && bitCount == 4;
    if (!rle8 && !rle4)
        return {};
    const qint64 width = qFromLittleEndian<qint32>(file + 18), height = qFromLittleEndian<qint32>(file + 22);
    const qint64 start = qFromLittleEndian<quint32>(file + 10);
    if (width <= 0 || height <= 0 || start > size)
        return damaged(QStringLiteral("its header does not fit its compression."));

    qint64 x = 0, row = 0;
    for (qint64 at = start; at + 2 <= size;) {
        const uchar count = file[at], code = file[at + 1];
        at += 2;
        if (count > 0) {
            x += count;
        } else if (code == 0) {
            x = 0;
            ++row;
        } else if (code == 1) {
            return {};
        } else if (code == 2) {
            if (at + 2 > size)
                break;
            x += file[at];
            row += file[at + 1];
            at += 2;
        } else {
            // Pixels as they are, padded to a 16-bit boundary.
            const qint64 bytes = rle8 ? code : (code + 1) / 2;
            at += (bytes + 1) / 2 * 2;
            if (at > size)
                break;
            x += code;
        }
        if (x > width || row > height || (row == height && x > 0))
            return damaged(QStringLiteral("its compressed pixels pass the picture's edge."));
    }
    // Data that stops where the picture does, without its end-of-bitmap code, lacks nothing.
    if (row >= height || (row == height - 1 && x == width))
        return {};
    return damaged(QStringLiteral("its pixel data ends after %1 of %2 rows.").arg(row).arg(height));
}

namespace {

// Reads a GIF's LZW codes from its data sub-blocks, least significant bit first.
class CodeReader {
public:
    CodeReader(const uchar* file, qint64 size, qint64 at)
        : m_file(file)
        , m_size(size)
        , m_at(at)
    {
    }

    // False at the end of the sub-blocks (their terminator) or of the file.
    bool read(int bits, int& code)
    {
        while (m_held < bits) {
            if (m_left == 0) {
                if (m_at >= m_size || m_file[m_at] == 0)
                    return false;
                m_left = m_file[m_at++];
            }
            if (m_at >= m_size)
                return false;
            m_bits |= quint32(m_file[m_at++]) << m_held;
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
        while (at < m_size && m_file[at] != 0)
            at += 1 + m_file[at];
        if (at >= m_size)
            return false;
        ++at;
        return true;
    }

private:
    const uchar* m_file;
    qint64 m_size;
    qint64 m_at;
    int m_left = 0;
    quint32 m_bits = 0;
    int m_held = 0;
};

// Decodes one image's LZW codes far enough to count its pixels; the reason it is damaged, or empty.
QString lzwDamage(CodeReader& codes, int minimum, qint64 pixels)
{
    if (minimum < 1 || minimum > 11)
        return damaged(QStringLiteral("its LZW code size is %1.").arg(minimum));
    const int clear = 1 << minimum, end = clear + 1;
    std::array<qint64, 4096> length {};
    int bits = minimum + 1, next = clear + 2, previous = -1, code = 0;
    qint64 decoded = 0;
    while (decoded < pixels) {
        if (!codes.read(bits, code))
            return damaged(QStringLiteral("its image data ends after %1 of %2 pixels.").arg(decoded).arg(pixels));
        if (code == clear) {
            bits = minimum + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end)
            return damaged(QStringLiteral("its image data ends after %1 of %2 pixels.").arg(decoded).arg(pixels));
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
            return damaged(QStringLiteral("its image data holds an LZW code no encoder writes."));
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

}

QString gifDamage(const uchar* file, qint64 size)
{
    const QString cut = damaged(QStringLiteral("it ends in the middle of a block."));
    if (size < 13)
        return cut;
    const auto tableSize = [](uchar flags) { return flags & 0x80 ? 3 * (2 << (flags & 7)) : 0; };
    qint64 at = 13 + tableSize(file[10]);
    int images = 0;
    while (at < size) {
        const uchar block = file[at++];
        if (block == 0x3B)
            return {};
        if (block == 0x21) {
            if (++at > size)
                return cut;
            while (at < size && file[at] != 0)
                at += 1 + file[at];
            if (at >= size)
                return cut;
            ++at;
        } else if (block == 0x2C) {
            if (at + 10 > size)
                return cut;
            const qint64 width = qFromLittleEndian<quint16>(file + at + 4),
                         height = qFromLittleEndian<quint16>(file + at + 6);
            at += 9 + tableSize(file[at + 8]);
            if (at >= size)
                return cut;
            const int minimum = file[at++];
            CodeReader codes(file, size, at);
            const QString reason = lzwDamage(codes, minimum, width * height);
            if (!reason.isEmpty())
                return reason;
            ++images;
            // Every pixel is there: a file that stops now lacks only its end.
            if (!codes.skipRest(at))
                return {};
        } else {
            return damaged(QStringLiteral("it holds a block of unknown kind 0x%1.").arg(block, 2, 16, QChar('0')));
        }
    }
    // Only the trailer byte is missing.
    return images > 0 ? QString() : cut;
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
            return damaged(QStringLiteral("its %1 chunk claims %2 bytes, more than the %3 left in it.")
                               .arg(QString::fromLatin1(type))
                               .arg(length)
                               .arg(left));
        if (type == "IEND")
            break;
        at += 12 + length;
    }
    return {};
}
