/*
 * Splits a canvas's rows into bands, and draws and writes those beside the picture on threads of
 * their own while the caller decodes and writes the band across it. Bands works out the rows;
 * SideLanes starts a thread for each lane and edge strip and holds them at one gate until all
 * exist. An edge strip's thread then waits for the decoder's word, the others draw at once.
 * Decoding must be over before finish() or the destructor, since both tell waiting lanes that no
 * rows will come.
 */
#include "strips/side_lanes.h"

#include "bevel/frame_rows.h"
#include "strips/jpeg_writer.h"
#include "strips/row_writer.h"

#include <algorithm>

// The width must be above 0. Up to 16384 pixels give 16 rows, 20000 give 13, and beyond 262144 the
// division gives 0, raised to 1.
int stripRows(qint64 width) { return int(std::clamp<qint64>((1 << 20) / (width * 4), 1, 16)); }

EdgeStrip::EdgeStrip(qint64 top, qint64 end, qint64 width)
    : top(top)
    , end(end)
    , m_pixels(size_t((end - top) * width))
    , m_word(m_decoded.get_future())
{
}

void EdgeStrip::give(bool decoded)
{
    // A promise takes one value and throws on a second, so this lets stop() call after the decoder
    // has. The flag has no lock: calls must not overlap.
    if (m_given)
        return;
    m_given = true;
    m_decoded.set_value(decoded);
}

namespace {

using Band = std::pair<qint64, qint64>;

qint64 downTo(qint64 row, qint64 rows) { return row / rows * rows; }
qint64 upTo(qint64 row, qint64 rows) { return (row + rows - 1) / rows * rows; }

// Rows `from` to `to` in up to `most` lanes of at least 512 rows, each starting where a strip does.
void addLanes(qint64 from, qint64 to, qint64 rows, qint64 most, std::vector<Band>& lanes)
{
    constexpr qint64 FewestRows = 512;
    // Rows 0 to 2000 in 16-row strips with `most` 3 make three lanes, ending at 672 (666 rounded
    // up), 1344 (1333 rounded up) and 2000, which stays as it is.
    const qint64 count = std::clamp<qint64>((to - from) / FewestRows, 1, most);
    for (qint64 i = 0, start = from; i < count && start < to; ++i) {
        const qint64 end = i + 1 == count ? to : std::min(to, upTo(from + (to - from) * (i + 1) / count, rows));
        lanes.push_back({ start, end });
        start = end;
    }
}

}

Bands::Bands(const bevel::FrameGeometry& geometry, bool banded, int lanesASide)
    : height(geometry.height)
{
    const qint64 rows = stripRows(geometry.width);
    const bevel::Box& own = geometry.picture;
    // With 16-row strips, a picture on rows 100 to 1000 of 1100 gives the band 112 to 992, the
    // edges 96 to 112 and 992 to 1008, and lanes 0 to 96 and 1008 to 1100. A picture reaching the
    // canvas's end needs no bottom edge.
    const qint64 first = upTo(own.top, rows), last = own.bottom() == height ? height : downTo(own.bottom(), rows);
    if (!banded || rows != JpegWriter::BlockRows || first >= last)
        return;
    top = first;
    bottom = last;
    if (first > own.top)
        topEdge = { downTo(own.top, rows), first };
    if (last < own.bottom())
        bottomEdge = { last, std::min(height, upTo(own.bottom(), rows)) };
    addLanes(0, topEdge.second > topEdge.first ? topEdge.first : top, rows, lanesASide, beside);
    addLanes(bottomEdge.second > bottomEdge.first ? bottomEdge.second : bottom, height, rows, lanesASide, beside);
    beside.erase(
        std::remove_if(beside.begin(), beside.end(), [](const Band& lane) { return lane.first >= lane.second; }),
        beside.end());
}

QList<qint64> Bands::tops() const
{
    QList<qint64> tops { top, bottom };
    for (const Band& band : beside)
        tops.append(band.first);
    for (const Band& edge : { topEdge, bottomEdge })
        if (edge.second > edge.first)
            tops.append({ edge.first, edge.second });
    // Neighbours give the same row twice (the top edge's end is the band's top), and row 0 starts
    // the first band, which is not listed.
    std::sort(tops.begin(), tops.end());
    tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
    tops.removeIf([&](qint64 row) { return row <= 0 || row >= height; });
    return tops;
}

