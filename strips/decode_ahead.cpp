#include "strips/decode_ahead.h"

#include <utility>

DecodeAhead::DecodeAhead(qint64 stripPixels, int ahead, StripMaker make, bool ownThread)
    : m_make(std::move(make))
    , m_stripPixels(stripPixels)
    , m_strips(ownThread ? size_t(ahead) : 1)
{
    // A thread that cannot start leaves the decoding to the caller's.
    if (ownThread)
        m_thread.start([this] { decode(); });
}

qint64 DecodeAhead::memory(qint64 stripPixels, int ahead, bool ownThread)
{
    return (ownThread ? ahead : 1) * stripPixels * qint64(sizeof(QRgb));
}

int DecodeAhead::next(QRgb*& pixels)
{
    if (!m_thread.started()) {
        pixels = pixelsOf(m_strips.front());
        return m_make(pixels);
    }
    std::unique_lock lock(m_thread.mutex);
    // The strip handed out last time is the decoder's to fill again.
    if (m_holding) {
        ++m_released;
        m_thread.changed.notify_all();
    }
    m_thread.changed.wait(lock, [&] { return m_failure || m_decoded > m_released; });
    if (m_failure)
        std::rethrow_exception(m_failure);
    m_holding = true;
    Strip& strip = m_strips[size_t(m_released) % m_strips.size()];
    pixels = strip.pixels.data();
    return strip.rows;
}

// Each strip takes its memory when first made, on the thread that makes it: what a picture never runs ahead for, it
// never takes.
QRgb* DecodeAhead::pixelsOf(Strip& strip) const
{
    if (strip.pixels.empty())
        strip.pixels.resize(size_t(m_stripPixels));
    return strip.pixels.data();
}

// Fills strip n once it is less than a ring of strips past the one the caller holds; stops after the last, an empty
// strip.
void DecodeAhead::decode()
{
    for (qint64 n = 0;; ++n) {
        {
            std::unique_lock lock(m_thread.mutex);
            m_thread.changed.wait(lock, [&] { return m_thread.stopping || n - m_released < qint64(m_strips.size()); });
            if (m_thread.stopping)
                return;
        }
        Strip& strip = m_strips[size_t(n) % m_strips.size()];
        try {
            strip.rows = m_make(pixelsOf(strip));
        } catch (...) {
            const std::lock_guard lock(m_thread.mutex);
            m_failure = std::current_exception();
            m_thread.changed.notify_all();
            return;
        }
        {
            const std::lock_guard lock(m_thread.mutex);
            m_decoded = n + 1;
        }
        m_thread.changed.notify_all();
        if (strip.rows == 0)
            return;
    }
}
