#include "core/forward_reader.h"

#include <limits>

namespace {

// Large enough that reading costs no more than mapping did, small beside any picture worth checking.
constexpr qint64 Block = 1024 * 1024;

}

ForwardReader::ForwardReader(QIODevice& device)
    : m_device(device)
    , m_start(device.pos())
    , m_endAtMost(std::numeric_limits<qint64>::max())
{
}

QByteArrayView ForwardReader::span(qint64 offset, qint64 least)
{
    qint64 at = offset - m_start;
    if (at < 0 || at > m_held.size()) {
        m_held.clear();
        m_start = offset;
        at = 0;
        // A file shows its size as it is now: one that shrank below `offset` has ended there.
        const qint64 size = m_device.size();
        if (offset > size || !m_device.seek(offset)) {
            m_endAtMost = qMin(m_endAtMost, size);
            return {};
        }
    }
    if (m_held.size() - at < least && m_start + m_held.size() < m_endAtMost) {
        m_held.remove(0, at);
        m_start = offset;
        at = 0;
        while (m_held.size() < least) {
            const qsizetype held = m_held.size();
            const qint64 wanted = qMax(Block, least - held);
            m_held.resize(held + wanted);
            const qint64 got = m_device.read(m_held.data() + held, wanted);
            m_held.resize(held + qMax<qint64>(got, 0));
            if (got <= 0) {
                m_endAtMost = qMin(m_endAtMost, m_start + m_held.size());
                break;
            }
        }
    }
    return QByteArrayView(m_held).sliced(at);
}

int ForwardReader::slowByte(qint64 offset)
{
    const QByteArrayView bytes = span(offset, 1);
    return bytes.isEmpty() ? -1 : uchar(bytes.front());
}