SideLanes::SideLanes(
    const bevel::FrameRows& frame, const bevel::FrameGeometry& geometry, const Bands& bands, RowWriter& writer)
    : m_frame(frame)
    , m_geometry(geometry)
    , m_writer(writer)
    , m_started(m_go.get_future().share())
{
    for (const Band& band : bands.beside)
        m_lanes.push_back({ band.first, band.second });
    if (bands.topEdge.second > bands.topEdge.first) {
        m_topEdge = std::make_unique<EdgeStrip>(bands.topEdge.first, bands.topEdge.second, geometry.width);
        m_lanes.push_back({ m_topEdge->top, m_topEdge->end, m_topEdge.get() });
    }
    if (bands.bottomEdge.second > bands.bottomEdge.first) {
        m_bottomEdge = std::make_unique<EdgeStrip>(bands.bottomEdge.first, bands.bottomEdge.second, geometry.width);
        m_lanes.push_back({ m_bottomEdge->top, m_bottomEdge->end, m_bottomEdge.get() });
    }
    // A thread that cannot start (the system's limit on threads or memory) leaves every row to the caller's.
    m_running = !m_lanes.empty();
    // Each thread holds a reference to its Lane, so m_lanes must not grow once the first has
    // started.
    for (Lane& lane : m_lanes) {
        lane.thread = Executor::shared().ownThread([this, &lane] {
            if (m_started.get())
                run(lane);
        });
        if (!lane.thread.valid()) {
            m_running = false;
            break;
        }
    }
    m_go.set_value(m_running);
    // Threads that did start get false from the gate and return without drawing; stop() waits for
    // them before the edge strips are freed.
    if (!m_running) {
        stop();
        m_topEdge.reset();
        m_bottomEdge.reset();
    }
}

SideLanes::~SideLanes()
{
    // Abandoning comes before the wait, as a lane may be blocked in the writer until another's
    // rows arrive.
    m_writer.abandon();
    m_stopping = true;
    stop();
}

bool SideLanes::finish()
{
    stop();
    for (const Lane& lane : m_lanes)
        if (lane.failure)
            std::rethrow_exception(lane.failure);
    return !m_running || std::all_of(m_lanes.begin(), m_lanes.end(), [](const Lane& lane) { return lane.written; });
}

void SideLanes::run(Lane& lane)
{
    try {
        const qint64 width = m_geometry.width;
        if (lane.edge) {
            lane.written = lane.edge->wait();
            if (lane.written) {
                draw(lane.top, int(lane.end - lane.top), lane.edge->pixels(), true);
                lane.written = m_writer.writeRowsAt(lane.top, lane.edge->pixels(), int(lane.end - lane.top));
            }
        } else {
            const qint64 rows = stripRows(width);
            std::vector<QRgb> pixels(size_t(width * rows));
            lane.written = true;
            // Only the destructor sets m_stopping, so finish() never counts a lane cut short with
            // `written` still true.
            for (qint64 top = lane.top; top < lane.end && lane.written && !m_stopping; top += rows) {
                const int count = int(std::min(rows, lane.end - top));
                draw(top, count, pixels.data(), false);
                lane.written = m_writer.writeRowsAt(top, pixels.data(), count);
            }
        }
    } catch (...) {
        lane.failure = std::current_exception();
        lane.written = false;
    }
    // The other lanes' threads may be waiting for this one's rows.
    if (!lane.written)
        m_writer.abandon();
}

// Rows from canvas row `top`; in an edge strip, those crossing the picture hold its rows as decoded.
void SideLanes::draw(qint64 top, int rows, QRgb* pixels, bool edge) const
{
    const bevel::Box& own = m_geometry.picture;
    for (qint64 y = top; y < top + rows; ++y) {
        QRgb* canvas = pixels + (y - top) * m_geometry.width;
        // The frame gets the place of the decoded pixels inside the canvas row, or null for a row
        // beside the picture.
        const bool crosses = edge && y >= own.top && y < own.bottom();
        m_frame.draw(y, crosses ? canvas + own.left : nullptr, canvas);
    }
}

// Lanes waiting for an edge's rows are told there are none: called once the decoder is done.
void SideLanes::stop()
{
    // The word must come before the waits below: a lane whose edge the decoder never reached would
    // otherwise block for ever.
    for (EdgeStrip* edge : { m_topEdge.get(), m_bottomEdge.get() })
        if (edge)
            edge->give(false);
    for (Lane& lane : m_lanes)
        lane.thread.wait();
}
