/*
 * Carries a JPEG's HDR gain map through framing, so that the framed picture still has one that
 * fits it. GainMapStep looks for the map through the picture's MPF index, and may drop it when
 * memory is short or the canvas is not the frame's own. GainMap then decodes the map, sets it on a
 * canvas of neutral samples scaled from the frame, and codes it again. The step it hands back
 * wraps the function that writes the picture: WithGainMap slips an index into the header as it
 * passes, then appends the map and fills in the index.
 */
#include "strips/gain_map.h"

#include "core/errors.h"
#include "core/exif_block.h"
#include "core/multi_picture.h"
#include "core/orientation.h"
#include "core/picture_formats.h"
#include "core/stored_metadata.h"
#include "jpeg/jpeg_objects.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr int App1 = 0xE1, App2 = 0xE2;
// 64 MiB, held against the size the index gives before any of the map is read into memory.
constexpr qint64 MostGainMapBytes = 64 << 20;
// The length is given because the signature ends in NUL bytes, at the first of which a plain
// literal would be cut off.
const QByteArray ExifSignature("Exif\0\0", 6);
const QByteArray XmpSignature("http://ns.adobe.com/xap/1.0/\0", 29);
const QString HdrNamespace = QStringLiteral("http://ns.adobe.com/hdr-gain-map/1.0/");
const QString RdfNamespace = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");

// The start-of-frame markers, which carry the picture's size. Three codes in their range mean
// something else: 0xC4 Huffman tables, 0xC8 reserved, 0xCC arithmetic coding conditions.
bool isFrame(int marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// What a JPEG's header says, read from where `file` is up to its first scan.
struct Header {
    bool jpeg = false;
    QSize size;
    // The contents after their signatures, each from the first segment that carries it; empty
    // where there is none.
    QByteArray exif, xmp, index;
    // Where the MPF index's TIFF header lies in the file.
    qint64 indexAt = -1;
};

// Starts at the file's current position, so find() uses it both for the whole file and, after a
// seek, for a picture further in. What is not a JPEG gives a header with nothing set.
Header readHeader(QIODevice& file)
{
    Header header;
    // Peeked rather than read, so that the walk over the segments still starts at the first byte.
    header.jpeg = file.peek(2) == QByteArray("\xFF\xD8", 2);
    if (!header.jpeg)
        return header;
    // The function answers how many bytes of the contents it has read: 0 for a segment it passes
    // over, all of them for one it takes, -1 where the file ends too soon.
    walkJpegSegments(file, [&](int marker, qint64 contents) -> qint64 {
        if (!isFrame(marker) && marker != App1 && marker != App2)
            return 0;
        // Taken before the read moves the position, as the index's place in the file is counted
        // from here.
        const qint64 at = file.pos();
        const QByteArray bytes = file.read(contents);
        if (bytes.size() != contents)
            return -1;
        // A frame's contents start with a byte of precision, two of height and two of width, so at
        // least 5 bytes are needed and the height comes before the width.
        if (isFrame(marker) && contents >= 5)
            header.size
                = QSize(qFromBigEndian<quint16>(bytes.constData() + 3), qFromBigEndian<quint16>(bytes.constData() + 1));
        else if (marker == App1 && bytes.startsWith(ExifSignature) && header.exif.isEmpty())
            header.exif = bytes.mid(ExifSignature.size());
        else if (marker == App1 && bytes.startsWith(XmpSignature) && header.xmp.isEmpty())
            header.xmp = bytes.mid(XmpSignature.size());
        else if (marker == App2 && bytes.startsWith(multipicture::Signature) && header.index.isEmpty()) {
            header.index = bytes.mid(multipicture::Signature.size());
            // The offsets in the index count from this place: find() adds them to it.
            header.indexAt = at + multipicture::Signature.size();
        }
        return contents;
    });
    return header;
}

// An hdrgm field's values, one or one a channel, as an attribute or an element holding an rdf:Seq.
QList<double> valuesOf(QXmlStreamReader& xml, bool& readable)
{
    // Called with the reader on the field's start element, and leaves it on the matching end
    // element. `readable` is only ever lowered here, so the caller sets it to true first.
    QList<double> values;
    const auto add = [&](const QString& text) {
        bool number = false;
        // Text that is no number is appended as 0, which keeps the count of values while
        // `readable` tells that they are not to be used.
        values.append(text.trimmed().toDouble(&number));
        readable = readable && number && std::isfinite(values.last());
    };
    bool inList = false;
    for (int depth = 1; depth > 0 && !xml.atEnd();) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (xml.namespaceUri() == RdfNamespace && xml.name() == QLatin1String("li")) {
                inList = true;
                add(xml.readElementText());
                // readElementText() has read past the item's end element, which therefore never
                // reaches the case below; the depth is lowered here instead.
                --depth;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
            // Text right inside the field is its single value; once a list item has been seen,
            // loose text no longer counts.
            if (!inList && !xml.isWhitespace())
                add(xml.text().toString());
            break;
        default:
            break;
        }
    }
    return values;
}

