/*
 * Walks a JPEG from marker to marker without decoding it, and notes its scans, which coefficients
 * they finish and whether the end marker is met. jpegLayout() steps over segments by their length;
 * after a scan header it hands over to dataEnd(), which returns where the walk resumes. A frame
 * header has to come before its scans, since it sets the components and the progressive flag they
 * are judged by. lacksEndMarker() needs this walk only where the file's last two bytes do not
 * settle the question.
 */
#include "core/jpeg_layout.h"

#include "core/forward_reader.h"

#include <QCoreApplication>

#include <algorithm>
#include <bitset>
#include <cstring>
#include <vector>

namespace {

constexpr int Soi = 0xD8, Eoi = 0xD9, Sos = 0xDA, Dht = 0xC4, Jpg = 0xC8, Dac = 0xCC, Tem = 0x01;

// The frame codes share the range 0xC0 to 0xCF with three others (0xC4, 0xC8, 0xCC), which must
// not reset the components.
bool isFrame(int marker) { return marker >= 0xC0 && marker <= 0xCF && marker != Dht && marker != Jpg && marker != Dac; }

bool isProgressiveFrame(int marker) { return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE; }

// Markers that stand alone, without a length: restarts and TEM.
bool standsAlone(int marker) { return marker == Tem || (marker >= 0xD0 && marker <= 0xD7); }

// Where the entropy-coded data from `at` ends: the 0xFF of the marker after it, or the file's end.
qint64 dataEnd(ForwardReader& file, qint64 at)
{
    for (QByteArrayView bytes; (bytes = file.span(at, 2)).size() >= 2;) {
        const auto* first = bytes.data();
        // The last byte held is left out of the search and becomes the first of the next span, so
        // a 0xFF there is still seen together with the byte after it.
        const auto* ff = static_cast<const char*>(std::memchr(first, 0xFF, size_t(bytes.size() - 1)));
        if (!ff) {
            at += bytes.size() - 1;
            continue;
        }
        at += ff - first;
        // Fill bytes of 0xFF before what follows.
        qint64 next = at + 1;
        while (file.byte(next) == 0xFF)
            ++next;
        const int marker = file.byte(next);
        if (marker < 0)
            return next;
        // Neither a stuffed zero nor a restart, so the data ends here; the last 0xFF before the
        // code is returned, past any fill bytes.
        if (marker != 0 && !(marker >= 0xD0 && marker <= 0xD7))
            return next - 1;
        at = next + 1;
    }
    // Fewer than two bytes are left, too few for a marker: the end is `at` itself or one byte on.
    return at + file.span(at, 1).size();
}

}

JpegLayout jpegLayout(ForwardReader& file)
{
    JpegLayout layout;
    if (file.byte(0) != 0xFF || file.byte(1) != Soi)
        return layout;
    // The frame's component identifiers, and for each the coefficients given to their last bit.
    std::vector<int> components;
    std::vector<std::bitset<64>> known;
    for (qint64 at = 2;;) {
        // libjpeg looks for the next 0xFF past anything else, and past fill bytes.
        while (file.byte(at) >= 0 && file.byte(at) != 0xFF)
            ++at;
        while (file.byte(at) == 0xFF)
            ++at;
        const int marker = file.byte(at);
        if (marker < 0)
            break;
        if (marker == Eoi) {
            layout.ended = true;
            break;
        }
        // `at` is on the marker's code here, and one step passes it, as no length follows.
        if (standsAlone(marker) || marker == 0 || marker == Soi) {
            ++at;
            continue;
        }
        const QByteArrayView header = file.span(at + 1, 2);
        if (header.size() < 2)
            break;
        // The length counts its own two bytes but not the marker: with the code at 3 and a length
        // of 16, the next marker is looked for at 20. Below 2 it could not even cover itself, and
        // the walk stops.
        const qint64 length = qint64(uchar(header[0])) << 8 | uchar(header[1]);
        const qint64 end = at + 1 + length;
        if (length < 2)
            break;
        const QByteArrayView held = file.span(at + 1, length);
        const QByteArray segment = held.first(std::min<qint64>(length, held.size())).toByteArray();
        // Indexes count from the length's first byte; -1 stands for a byte the segment lacks,
        // which ends the loops below.
        const auto byte = [&segment](qsizetype i) { return i < segment.size() ? int(uchar(segment[i])) : -1; };
        if (isFrame(marker)) {
            layout.progressive = isProgressiveFrame(marker);
            components.clear();
            for (int c = 0; c < byte(7) && byte(8 + 3 * c) >= 0; ++c)
                components.push_back(byte(8 + 3 * c));
            // A new frame starts with nothing known, whatever scans came before it.
            known.assign(components.size(), {});
        } else if (marker == Sos) {
            ++layout.scans;
            const int count = byte(2);
            // These follow two bytes for each of the scan's components: with three, they are bytes
            // 9, 10 and 11.
            const int ss = byte(3 + 2 * count), se = byte(4 + 2 * count), al = byte(5 + 2 * count) & 0x0F;
            // A sequential scan gives its coefficients whole.
            const int last = layout.progressive ? std::min(se, 63) : 63, first = layout.progressive ? ss : 0;
            // In a progressive file a scan from 1 to 63 with `al` 2 leaves low bits out and marks
            // nothing; a later one with `al` 0 marks 1 to 63.
            for (int s = 0; s < count && byte(5 + 2 * count) >= 0; ++s)
                for (size_t c = 0; c < components.size(); ++c)
                    if (components[c] == byte(3 + 2 * s) && (al == 0 || !layout.progressive))
                        for (int k = std::max(first, 0); k <= last; ++k)
                            known[c].set(size_t(k));
            at = dataEnd(file, end);
            continue;
        }
        at = end;
    }
    // Without a frame there are no bitsets to test, and the loop alone would call the picture
    // complete.
    layout.complete = !components.empty();
    for (const std::bitset<64>& coefficients : known)
        layout.complete = layout.complete && coefficients.all();
    return layout;
}

JpegLayout jpegLayout(QIODevice& file)
{
    ForwardReader reader(file);
    return jpegLayout(reader);
}

bool lacksEndMarker(QIODevice& file)
{
    const qint64 start = file.pos(), size = file.size();
    // The cheap test comes first; a file with other bytes after its end marker fails it and is
    // walked from `start`.
    if (size >= 2 && file.seek(start + size - 2) && file.read(2) == QByteArray("\xFF\xD9", 2))
        return false;
    if (!file.seek(start))
        return false;
    return !jpegLayout(file).ended;
}

QString missingEndMarker(const QString& name)
{
    return QCoreApplication::translate("Pictures", "%1: the JPEG lacks its end marker; its picture is read as it is.")
        .arg(name);
}
