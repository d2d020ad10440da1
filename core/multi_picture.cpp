/*
 * Reads and writes the index that lists the pictures of a multi-picture JPEG, a small TIFF
 * structure with one directory. readIndex() goes from the header to the directory to the entries,
 * checking that each lies within the bytes before reading it, and turns any failure into a reason
 * through refused(). segment() builds the same structure, always big-endian and with the signature
 * in front, which has to be taken off before readIndex() can read it.
 */
#include "core/multi_picture.h"

#include <QtEndian>

namespace multipicture {

namespace {

    constexpr quint16 VersionTag = 0xB000, ImagesTag = 0xB001, EntriesTag = 0xB002;
    constexpr quint16 Long = 4, Undefined = 7;
    // An entry is four 32-bit numbers; a directory entry is a tag and a type of two bytes each,
    // then a count and a value of four each.
    constexpr qsizetype EntrySize = 16, DirectoryEntrySize = 12;
    // The directory of segment(): its version, count and entries, then no next directory.
    constexpr qsizetype DirectoryAt = 8, Tags = 3, EntriesAt = DirectoryAt + 2 + Tags * DirectoryEntrySize + 4;

    // The TIFF's numbers in its own byte order, read only within its bytes.
    class Reader {
    public:
        // Anything that does not start with "II" is taken as big-endian, so readIndex() checks for
        // "MM" itself.
        explicit Reader(QByteArrayView tiff)
            : m_tiff(tiff)
            , m_little(tiff.startsWith("II"))
        {
        }

        // Taken as 64-bit numbers, so that an offset and a length of 32 bits from the file cannot
        // wrap round when added.
        bool holds(qint64 at, qint64 length) const { return at >= 0 && length >= 0 && at + length <= m_tiff.size(); }
        // Like u32(), it does not check its range: holds() must have said yes to it first.
        quint16 u16(qint64 at) const
        {
            const auto* bytes = m_tiff.data() + at;
            return m_little ? qFromLittleEndian<quint16>(bytes) : qFromBigEndian<quint16>(bytes);
        }
        quint32 u32(qint64 at) const
        {
            const auto* bytes = m_tiff.data() + at;
            return m_little ? qFromLittleEndian<quint32>(bytes) : qFromBigEndian<quint32>(bytes);
        }

    private:
        QByteArrayView m_tiff;
        bool m_little;
    };

    std::optional<QList<Entry>> refused(QString& problem, const QString& reason)
    {
        problem = reason;
        return std::nullopt;
    }

}

std::optional<QList<Entry>> readIndex(QByteArrayView tiff, QString& problem)
{
    const Reader read(tiff);
    // The order matters: holds() has to pass before the 42 is read.
    if (!(tiff.startsWith("II") || tiff.startsWith("MM")) || !read.holds(0, 8) || read.u16(2) != 42)
        return refused(problem, QStringLiteral("it holds no TIFF header"));
    const qint64 directory = read.u32(4);
    if (!read.holds(directory, 2) || directory < 8)
        return refused(problem, QStringLiteral("its directory lies outside it"));
    const int tags = read.u16(directory);
    if (!read.holds(directory + 2, qint64(tags) * DirectoryEntrySize))
        return refused(problem, QStringLiteral("its directory runs past its end"));
    // -1 means not found. Where a tag is repeated, the last one that fits counts.
    qint64 images = -1, entriesAt = -1, entriesLength = -1;
    for (int t = 0; t < tags; ++t) {
        const qint64 at = directory + 2 + t * DirectoryEntrySize;
        const quint16 tag = read.u16(at), type = read.u16(at + 2);
        // A single 32-bit number is stored in the value field itself, so it is read in place.
        if (tag == ImagesTag && type == Long && read.u32(at + 4) == 1)
            images = read.u32(at + 8);
        else if (tag == EntriesTag && type == Undefined) {
            // Here the count is in bytes and the value is an offset: even one entry's 16 bytes do
            // not fit a field of four.
            entriesLength = read.u32(at + 4);
            entriesAt = read.u32(at + 8);
        }
    }
    if (images < 1 || entriesLength < 0)
        return refused(problem, QStringLiteral("it does not say how many pictures the file holds"));
    if (entriesLength != images * EntrySize)
        return refused(problem,
            QStringLiteral("it counts %1 pictures but holds entries for %2 bytes").arg(images).arg(entriesLength));
    // With the equality above, this bounds `images` by the bytes really there, before the loop
    // adds to the list.
    if (!read.holds(entriesAt, entriesLength))
        return refused(problem, QStringLiteral("its entries lie outside it"));
    QList<Entry> entries;
    for (qint64 i = 0; i < images; ++i) {
        const qint64 at = entriesAt + i * EntrySize;
        // The entry's last four bytes, its dependent pictures, are not read.
        entries.append({ read.u32(at), read.u32(at + 4), read.u32(at + 8) });
    }
    // first() has an entry to return, as `images` is at least 1 by now.
    if (entries.first().offset != 0)
        return refused(problem, QStringLiteral("its first picture does not start the file"));
    return entries;
}

QByteArray segment(const QList<Entry>& entries)
{
    // The lengths are given because the texts hold zero bytes. The header's last number, 8, puts
    // the directory right after it.
    QByteArray bytes = Signature + QByteArray("MM\0\x2A\0\0\0\x08", 8);
    const auto u16 = [&bytes](quint16 value) { bytes.append(char(value >> 8)).append(char(value)); };
    const auto u32 = [&bytes](quint32 value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.append(char(value >> shift));
    };
    // TIFF wants a directory's tags in ascending order, which the three below keep.
    u16(quint16(Tags));
    u16(VersionTag);
    u16(Undefined);
    u32(4);
    // Four bytes just fit the value field, so the version stands there instead of an offset.
    bytes.append("0100", 4);
    u16(ImagesTag);
    u16(Long);
    u32(1);
    u32(quint32(entries.size()));
    u16(EntriesTag);
    u16(Undefined);
    u32(quint32(entries.size() * EntrySize));
    // 8 + 2 + 3 * 12 + 4 = 50, counted from the TIFF header. The whole length depends on the
    // number of entries alone: two give 4 + 50 + 32 = 86 bytes.
    u32(quint32(EntriesAt));
    u32(0);
    for (const Entry& entry : entries) {
        u32(entry.attribute);
        u32(entry.size);
        u32(entry.offset);
        // No dependent pictures.
        u32(0);
    }
    return bytes;
}

}
