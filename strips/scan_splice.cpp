#include "strips/scan_splice.h"

#include <cstring>

namespace {

constexpr unsigned char StartOfImage = 0xD8, EndOfImage = 0xD9, StartOfScan = 0xDA, FirstRestart = 0xD0,
                        LastRestart = 0xD7;

bool startsFrame(unsigned char code) { return code >= 0xC0 && code <= 0xC3; }

}

ScanSplice::ScanSplice(bool first, bool last, quint16 height, qint64 blockRowsAbove)
    : m_first(first)
    , m_last(last)
    , m_height(height)
    , m_markerShift(int(blockRowsAbove % 8))
{
}

void ScanSplice::take(const unsigned char* bytes, size_t count, std::vector<unsigned char>& out)
{
    const unsigned char* const end = bytes + count;
    while (bytes != end) {
        if (m_state == State::Data) {
            // The coded rows pass as they are up to the next marker.
            const auto* marker = static_cast<const unsigned char*>(std::memchr(bytes, 0xFF, size_t(end - bytes)));
            const unsigned char* stop = marker ? marker : end;
            out.insert(out.end(), bytes, stop);
            bytes = stop;
            if (marker) {
                m_state = State::DataMarker;
                ++bytes;
            }
            continue;
        }
        const unsigned char byte = *bytes++;
        if (m_state == State::DataMarker) {
            m_state = State::Data;
            if (byte >= FirstRestart && byte <= LastRestart)
                out.insert(out.end(),
                    { 0xFF, static_cast<unsigned char>(FirstRestart + (byte - FirstRestart + m_markerShift) % 8) });
            else if (byte == EndOfImage)
                m_state = State::Ended;
            else
                out.insert(out.end(), { 0xFF, byte });
            if (m_state == State::Ended && m_last)
                out.insert(out.end(), { 0xFF, EndOfImage });
        } else if (m_state != State::Ended) {
            takeHeader(byte, out);
        }
    }
}

// The header, a marker segment at a time: a code, then (but for the start of the image) a length and what it holds;
// the coded rows follow the start of the scan.
void ScanSplice::takeHeader(unsigned char byte, std::vector<unsigned char>& out)
{
    emitHeader(byte, out);
    switch (m_state) {
    case State::Marker:
        if (byte == 0xFF)
            m_state = State::MarkerCode;
        return;
    case State::MarkerCode:
        m_code = byte;
        if (byte != 0xFF)
            m_state = byte == StartOfImage ? State::Marker : State::Length;
        m_passed = 0;
        return;
    case State::Length:
        m_length = m_length << 8 | byte;
        if (++m_passed < 2)
            return;
        m_state = State::Segment;
        break;
    case State::Segment:
        ++m_passed;
        break;
    default:
        return;
    }
    if (m_passed < m_length)
        return;
    m_length = 0;
    m_state = m_code == StartOfScan ? State::Data : State::Marker;
    if (m_state == State::Data && !m_first)
        out.insert(out.end(), { 0xFF, static_cast<unsigned char>(FirstRestart + (m_markerShift + 7) % 8) });
}

// The first band's header goes into the file, with the height of all bands where its frame gives the height: the
// segment's bytes 3 and 4, after its length and precision.
void ScanSplice::emitHeader(unsigned char byte, std::vector<unsigned char>& out) const
{
    if (!m_first)
        return;
    if (m_state == State::Segment && startsFrame(m_code) && (m_passed == 3 || m_passed == 4))
        byte = static_cast<unsigned char>(m_passed == 3 ? m_height >> 8 : m_height & 0xFF);
    out.push_back(byte);
}
