#pragma once

#include "bevel/frame.h"
#include "core/executor.h"

#include <QList>
#include <QRgb>

#include <atomic>
#include <exception>
#include <future>
#include <memory>
#include <utility>
#include <vector>

namespace bevel {
class FrameRows;
}
class RowWriter;

// Rows decoded, framed and written together: 16, enough for large writes, or fewer where a strip would pass a
// megabyte, so that a canvas of any width stays in a few megabytes.
int stripRows(qint64 width);

// A strip where the band across the picture meets the rows above or below it: the decoder puts the picture's rows in
// it, and a lane draws the rest and writes it, so that the decoder never waits for what those rows show (a fill
// still being made from the picture).
class EdgeStrip {
public:
    EdgeStrip(qint64 top, qint64 end, qint64 width);

    const qint64 top, end;
    // Laid out as the canvas's rows.
    QRgb* pixels() { return m_pixels.data(); }
    // The decoder's word, given once: whether the picture's rows are in it.
    void give(bool decoded);
    // The lane's wait for that word.
    bool wait() { return m_word.get(); }

private:
    std::vector<QRgb> m_pixels;
    std::promise<bool> m_decoded;
    std::future<bool> m_word;
    bool m_given = false;
};

// The canvas's rows in bands, split where strips end: the band across the picture, which the decoder gives and the
// writing thread writes, holding only rows of the picture; and the lanes above and below it, up to `lanesASide` to a
// side, each drawn and written on a thread of its own while the picture is decoded, with the strips where they meet
// it. One band across the canvas where `banded` is false (no thread to spare, a frame whose rows are drawn in order, a
// writer that takes its rows top down), where strips are not whole rows of a JPEG's blocks (a canvas too wide), and
// where the picture holds no whole strip.
struct Bands {
    Bands(const bevel::FrameGeometry& geometry, bool banded, int lanesASide = 1);

    // The first rows of the bands after the first.
    QList<qint64> tops() const;

    const qint64 height;
    // The band across the picture.
    qint64 top = 0, bottom = height;
    // The lanes above and below it, top down, each its first row and end; and the strips where they meet it, if any.
    std::vector<std::pair<qint64, qint64>> beside;
    std::pair<qint64, qint64> topEdge {}, bottomEdge {};
};

// The lanes beside the picture and its edge strips, each drawn and written on a thread of its own from the executor.
// Where not every thread starts, none runs: the caller then writes every row, top down.
class SideLanes {
public:
    SideLanes(
        const bevel::FrameRows& frame, const bevel::FrameGeometry& geometry, const Bands& bands, RowWriter& writer);
    // Stops the lanes and waits for them; the writer is abandoned.
    ~SideLanes();
    SideLanes(const SideLanes&) = delete;
    SideLanes& operator=(const SideLanes&) = delete;

    bool running() const { return m_running; }
    // The edge strips for the decoder to put the picture's rows in; null where there are none.
    EdgeStrip* topEdge() const { return m_topEdge.get(); }
    EdgeStrip* bottomEdge() const { return m_bottomEdge.get(); }

    // Once the decoder is done: every lane's rows written, or false where the writer failed or the decoder gave no
    // edge's rows. Throws what drawing them threw.
    bool finish();

private:
    struct Lane {
        qint64 top = 0, end = 0;
        EdgeStrip* edge = nullptr;
        Executor::Task thread {};
        bool written = false;
        std::exception_ptr failure {};
    };

    void run(Lane& lane);
    void draw(qint64 top, int rows, QRgb* pixels, bool edge) const;
    void stop();

    const bevel::FrameRows& m_frame;
    const bevel::FrameGeometry& m_geometry;
    RowWriter& m_writer;
    std::unique_ptr<EdgeStrip> m_topEdge, m_bottomEdge;
    std::vector<Lane> m_lanes;
    // Whether the lanes may start, told once every thread has.
    std::promise<bool> m_go;
    std::shared_future<bool> m_started;
    bool m_running = false;
    std::atomic<bool> m_stopping = false;
};