// Rounded, as the scale of one side to the other takes it.
qint64 scaled(qint64 value, qint64 to, qint64 from) { return (2 * value * to + from) / (2 * from); }

// For `a` not negative and `b` above 0: ceilDiv(10, 4) is 13 / 4 = 3.
qint64 ceilDiv(qint64 a, qint64 b) { return (a + b - 1) / b; }

// Where the gain map goes on its canvas, in the picture's orientation as shown: its canvas, its place, and the pixels
// of it that no layer's area covers, [x0, x1) x [y0, y1); the rest is the frame's.
struct Placement {
    qint64 width = 0, height = 0, left = 0, top = 0;
    // Counted in the gain map's own pixels, not the canvas's: framed() adds `left` and `top` to
    // them. Where x0 equals x1, or y0 equals y1, nothing of the map shows.
    qint64 x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

// Works in the orientation as shown, so both sizes must have been turned already. Each margin is
// scaled by the ratio of the gain map to the picture, while the map itself keeps its size.
Placement placed(const bevel::Frame& frame, QSize picture, QSize gain, const QString& name)
{
    const bevel::FrameGeometry geometry = frame.geometry(picture, name);
    const bevel::Sides touched = geometry.touched();
    const bevel::Box& box = geometry.picture;
    const qint64 across = picture.width(), down = picture.height();
    Placement place;
    // With a picture 4000 wide and a gain map 1000 wide, a margin of 10 becomes (2 * 10 * 1000 +
    // 4000) / 8000 = 3, that is 2.5 rounded up.
    place.left = scaled(box.left, gain.width(), across);
    place.top = scaled(box.top, gain.height(), down);
    place.width = place.left + gain.width() + scaled(geometry.width - box.right(), gain.width(), across);
    place.height = place.top + gain.height() + scaled(geometry.height - box.bottom(), gain.height(), down);
    // A gain map pixel is the picture's only where all it stands for is: a layer's area scaled up, not down.
    const qint64 left = std::clamp(touched.left - box.left, qint64(0), box.width);
    // `left` as the lower bound keeps the range from turning inside out where the layers cover the
    // whole picture: it is then empty.
    const qint64 right = std::clamp(geometry.width - touched.right - box.left, left, box.width);
    const qint64 top = std::clamp(touched.top - box.top, qint64(0), box.height);
    const qint64 bottom = std::clamp(geometry.height - touched.bottom - box.top, top, box.height);
    // The near side rounds up and the far side down. With the picture 4000 wide and the map 1000,
    // an uncovered stretch [10, 3990) gives x0 = 3 from 2.5 and x1 = 997 from 997.5.
    place.x0 = ceilDiv(left * gain.width(), across);
    // A stretch narrower than one gain map pixel can round past itself: at four to one, [1, 3)
    // gives 1 and 0, which the maximum turns into the empty [1, 1).
    place.x1 = std::max(place.x0, right * gain.width() / across);
    place.y0 = ceilDiv(top * gain.height(), down);
    place.y1 = std::max(place.y0, bottom * gain.height() / down);
    return place;
}

// Asked by both memory() and framed(), so that the memory counted agrees with what framed()
// refuses before decoding.
bool fitsJpeg(const Placement& place)
{
    return place.width <= JPEG_MAX_DIMENSION && place.height <= JPEG_MAX_DIMENSION;
}

// The neutral values as the gain map's colour space holds them, 0 to 255.
std::vector<uchar> neutralSamples(const QList<double>& neutral, J_COLOR_SPACE space)
{
    // Clamped after rounding because the conversion below can step over the top: pure red gives
    // 128 + 127.5 = 255.5 for the last sample, which rounds to 256 and is held at 255.
    const auto byte = [](double value) { return uchar(std::clamp(std::lround(value), 0L, 255L)); };
    // A single neutral value stands for all three channels.
    const auto channel = [&](int c) { return 255 * neutral.at(neutral.size() == 3 ? c : 0); };
    if (space == JCS_GRAYSCALE)
        return { byte(channel(0)) };
    const double r = channel(0), g = channel(1), b = channel(2);
    if (space == JCS_RGB)
        return { byte(r), byte(g), byte(b) };
    // The YCbCr of JFIF. Where the three channels are equal, the chroma weights cancel out and
    // both chroma samples are 128. framed() lets no other colour space come this far.
    return { byte(0.299 * r + 0.587 * g + 0.114 * b), byte(128 - 0.168736 * r - 0.331264 * g + 0.5 * b),
        byte(128 + 0.5 * r - 0.418688 * g - 0.081312 * b) };
}

// The pixels of a picture shown as `orientation` turns it into the stored `stored`, `samples` bytes a pixel, or back:
// `toStored` fills the stored one from the shown one.
void turned(int orientation, std::vector<uchar>& shown, std::vector<uchar>& stored, QSize storedSize, int samples,
    bool toStored)
{
    // Both buffers must already hold the whole picture: nothing is resized here. A stored picture
    // of 3 x 2 that is turned a quarter is shown as 2 x 3.
    const qint64 width = storedSize.width(), height = storedSize.height();
    const qint64 shownWidth = orientation::transposes(orientation) ? height : width;
    const qint64 shownHeight = orientation::transposes(orientation) ? width : height;
    // The orientation comes back as a compile-time constant, so the loops are built once for each
    // instead of choosing the turn at every pixel.
    orientation::withOrientation(orientation, [&](auto turn) {
        for (qint64 y = 0; y < shownHeight; ++y)
            for (qint64 x = 0; x < shownWidth; ++x) {
                // Both directions go through this one mapping from shown to stored, so turning
                // there and back gives the same pixels.
                const auto [sx, sy] = orientation::stored<decltype(turn)::value>(x, y, width, height);
                uchar* from = &shown[size_t((y * shownWidth + x) * samples)];
                uchar* to = &stored[size_t((sy * width + sx) * samples)];
                if (toStored)
                    std::copy(from, from + samples, to);
                else
                    std::copy(to, to + samples, from);
            }
    });
}

// `xmp` with the length of the gain map's item in its GContainer directory set to `length`; as it was where it names
// none.
QByteArray withItemLength(const QByteArray& xmp, qint64 length)
{
    // The back reference asks for the same quote at both ends. In the next pattern the word
    // boundary keeps out names that merely end in Length, and the second group holds just the
    // digits to replace.
    const QRegularExpression semantic(QStringLiteral("Semantic\\s*=\\s*([\"'])GainMap\\1"));
    const QRegularExpression itemLength(QStringLiteral("\\bLength\\s*=\\s*([\"'])(\\d*)\\1"));
    // Latin-1 keeps each byte one character: the offsets are the bytes'.
    const QString text = QString::fromLatin1(xmp);
    const QRegularExpressionMatch named = semantic.match(text);
    // Back to the start of the tag that holds the semantic, as the length may stand before it or
    // after it.
    const qsizetype start = named.hasMatch() ? text.lastIndexOf('<', named.capturedStart()) : -1;
    if (start < 0)
        return xmp;
    const qsizetype end = text.indexOf('>', named.capturedEnd());
    // Cut off at the tag's end, so that an item without a length does not take that of the next
    // one.
    const QRegularExpressionMatch found = itemLength.match(text.left(end < 0 ? text.size() : end), start);
    if (!found.hasMatch())
        return xmp;
    QByteArray edited = xmp;
    // The XMP may change in size: 1200 replaced by 98765 makes it a byte longer, so its segment's
    // length must be worked out again.
    edited.replace(found.capturedStart(2), found.capturedLength(2), QByteArray::number(length));
    return edited;
}

// A segment's length counts its own two bytes but not the marker: 10 bytes of contents are written
// with length 12. It has 16 bits, so the contents may be 65533 bytes at most.
QByteArray segmentBytes(int marker, const QByteArray& contents)
{
    QByteArray bytes("\xFF\0\0\0", 4);
    bytes[1] = char(marker);
    qToBigEndian(quint16(contents.size() + 2), bytes.data() + 2);
    return bytes + contents;
}

// Where the APPn segments at the start of a JPEG's `head` end, there where the MPF index goes; -1 until `head` holds
// them all.
qsizetype applicationSegmentsEnd(const QByteArray& head)
{
    const auto* bytes = reinterpret_cast<const uchar*>(head.constData());
    // Starts past the two bytes of the start-of-image marker. A segment at 2 with length 16 leads
    // to 2 + 2 + 16 = 20; while `head` holds just 15 bytes, that lies past its end and the answer
    // is -1.
    qsizetype at = 2;
    while (at + 4 <= head.size() && bytes[at] == 0xFF && bytes[at + 1] >= 0xE0 && bytes[at + 1] <= 0xEF)
        at += 2 + qFromBigEndian<quint16>(bytes + at + 2);
    return at + 2 <= head.size() ? at : -1;
}

// Writes a JPEG into `target` with the MPF index inserted after its APPn segments, its XMP's gain map item given
// the gain map's length; finish() adds the gain map and sets the index's sizes and offsets. Written in order: the
// JPEG writers never seek.
class WithGainMap : public QIODevice {
public:
    // `target` must outlive this device, allow seeking, and stand at its start: the places kept
    // here count from 0. The entries get their attributes now and zeros for what is known only at
    // the end.
    WithGainMap(QIODevice& target, const QByteArray& gainMap, quint32 primaryAttribute, quint32 attribute)
        : m_target(target)
        , m_gainMap(gainMap)
        , m_entries { { primaryAttribute, 0, 0 }, { attribute, 0, 0 } }
    {
        open(QIODevice::WriteOnly);
    }

