#pragma once

#include <QRgb>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

class JpegStrips;

// Hands out a JPEG's strips in order. On a thread of its own it decodes a few strips ahead of the caller, so that
// decoding and the caller's writing overlap; otherwise, or when no thread can start, it decodes each when asked.
class DecodeAhead {
public:
    DecodeAhead(JpegStrips& input, int stripRows, bool ownThread);
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // The next strip's rows, which the caller may change until it asks again, and how many they are; 0 at the end.
    // Throws what decoding threw.
    int next(QRgb*& pixels);

    // The memory its strips take.
    static qint64 memory(qint64 width, int stripRows, bool ownThread);

private:
    struct Strip {
        std::vector<QRgb> pixels;
        int rows = 0;
    };
    static constexpr int Ahead = 3;

    void decode();

    JpegStrips& m_input;
    const int m_stripRows;
    std::vector<Strip> m_strips;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    qint64 m_decoded = 0, m_released = 0;
    bool m_holding = false, m_stopping = false;
    std::exception_ptr m_failure;
    std::thread m_thread;
};
