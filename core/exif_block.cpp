/*
 * Reads and edits an Exif block, a small TIFF file of directories linked by offsets, without
 * moving what it keeps. Each public function first opens a byte-order-aware view of the block,
 * turns directories into entry lists and looks tags up in them; a block whose header does not
 * parse gives 0 or an empty result. Editing sorts byte ranges into kept and dropped ones, changes
 * values where they stand, and at the end clears what only the dropped ones cover. Offsets count
 * from the block's start, so bytes are zeroed rather than cut out, except at the tail.
 */
#include "core/exif_block.h"

#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr quint16 OrientationTag = 0x0112, ExifTag = 0x8769, GpsTag = 0x8825, InteropTag = 0xA005,
                  SubDirectoriesTag = 0x014A, MakerNoteTag = 0x927C, PixelWidthTag = 0xA002, PixelHeightTag = 0xA003,
                  ThumbnailTag = 0x0201, ThumbnailLengthTag = 0x0202, StripsTag = 0x0111, StripLengthsTag = 0x0117;
constexpr quint16 ShortType = 3, LongType = 4, SignedLongType = 9, DirectoryType = 13;
// Exiv2 reads no directory of more entries, and keeps about this much for each entry besides its values.
constexpr int MostEntries = 256;
constexpr qint64 EntryOverhead = 256;
// The thumbnail's strips that are looked for; a thumbnail has a few.
constexpr quint32 MostStrips = 1024;

// Bytes taken by one value of a TIFF type. Any type not listed counts as one byte, so an unknown
// type still gets a size of its count and never zero for a non-empty entry.
qint64 typeSize(quint16 type)
{
    switch (type) {
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
    case 13:
        return 4;
    case 5:
    case 10:
    case 12:
        return 8;
    default:
        return 1;
    }
}

// Bytes from `start` up to but not including `end`, as offsets from the start of the block.
struct Range {
    qint64 start;
    qint64 end;
};

// One 12-byte directory entry: its tag, type, count, and where its values are (in the entry itself when they fit in
// 4 bytes).
struct Entry {
    // Offset of the entry itself: its type is at +2, its count at +4 and its value field at +8,
    // which is where edits are written.
    qint64 at;
    quint16 tag;
    quint16 type;
    quint32 count;
    qint64 valuesAt;

    // Computed in 64 bits, since a 32-bit count times 8 can pass 4 GB. The result is what the
    // entry claims, and may be far larger than the block.
    qint64 size() const { return qint64(count) * typeSize(type); }
};

// The block's numbers in its byte order, every read checked against its end.
class Tiff {
public:
    // Keeps a view, not a copy: the bytes must outlive the result. The 8 bytes asked for are the
    // byte-order mark and the first directory's offset, so firstDirectory() can read without a
    // further check.
    static std::optional<Tiff> open(QByteArrayView bytes)
    {
        if (bytes.size() < 8)
            return std::nullopt;
        // The marks contain a zero byte, so they are compared by length and not as C strings.
        const bool little = std::memcmp(bytes.data(), "II*\0", 4) == 0;
        if (!little && std::memcmp(bytes.data(), "MM\0*", 4) != 0)
            return std::nullopt;
        return Tiff(bytes, little);
    }

    qint64 size() const { return m_bytes.size(); }
    bool holds(qint64 at, qint64 length) const
    {
        // Subtracts instead of adding `at` and `length`, so the test cannot overflow. In a block
        // of 100 bytes, 4 bytes at 98 fail because only 2 are left; 0 bytes at 100 pass.
        return at >= 0 && length >= 0 && at <= m_bytes.size() && length <= m_bytes.size() - at;
    }
    // Does no bounds check of its own: the caller must know that the bytes are in the block,
    // through holds() or holdsDirectory(). The same goes for u32().
    quint16 u16(qint64 at) const
    {
        const auto* data = reinterpret_cast<const uchar*>(m_bytes.data()) + at;
        return m_little ? qFromLittleEndian<quint16>(data) : qFromBigEndian<quint16>(data);
    }
    quint32 u32(qint64 at) const
    {
        const auto* data = reinterpret_cast<const uchar*>(m_bytes.data()) + at;
        return m_little ? qFromLittleEndian<quint32>(data) : qFromBigEndian<quint32>(data);
    }
    // Writes to `data`, not through the view, and uses only the byte order of this object. `data`
    // must be the start of a block with the same layout, and the bytes at `at` must be within it.
    void set16(char* data, qint64 at, quint16 value) const
    {
        m_little ? qToLittleEndian(value, data + at) : qToBigEndian(value, data + at);
    }
    void set32(char* data, qint64 at, quint32 value) const
    {
        m_little ? qToLittleEndian(value, data + at) : qToBigEndian(value, data + at);
    }