    bool isSequential() const override { return true; }

    // To be called once, after the whole picture has been written through this device.
    bool finish(QString& reason)
    {
        if (m_indexAt < 0) {
            reason = QStringLiteral("its picture ended within its header");
            return false;
        }
        // The picture's size has to be taken before the gain map is passed on, which raises
        // `m_written`. The 4 bytes are the index segment's marker and length.
        const qint64 primarySize = m_written, tiffAt = m_indexAt + 4 + multipicture::TiffAt;
        // The index counts in 32 bits: a file it cannot point through fails rather than pointing elsewhere.
        if (primarySize + m_gainMap.size() > std::numeric_limits<quint32>::max()) {
            reason = QStringLiteral("its picture is larger than the 4 GB that the index of its HDR gain map reaches");
            return false;
        }
        m_entries[0].size = quint32(primarySize);
        m_entries[1].size = quint32(m_gainMap.size());
        // Relative to the index's TIFF header: with a picture of 5,000,000 bytes and the header at
        // 1,000, the offset is 4,999,000. The first entry's offset stays 0.
        m_entries[1].offset = quint32(primarySize - tiffAt);
        // The index written again whole, now that its sizes and offsets are known: the same length as before.
        const QByteArray index = multipicture::segment(m_entries);
        // The gain map goes first, while the target still stands at the picture's end. The last
        // seek returns to the end of the file, as `m_written` by then counts the gain map too.
        const bool written = passOn(m_gainMap.constData(), m_gainMap.size()) && m_target.seek(m_indexAt + 4)
            && m_target.write(index) == index.size() && m_target.seek(m_written);
        if (!written)
            reason = m_target.errorString();
        return written;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }

