#include "strips/decode_ahead.h"

#include <system_error>
#include <utility>

DecodeAhead::DecodeAhead(qint64 stripPixels, int ahead, StripMaker make, bool ownThread)
    : m_make(std::move(make))
    , m_stripPixels(stripPixels)
    , m_strips(ownThread ? size_t(ahead) : 1)
{
    if (!ownThread)
        return;
    // A thread that cannot start (the system's limit on threads or memory) leaves the decoding to the caller's.
    try {
        m_thread = std::thread([this] { decode(); });
    } catch (const std::system_error&) {
    }
}

DecodeAhead::~DecodeAhead()
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

qint64 DecodeAhead::memory(qint64 stripPixels, int ahead, bool ownThread)
{
    return (ownThread ? ahead : 1) * stripPixels * qint64(sizeof(QRgb));
}

int DecodeAhead::next(QRgb*& pixels)
{
    if (!m_thread.joinable()) {
        pixels = pixelsOf(m_strips.front());
        return m_make(pixels);
    }
    std::unique_lock lock(m_mutex);
    // The strip handed out last time is the decoder's to fill again.
    if (m_holding) {
        ++m_released;
        m_changed.notify_all();
    }
    m_changed.wait(lock, [&] { return m_failure || m_decoded > m_released; });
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
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_stopping || n - m_released < qint64(m_strips.size()); });
            if (m_stopping)
                return;
        }
        Strip& strip = m_strips[size_t(n) % m_strips.size()];
        try {
            strip.rows = m_make(pixelsOf(strip));
        } catch (...) {
            const std::lock_guard lock(m_mutex);
            m_failure = std::current_exception();
            m_changed.notify_all();
            return;
        }
        {
            const std::lock_guard lock(m_mutex);
            m_decoded = n + 1;
        }
        m_changed.notify_all();
        if (strip.rows == 0)
            return;
    }
}
