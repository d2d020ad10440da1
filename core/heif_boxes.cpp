#include "core/heif_boxes.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>

namespace {

// The boxes of an ISO base media file, read a header at a time.
class Boxes {
public:
    Boxes(QIODevice& device, qint64 start, qint64 end)
        : m_device(device)
        , m_next(start)
        , m_end(end)
    {
    }

    // The next box's type, its contents' start and end; false at the end or where a header is damaged.
    bool next(QByteArray& type, qint64& start, qint64& end)
    {
        if (m_next + 8 > m_end || !m_device.seek(m_next))
            return false;
        const QByteArray header = m_device.read(16);
        if (header.size() < 8)
            return false;
        quint64 size = qFromBigEndian<quint32>(header.constData());
        type = header.mid(4, 4);
        start = m_next + 8;
        if (size == 1) {
            if (header.size() < 16)
                return false;
            size = qFromBigEndian<quint64>(header.constData() + 8);
            start += 8;
        } else if (size == 0) {
            size = quint64(m_end - m_next);
        }
        if (size < quint64(start - m_next) || size > quint64(m_end - m_next))
            return false;
        end = m_next + qint64(size);
        m_next = end;
        return true;
    }

    // The contents of the first box of `type` among these.
    bool find(const QByteArray& wanted, qint64& start, qint64& end)
    {
        QByteArray type;
        while (next(type, start, end))
            if (type == wanted)
                return true;
        return false;
    }

private:
    QIODevice& m_device;
    qint64 m_next;
    const qint64 m_end;
};

// Calls `each` with the type, start and end of every property of the file's items (meta's iprp's ipco's boxes);
// false where the boxes down to them are damaged.
template <typename Each> bool forEachProperty(QIODevice& device, Each each)
{
    qint64 start = 0, end = device.size();
    // meta is a full box: its version and flags come first.
    if (!Boxes(device, start, end).find("meta", start, end) || !Boxes(device, start + 4, end).find("iprp", start, end)
        || !Boxes(device, start, end).find("ipco", start, end))
        return false;
    Boxes properties(device, start, end);
    QByteArray type;
    while (properties.next(type, start, end))
        if (!each(type, start, end))
            return false;
    return true;
}

}

qint64 largestDeclaredPixels(QIODevice& device)
{
    qint64 largest = 0;
    const bool read = forEachProperty(device, [&](const QByteArray& type, qint64 start, qint64 end) {
        if (type != "ispe")
            return true;
        // After the full box's version and flags, the width and the height.
        if (end - start < 12 || !device.seek(start + 4))
            return false;
        const QByteArray size = device.read(8);
        if (size.size() < 8)
            return false;
        largest = std::max(
            largest, qint64(qFromBigEndian<quint32>(size.constData())) * qFromBigEndian<quint32>(size.constData() + 4));
        return true;
    });
    return read ? largest : -1;
}

bool holdsHdrGainMap(QIODevice& device)
{
    bool held = false;
    forEachProperty(device, [&](const QByteArray& type, qint64 start, qint64 end) {
        // After the full box's version and flags, the auxiliary picture's type, ended by a NUL.
        if (type == "auxC" && end - start > 4 && device.seek(start + 4))
            held = held || device.read(std::min<qint64>(end - start - 4, 256)).startsWith(HdrGainMapType);
        return true;
    });
    return held;
}

int codedChromaFormat(QIODevice& device)
{
    int format = -1;
    forEachProperty(device, [&](const QByteArray& type, qint64 start, qint64 end) {
        if ((type != "hvcC" && type != "av1C") || !device.seek(start))
            return true;
        const QByteArray config = device.read(std::min<qint64>(end - start, 17));
        if (type == "hvcC" && config.size() == 17) {
            // After the version, the profile, its compatibility and constraint flags, the level, the segmentation
            // and the parallelism: chroma_format_idc in the low bits.
            format = std::max(format, uchar(config.at(16)) & 3);
        } else if (type == "av1C" && config.size() >= 3) {
            // monochrome, subsampling_x, subsampling_y in the third byte's bits 4, 3 and 2.
            const uchar bits = uchar(config.at(2));
            const bool grey = bits & 0x10, x = bits & 0x08, y = bits & 0x04;
            format = std::max(format, grey ? 0 : x && y ? 1 : x ? 2 : !y ? 3 : -1);
        }
        return true;
    });
    return format;
}