    qint64 writeData(const char* data, qint64 size) override
    {
        // Once the index is in place, bytes go straight through. Until then they gather in
        // `m_head` and are reported as written, though the target has none of them yet.
        if (m_indexAt >= 0)
            return passOn(data, size) ? size : -1;
        m_head.append(data, size);
        const qsizetype end = applicationSegmentsEnd(m_head);
        if (end >= 0 && !placeHead(end))
            return -1;
        return size;
    }

private:
    // A short write counts as a failure. The target's message is copied so that whoever writes to
    // this device can ask it for the reason.
    bool passOn(const char* data, qint64 size)
    {
        if (m_target.write(data, size) != size) {
            setErrorString(m_target.errorString());
            return false;
        }
        m_written += size;
        return true;
    }

    // The header's segments with the XMP edited, the index after them, and what followed them.
    bool placeHead(qsizetype end)
    {
        QByteArray head = m_head.left(2);
        for (qsizetype at = 2; at < end;) {
            // The length includes its own two bytes, hence the contents are 2 shorter and the next
            // segment starts 2 + length further on.
            const qsizetype length = qFromBigEndian<quint16>(m_head.constData() + at + 2);
            const QByteArray contents = m_head.mid(at + 4, length - 2);
            const int marker = uchar(m_head.at(at + 1));
            const QByteArray edited = marker == App1 && contents.startsWith(XmpSignature)
                ? XmpSignature + withItemLength(contents.mid(XmpSignature.size()), m_gainMap.size())
                : contents;
            // A longer item length can push a nearly full XMP segment over the 16 bits of its
            // length field; the segment then goes out unedited.
            head += segmentBytes(marker, edited.size() + 2 <= 0xFFFF ? edited : contents);
            at += 2 + length;
        }
        // Also the sign to writeData() that the header is done.
        m_indexAt = head.size();
        // The index goes out with zeros for its sizes and offset, to hold the space that finish()
        // writes over.
        head += segmentBytes(App2, multipicture::segment(m_entries)) + m_head.mid(end);
        m_head.clear();
        return passOn(head.constData(), head.size());
    }