    qint64 firstDirectory() const { return u32(4); }

    // Whether a whole directory is at `at`.
    bool holdsDirectory(qint64 at) const { return holds(at, 2) && holds(at + 2, qint64(u16(at)) * 12 + 4); }
    // The entries of the directory at `at`; none where it does not fit in the block.
    std::vector<Entry> entries(qint64 at) const
    {
        // An offset of -1 from pointer() ends here too, so callers can pass it on without testing
        // it.
        if (!holdsDirectory(at))
            return {};
        const int count = u16(at);
        std::vector<Entry> entries;
        entries.reserve(size_t(count));
        for (int index = 0; index < count; ++index) {
            const qint64 entry = at + 2 + qint64(index) * 12;
            // Starts with the values inside the entry. Two shorts take 4 bytes and stay there;
            // three take 6, so the field holds an offset instead. That offset is not checked here:
            // whoever reads the values must call holds() first.
            Entry read { entry, u16(entry), u16(entry + 2), u32(entry + 4), entry + 8 };
            if (read.size() > 4)
                read.valuesAt = u32(entry + 8);
            entries.push_back(read);
        }
        return entries;
    }
    // Where the directory at `at` ends, its next-directory offset included.
    qint64 directoryEnd(qint64 at) const { return at + 2 + qint64(u16(at)) * 12 + 4; }
    // Reads the last 4 bytes of the directory, so it needs holdsDirectory(at) to be true. 0 ends
    // the chain.
    qint64 nextDirectory(qint64 at) const { return u32(directoryEnd(at) - 4); }

    // The directory an entry points at (the Exif, GPS or interoperability one), or -1.
    qint64 pointer(const Entry& entry) const
    {
        return entry.count == 1 && (entry.type == LongType || entry.type == DirectoryType) ? u32(entry.at + 8) : -1;
    }

private:
    Tiff(QByteArrayView bytes, bool little)
        : m_bytes(bytes)
        , m_little(little)
    {
    }

    QByteArrayView m_bytes;
    bool m_little;
};

// The first entry with the tag, or null; later duplicates are ignored. The pointer is into
// `entries`, which must stay alive and unchanged while it is used.
const Entry* find(const std::vector<Entry>& entries, quint16 tag)
{
    const auto found
        = std::find_if(entries.cbegin(), entries.cend(), [tag](const Entry& entry) { return entry.tag == tag; });
    return found == entries.cend() ? nullptr : &*found;
}

// What a directory takes of the block: itself and the values stored outside it.
void addDirectory(const Tiff& tiff, qint64 at, std::vector<Range>& ranges)
{
    if (!tiff.holdsDirectory(at))
        return;
    // With 3 entries a directory at 8 takes 2 + 36 + 4 bytes, so the range is 8 to 50. Values of 4
    // bytes or fewer are already inside it; larger ones that do not fit in the block are left out.
    ranges.push_back({ at, tiff.directoryEnd(at) });
    for (const Entry& entry : tiff.entries(at))
        if (entry.size() > 4 && tiff.holds(entry.valuesAt, entry.size()))
            ranges.push_back({ entry.valuesAt, entry.valuesAt + entry.size() });
}

// The thumbnail directory's own values: the JPEG thumbnail, or the strips of an uncompressed one.
void addThumbnail(const Tiff& tiff, qint64 at, std::vector<Range>& ranges)
{
    const std::vector<Entry> entries = tiff.entries(at);
    const Entry* jpeg = find(entries, ThumbnailTag);
    const Entry* jpegLength = find(entries, ThumbnailLengthTag);
    if (jpeg && jpegLength && jpeg->count == 1 && jpegLength->count == 1) {
        const qint64 start = tiff.u32(jpeg->at + 8), length = tiff.u32(jpegLength->at + 8);
        if (tiff.holds(start, length))
            ranges.push_back({ start, start + length });
    }
    const Entry* strips = find(entries, StripsTag);
    const Entry* lengths = find(entries, StripLengthsTag);
    if (!strips || !lengths || strips->count != lengths->count || strips->count > MostStrips
        || !tiff.holds(strips->valuesAt, strips->size()) || !tiff.holds(lengths->valuesAt, lengths->size()))
        return;
    const auto value = [&tiff](const Entry& entry, quint32 index) -> qint64 {
        return entry.type == ShortType ? tiff.u16(entry.valuesAt + index * 2) : tiff.u32(entry.valuesAt + index * 4);
    };
    // Each strip is checked by itself: one outside the block is skipped and the others are still
    // collected.
    for (quint32 index = 0; index < strips->count; ++index) {
        const qint64 start = value(*strips, index), length = value(*lengths, index);
        if (tiff.holds(start, length))
            ranges.push_back({ start, start + length });
    }
}

