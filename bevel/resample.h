#pragma once

#include "bevel/frame.h"

#include <QImage>
#include <QRgb>
#include <QSize>

#include <functional>
#include <vector>

namespace bevel {

// Lanczos-3: sinc(x) sinc(x / 3) within three of 0, none beyond.
double lanczos3(double x);

// A picture scaled to another size with a separable Lanczos-3 filter, widened by the scale where it shrinks, so that
// fine patterns blur rather than alias: a row of the picture in, the rows of the output it completes out, holding
// only a window of rows across. Samples past the picture's edges are left out, the weights of the rest renormalised.
// The strips scale the canvas as they draw it, and drawFrame() a whole picture, with this one filter.
class RowResampler {
public:
    // From a picture of `from` pixels to one of `to`, its pixels laid out as in Format_ARGB32 (scaled premultiplied)
    // with `alpha`, else as in Format_RGB32, opaque.
    RowResampler(const QSize& from, const QSize& to, bool alpha);
    ~RowResampler();
    RowResampler(const RowResampler&) = delete;
    RowResampler& operator=(const RowResampler&) = delete;

    // The picture's next row, from.width() pixels; `give` takes each output row it completes, to.width() pixels, in
    // order. After the picture's last row, every output row has been given.
    void push(const QRgb* row, const std::function<void(const QRgb*)>& give);

    // The memory it holds while it runs.
    static qint64 memory(const QSize& from, const QSize& to);

    // The weights of one direction: for each output sample the first input sample it takes and how many.
    struct Taps {
        std::vector<int> first, count;
        // `most` a sample, the unused ones 0.
        std::vector<float> weights;
        int most = 0;
    };
    static Taps taps(int from, int to);

private:
    void emitRow(int y, const std::function<void(const QRgb*)>& give);

    const QSize m_from, m_to;
    const bool m_alpha;
    const int m_channels;
    const Taps m_across, m_down;
    // The rows scaled across, a window of them in turn.
    int m_window = 0;
    std::vector<float> m_rows;
    std::vector<float> m_in, m_sum;
    std::vector<QRgb> m_out;
    int m_pushed = 0, m_given = 0;
};

// The fewest eighths of its size a JPEG may be decoded at by its DCT before its canvas of `geometry` is scaled to the
// output: those that still give 1.5 times the output's pixels, since the DCT's scaling folds what lies near its own
// Nyquist frequency back, and there the filter passes nothing. 8 where the fit scales it up or little down.
int decodedEighths(const FrameGeometry& geometry);

// `image` (Format_RGB32 or Format_ARGB32) scaled to `size` with that filter, in the same format. In image3d.cpp, so
// that a program scaling only rows needs none of QImage's library.
QImage resampled(const QImage& image, const QSize& size);

}