    QIODevice& m_target;
    const QByteArray m_gainMap;
    QList<multipicture::Entry> m_entries;
    QByteArray m_head;
    // Where the index's segment starts in the file; -1 until the header is written.
    qint64 m_indexAt = -1;
    // Bytes handed to the target so far, which is also the position of its end.
    qint64 m_written = 0;
};

}

// Gives, for each channel or for all at once, the sample from 0 to 1 at which the map leaves the
// picture unchanged. No value and `problem` untouched means that the XMP describes no gain map; no
// value and `problem` set means that it does but cannot be used.
std::optional<QList<double>> GainMap::neutralValues(const QByteArray& xmp, QString& problem)
{
    if (!xmp.contains(HdrNamespace.toLatin1()))
        return std::nullopt;
    // The defaults the hdrgm namespace gives a field left out.
    QList<double> lowest { 0 }, highest { 1 }, gamma { 1 };
    bool versioned = false, readable = true;
    // The fields the neutral value depends on; the others (the offsets and capacities) leave it alone.
    const auto take = [&](QStringView name, const QList<double>& values, bool numbers) {
        // Fields arrive as attributes or as elements, and both end here; where one is given twice,
        // the later replaces the earlier.
        versioned = versioned || name == QLatin1String("Version");
        QList<double>* field = name == QLatin1String("GainMapMin") ? &lowest
            : name == QLatin1String("GainMapMax")                  ? &highest
            : name == QLatin1String("Gamma")                       ? &gamma
                                                                   : nullptr;
        if (field) {
            *field = values;
            // Whether the values are numbers matters for these three fields alone: an odd value
            // elsewhere does not spoil the map.
            readable = readable && numbers;
        }
    };
    QXmlStreamReader xml(xmp);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        for (const QXmlStreamAttribute& attribute : xml.attributes())
            if (attribute.namespaceUri() == HdrNamespace) {
                bool number = false;
                const double value = attribute.value().toDouble(&number);
                take(attribute.name(), { value }, number && std::isfinite(value));
            }
        if (xml.namespaceUri() == HdrNamespace) {
            // Copied, because valuesOf() moves the reader on and the name it lends does not
            // outlast that.
            const QString name = xml.name().toString();
            bool numbers = true;
            const QList<double> values = valuesOf(xml, numbers);
            take(name, values, numbers);
        }
    }
    // One value for all channels or one for each of three; an empty field or a pair is refused.
    const auto counted = [](const QList<double>& values) { return values.size() == 1 || values.size() == 3; };
    if (xml.hasError() || !readable || !counted(lowest) || !counted(highest) || !counted(gamma)) {
        problem = xml.hasError() ? QStringLiteral("XMP cannot be read (%1)").arg(xml.errorString())
                                 : QStringLiteral("hdrgm fields cannot be read");
        return std::nullopt;
    }
    // Checked after the fields, so unreadable ones are reported even where the version is missing.
    if (!versioned)
        return std::nullopt;
    const int channels = std::max({ lowest.size(), highest.size(), gamma.size() });
    QList<double> neutral;
    for (int c = 0; c < channels; ++c) {
        const auto of = [c](const QList<double>& values) { return values.at(values.size() == 3 ? c : 0); };
        if (!(of(gamma) > 0)) {
            problem = QStringLiteral("hdrgm:Gamma is not above 0");
            return std::nullopt;
        }
        // log2 gain = min + (max - min) * v^(1 / gamma), which is 0 where v^(1 / gamma) = -min / (max - min).
        const double span = of(highest) - of(lowest);
        // A minimum of -1 and a maximum of 3 give 1 / 4 = 0.25, which a gamma of 2 turns into
        // 0.0625. Where the range never reaches 0, the nearer end is taken: 0 for 1 to 3, 1 for -2
        // to -1. An empty range gives 0 rather than a division by zero.
        const double recovery = span > 0 ? std::clamp(-of(lowest) / span, 0.0, 1.0) : 0.0;
        neutral.append(std::pow(recovery, of(gamma)));
    }
    return neutral;
}