// `ranges` sorted and merged.
std::vector<Range> merged(std::vector<Range> ranges)
{
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    std::vector<Range> result;
    for (const Range& range : ranges) {
        // Ranges that only touch are joined as well: 0 to 8 and 8 to 50 become 0 to 50.
        if (!result.empty() && range.start <= result.back().end)
            result.back().end = std::max(result.back().end, range.end);
        else
            result.push_back(range);
    }
    return result;
}

// The parts of `dropped` that no range of `kept` covers, sorted and merged.
std::vector<Range> without(const std::vector<Range>& dropped, const std::vector<Range>& kept)
{
    // `kept` must be sorted and merged, since each part is cut from left to right. Dropping 10 to
    // 50 while keeping 20 to 30 first gives 10 to 20, moves the part's start to 30, and then gives
    // 30 to 50.
    std::vector<Range> result;
    for (Range part : merged(dropped)) {
        for (const Range& keep : kept) {
            if (keep.end <= part.start || keep.start >= part.end)
                continue;
            if (keep.start > part.start)
                result.push_back({ part.start, keep.start });
            part.start = std::max(part.start, keep.end);
            if (part.start >= part.end)
                break;
        }
        if (part.start < part.end)
            result.push_back(part);
    }
    return merged(result);
}

// Overwrites a size entry in place. A missing entry, or one of another type or count, is left as
// it is, so no entry is ever added.
void setDimension(const Tiff& tiff, char* data, const Entry* entry, int value)
{
    // Some cameras store the sizes as signed longs, which hold any size a picture may have.
    if (!entry || entry->count != 1
        || (entry->type != ShortType && entry->type != LongType && entry->type != SignedLongType))
        return;
    // A width of 70000 does not fit in 16 bits. The entry becomes a long, which needs no more
    // room: a single long still fits in the 4-byte value field.
    if (entry->type == ShortType && value > 0xFFFF) {
        tiff.set16(data, entry->at + 2, LongType);
        tiff.set32(data, entry->at + 8, quint32(value));
    } else if (entry->type == ShortType) {
        tiff.set16(data, entry->at + 8, quint16(value));
    } else {
        tiff.set32(data, entry->at + 8, quint32(value));
    }
}

// The largest directory a maker's note may hold where Exiv2 looks for one: behind a header of one of the lengths
// makers use, in either byte order. Exiv2 decodes the notes of the makers it knows.
qint64 makerNoteSize(QByteArrayView block, const Entry& note)
{
    constexpr qint64 headers[] = { 0, 6, 8, 10, 12, 18, 26 };
    qint64 largest = 0;
    for (const char* order : { "II*\0", "MM\0*" }) {
        // Puts an 8-byte TIFF header before a copy of the note so that Tiff can read it; byte n of
        // the note is then at 8 + n. The copy has a name because the view opened on it must not
        // outlive it.
        QByteArray probe
            = QByteArray(order, 4) + QByteArray(4, '\0') + block.sliced(note.valuesAt, note.size()).toByteArray();
        const std::optional<Tiff> tiff = Tiff::open(probe);
        for (const qint64 header : headers) {
            const std::vector<Entry> entries = tiff->entries(8 + header);
            if (entries.size() > size_t(MostEntries))
                continue;
            qint64 size = 0;
            // Only the sizes are used, not the value offsets. A value claiming more than the whole
            // block adds just the overhead. The largest of the 14 readings is returned, not their
            // sum.
            for (const Entry& entry : entries)
                size += EntryOverhead + (entry.size() <= block.size() ? entry.size() : 0);
            largest = std::max(largest, size);
        }
    }
    return largest;
}

}

