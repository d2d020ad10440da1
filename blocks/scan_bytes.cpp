#include "blocks/scan_bytes.h"

#include <cstring>

namespace blocks {

namespace {

    constexpr unsigned char Sof0 = 0xC0, Sof1 = 0xC1, Dht = 0xC4, Soi = 0xD8, Sos = 0xDA, Dqt = 0xDB, Dri = 0xDD,
                            App0 = 0xE0, App15 = 0xEF, Com = 0xFE;

    unsigned char at(const QByteArray& bytes, qsizetype i) { return static_cast<unsigned char>(bytes[i]); }

}

bool ScanBytes::read(QByteArray file)
{
    m_file = std::move(file);
    if (m_file.size() < 4 || at(m_file, 0) != 0xFF || at(m_file, 1) != Soi)
        return false;
    m_header = m_file.left(2);
    bool sawFrame = false;
    qsizetype i = 2;
    for (;;) {
        // libjpeg skips fill bytes before a marker; anything else between segments it warns of.
        if (i >= m_file.size() || at(m_file, i) != 0xFF)
            return false;
        while (i < m_file.size() && at(m_file, i) == 0xFF)
            ++i;
        if (i + 2 >= m_file.size())
            return false;
        const unsigned char marker = at(m_file, i);
        const qsizetype length = qsizetype(at(m_file, i + 1)) << 8 | at(m_file, i + 2);
        const qsizetype end = i + 1 + length;
        if (length < 2 || end > m_file.size())
            return false;
        if (marker == Sof0 || marker == Sof1) {
            if (sawFrame || length < 8)
                return false;
            sawFrame = true;
            m_heightAt = m_header.size() + 5;
        } else if (marker != Dqt && marker != Dht && marker != Sos && marker != Dri && marker != Com
            && (marker < App0 || marker > App15))
            return false;
        // A slice needs the tables, the frame and the scan's header; the rest only says what libjpeg has read.
        if (marker == Dqt || marker == Dht || marker == Sof0 || marker == Sof1 || marker == Sos) {
            m_header.append(char(0xFF));
            m_header.append(m_file.constData() + i, end - i);
        }
        i = end;
        if (marker == Sos)
            break;
    }
    if (!sawFrame)
        return false;
    m_start = i;
    return unstuff();
}

// In place: the data never grows. A 0xFF followed by 0 is a byte of data; followed by anything else it is a marker,
// which ends the data, fill bytes of 0xFF before it. Fill bytes before a 0 break the standard, and libjpeg reads them
// as one byte of data or as a marker depending on what its buffer holds: such a scan is left to libjpeg.
bool ScanBytes::unstuff()
{
    char* const begin = m_file.data();
    const qsizetype size = m_file.size();
    qsizetype read = m_start, write = m_start;
    for (;;) {
        const void* found = std::memchr(begin + read, 0xFF, size_t(size - read));
        const qsizetype ff = found ? static_cast<const char*>(found) - begin : size;
        if (write != read)
            std::memmove(begin + write, begin + read, size_t(ff - read));
        write += ff - read;
        if (ff == size)
            break;
        qsizetype next = ff + 1;
        while (next < size && at(m_file, next) == 0xFF)
            ++next;
        // Bytes of 0xFF at the file's end are fill bytes before a marker that never comes, which libjpeg's reader
        // takes for the end marker it gives.
        if (next == size)
            break;
        if (at(m_file, next) != 0) {
            m_markerAfter = at(m_file, next);
            break;
        }
        if (next > ff + 1)
            return false;
        begin[write++] = char(0xFF);
        read = next + 1;
    }
    m_bytes = std::uint64_t(write - m_start);
    m_file.resize(write + Padding);
    std::memset(m_file.data() + write, 0, Padding);
    return true;
}

QByteArray ScanBytes::headerFor(int height) const
{
    QByteArray header = m_header;
    header[m_heightAt] = char(height >> 8);
    header[m_heightAt + 1] = char(height);
    return header;
}

}