// Takes the first of the further pictures whose XMP gives neutral values, and passes over the
// others. An empty `problem` with no result means that there is no gain map. The file must be
// seekable, with the JPEG at its start, since the places worked out here are positions in the
// file.
std::optional<GainMap> GainMap::find(QIODevice& file, const QString& input, QString& problem)
{
    const Header header = readHeader(file);
    if (header.indexAt < 0)
        return std::nullopt;
    const auto damaged = [&problem](const QString& reason) {
        problem = QStringLiteral("its MPF index is damaged (%1)").arg(reason);
        return std::nullopt;
    };
    QString reason;
    const std::optional<QList<multipicture::Entry>> entries = multipicture::readIndex(header.index, reason);
    if (!entries)
        return damaged(reason);
    const qint64 primaryEnd = entries->first().size;
    if (primaryEnd < header.indexAt)
        return damaged(QStringLiteral("its first picture ends before its index"));
    for (int i = 1; i < entries->size(); ++i) {
        const multipicture::Entry& entry = entries->at(i);
        const qint64 at = header.indexAt + entry.offset;
        if (at < primaryEnd)
            return damaged(QStringLiteral("picture %1 lies within the first").arg(i + 1));
        if (at + entry.size > file.size())
            return damaged(QStringLiteral("picture %1 lies past the end of the file").arg(i + 1));
        if (!file.seek(at))
            return damaged(QStringLiteral("picture %1 cannot be read").arg(i + 1));
        const Header picture = readHeader(file);
        const std::optional<QList<double>> neutral = neutralValues(picture.xmp, reason);
        // neutralValues() tells a damaged gain map from a picture that is none only through
        // `reason`, so that is looked at before the missing value is.
        if (!reason.isEmpty()) {
            problem = QStringLiteral("its gain map's %1").arg(reason);
            return std::nullopt;
        }
        if (!picture.jpeg)
            return damaged(QStringLiteral("picture %1 is no JPEG").arg(i + 1));
        if (!neutral)
            continue;
        // Passing this leaves both pictures at least a pixel wide and high, which placed() needs
        // as it divides by the picture's sides.
        if (picture.size.isEmpty() || picture.size.width() > header.size.width()
            || picture.size.height() > header.size.height()) {
            problem = QStringLiteral("its gain map is not of a size within its picture's");
            return std::nullopt;
        }
        // Read whole before its share of --memory is counted: a gain map of a 200 MP photo takes a few MB.
        if (entry.size > MostGainMapBytes) {
            problem = QStringLiteral("its gain map holds %1, more than the %2 one may")
                          .arg(sizeText(entry.size), sizeText(MostGainMapBytes));
            return std::nullopt;
        }
        GainMap found;
        found.m_input = input;
        found.m_picture = header.size;
        found.m_gain = picture.size;
        // The picture's orientation, not one that the gain map may carry: the map is taken to be
        // stored turned as the picture is.
        found.m_orientation = std::clamp(exif::orientation(header.exif), 1, 8);
        found.m_neutral = *neutral;
        found.m_primaryAttribute = entries->first().attribute;
        found.m_attribute = entry.attribute;
        // Reading the header has moved the position, so the map is sought again before it is read
        // whole.
        if (!file.seek(at) || (found.m_jpeg = file.read(entry.size)).size() != qsizetype(entry.size))
            return damaged(QStringLiteral("picture %1 cannot be read").arg(i + 1));
        return found;
    }
    return std::nullopt;
}

QSize GainMap::shown(QSize stored) const
{
    return orientation::transposes(m_orientation) ? stored.transposed() : stored;
}

QSize GainMap::canvas(const bevel::Frame& frame) const
{
    const bevel::FrameGeometry geometry = frame.geometry(shown(m_picture), m_input);
    return QSize(int(geometry.width), int(geometry.height));
}

qint64 GainMap::memory(const bevel::Frame& frame) const
{
    const Placement place = placed(frame, shown(m_picture), shown(m_gain), m_input);
    // The gain map as read, decoded and framed twice (shown and stored), and coded again; 3 samples a pixel at most.
    // One larger than a JPEG holds is refused before anything is decoded.
    if (!fitsJpeg(place))
        return 2 * m_jpeg.size();
    // A gain map of 1000 x 750 framed to 1100 x 850 counts 3 * (750,000 + 2 * 935,000) = 7,860,000
    // bytes, besides twice its JPEG.
    return 2 * m_jpeg.size() + 3 * (qint64(m_gain.width()) * m_gain.height() + 2 * place.width * place.height);
}