namespace exif {

// The orientation from 1 to 8, or 0 when it is missing, malformed or out of range.
int orientation(QByteArrayView block)
{
    const std::optional<Tiff> tiff = Tiff::open(block);
    if (!tiff)
        return 0;
    const std::vector<Entry> entries = tiff->entries(tiff->firstDirectory());
    const Entry* found = find(entries, OrientationTag);
    if (!found || found->count != 1 || (found->type != ShortType && found->type != LongType))
        return 0;
    // A short fills the first two bytes of the field in either byte order. Big-endian 6 is stored
    // as 00 06 00 00, which read as a long would give 393216.
    const quint32 value = found->type == ShortType ? tiff->u16(found->at + 8) : tiff->u32(found->at + 8);
    return value >= 1 && value <= 8 ? int(value) : 0;
}

// Returns the block with its new size and orientation, without the directories chained after the
// first and, if asked, without the location. Empty when the header or first directory cannot be
// read. `turn` is only written over an existing orientation entry.
QByteArray edited(QByteArray block, QSize size, bool withoutLocation, int turn)
{
    // Taken before the view is opened: data() detaches a shared QByteArray, so the view and the
    // writes below then use the same buffer.
    char* data = block.data();
    const std::optional<Tiff> tiff = Tiff::open(block);
    if (!tiff)
        return {};
    const qint64 first = tiff->firstDirectory();
    if (!tiff->holdsDirectory(first))
        return {};
    const std::vector<Entry> entries = tiff->entries(first);

    // `kept` only protects: a byte in both lists survives, and a byte in neither is left
    // untouched. The 8-byte header is kept from the start.
    std::vector<Range> kept { { 0, 8 } }, dropped;
    addDirectory(*tiff, first, kept);
    // The limit of 4 also ends a chain that points back at itself.
    for (qint64 thumbnail = tiff->nextDirectory(first), seen = 0; thumbnail != 0 && seen < 4; ++seen) {
        if (!tiff->holdsDirectory(thumbnail))
            break;
        addDirectory(*tiff, thumbnail, dropped);
        addThumbnail(*tiff, thumbnail, dropped);
        thumbnail = tiff->nextDirectory(thumbnail);
    }
    // Unlinks the chain, and so must come after the walk that reads it.
    tiff->set32(data, tiff->directoryEnd(first) - 4, 0);

    if (const Entry* orientation = find(entries, OrientationTag); orientation && orientation->count == 1) {
        if (orientation->type == ShortType)
            tiff->set16(data, orientation->at + 8, quint16(turn));
        else if (orientation->type == LongType)
            tiff->set32(data, orientation->at + 8, quint32(turn));
    }
    if (const Entry* pointer = find(entries, ExifTag)) {
        const qint64 at = tiff->pointer(*pointer);
        const std::vector<Entry> photo = tiff->entries(at);
        addDirectory(*tiff, at, kept);
        setDimension(*tiff, data, find(photo, PixelWidthTag), size.width());
        setDimension(*tiff, data, find(photo, PixelHeightTag), size.height());
        if (const Entry* interop = find(photo, InteropTag))
            addDirectory(*tiff, tiff->pointer(*interop), kept);
    }
    if (const Entry* pointer = find(entries, SubDirectoriesTag); pointer
        && (pointer->type == LongType || pointer->type == DirectoryType)
        && tiff->holds(pointer->valuesAt, pointer->size()))
        for (quint32 index = 0; index < pointer->count && index < 16; ++index)
            addDirectory(*tiff, tiff->u32(pointer->valuesAt + index * 4), kept);
    // The GPS offset is read from the block here, before the entry is overwritten below.
    const Entry* gps = find(entries, GpsTag);
    if (gps)
        addDirectory(*tiff, tiff->pointer(*gps), withoutLocation ? dropped : kept);

    if (withoutLocation && gps) {
        // The GPS entry leaves IFD0; the entries after it move up, and the freed bytes are cleared.
        const qint64 end = tiff->directoryEnd(first);
        // The move takes the next-directory offset along. With 3 entries at 8 the directory ends
        // at 50; for a GPS entry at 22, the 16 bytes from 34 move to 22, 38 to 50 are cleared, and
        // the count becomes 2.
        std::memmove(data + gps->at, data + gps->at + 12, size_t(end - gps->at - 12));
        std::memset(data + end - 12, 0, 12);
        tiff->set16(data, first, quint16(entries.size() - 1));
    }

    const std::vector<Range> cleared = without(dropped, merged(kept));
    for (const Range& range : cleared)
        std::memset(data + range.start, 0, size_t(range.end - range.start));
    // Only a cleared range that reaches the end can be cut off, since nothing kept lies after it.
    // Any other stays as zeros, so that the offsets of what follows still hold.
    if (!cleared.empty() && cleared.back().end == block.size())
        block.truncate(cleared.back().start);
    return block;
}

// Returns a copy of the tag's values and sets the entry's count to 0. The entry and the stored
// bytes stay in `block`, so no offset changes; a second call for the tag gives nothing.
QByteArray takeValues(QByteArray& block, quint16 tag)
{
    const std::optional<Tiff> tiff = Tiff::open(block);
    if (!tiff)
        return {};
    const std::vector<Entry> entries = tiff->entries(tiff->firstDirectory());
    const Entry* found = find(entries, tag);
    if (!found || !tiff->holds(found->valuesAt, found->size()))
        return {};
    const QByteArray values = block.mid(found->valuesAt, found->size());
    tiff->set32(block.data(), found->at + 4, 0);
    return values;
}

// Estimates the memory needed to decode the block, which can far exceed its size because entries
// may share values. 256 entries that all point at the same 60000 bytes count as 256 * (256 +
// 60000), about 15 million.
qint64 expandedSize(QByteArrayView block)
{
    const std::optional<Tiff> tiff = Tiff::open(block);
    if (!tiff)
        return 0;
    qint64 total = 0;
    QSet<qint64> read;
    std::vector<qint64> waiting { tiff->firstDirectory() };
    while (!waiting.empty()) {
        const qint64 at = waiting.back();
        waiting.pop_back();
        // Offsets already visited are skipped, so directories that refer to each other in a circle
        // do not loop for ever.
        if (at == 0 || read.contains(at))
            continue;
        read.insert(at);
        const std::vector<Entry> entries = tiff->entries(at);
        // A directory that is skipped here also ends its chain: its next-directory offset is not
        // followed.
        if (!tiff->holdsDirectory(at) || entries.size() > size_t(MostEntries))
            continue;
        for (const Entry& entry : entries) {
            const bool held = entry.size() <= 4 || tiff->holds(entry.valuesAt, entry.size());
            total += EntryOverhead + (held ? entry.size() : 0);
            if (entry.tag == ExifTag || entry.tag == GpsTag || entry.tag == InteropTag)
                waiting.push_back(tiff->pointer(entry));
            if (entry.tag == SubDirectoriesTag && held && (entry.type == LongType || entry.type == DirectoryType))
                for (quint32 index = 0; index < entry.count && index < 16; ++index)
                    waiting.push_back(tiff->u32(entry.valuesAt + index * 4));
            if (entry.tag == MakerNoteTag && held && entry.size() > 4)
                total += makerNoteSize(block, entry);
        }
        waiting.push_back(tiff->nextDirectory(at));
    }
    return total;
}

// Collects text and numbers by tag from the first directory and the Exif one. Of an entry with
// several numbers only the first is taken.
QHash<quint16, Value> photoValues(QByteArrayView block)
{
    QHash<quint16, Value> values;
    const std::optional<Tiff> tiff = Tiff::open(block);
    if (!tiff)
        return values;
    const auto read = [&](qint64 at) {
        for (const Entry& entry : tiff->entries(at)) {
            // The first usable value of a tag wins, so the first directory takes precedence over
            // the Exif one. Skipped entries are not recorded and leave the tag open for a later
            // one.
            if (values.contains(entry.tag) || entry.count == 0)
                continue;
            const qint64 size = entry.size();
            const qint64 start = size <= 4 ? entry.at + 8 : entry.valuesAt;
            if (!tiff->holds(start, size))
                continue;
            Value value;
            if (entry.type == 2) {
                const QByteArrayView bytes = block.sliced(start, size);
                // Text ends at its first zero byte, or at the entry's size if it has none.
                const qsizetype end = bytes.indexOf('\0');
                value.text = (end < 0 ? bytes : bytes.first(end)).toByteArray();
            } else if (entry.type == ShortType) {
                value.number = std::pair { quint32(tiff->u16(start)), 1u };
            } else if (entry.type == LongType) {
                value.number = std::pair { tiff->u32(start), 1u };
            } else if (entry.type == 5) {
                // Two longs, kept as a pair without dividing, so the second may be 0. Whole
                // numbers above are stored over 1 to have the same form.
                value.number = std::pair { tiff->u32(start), tiff->u32(start + 4) };
            } else {
                continue;
            }
            values.insert(entry.tag, value);
        }
    };
    const qint64 first = tiff->firstDirectory();
    read(first);
    const std::vector<Entry> entries = tiff->entries(first);
    // Leaves out both -1, for an entry that is no valid pointer, and 0, which is the block's
    // header.
    if (const Entry* exif = find(entries, ExifTag); exif && tiff->pointer(*exif) > 0)
        read(tiff->pointer(*exif));
    return values;
}

}
