#pragma once

#include "core/own_thread.h"

#include <QRgb>

#include <exception>
#include <functional>
#include <vector>

// Hands out strips of rows in order, each made by a function (a JPEG's rows decoded and framed). On a thread of its
// own it makes a few strips ahead of the caller, so that making them and the caller's writing overlap; otherwise, or
// when no thread can start, it makes each when asked.
class DecodeAhead {
public:
    // Makes the next strip into `pixels` and gives how many rows it holds; 0 after the last. May throw.
    using StripMaker = std::function<int(QRgb* pixels)>;

    // Strips of `stripPixels` pixels each, on its own thread up to `ahead` of them made ahead of the caller.
    DecodeAhead(qint64 stripPixels, int ahead, StripMaker make, bool ownThread);
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // The next strip's rows, which the caller may change until it asks again, and how many they are; 0 at the end.
    // Throws what making it threw.
    int next(QRgb*& pixels);

    // The most memory its strips take.
    static qint64 memory(qint64 stripPixels, int ahead, bool ownThread);

private:
    struct Strip {
        std::vector<QRgb> pixels;
        int rows = 0;
    };

    QRgb* pixelsOf(Strip& strip) const;
    void decode();

    const StripMaker m_make;
    const qint64 m_stripPixels;
    std::vector<Strip> m_strips;
    qint64 m_decoded = 0, m_released = 0;
    bool m_holding = false;
    std::exception_ptr m_failure;
    OwnThread m_thread;
};