// The framed gain map as a JPEG of its own. With `keepsTurn` it is stored turned as the original
// was, otherwise upright. Throws where it cannot be made, which framedAs() turns into leaving the
// map out.
QByteArray GainMap::framed(const bevel::Frame& frame, bool keepsTurn) const
{
    const QSize shownGain = shown(m_gain);
    const Placement place = placed(frame, shown(m_picture), shownGain, m_input);
    if (!fitsJpeg(place))
        throw CommandError(QStringLiteral("framed, it would be larger than a JPEG holds"));
    JpegDecompressor decoder(m_input);
    decoder.readBytes(m_jpeg);
    jpeg_decompress_struct& info = decoder.info;
    // Has to be asked for before the header is read, as libjpeg drops the markers nobody wants
    // while it passes them.
    jpeg_save_markers(&info, App1, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    // libjpeg frees what it saved as it finishes decoding.
    QList<QByteArray> xmp;
    // Packets are kept with their signature, ready to be written back as they are. Other App1
    // segments, such as Exif, are not carried over.
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
        if (marker->marker == App1
            && QByteArrayView(marker->data, qsizetype(marker->data_length)).startsWith(XmpSignature))
            xmp.append(QByteArray(reinterpret_cast<const char*>(marker->data), qsizetype(marker->data_length)));
    const J_COLOR_SPACE space = info.jpeg_color_space;
    if (!(space == JCS_GRAYSCALE && info.num_components == 1)
        && !((space == JCS_YCbCr || space == JCS_RGB) && info.num_components == 3))
        throw CommandError(QStringLiteral("its gain map is neither grey nor in colour"));
    // The buffers below are sized from `m_gain`, so a decoder that gave other dimensions would
    // write outside them.
    if (QSize(int(info.image_width), int(info.image_height)) != m_gain)
        throw CommandError(QStringLiteral("its gain map's frame is not the size its header says"));
    JpegCompressor writer(m_input);
    writer.writeToMemory();
    jpeg_compress_struct& out = writer.info;
    // Brings over the quantisation tables and the sampling, so that the second coding loses
    // little. The dimensions it copies too are replaced further down.
    jpeg_copy_critical_parameters(&info, &out);

    // Decoded in its own colour space, so that the picture's part is coded again as close as it can be.
    info.out_color_space = space;
    jpeg_start_decompress(&info);
    const int samples = info.output_components;
    std::vector<uchar> stored(size_t(m_gain.width()) * size_t(m_gain.height()) * size_t(samples));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &stored[size_t(info.output_scanline) * size_t(m_gain.width()) * size_t(samples)];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);

    std::vector<uchar> gain;
    // The placement is worked out as shown, so a turned map is set upright before it is copied.
    if (m_orientation > 1) {
        gain.resize(stored.size());
        turned(m_orientation, gain, stored, m_gain, samples, false);
    } else {
        gain.swap(stored);
    }
    // Every row starts as the frame's, a neutral row copied.
    const std::vector<uchar> neutral = neutralSamples(m_neutral, space);
    const qsizetype rowBytes = qsizetype(place.width) * samples;
    std::vector<uchar> canvas(size_t(rowBytes * place.height));
    for (qsizetype at = 0; at < rowBytes; at += samples)
        std::copy(neutral.begin(), neutral.end(), canvas.begin() + at);
    for (qint64 y = 1; y < place.height; ++y)
        std::copy(canvas.begin(), canvas.begin() + rowBytes, canvas.begin() + y * rowBytes);
    // Lays the uncovered part of the map over the neutral canvas. With `left` at 50 and x0 at 3, a
    // row's copy starts in canvas column 53.
    for (qint64 y = place.y0; y < place.y1; ++y) {
        const auto from = gain.begin() + qsizetype((y * shownGain.width() + place.x0) * samples);
        std::copy(from, from + (place.x1 - place.x0) * samples,
            canvas.begin() + qsizetype(((place.top + y) * place.width + place.left + place.x0) * samples));
    }
    QSize written(int(place.width), int(place.height));
    // Swapping the sides undoes itself, so shown() serves to get from the shown size back to the
    // stored one.
    if (keepsTurn && m_orientation > 1) {
        // Stored as the picture is: turned a quarter, its sides change places.
        written = shown(written);
        std::vector<uchar> turnedCanvas(canvas.size());
        turned(m_orientation, canvas, turnedCanvas, written, samples, true);
        canvas.swap(turnedCanvas);
    }

    out.image_width = JDIMENSION(written.width());
    out.image_height = JDIMENSION(written.height());
    out.input_components = samples;
    // The samples are already in the file's own colour space, so none are converted on the way in.
    out.in_color_space = space;
    out.optimize_coding = TRUE;
    out.write_JFIF_header = info.saw_JFIF_marker;
    jpeg_start_compress(&out, TRUE);
    // libjpeg takes extra markers only between the start of compression and the first row. The
    // packets hold the values by which the map is read, so they must go with it.
    for (const QByteArray& packet : xmp)
        jpeg_write_marker(&out, App1, reinterpret_cast<const JOCTET*>(packet.constData()), unsigned(packet.size()));
    while (out.next_scanline < out.image_height) {
        JSAMPROW row = &canvas[size_t(out.next_scanline) * size_t(written.width()) * size_t(samples)];
        jpeg_write_scanlines(&out, &row, 1);
    }
    jpeg_finish_compress(&out);
    return writer.bytes();
}

