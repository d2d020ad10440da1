#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>

// A file's bytes for checks that walk it from start to end, read a block at a time instead of mapped: a file that
// shrinks meanwhile then just ends early, where touching a mapped page past its new end would kill the process.
// Holds about a block however large the file is. Walking backwards works, but rereads.
class ForwardReader {
public:
    // `device` is open for reading.
    explicit ForwardReader(QIODevice& device);

    // The bytes from `offset` on, at least `least` of them unless the file ends first: as many as are held, valid
    // until the next call.
    QByteArrayView span(qint64 offset, qint64 least);
    // The byte at `offset`, -1 past the file's end.
    int byte(qint64 offset)
    {
        const qint64 at = offset - m_start;
        return at >= 0 && at < m_held.size() ? uchar(m_held.at(at)) : slowByte(offset);
    }
    // Whether the file was found to end before `length` bytes.
    bool endsBefore(qint64 length) const { return m_endAtMost < length; }

private:
    int slowByte(qint64 offset);

    QIODevice& m_device;
    // The bytes from m_start on, as read.
    QByteArray m_held;
    qint64 m_start = 0;
    // Where a read found nothing more.
    qint64 m_endAtMost;
};
