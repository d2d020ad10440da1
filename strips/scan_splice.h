#pragma once

#include <QtGlobal>

#include <vector>

// One band of rows of a JPEG, as an encoder of its own writes it (a file of the band's height with a restart marker
// after each row of blocks), made into its part of the file of all bands: the first band keeps its header, its height
// made the whole file's; the others lose theirs and start with the restart marker that ends the band before; each
// band's restart markers are numbered on from the rows of blocks above it; all but the last lose the end marker.
class ScanSplice {
public:
    // `blockRowsAbove`: the rows of blocks (of the largest sampling) in the bands above this one.
    ScanSplice(bool first, bool last, quint16 height, qint64 blockRowsAbove);

    // The next bytes the band's encoder wrote, their part of the whole file appended to `out`.
    void take(const unsigned char* bytes, size_t count, std::vector<unsigned char>& out);

private:
    enum class State { Marker, MarkerCode, Length, Segment, Data, DataMarker, Ended };

    void takeHeader(unsigned char byte, std::vector<unsigned char>& out);
    void emitHeader(unsigned char byte, std::vector<unsigned char>& out) const;

    const bool m_first, m_last;
    const quint16 m_height;
    const int m_markerShift;
    State m_state = State::Marker;
    unsigned char m_code = 0;
    // The segment's length and how many of its bytes have passed.
    int m_length = 0, m_passed = 0;
};