// The function returned holds copies of all it needs and may outlive this object. finish() runs
// only if the picture was written, and the device must be at its start.
FileFiller GainMap::around(const FileFiller& primary, const QByteArray& framed) const
{
    const quint32 primaryAttribute = m_primaryAttribute, attribute = m_attribute;
    return [=](QIODevice& device, QString& reason) {
        WithGainMap written(device, framed, primaryAttribute, attribute);
        return primary(written, reason) && written.finish(reason);
    };
}

GainMapStep::GainMapStep(const QString& path, const QByteArray& format, bool strip)
{
    // What is not a regular file is refused as the picture: opening a FIFO would block.
    QFile file(path);
    // Where the file cannot be opened, the step stays as it was made: no gain map and no note.
    if (QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly))
        *this = GainMapStep(file, path, format, strip);
}

GainMapStep::GainMapStep(QIODevice& file, const QString& input, const QByteArray& format, bool strip)
    : m_input(input)
{
    const bool keeps = pictureFormat(format).is("jpeg") && !strip;
    QString problem;
    // Searched for even when it cannot be kept, so that the note can say that a gain map was left
    // out.
    std::optional<GainMap> found = GainMap::find(file, input, problem);
    // Damage is reported only where the map would have been kept; otherwise it makes no difference
    // to the result.
    if (!problem.isEmpty() && keeps) {
        qWarning("%s", qUtf8Printable(QStringLiteral("%1: its HDR gain map is left out: %2.").arg(input, problem)));
        m_note = QStringLiteral("; its HDR gain map left out: it is damaged");
    }
    if (!found)
        return;
    if (keeps) {
        m_kept = std::move(found);
        m_note = QStringLiteral(", its HDR gain map kept");
    } else if (strip) {
        m_note = QStringLiteral("; its HDR gain map left out with the metadata (--strip)");
    } else {
        m_note
            = QStringLiteral("; its HDR gain map left out: a %1 holds none").arg(QString::fromLatin1(format.toUpper()));
    }
}

// `room` is in bytes. To have an effect it must come before framedAs(), which takes the memory
// counted here.
void GainMapStep::keepWithin(const bevel::Frame& frame, qint64 room)
{
    if (!m_kept || m_kept->memory(frame) <= room)
        return;
    // Rounded up to whole MB: 7,860,000 bytes are given as 8. The text is made before the map is
    // let go, as it asks the map for its size.
    m_note = QStringLiteral("; its HDR gain map left out: framing it needs %1 MB, more than the picture may take "
                            "(--memory)")
                 .arg((m_kept->memory(frame) + (1 << 20) - 1) >> 20);
    m_kept.reset();
}

// Gives an empty step where there is no gain map to write. An empty `canvas` skips the comparison
// of sizes.
FileStep GainMapStep::framedAs(const bevel::Frame& frame, bool keepsTurn, const QSize& canvas)
{
    if (m_kept && !canvas.isEmpty() && m_kept->canvas(frame) != canvas) {
        m_kept.reset();
        m_note = QStringLiteral("; its HDR gain map left out: the picture was changed otherwise than by frames");
    }
    if (!m_kept)
        return {};
    // Stays empty if framing throws, which is how the code after the handlers knows that it
    // failed.
    QByteArray framed;
    try {
        framed = m_kept->framed(frame, keepsTurn);
    } catch (const JpegError& error) {
        qWarning("%s",
            qUtf8Printable(QStringLiteral("%1: its HDR gain map is left out: it cannot be decoded (%2).")
                               .arg(m_input, error.reason())));
    } catch (const CommandError& error) {
        qWarning("%s",
            qUtf8Printable(QStringLiteral("%1: its HDR gain map is left out: %2.").arg(m_input, error.message())));
    }
    if (framed.isEmpty()) {
        m_kept.reset();
        m_note = QStringLiteral("; its HDR gain map left out: it is damaged");
        return {};
    }
    // Copied into the step, which may be used after this object has changed or gone; the byte
    // arrays are implicitly shared, so their contents are not duplicated.
    const GainMap kept = *m_kept;
    return [kept, framed](const FileFiller& primary) { return kept.around(primary, framed); };
}
