#include "strips/decode_ahead.h"

#include "strips/jpeg_strips.h"

#include <system_error>

DecodeAhead::DecodeAhead(JpegStrips& input, int stripRows, bool ownThread)
    : m_input(input)
    , m_stripRows(stripRows)
    , m_strips(ownThread ? Ahead : 1)
{
    for (Strip& strip : m_strips)
        strip.pixels.resize(size_t(qint64(input.size().width()) * stripRows));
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

qint64 DecodeAhead::memory(qint64 width, int stripRows, bool ownThread)
{
    return (ownThread ? Ahead : 1) * width * stripRows * qint64(sizeof(QRgb));
}

int DecodeAhead::next(QRgb*& pixels)
{
    if (!m_thread.joinable()) {
        pixels = m_strips.front().pixels.data();
        return m_input.read(pixels, m_stripRows);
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
    Strip& strip = m_strips[size_t(m_released % Ahead)];
    pixels = strip.pixels.data();
    return strip.rows;
}

// Fills strip n once it is fewer than Ahead past the one the caller holds; stops after the last, an empty strip.
void DecodeAhead::decode()
{
    for (qint64 n = 0;; ++n) {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_stopping || n - m_released < Ahead; });
            if (m_stopping)
                return;
        }
        Strip& strip = m_strips[size_t(n % Ahead)];
        try {
            strip.rows = m_input.read(strip.pixels.data(), m_stripRows);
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
